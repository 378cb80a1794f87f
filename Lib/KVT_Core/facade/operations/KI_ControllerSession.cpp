/*
 * Runs controller commands over one facade, keeping the last transfer and the last erase in
 * separate slots so that both can be live at once. Start puts a new operation in the slot of its
 * kind. Deliver gives each notification to the facade, then to the transfer, and to the erase only
 * if the transfer ignored it. Next and DeliverUntil loop over Deliver with notifications pulled
 * from the caller's source, and Outcome combines an operation's state with the facade's.
 */
#include "facade/operations/KI_ControllerSession.h"

#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"

#include <cstdio>
#include <string>

KI_ControllerSession::KI_ControllerSession(KI_OrvProg& facade) : m_facade(facade) {}

KI_ControllerSession::KI_ControllerSession(KI_OrvProg& facade, WindowHandle observer,
                                           MessageId message)
    : m_facade(facade) {
    Observe(observer, message);
}

KI_ControllerSession::~KI_ControllerSession() {
    // Dropping an operation does not abort its transfer; that takes Cancel or the start of another
    // operation.
    m_transfer.reset();
    m_erase.reset();
    StopObserving();
}

void KI_ControllerSession::Observe(WindowHandle observer, MessageId message) {
    // The earlier observer must be unregistered before its handle is overwritten, or it could no
    // longer be named to the facade.
    StopObserving();
    m_observer = observer;
    m_facade.RegisterCommsObserver(m_observer, message);
}

void KI_ControllerSession::StopObserving() {
    // The handle doubles as the mark that something is registered, so a second call does nothing.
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
    // The condition is tested before each pull, so one that already holds takes nothing from the
    // source.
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

const KI_ControllerSession::OperationSlot&
KI_ControllerSession::Slot(KI_ControllerCommand command) const {
    return command == KI_ControllerCommand::Erase ? m_erase : m_transfer;
}

KI_ControllerSession::OperationSlot& KI_ControllerSession::Slot(KI_ControllerCommand command) {
    return command == KI_ControllerCommand::Erase ? m_erase : m_transfer;
}

bool KI_ControllerSession::Start(KI_ControllerCommand command, bool powerCycle) {
    // Set before the start is tried, so a refused command is also the one that Outcome, Cancel and
    // Running speak of.
    m_command = command;
    OperationSlot& operation = Slot(command);
    operation = MakeOperation(command, powerCycle);
    const bool started = operation->Start();
    if (command != KI_ControllerCommand::Erase) {
        m_transferCommand = command;
        // Kept at once, so that Outcome can still report a missing module if the facade's last
        // error changes during the write. A read, a diagnose or a refused write resets it to
        // eERROR_UNKNOWN, which here means no error.
        m_startError = started && command == KI_ControllerCommand::Write
                           ? m_facade.GetLastError()
                           : KP_Errors::eERROR_UNKNOWN;
    }
    return started;
}

KI_OperationEvent KI_ControllerSession::StepOf(KI_ControllerCommand command,
                                               const KI_CommsNotification& notification) {
    OperationSlot& operation = Slot(command);
    // The command is filled in even for an empty slot, because Deliver uses it to find the slot.
    KI_OperationEvent event{KI_OperationStep::Ignored, 0, notification.Code(), command};
    if (operation) {
        event = operation->Handle(notification);
        event.command = command;
    }
    return event;
}

// A code is the transfer's or the erase's, never both's: the erase hears what the transfer
// left.
KI_OperationEvent KI_ControllerSession::Deliver(const KI_CommsNotification& notification) {
    m_facade.OnCommsNotification(notification);
    KI_OperationEvent event = StepOf(m_transferCommand, notification);
    // If the erase ignores the notification too, the event returned is Ignored and names Erase.
    if (event.step == KI_OperationStep::Ignored) {
        event = StepOf(KI_ControllerCommand::Erase, notification);
    }
    // Slots are compared, not commands. After a read followed by an erase, m_command is Erase, so
    // the read's Done is returned to the caller but not told to the listener.
    const bool lastCommands = &Slot(event.command) == &Slot(m_command);
    if (event.step != KI_OperationStep::Ignored && lastCommands && m_listener) {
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
        // Progress does not end the wait, but the listener has already heard it through Deliver.
        if (event.step != KI_OperationStep::Ignored && event.step != KI_OperationStep::Progress) {
            return event;
        }
    }
}

void KI_ControllerSession::Cancel() {
    // Only the last command's operation is marked cancelled; one in the other slot keeps its
    // outcome.
    if (OperationSlot& operation = Slot(m_command)) {
        operation->Cancel();
    }
}

bool KI_ControllerSession::Running() const {
    const OperationSlot& operation = Slot(m_command);
    // A power cycle still counts as running, since Ended does not take PowerCycling as final.
    return operation && operation->Outcome() != KI_OperationOutcome::Waiting && !operation->Ended();
}

KI_CommandOutcome KI_ControllerSession::Outcome() const {
    return Outcome(m_command);
}

KI_CommandOutcome KI_ControllerSession::Outcome(KI_ControllerCommand command) const {
    if (command != KI_ControllerCommand::Erase) {
        // Read, Diagnose and Write share one slot: asking for Read after a write gives the write's
        // outcome, with command set to Write.
        command = m_transferCommand;
    }
    const OperationSlot& operation = Slot(command);
    KI_CommandOutcome outcome;
    outcome.command = command;
    if (!operation) {
        return outcome;
    }
    outcome.end = operation->Outcome();
    outcome.announced = operation->Announced();
    outcome.moved = operation->Moved();
    outcome.error = m_facade.GetLastError();
    const bool read =
        command == KI_ControllerCommand::Read || command == KI_ControllerCommand::Diagnose;
    // The end of the transfer is not enough: the facade must also have accepted the blocks. readOk
    // is stricter still and needs the last error to be empty as well.
    outcome.readTakenIn = read && outcome.end == KI_OperationOutcome::Done && m_facade.ReadOkay();
    outcome.readOk = outcome.readTakenIn && outcome.error == KP_Errors::eERROR_UNKNOWN;
    if (command == KI_ControllerCommand::Write && outcome.end != KI_OperationOutcome::NotStarted) {
        // A missing module takes precedence: a write that started with that error and also ended
        // short is reported as ModuleMissing. On a single module a short write leaves partial at
        // None, and only the end shows it.
        if (m_startError == KP_Errors::eERROR_WRITE_MODULE_MISSING) {
            outcome.partial = KI_PartialWrite::ModuleMissing;
            outcome.error = m_startError;
        } else if (outcome.end == KI_OperationOutcome::ShortTransfer &&
                   m_facade.NumConnectedModules() > 1) {
            outcome.partial = KI_PartialWrite::ShortTransfer;
        }
    }
    // The power-cycle outcomes belong here because the cycle follows a write that has ended. For
    // every other outcome the list stays empty.
    const bool endedWell = outcome.end == KI_OperationOutcome::Done ||
                           outcome.end == KI_OperationOutcome::ShortTransfer ||
                           outcome.end == KI_OperationOutcome::PowerCycling ||
                           outcome.end == KI_OperationOutcome::PowerCycled ||
                           outcome.end == KI_OperationOutcome::PowerCycleFailed;
    if (endedWell) {
        outcome.blocksLeftOut = operation->BlocksNotInSync();
    }
    return outcome;
}

std::string KI_BlockLeftOutText(const KS_BlockKey& block) {
    // With three full 32-bit values the text takes 55 characters and a terminator, so 64 bytes are
    // enough.
    char text[64];
    std::snprintf(text, sizeof text, "module 0x%04X block %u sub-block %u",
                  static_cast<unsigned>(block.module), static_cast<unsigned>(block.block),
                  static_cast<unsigned>(block.subBlock));
    return text;
}
