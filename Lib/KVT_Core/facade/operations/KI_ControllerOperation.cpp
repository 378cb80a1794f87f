/*
 * Runs one controller command as a small state machine. Start calls the subclass's StartTransfer,
 * and Handle then turns each notification code into a step. The base counts announced and moved
 * bytes itself and leaves every other code to the subclass's OnCode, which also settles the
 * outcome. Read, diagnose and erase end on one done code or one failed code, while a write may
 * pass through PowerCycling before its outcome is final.
 */
#include "facade/operations/KI_ControllerOperation.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"

#include <algorithm>

KI_ControllerOperation::KI_ControllerOperation(KI_OrvProg& facade) : m_facade(facade) {}

bool KI_ControllerOperation::Start() {
    m_facade.Abort();
    m_outcome = StartTransfer() ? KI_OperationOutcome::Running : KI_OperationOutcome::NotStarted;
    return m_outcome == KI_OperationOutcome::Running;
}

KI_OperationEvent KI_ControllerOperation::Handle(const KI_CommsNotification& notification) {
    const unsigned int code = notification.Code();
    // Codes that come before the start or after the end change nothing, so a late notification
    // cannot overturn a final outcome.
    if (m_outcome != KI_OperationOutcome::Running &&
        m_outcome != KI_OperationOutcome::PowerCycling) {
        return {KI_OperationStep::Ignored, 0, code};
    }
    switch (code) {
    case eCommsProgramReadStarted:
    case eCommsProgramWriteStarted:
        // A negative size counts as zero. Converted to unsigned without the clamp, it would become
        // a huge number, and WriteEnded would take a full write for a short one.
        m_announced = static_cast<unsigned long>(std::max(0L, notification.Number()));
        return {KI_OperationStep::Started, m_announced, code};
    case eCommsProgress:
        // A count below zero moves nothing: the progress never goes back.
        if (notification.Number() <= 0) {
            return {KI_OperationStep::Ignored, 0, code};
        }
        // Each notification carries the bytes moved since the last one, not a total: 100 and then
        // 50 make Moved() 150.
        m_moved += static_cast<unsigned long>(notification.Number());
        return {KI_OperationStep::Progress, static_cast<unsigned long>(notification.Number()),
                code};
    default:
        return {OnCode(code), 0, code};
    }
}

void KI_ControllerOperation::Cancel() {
    // An operation still waiting can be cancelled too. One that has ended keeps its outcome, and
    // the facade is not aborted on its behalf.
    if (!Ended()) {
        m_facade.Abort();
        m_outcome = KI_OperationOutcome::Cancelled;
    }
}

bool KI_ControllerOperation::Ended() const {
    return m_outcome != KI_OperationOutcome::Waiting && m_outcome != KI_OperationOutcome::Running &&
           m_outcome != KI_OperationOutcome::PowerCycling;
}

KI_OperationStep KI_ControllerOperation::EndOn(unsigned int code, unsigned int doneCode,
                                               unsigned int failedCode) {
    if (code == doneCode) {
        m_outcome = KI_OperationOutcome::Done;
        return KI_OperationStep::Done;
    }
    if (code == failedCode) {
        m_outcome = KI_OperationOutcome::Failed;
        return KI_OperationStep::Failed;
    }
    return KI_OperationStep::Ignored;
}

const std::vector<KS_BlockKey>& KI_ControllerOperation::BlocksNotInSync() const {
    return m_facade.BlocksNotInSync();
}

// --- read and diagnose

KI_ReadOperation::KI_ReadOperation(KI_OrvProg& facade, TRANSFER_CLASS transferClass)
    : KI_ControllerOperation(facade), m_transferClass(transferClass) {}

bool KI_ReadOperation::StartTransfer() {
    return Facade().Read(m_transferClass);
}

KI_OperationStep KI_ReadOperation::OnCode(unsigned int code) {
    return EndOn(code, eCommsProgramReadDone, eCommsProgramReadFailed);
}

KI_DiagnoseOperation::KI_DiagnoseOperation(KI_OrvProg& facade)
    : KI_ReadOperation(facade, TRANSFER_CLASS_DIAG) {}

// --- write

KI_WriteOperation::KI_WriteOperation(KI_OrvProg& facade, bool powerCycle)
    : KI_ControllerOperation(facade), m_powerCycle(powerCycle) {}

bool KI_WriteOperation::PostWrite(bool powerCycle) {
    return Facade().PostWrite(powerCycle);
}

bool KI_WriteOperation::StartTransfer() {
    return Facade().Write(m_powerCycle);
}

KI_OperationStep KI_WriteOperation::OnCode(unsigned int code) {
    // Taken before the switch, because the cases below change the outcome.
    const bool cycling = Outcome() == KI_OperationOutcome::PowerCycling;
    switch (code) {
    case eCommsProgramWriteDone:
        // The comms thread posts this again once a power cycle has brought the system back:
        // the after-write step repeats, and only the power cycle's own code ends it.
        PostWrite(false);
        if (cycling) {
            return KI_OperationStep::Ignored;
        }
        SetOutcome(KI_OperationOutcome::Done);
        return KI_OperationStep::Done;
    case eCommsProgramWriteDonePowerCycleNext:
        // Ignored during a power cycle, so that a repeat of this code cannot run the after-write
        // step and start another cycle.
        return cycling ? KI_OperationStep::Ignored : WriteEnded();
    case eCommsProgramWriteFailed:
        SetOutcome(KI_OperationOutcome::Failed);
        return KI_OperationStep::Failed;
    case eCommsPowerCycleDone:
        SetOutcome(KI_OperationOutcome::PowerCycled);
        return KI_OperationStep::PowerCycleDone;
    case eCommsPowerCycleFailed:
        SetOutcome(KI_OperationOutcome::PowerCycleFailed);
        return KI_OperationStep::PowerCycleFailed;
    default:
        return KI_OperationStep::Ignored;
    }
}

// A write that fell short of its announced bytes is not followed by the after-write step: the
// controller may hold a mix of old and new values, which the change marks still show.
KI_OperationStep KI_WriteOperation::WriteEnded() {
    // With 1000 bytes announced and 990 moved the write is short. With nothing announced and
    // nothing moved, 0 < 0 is false and the after-write step runs.
    if (Moved() < Announced()) {
        SetOutcome(KI_OperationOutcome::ShortTransfer);
        return KI_OperationStep::ShortTransfer;
    }
    // The after-write step runs even when no power cycle was asked for. Its result decides whether
    // the operation stays open for the power cycle's codes or ends here.
    if (PostWrite(m_powerCycle)) {
        SetOutcome(KI_OperationOutcome::PowerCycling);
        return KI_OperationStep::PowerCycleStarted;
    }
    SetOutcome(KI_OperationOutcome::Done);
    return KI_OperationStep::Done;
}

// --- erase

KI_EraseOperation::KI_EraseOperation(KI_OrvProg& facade) : KI_ControllerOperation(facade) {}

bool KI_EraseOperation::StartTransfer() {
    return Facade().EraseEventLog();
}

KI_OperationStep KI_EraseOperation::OnCode(unsigned int code) {
    return EndOn(code, eCommsEventLogsErased, eCommsEventLogEraseFailed);
}
