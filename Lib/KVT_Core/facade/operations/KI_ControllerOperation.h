// One controller command (read, diagnose, write with its power cycle, erase) as the GUI and
// kvt-prog run it through KI_ControllerSession: it registers its observer unless the caller keeps
// one, starts the transfer, follows the notifications it is handed and finishes the write (the
// after-write step and the power cycle), telling each step and the outcome as typed values.
// Whoever takes the notifications from the observer's queue hands them to the facade first and
// then to the operation (KI_ControllerSession::Deliver).
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_BlockKey.h"
#include "model/blocks/KM_TransferClass.h"
#include "platform/MessageTarget.h"

#include <vector>

class KI_CommsNotification;
class KI_OrvProg;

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
    // The observer is registered under the message when the operation starts and unregistered
    // when it finishes (at the latest when it goes). kNoWindow: the caller keeps an observer
    // registered for the whole connection (KI_ControllerSession) and hands its notifications on.
    KI_ControllerOperation(KI_OrvProg& facade, WindowHandle observer, MessageId message);
    virtual ~KI_ControllerOperation();
    KI_ControllerOperation(const KI_ControllerOperation&) = delete;
    KI_ControllerOperation& operator=(const KI_ControllerOperation&) = delete;

    // Whether the connected system is known and may take the command: diagnostics, erasing
    // and writing also want the background scan to have found every module. The caller hands
    // notifications to the facade until it is.
    bool SystemReady() const;
    // Registers the observer (with a valid system that aborts the background transfer, so the
    // command's transfer can suspend the thread and its start notification reaches the
    // observer), then starts the transfer. False, outcome NotStarted, when the facade refuses.
    bool Start();
    // Advances the operation by a notification the facade has been handed already.
    KI_OperationEvent Handle(const KI_CommsNotification& notification);
    // Aborts the transfer or the power cycle.
    void Cancel();
    // Unregisters the observer; the operation takes no further notification.
    void Finish();

    KI_OperationOutcome Outcome() const { return m_outcome; }
    // Whether the outcome is final.
    bool Ended() const;
    unsigned long Announced() const { return m_announced; }
    unsigned long Moved() const { return m_moved; }
    // The blocks the transfer left out as not critical (see KP_CommsManager::BlocksNotInSync).
    const std::vector<KS_BlockKey>& BlocksNotInSync() const;

protected:
    KI_OrvProg& Facade() { return m_facade; }
    // Whether the command wants every module found before it starts.
    virtual bool NeedsScan() const = 0;
    virtual bool StartTransfer() = 0;
    // The step of a notification that is not a transfer's start or progress.
    virtual KI_OperationStep OnCode(unsigned int code) = 0;
    void SetOutcome(KI_OperationOutcome outcome) { m_outcome = outcome; }
    // The step of a command that ends with one code or fails with another.
    KI_OperationStep EndOn(unsigned int code, unsigned int doneCode, unsigned int failedCode);

private:
    KI_OrvProg& m_facade;
    const WindowHandle m_observer;
    const MessageId m_message;
    bool m_registered = false;
    KI_OperationOutcome m_outcome = KI_OperationOutcome::Waiting;
    unsigned long m_announced = 0;
    unsigned long m_moved = 0;
};

// A read of the program or of the diagnostics into a new current program.
class KVT_CORE_API KI_ReadOperation : public KI_ControllerOperation {
public:
    KI_ReadOperation(KI_OrvProg& facade, WindowHandle observer, MessageId message,
                     TRANSFER_CLASS transferClass);

private:
    bool NeedsScan() const override;
    bool StartTransfer() override;
    KI_OperationStep OnCode(unsigned int code) override;

    const TRANSFER_CLASS m_transferClass;
};

// A read of the diagnostics.
class KVT_CORE_API KI_DiagnoseOperation : public KI_ReadOperation {
public:
    KI_DiagnoseOperation(KI_OrvProg& facade, WindowHandle observer, MessageId message);
};

// A write of the current program, then the after-write step with its power cycle.
class KVT_CORE_API KI_WriteOperation : public KI_ControllerOperation {
public:
    KI_WriteOperation(KI_OrvProg& facade, WindowHandle observer, MessageId message,
                      bool powerCycle);

protected:
    // The facade's after-write step; true when a power cycle was started.
    virtual bool PostWrite(bool powerCycle);

private:
    bool NeedsScan() const override { return true; }
    bool StartTransfer() override;
    KI_OperationStep OnCode(unsigned int code) override;
    KI_OperationStep WriteEnded();

    const bool m_powerCycle;
};

// The erasure of every connected module's event log.
class KVT_CORE_API KI_EraseOperation : public KI_ControllerOperation {
public:
    KI_EraseOperation(KI_OrvProg& facade, WindowHandle observer, MessageId message);

private:
    bool NeedsScan() const override { return true; }
    bool StartTransfer() override;
    KI_OperationStep OnCode(unsigned int code) override;
};
