// One front's hold on the controller system: the one observer of the facade's notifications,
// registered for the session's whole life, and the controller command that runs over it. Each
// notification goes to the facade first (it brings the connected system up to date) and then to
// the running command, whose steps and outcome come back as typed values. The GUI's frame and
// kvt-prog both drive their commands through it: the frame hands it what its window receives,
// kvt-prog what its queue collects.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_BlockKey.h"
#include "facade/KI_CommsNotification.h"
#include "facade/operations/KI_ControllerOperation.h"
#include "platform/MessageTarget.h"
#include "services/KP_Errors.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class KI_OrvProg;

// Why a write that was started did not bring the whole program to the system.
enum class KI_PartialWrite {
    None,
    // The program holds a module the system lacks: the rest was written.
    ModuleMissing,
    // Fewer bytes moved than announced, on a system of more than one module.
    ShortTransfer,
};

// How the last command ended, or stands while it runs.
struct KI_CommandOutcome {
    KI_ControllerCommand command = KI_ControllerCommand::Read;
    KI_OperationOutcome end = KI_OperationOutcome::Waiting;
    // A read or diagnose that ended with the program taken in and no error recorded.
    bool readOk = false;
    // A read or diagnose whose transfer ended and whose blocks the facade took in as a program;
    // false with the end Done: the read came but could not be taken in (the error says why).
    bool readTakenIn = false;
    KI_PartialWrite partial = KI_PartialWrite::None;
    // The facade's last error: why the command did not start, failed to take the read in, or
    // wrote part of the program.
    KP_Errors::eERROR error = KP_Errors::eERROR_UNKNOWN;
    unsigned long announced = 0;
    unsigned long moved = 0;
    // The blocks a transfer that ended well left out as not critical.
    std::vector<KS_BlockKey> blocksLeftOut;
};

// A block left out as the fronts name it: "module 0x0800 block 22 sub-block 0".
KVT_CORE_API std::string KI_BlockLeftOutText(const KS_BlockKey& block);

class KVT_CORE_API KI_ControllerSession {
public:
    // The caller's next notification; none when there is none to wait for any longer.
    using Source = std::function<std::optional<KI_CommsNotification>()>;
    // Told every step of the running command that is not ignored, after the facade and the
    // command have had the notification.
    using StepListener = std::function<void(const KI_OperationEvent&)>;

    // A session that observes nothing yet: a window built after it observes through Observe.
    explicit KI_ControllerSession(KI_OrvProg& facade);
    // Observes through the observer from the start.
    KI_ControllerSession(KI_OrvProg& facade, WindowHandle observer, MessageId message);
    ~KI_ControllerSession();
    KI_ControllerSession(const KI_ControllerSession&) = delete;
    KI_ControllerSession& operator=(const KI_ControllerSession&) = delete;

    // Registers the observer under the message, in place of any earlier one, until the session
    // goes or stops observing; the caller hands what arrives there to Deliver.
    void Observe(WindowHandle observer, MessageId message);
    void StopObserving();

    // Whether the command may be asked for now, the one rule both fronts ask: reading and
    // writing once the system's information is read, diagnosing and erasing once the background
    // scan found every module.
    bool MayTake(KI_ControllerCommand command) const;

    // Steps for a front that waits instead of refusing at once (a batch run, which has no one to
    // try again later). The comms thread's flags that MayTake reads run ahead of the
    // notification that brings the system to the facade: whether the facade holds the
    // connected system as known and valid (before that it refuses every command).
    bool SystemTakenIn() const;
    // Whether the background scan found every module: a write started before it is checked
    // against the modules found so far.
    bool EveryModuleFound() const;
    // Delivers what the source gives until the condition holds; false when the source runs dry
    // first.
    bool DeliverUntil(const std::function<bool()>& condition, const Source& next);

    // Starts the command (a write with its power cycle when asked); false when the facade
    // refuses (outcome NotStarted, its last error says why). A read, diagnose or write takes
    // the place of an earlier one, which hears nothing more; an erase that of an earlier erase.
    // An erase still waiting for its code keeps hearing while a later read, diagnose or write
    // runs (the GUI's erase ends only when its code comes, and the technician may read before
    // that), and ends when its code comes.
    bool Start(KI_ControllerCommand command, bool powerCycle = false);
    // Hands the notification to the facade, then to the commands that hear; the step of the
    // command it was for, which names that command.
    KI_OperationEvent Deliver(const KI_CommsNotification& notification);
    // Delivers what the source gives until a step that is more than progress; none when the
    // source runs dry first.
    std::optional<KI_OperationEvent> Next(const Source& next);
    // Aborts the last command's transfer or power cycle.
    void Cancel();
    // Whether the last command started has not ended.
    bool Running() const;
    // The running or the last command; null before the first.
    const KI_ControllerOperation* Operation() const { return Slot(m_command).get(); }
    // The last command's outcome; final once it ended.
    KI_CommandOutcome Outcome() const;
    // The last erase's outcome for Erase, else the last read's, diagnose's or write's (which
    // names its own command): the outcome of the command a step names.
    KI_CommandOutcome Outcome(KI_ControllerCommand command) const;

    // The listener hears the last command's steps only.
    void SetStepListener(StepListener listener) { m_listener = std::move(listener); }

private:
    using OperationSlot = std::unique_ptr<KI_ControllerOperation>;

    std::unique_ptr<KI_ControllerOperation> MakeOperation(KI_ControllerCommand command,
                                                          bool powerCycle);
    // The erase and the transfer are queued to the comms thread apart and end by codes of their
    // own: each command keeps the slot of its kind.
    const OperationSlot& Slot(KI_ControllerCommand command) const;
    OperationSlot& Slot(KI_ControllerCommand command);
    // The command's step of the notification; Ignored without the command.
    KI_OperationEvent StepOf(KI_ControllerCommand command,
                             const KI_CommsNotification& notification);

    KI_OrvProg& m_facade;
    WindowHandle m_observer = kNoWindow;
    // The command started last.
    KI_ControllerCommand m_command = KI_ControllerCommand::Read;
    // The read, diagnose or write started last, and its slot.
    KI_ControllerCommand m_transferCommand = KI_ControllerCommand::Read;
    OperationSlot m_transfer;
    OperationSlot m_erase;
    // The error the last started write left recorded: a module of the program the system lacks.
    KP_Errors::eERROR m_startError = KP_Errors::eERROR_UNKNOWN;
    StepListener m_listener;
};
