// kvt-prog's side of a connection: the comms thread started on the chosen port, and its
// notifications handed to the facade on this thread, as the GUI's frame hands them over.
#pragma once

#include "CommandLine.h"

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

struct Notification {
    unsigned int code = 0;
    long argument = 0;
};

class ControllerSession {
public:
    ControllerSession(KI_OrvProg& facade, const ControllerOptions& options);
    // Stops the comms thread before the observer goes.
    ~ControllerSession();
    ControllerSession(const ControllerSession&) = delete;
    ControllerSession& operator=(const ControllerSession&) = delete;

    // Starts the comms thread on the port; false, told on stderr, when the port is not offered.
    bool Connect();
    // Hands notifications to the facade until the connected system is valid and may be read
    // (with scanned, also until the background scan has found every module, as diagnostics,
    // erasing and a write that checks every module want), then prints it. False when that is
    // not so within the time-out.
    bool WaitForSystem(bool scanned);
    // Registers the observer again before a command's transfer, as the GUI's progress dialog
    // does: with a valid system that aborts the background transfer running now, so that the
    // command's transfer can suspend the thread.
    void BeginTransfer();
    // Hands notifications to the facade until one of the codes has been handed over, and
    // answers it; none when the time-out passes first.
    std::optional<Notification> WaitFor(const std::set<unsigned int>& codes);

private:
    using Clock = std::chrono::steady_clock;

    // The next notification, waiting no later than until; none once it has passed.
    std::optional<PostedMessage> TakeBefore(Clock::time_point until);
    void Deliver(const KI_CommsNotification& notification);

    KI_OrvProg& m_facade;
    ControllerOptions m_options;
    QueueMessageTarget m_observer;
};
