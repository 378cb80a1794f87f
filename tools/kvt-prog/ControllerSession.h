// kvt-prog's side of a connection: the comms thread started on the chosen port, and its
// notifications handed to the controller session on this thread, as the GUI's frame hands them.
#pragma once

#include "CommandLine.h"

#include "facade/operations/KI_ControllerSession.h"
#include "platform/MessageTarget.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

class KI_CommsNotification;
class KI_OrvProg;

struct ControllerOptions {
    std::string port;
    std::chrono::seconds timeout{60};
    bool events = false; // each notification as "event CODE ARG" on stderr
};

// The port, time-out and events options of a controller command; false for a missing port or
// a time-out that is no positive number of seconds.
bool ReadControllerOptions(const CommandLine& line, ControllerOptions& options);
// The option names every controller command takes besides its own.
std::set<std::string> ControllerFlags(std::set<std::string> own);
std::set<std::string> ControllerValueOptions();

// kvt-prog's use of the core's controller session: its one observer is the queue this thread
// takes the notifications from, each waited for no longer than the time-out.
class ControllerSession {
public:
    ControllerSession(KI_OrvProg& facade, const ControllerOptions& options);
    // Stops the comms thread before the observer goes.
    ~ControllerSession();
    ControllerSession(const ControllerSession&) = delete;
    ControllerSession& operator=(const ControllerSession&) = delete;

    // Starts the comms thread on the port; false, told on stderr, when the port is not offered.
    bool Connect();
    // Hands notifications over until the connected system may take the command, then prints
    // it. False when that is not so within the time-out.
    bool WaitForSystem(KI_ControllerCommand command);
    bool Start(KI_ControllerCommand command, bool powerCycle = false) {
        return m_session.Start(command, powerCycle);
    }
    // Hands notifications over until one means more than progress to the running command, and
    // answers that step; none when the time-out passes first.
    std::optional<KI_OperationEvent> Next();
    KI_CommandOutcome Outcome() const { return m_session.Outcome(); }

private:
    using Clock = std::chrono::steady_clock;

    // The notifications that arrive before the time, each told on stderr when asked to.
    KI_ControllerSession::Source SourceUntil(Clock::time_point until);
    // Hands notifications over until the system could take the command rather than refuse it;
    // false when the time-out passes first.
    bool SystemCouldTake(KI_ControllerCommand command);

    KI_OrvProg& m_facade;
    ControllerOptions m_options;
    QueueMessageTarget m_observer;
    KI_ControllerSession m_session;
};
