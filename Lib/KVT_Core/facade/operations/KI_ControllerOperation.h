// One controller command (read, diagnose, write with its power cycle, erase) as the GUI and
// kvt-prog run it through KI_ControllerSession: it starts the transfer, follows the notifications
// it is handed and finishes the write (the after-write step and the power cycle), telling each
// step and the outcome as typed values. The session's observer takes the notifications; the
// session hands each to the facade first and then to the operation.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_BlockKey.h"
#include "model/blocks/KM_TransferClass.h"

#include <vector>

class KI_CommsNotification;
class KI_OrvProg;

enum class KI_ControllerCommand { Read, Diagnose, Write, Erase };

// What one notification meant to the running operation.
enum class KI_OperationStep {
    Ignored,           // not the operation's, or nothing to show
    Started,           // the transfer announced its bytes
    Progress,          // bytes moved (never negative)
    Done,              // the transfer ended and nothing follows
    ShortTransfer,     // a write ended with fewer bytes moved than announced
    Failed,            // the transfer failed
    PowerCycleStarted, // the write ended and the power cycle it called for began
    PowerCycleDone,
    PowerCycleFailed,
};

struct KI_OperationEvent {
    KI_OperationStep step = KI_OperationStep::Ignored;
    // Started: the bytes announced; Progress: the bytes moved.
    unsigned long bytes = 0;
    // The notification's code, for the logs and messages that name it.
    unsigned int code = 0;
    // The command whose step it is: an erase may end while a later command runs.
    KI_ControllerCommand command = KI_ControllerCommand::Read;
};

// Where an operation stands.
enum class KI_OperationOutcome {
    Waiting,    // not started yet
    NotStarted, // the facade refused to start it (its last error says why)
    Running,
    PowerCycling,
    Done,
    ShortTransfer,
    Failed,
    PowerCycled,
    PowerCycleFailed,
    Cancelled,
};

class KVT_CORE_API KI_ControllerOperation {
public:
    explicit KI_ControllerOperation(KI_OrvProg& facade);
    virtual ~KI_ControllerOperation() = default;
    KI_ControllerOperation(const KI_ControllerOperation&) = delete;
    KI_ControllerOperation& operator=(const KI_ControllerOperation&) = delete;

    // Aborts the background transfer, so that the command's transfer can suspend the thread,
    // then starts the transfer. False, outcome NotStarted, when the facade refuses.
    bool Start();
    // Advances the operation by a notification the facade has been handed already.
    KI_OperationEvent Handle(const KI_CommsNotification& notification);
    // Aborts the transfer or the power cycle.
    void Cancel();

    KI_OperationOutcome Outcome() const { return m_outcome; }
    // Whether the outcome is final.
    bool Ended() const;
    unsigned long Announced() const { return m_announced; }
    unsigned long Moved() const { return m_moved; }
    // The blocks the transfer left out as not critical (see KP_CommsManager::BlocksNotInSync).
    const std::vector<KS_BlockKey>& BlocksNotInSync() const;

protected:
    KI_OrvProg& Facade() { return m_facade; }
    virtual bool StartTransfer() = 0;
    // The step of a notification that is not a transfer's start or progress.
    virtual KI_OperationStep OnCode(unsigned int code) = 0;
    void SetOutcome(KI_OperationOutcome outcome) { m_outcome = outcome; }
    // The step of a command that ends with one code or fails with another.
    KI_OperationStep EndOn(unsigned int code, unsigned int doneCode, unsigned int failedCode);

private:
    KI_OrvProg& m_facade;
    KI_OperationOutcome m_outcome = KI_OperationOutcome::Waiting;
    unsigned long m_announced = 0;
    unsigned long m_moved = 0;
};

// A read of the program or of the diagnostics into a new current program.
class KVT_CORE_API KI_ReadOperation : public KI_ControllerOperation {
public:
    KI_ReadOperation(KI_OrvProg& facade, TRANSFER_CLASS transferClass);

private:
    bool StartTransfer() override;
    KI_OperationStep OnCode(unsigned int code) override;

    const TRANSFER_CLASS m_transferClass;
};

// A read of the diagnostics.
class KVT_CORE_API KI_DiagnoseOperation : public KI_ReadOperation {
public:
    explicit KI_DiagnoseOperation(KI_OrvProg& facade);
};

// A write of the current program, then the after-write step with its power cycle.
class KVT_CORE_API KI_WriteOperation : public KI_ControllerOperation {
public:
    KI_WriteOperation(KI_OrvProg& facade, bool powerCycle);

protected:
    // The facade's after-write step; true when a power cycle was started.
    virtual bool PostWrite(bool powerCycle);

private:
    bool StartTransfer() override;
    KI_OperationStep OnCode(unsigned int code) override;
    KI_OperationStep WriteEnded();

    const bool m_powerCycle;
};

// The erasure of every connected module's event log.
class KVT_CORE_API KI_EraseOperation : public KI_ControllerOperation {
public:
    explicit KI_EraseOperation(KI_OrvProg& facade);

private:
    bool StartTransfer() override;
    KI_OperationStep OnCode(unsigned int code) override;
};
