#include "ControllerSession.h"

#include "shared/ProgramText.h"

#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "facade/operations/KI_ControllerOperation.h"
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

MessageId ControllerSession::ObserverMessage() {
    return RegisterWindowMessage(KP_CommsManager::kObserverMessageName);
}

ControllerSession::ControllerSession(KI_OrvProg& facade, const ControllerOptions& options)
    : m_facade(facade), m_options(options) {
    m_facade.RegisterCommsObserver(m_observer.Handle(), ObserverMessage());
}

ControllerSession::~ControllerSession() {
    m_facade.CloseCommPort();
    m_facade.UnregisterCommsObserver(m_observer.Handle());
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

std::optional<PostedMessage> ControllerSession::TakeBefore(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return left.count() > 0 ? m_observer.Take(left) : std::nullopt;
}

bool ControllerSession::WaitForSystem(const KI_ControllerOperation& operation) {
    const auto until = Clock::now() + m_options.timeout;
    while (!operation.SystemReady()) {
        const std::optional<PostedMessage> message = TakeBefore(until);
        if (!message) {
            std::fprintf(stderr, "kvt-prog: no valid system on %s within %lld s\n",
                         m_options.port.c_str(), static_cast<long long>(m_options.timeout.count()));
            return false;
        }
        Deliver(KI_CommsNotification(*message));
    }
    std::string name;
    m_facade.GetConnectedSystemName(name);
    std::printf("system %s modules %d\n", QuoteText(name).c_str(), m_facade.NumConnectedModules());
    std::fflush(stdout);
    return true;
}

std::optional<KI_OperationEvent> ControllerSession::Next(KI_ControllerOperation& operation) {
    const auto until = Clock::now() + m_options.timeout;
    for (;;) {
        const std::optional<PostedMessage> message = TakeBefore(until);
        if (!message) {
            std::fprintf(stderr, "kvt-prog: the transfer did not end within %lld s\n",
                         static_cast<long long>(m_options.timeout.count()));
            return std::nullopt;
        }
        const KI_CommsNotification notification(*message);
        Deliver(notification);
        const KI_OperationEvent event = operation.Handle(notification);
        if (event.step != KI_OperationStep::Ignored && event.step != KI_OperationStep::Progress) {
            return event;
        }
    }
}

void ControllerSession::Deliver(const KI_CommsNotification& notification) {
    if (m_options.events) {
        std::fprintf(stderr, "event %u %ld\n", static_cast<unsigned int>(notification.Code()),
                     notification.Number());
    }
    m_facade.OnCommsNotification(notification);
}
