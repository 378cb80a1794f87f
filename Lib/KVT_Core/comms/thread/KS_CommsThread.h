// The comms thread: one worker thread per connection that runs every controller exchange,
// driven by a table of transitions, with the event queue (to it) and the reply queue (from it)
// through which the GUI thread suspends, re-enables, aborts and stops it. As the "Controller"
// transfer target it schedules the program layer's blocks in its cache and performs them later,
// one per Transfer event.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_CommsContext.h"
#include "comms/thread/KS_CommsHandlers.h"
#include "comms/thread/KS_StateMachine.h"
#include "comms/thread/KS_TransferIF.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class KVT_CORE_API KS_CommsThread : public KS_StateMachine<KS_CommsContext>, public KS_TransferIF {
public:
    // Without events for this long, the thread queues a Tick.
    static constexpr std::uint32_t kTickMs = 200;
    static constexpr std::uint32_t kAbortWaitMs = 5000;
    static constexpr std::uint32_t kStopWaitMs = 5000;
    static constexpr std::int32_t kEmulatorPort = 65535;
    static constexpr std::int32_t kLastSerialPort = 256;
    // How long a transfer waits for the thread to suspend itself, or to go on again after it.
    static constexpr std::uint32_t kSuspendWaitMs = 30;

    // Log-on finds its module types in the module database.
    KS_CommsThread();
    explicit KS_CommsThread(std::shared_ptr<KS_LogonSource> source);
    ~KS_CommsThread() override;
    KS_CommsThread(const KS_CommsThread&) = delete;
    KS_CommsThread& operator=(const KS_CommsThread&) = delete;

    // Opens the port (1-256 serial, 65535 the emulator) and starts the thread in Start. A start
    // that fails is logged with its reason, which StartFailure gives until the next Start.
    bool Start(std::int32_t port);
    // Why the last Start failed: the port and the device or socket tried, and the cause.
    const std::string& StartFailure() const { return m_startFailure; }
    // Ends the thread (Abort, then Exit) and closes the port. A thread that has not ended within
    // the stop wait is cut off from its port, so that the exchange it is in fails at once, and
    // leaves after it; Stop always joins it, so nothing it uses is torn down under it.
    void Stop();
    // The waits Stop gives the thread to answer and to end before it cuts it off: kStopWaitMs
    // unless a test that leaves the thread stuck shortens them.
    std::uint32_t StopWaitMs() const;
    void SetStopWaitMs(std::uint32_t timeoutMs);
    // Stops every comms thread of the process that is still running, as Stop does. The
    // library's teardown calls it before the objects the threads use (the logs) go, for an
    // owner that never stopped its thread.
    static void StopAll();
    bool Suspend(std::uint32_t timeoutMs);
    bool Enable(std::uint32_t timeoutMs);
    // The wait a transfer gives Suspend and Enable: kSuspendWaitMs unless a test on a loaded
    // machine lengthens it, so that no test relies on the thread answering within 30 ms.
    std::uint32_t SuspendWaitMs() const;
    void SetSuspendWaitMs(std::uint32_t timeoutMs);
    // Stops a running transfer; waits for the thread's answer while it is logged on.
    void Abort() override;
    // Empties both queues, queues the event and waits for the reply; false on another reply or
    // none, with both queues left empty.
    bool PostEventAndWait(std::int32_t event, std::int32_t expected, std::uint32_t timeoutMs);
    // Queues the erasure of every module's event log; the result comes as eCommsEventLogsErased
    // or eCommsEventLogEraseFailed.
    bool EraseEventLog();
    // All: every block; otherwise, while the cache is kept, the blocks that are not persistent.
    void ClearBlockCache(bool all);
    void SetTransferMessages(std::uint32_t start, std::uint32_t success, std::uint32_t failure);
    void ClearTransferMessages();
    // A transfer that was given its messages has not yet announced how it ended.
    bool TransferEndPending() const;
    bool GetPort(std::uint32_t& port);
    bool TestPort(std::int32_t port);
    // As KS_ObserverList::AddObserver: a window added after the log-on is handed it.
    void AddObserver(WindowHandle window, MessageId message = 0);
    void RemoveObserver(WindowHandle window);
    void SetObserverMessage(MessageId message);

    KS_CommsContext& Context();
    std::int32_t State() const;
    // Whether the thread runs and has not ended.
    bool Running() const;
    const std::vector<std::unique_ptr<CommsTransition>>& Transitions() const;

    // --- The transfer target. StartTransfer suspends the thread and EndTransfer lets it go on
    // with the blocks scheduled in between; the calls between the two run on the caller's
    // thread while the comms thread waits.
    void GetName(std::string& name) override;
    bool StartTransfer(std::int32_t direction) override;
    // False when the thread could not be let go on: the transfer's failure code is posted then.
    bool EndTransfer() override;
    // Queues the power cycle (the fast one: its short cycle only); its result comes as codes.
    bool PowerCycle(bool fast) override;
    std::int32_t GetDirection() override;
    bool GetMasterModule(std::uint16_t& moduleId) override;
    // Only a module of the context's current module table (the connected modules unless the
    // program layer chose the system's) can be selected.
    bool SelectModule(std::uint16_t moduleId, std::uint16_t version, std::int32_t direction,
                      const RANGE_LIST* compatibleTypes) override;
    bool DeselectModule(std::uint16_t moduleId) override;
    // False when the module waits for the scan already.
    bool AddModuleToScan(std::uint16_t moduleId, MOD_INFO info) override;
    bool GetSelectedModule(std::uint16_t& moduleId, std::uint16_t& version) override;
    bool GetSelectedModuleVerDescriptor(std::uint16_t descriptor[kVersionDescriptorWords]) override;
    bool SetSelectedModuleVerDescriptor(
        const std::uint16_t descriptor[kVersionDescriptorWords]) override;
    // Schedules the write of the selected module's block.
    bool OutputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                     const TRANSFER_ENTRY& entry, const std::uint8_t* data,
                     std::uint32_t length) override;
    // Copies a block the cache holds; one not read yet is read at once on the calling thread.
    bool InputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                    const TRANSFER_ENTRY& entry, std::uint8_t* buffer, std::uint32_t bufferSize,
                    std::uint32_t& length) override;
    void ScheduleInputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                            const TRANSFER_ENTRY& entry, std::uint32_t length) override;
    bool MarkMasterModule(std::uint16_t moduleId) override;
    bool BlockExistsToInput(std::uint16_t moduleId, std::uint16_t block,
                            std::uint16_t subBlock) override;
    // Joins the blocks the running transfer left not in sync.
    void BlockLeftUnread(std::uint16_t moduleId, std::uint16_t block,
                         std::uint16_t subBlock) override;
    // For tests, before Start: a table of their own in place of the comms thread's.
    void ReplaceTransitions(std::vector<std::unique_ptr<CommsTransition>> rows);

private:
    struct Shared;
    static void ThreadProc(const std::shared_ptr<Shared>& shared);
    // The events dropped from the queue; an Erase among them reports its failure.
    void DropQueuedEvents();
    // Queues a Suspend when the thread is logged on, the one state that answers it.
    bool PostSuspend();
    // Asks the running thread to abort and exit; false when it did not answer the abort (it is
    // busy in an exchange), leaving the abort request raised and the exit queued.
    bool AskToExit();
    // Whether the thread ended within the wait.
    bool WaitForEnd(std::uint32_t timeoutMs);
    // Cuts the thread off from its port and has it leave after the transition it is in.
    void CutOff();
    // The transfer's failure code, once, to the observers.
    void PostTransferFailure();
    // Logs and keeps why Start failed; false, for Start to answer.
    bool StartFailed(std::int32_t port, std::string why);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    // Stop may come from the owner and from the library's teardown at once.
    std::mutex m_stopLock;
    std::int32_t m_threadPriority = 2;
    std::string m_startFailure;
    std::atomic<std::uint32_t> m_suspendWaitMs{kSuspendWaitMs};
    std::atomic<std::uint32_t> m_stopWaitMs{kStopWaitMs};
    std::atomic<std::int32_t> m_direction{0};
    // The module the block operations address; 0 when none is selected.
    std::atomic<std::uint16_t> m_selectedModule{0};
};
