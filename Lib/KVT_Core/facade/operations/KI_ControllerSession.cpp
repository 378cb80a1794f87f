#include "facade/operations/KI_ControllerSession.h"

#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"

#include <string>

KI_ControllerSession::KI_ControllerSession(KI_OrvProg& facade) : m_facade(facade) {}

KI_ControllerSession::KI_ControllerSession(KI_OrvProg& facade, WindowHandle observer,
                                           MessageId message)
    : m_facade(facade) {
    Observe(observer, message);
}

KI_ControllerSession::~KI_ControllerSession() {
    m_operation.reset();
    StopObserving();
}

void KI_ControllerSession::Observe(WindowHandle observer, MessageId message) {
    StopObserving();
    m_observer = observer;
    m_facade.RegisterCommsObserver(m_observer, message);
}

void KI_ControllerSession::StopObserving() {
    if (m_observer != kNoWindow) {
        m_facade.UnregisterCommsObserver(m_observer);
        m_observer = kNoWindow;
    }
}

bool KI_ControllerSession::MayTake(KI_ControllerCommand command) const {
    switch (command) {
    case KI_ControllerCommand::Read:
    case KI_ControllerCommand::Write:
        return m_facade.CanRead();
    case KI_ControllerCommand::Diagnose:
    case KI_ControllerCommand::Erase:
        return m_facade.CanDiag();
    }
    return false;
}

bool KI_ControllerSession::SystemTakenIn() const {
    std::string name;
    return m_facade.GetConnectedSystemName(name);
}

bool KI_ControllerSession::EveryModuleFound() const {
    return m_facade.CanDiag();
}

bool KI_ControllerSession::DeliverUntil(const std::function<bool()>& condition,
                                        const Source& next) {
    while (!condition()) {
        const std::optional<KI_CommsNotification> notification = next();
        if (!notification) {
            return false;
        }
        Deliver(*notification);
    }
    return true;
}

std::unique_ptr<KI_ControllerOperation>
KI_ControllerSession::MakeOperation(KI_ControllerCommand command, bool powerCycle) {
    switch (command) {
    case KI_ControllerCommand::Read:
        return std::make_unique<KI_ReadOperation>(m_facade, TRANSFER_CLASS_PROG);
    case KI_ControllerCommand::Diagnose:
        return std::make_unique<KI_DiagnoseOperation>(m_facade);
    case KI_ControllerCommand::Write:
        return std::make_unique<KI_WriteOperation>(m_facade, powerCycle);
    case KI_ControllerCommand::Erase:
        return std::make_unique<KI_EraseOperation>(m_facade);
    }
    return nullptr;
}

bool KI_ControllerSession::Start(KI_ControllerCommand command, bool powerCycle) {
    m_command = command;
    m_operation = MakeOperation(command, powerCycle);
    const bool started = m_operation->Start();
    m_startError = started && command == KI_ControllerCommand::Write ? m_facade.GetLastError()
                                                                     : KP_Errors::eERROR_UNKNOWN;
    return started;
}

KI_OperationEvent KI_ControllerSession::Deliver(const KI_CommsNotification& notification) {
    m_facade.OnCommsNotification(notification);
    if (!m_operation) {
        return {KI_OperationStep::Ignored, 0, notification.Code()};
    }
    const KI_OperationEvent event = m_operation->Handle(notification);
    if (event.step != KI_OperationStep::Ignored && m_listener) {
        m_listener(event);
    }
    return event;
}

std::optional<KI_OperationEvent> KI_ControllerSession::Next(const Source& next) {
    for (;;) {
        const std::optional<KI_CommsNotification> notification = next();
        if (!notification) {
            return std::nullopt;
        }
        const KI_OperationEvent event = Deliver(*notification);
        if (event.step != KI_OperationStep::Ignored && event.step != KI_OperationStep::Progress) {
            return event;
        }
    }
}

void KI_ControllerSession::Cancel() {
    if (m_operation) {
        m_operation->Cancel();
    }
}

bool KI_ControllerSession::Running() const {
    return m_operation && m_operation->Outcome() != KI_OperationOutcome::Waiting &&
           !m_operation->Ended();
}

KI_CommandOutcome KI_ControllerSession::Outcome() const {
    KI_CommandOutcome outcome;
    outcome.command = m_command;
    if (!m_operation) {
        return outcome;
    }
    outcome.end = m_operation->Outcome();
    outcome.announced = m_operation->Announced();
    outcome.moved = m_operation->Moved();
    outcome.error = m_facade.GetLastError();
    const bool read =
        m_command == KI_ControllerCommand::Read || m_command == KI_ControllerCommand::Diagnose;
    outcome.readTakenIn = read && outcome.end == KI_OperationOutcome::Done && m_facade.ReadOkay();
    outcome.readOk = outcome.readTakenIn && outcome.error == KP_Errors::eERROR_UNKNOWN;
    if (m_command == KI_ControllerCommand::Write &&
        outcome.end != KI_OperationOutcome::NotStarted) {
        if (m_startError == KP_Errors::eERROR_WRITE_MODULE_MISSING) {
            outcome.partial = KI_PartialWrite::ModuleMissing;
            outcome.error = m_startError;
        } else if (outcome.end == KI_OperationOutcome::ShortTransfer &&
                   m_facade.NumConnectedModules() > 1) {
            outcome.partial = KI_PartialWrite::ShortTransfer;
        }
    }
    const bool endedWell = outcome.end == KI_OperationOutcome::Done ||
                           outcome.end == KI_OperationOutcome::ShortTransfer ||
                           outcome.end == KI_OperationOutcome::PowerCycling ||
                           outcome.end == KI_OperationOutcome::PowerCycled ||
                           outcome.end == KI_OperationOutcome::PowerCycleFailed;
    if (endedWell) {
        outcome.blocksLeftOut = m_operation->BlocksNotInSync();
    }
    return outcome;
}
