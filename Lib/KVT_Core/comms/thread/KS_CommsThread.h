// The comms thread: one worker thread per connection that runs every controller exchange,
// driven by a table of transitions, with the event queue (to it) and the reply queue (from it)
// through which the GUI thread suspends, re-enables, aborts and stops it.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_CommsContext.h"
#include "comms/thread/KS_CommsHandlers.h"
#include "comms/thread/KS_StateMachine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class KVT_CORE_API KS_CommsThread : public KS_StateMachine<KS_CommsContext> {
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

    // Opens the port (1-256 serial, 65535 the emulator) and starts the thread in Start.
    bool Start(std::int32_t port);
    // Ends the thread (Abort, then Exit) and closes the port.
    void Stop();
    bool Suspend(std::uint32_t timeoutMs);
    bool Enable(std::uint32_t timeoutMs);
    // The wait a transfer gives Suspend and Enable: kSuspendWaitMs unless a test on a loaded
    // machine lengthens it, so that no test relies on the thread answering within 30 ms.
    std::uint32_t SuspendWaitMs() const;
    void SetSuspendWaitMs(std::uint32_t timeoutMs);
    void Abort();
    // Empties both queues, queues the event and waits for the reply; false on another reply or
    // none, with both queues left empty.
    bool PostEventAndWait(std::int32_t event, std::int32_t expected, std::uint32_t timeoutMs);
    // Queues the erasure of every module's event log; the result comes as code 19 or 20.
    bool EraseEventLog();
    // All: every block; otherwise, while the cache is kept, the blocks that are not persistent.
    void ClearBlockCache(bool all);
    void SetTransferMessages(std::uint32_t start, std::uint32_t success, std::uint32_t failure);
    void ClearTransferMessages();
    bool GetPort(std::uint32_t& port);
    bool TestPort(std::int32_t port);
    void AddObserver(WindowHandle window);
    void RemoveObserver(WindowHandle window);
    void SetObserverMessage(MessageId message);

    KS_CommsContext& Context();
    std::int32_t State() const;
    // Whether the thread runs and has not ended.
    bool Running() const;
    const std::vector<std::unique_ptr<CommsTransition>>& Transitions() const;
    // For tests, before Start: a table of their own in place of the comms thread's.
    void ReplaceTransitions(std::vector<std::unique_ptr<CommsTransition>> rows);

private:
    struct Shared;
    static void ThreadProc(const std::shared_ptr<Shared>& shared);
    static void Dispatch(Shared& shared, std::int32_t event);
    // The events dropped from the queue; an Erase among them reports its failure.
    void DropQueuedEvents();

    // The context and the transitions live as long as the thread that uses them, also when it
    // outlasts this object.
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::int32_t m_threadPriority = 2;
    std::atomic<std::uint32_t> m_suspendWaitMs{kSuspendWaitMs};
};
