/*
 * Drives one connection for a command that talks to a system: the options are read first, then the
 * port is opened, a fitting system is waited for, and the transfer's steps are fetched one by one.
 * Notifications reach the queue m_observer, and SourceUntil turns that queue into the source from
 * which m_session draws until a deadline. Results go to stdout, while failures and the optional
 * event trace go to stderr.
 */
#include "ControllerSession.h"

#include "shared/ProgramText.h"

#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "platform/MessageRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

bool ReadControllerOptions(const CommandLine& line, ControllerOptions& options) {
    if (!line.Value("--port", options.port) || options.port.empty()) {
        return false;
    }
    std::string seconds;
    if (line.Value("--timeout", seconds)) {
        char* end = nullptr;
        const long value = std::strtol(seconds.c_str(), &end, 10);
        // The whole text must be a number from 1 to 86400: "90s" stops at the "s" and fails, and a
        // number too big for long comes back as the largest long, which the upper bound refuses.
        if (seconds.empty() || *end != '\0' || value <= 0 || value > 86400) {
            return false;
        }
        options.timeout = std::chrono::seconds(value);
    }
    options.events = line.Flag("--events");
    return true;
}

std::set<std::string> ControllerFlags(std::set<std::string> own) {
    own.insert("--events");
    return own;
}

std::set<std::string> ControllerValueOptions() {
    return {"--port", "--timeout"};
}

namespace {

MessageId ObserverMessage() {
    return RegisterWindowMessage(KP_CommsManager::kObserverMessageName);
}

} // namespace

// The class declares m_observer before m_session, so the queue's handle exists when m_session is
// built with it; swapping the two members would pass on the handle of an unbuilt object.
ControllerSession::ControllerSession(KI_OrvProg& facade, const ControllerOptions& options)
    : m_facade(facade), m_options(options),
      m_session(facade, m_observer.Handle(), ObserverMessage()) {}

ControllerSession::~ControllerSession() {
    m_facade.CloseCommPort();
}

bool ControllerSession::Connect() {
    std::vector<std::string> ports;
    m_facade.GetPortList(&ports);
    if (m_options.port == KP_CommsManager::kNoPortName || !m_facade.SetCommPort(m_options.port)) {
        std::fprintf(stderr, "kvt-prog: the port %s is not offered (see kvt-prog ports)\n",
                     QuoteText(m_options.port).c_str());
        return false;
    }
    return true;
}

// The deadline is fixed when the source is made, so notifications do not extend the wait: with 60
// s, one that arrives after 50 s leaves 10 s for the next. Once less than a whole millisecond is
// left, the source answers nothing without looking at the queue. It holds this session's pointer
// and must not outlive it.
KI_ControllerSession::Source ControllerSession::SourceUntil(Clock::time_point until) {
    return [this, until]() -> std::optional<KI_CommsNotification> {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        const std::optional<PostedMessage> message =
            left.count() > 0 ? m_observer.Take(left) : std::nullopt;
        if (!message) {
            return std::nullopt;
        }
        const KI_CommsNotification notification(*message);
        if (m_options.events) {
            std::fprintf(stderr, "event %u %ld\n", static_cast<unsigned int>(notification.Code()),
                         notification.Number());
        }
        return notification;
    };
}

// A batch run has no one to try the command again: it waits, within the one time-out, until the
// command may be taken and the facade holds the system; a write also waits until every module
// is found, so that the program is checked against the whole system, not the part found so far.
bool ControllerSession::SystemCouldTake(KI_ControllerCommand command) {
    const bool wholeSystem = command == KI_ControllerCommand::Write;
    return m_session.DeliverUntil(
        [&] {
            return m_session.MayTake(command) && m_session.SystemTakenIn() &&
                   (!wholeSystem || m_session.EveryModuleFound());
        },
        SourceUntil(Clock::now() + m_options.timeout));
}

bool ControllerSession::WaitForSystem(KI_ControllerCommand command) {
    if (!SystemCouldTake(command)) {
        std::fprintf(stderr, "kvt-prog: no valid system on %s within %lld s\n",
                     m_options.port.c_str(), static_cast<long long>(m_options.timeout.count()));
        return false;
    }
    // Flushed at once because a redirected stdout is buffered in blocks, and a reader would
    // otherwise see the line only long after the system was found.
    std::string name;
    m_facade.GetConnectedSystemName(name);
    std::printf("system %s modules %d\n", QuoteText(name).c_str(), m_facade.NumConnectedModules());
    std::fflush(stdout);
    return true;
}

std::optional<KI_OperationEvent> ControllerSession::Next() {
    // Each call sets a new deadline, so the time-out bounds the wait for one step and not the
    // whole transfer; progress inside a call does not renew it.
    const std::optional<KI_OperationEvent> event =
        m_session.Next(SourceUntil(Clock::now() + m_options.timeout));
    if (!event) {
        std::fprintf(stderr, "kvt-prog: the transfer did not end within %lld s\n",
                     static_cast<long long>(m_options.timeout.count()));
    }
    return event;
}
