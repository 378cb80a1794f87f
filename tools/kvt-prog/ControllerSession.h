// kvt-prog's side of a connection: the comms thread started on the chosen port, and its
// notifications handed to the facade on this thread, as the GUI's frame hands them over.
#pragma once

#include "CommandLine.h"

#include "facade/operations/KI_ControllerOperation.h"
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

class ControllerSession {
public:
    ControllerSession(KI_OrvProg& facade, const ControllerOptions& options);
    // Stops the comms thread before the observer goes.
    ~ControllerSession();
    ControllerSession(const ControllerSession&) = delete;
    ControllerSession& operator=(const ControllerSession&) = delete;

    // Starts the comms thread on the port; false, told on stderr, when the port is not offered.
    bool Connect();
    // The observer and its message, for the command's operation to register.
    WindowHandle Observer() const { return m_observer.Handle(); }
    static MessageId ObserverMessage();
    // Hands notifications to the facade until the connected system may take the operation,
    // then prints it. False when that is not so within the time-out.
    bool WaitForSystem(const KI_ControllerOperation& operation);
    // Hands notifications to the facade and then to the operation until one means more than
    // progress, and answers that step; none when the time-out passes first.
    std::optional<KI_OperationEvent> Next(KI_ControllerOperation& operation);

private:
    using Clock = std::chrono::steady_clock;

    // The next notification, waiting no later than until; none once it has passed.
    std::optional<PostedMessage> TakeBefore(Clock::time_point until);
    void Deliver(const KI_CommsNotification& notification);

    KI_OrvProg& m_facade;
    ControllerOptions m_options;
    QueueMessageTarget m_observer;
};
