#include "comms/thread/KS_CommsThread.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/transport/KS_EmulatorInterface.h"
#include "comms/transport/KS_SerialInterface.h"
#include "platform/PortDirectory.h"
#include "platform/TickClock.h"
#include "services/KS_Log.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

constexpr const char kMachineSource[] = "Lib\\KVT_Core\\KS_StateMC";

// The nice value that stands for the highest normal priority; raising a thread needs a
// privilege that a technician's session seldom has, so it is tried and not required.
constexpr int kRaisedNiceValue = -5;

// The comms threads whose thread was started; never destroyed, so that an object that outlives
// the library's teardown still finds it.
struct StartedThreads {
    std::mutex lock;
    std::set<KS_CommsThread*> threads;
};

StartedThreads& Started() {
    static StartedThreads* const started = new StartedThreads;
    return *started;
}

// Tells the rows of the state the machine comes into that it has come.
void EnterState(const std::vector<std::unique_ptr<CommsTransition>>& rows, std::int32_t state) {
    for (const auto& row : rows) {
        if (row->From() == state) {
            row->Enter();
        }
    }
}

} // namespace

struct KS_CommsThread::Shared {
    explicit Shared(std::shared_ptr<KS_LogonSource> logonSource)
        : source(std::move(logonSource)), transitions(BuildCommsTransitions(context, *source)) {}

    std::shared_ptr<KS_LogonSource> source;
    KS_CommsContext context;
    std::vector<std::unique_ptr<CommsTransition>> transitions;
    std::atomic<std::int32_t> state{eStateStart};
    std::atomic<bool> enabled{false};
    std::int32_t priority = 2;
    // Held while an event is taken and its transition chosen and entered, so that whoever
    // holds it sees either the event still queued or the state it led to.
    std::mutex dispatchLock;
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    // Set by a stop that cut the thread off from its port: the thread takes no event but Exit
    // and leaves after the transition it is in.
    std::atomic<bool> leave{false};
};

KS_CommsThread::KS_CommsThread() : KS_CommsThread(std::make_shared<KS_LogonSource>()) {}

KS_CommsThread::KS_CommsThread(std::shared_ptr<KS_LogonSource> source)
    : m_shared(std::make_shared<Shared>(std::move(source))) {}

KS_CommsThread::~KS_CommsThread() {
    {
        // Waits for a teardown that is stopping this thread: it is stopped already after it.
        std::lock_guard<std::mutex> guard(Started().lock);
        Started().threads.erase(this);
    }
    Stop();
}

void KS_CommsThread::StopAll() {
    std::lock_guard<std::mutex> guard(Started().lock);
    for (KS_CommsThread* thread : Started().threads) {
        thread->Stop();
    }
}

KS_CommsContext& KS_CommsThread::Context() {
    return m_shared->context;
}

std::int32_t KS_CommsThread::State() const {
    return m_shared->state;
}

const std::vector<std::unique_ptr<CommsTransition>>& KS_CommsThread::Transitions() const {
    return m_shared->transitions;
}

void KS_CommsThread::ReplaceTransitions(std::vector<std::unique_ptr<CommsTransition>> rows) {
    if (!m_thread.joinable()) {
        m_shared->transitions = std::move(rows);
    }
}

bool KS_CommsThread::Running() const {
    if (!m_thread.joinable()) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m_shared->doneLock);
    return !m_shared->done;
}

bool KS_CommsThread::StartFailed(std::int32_t port, std::string why) {
    m_startFailure = std::move(why);
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::E, "KS_CommsThread::Start( %d ) failed - %s\n",
               static_cast<int>(port), m_startFailure.c_str());
    return false;
}

bool KS_CommsThread::Start(std::int32_t port) {
    m_startFailure.clear();
    if (m_thread.joinable()) {
        return StartFailed(port, "the comms thread runs already");
    }
    const std::string numberProblem = PortDirectory::NumberProblem(port);
    if (!numberProblem.empty()) {
        return StartFailed(port, numberProblem);
    }
    const bool serial = port != kEmulatorPort;
    KS_CommsContext& context = m_shared->context;
    if (serial) {
        context.SetTransport(new KS_SerialInterface(), true);
    } else {
        context.SetTransport(&KS_EmulatorInterface::Instance(), false);
    }
    context.Transport()->Rejoin();
    if (!context.Transport()->Open(static_cast<std::uint16_t>(port))) {
        return StartFailed(port, context.Transport()->OpenFailure());
    }
    {
        std::lock_guard<std::mutex> guard(m_shared->doneLock);
        m_shared->done = false;
    }
    m_shared->leave = false;
    m_shared->state = eStateStart;
    context.m_lineWasElsewhere = true;
    EnterState(m_shared->transitions, eStateStart);
    m_shared->enabled = true;
    m_shared->priority = m_threadPriority;
    context.MarkIdleFrom(GetTickCount());
    m_thread = std::thread(ThreadProc, m_shared);
    std::lock_guard<std::mutex> guard(Started().lock);
    Started().threads.insert(this);
    return true;
}

void KS_CommsThread::ThreadProc(const std::shared_ptr<Shared>& owner) {
    const std::shared_ptr<Shared> keep = owner; // the thread's own hold on what it uses
    Shared& shared = *keep;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kRaisedNiceValue) != 0) {
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::I,
                   "KS_CommsThread: thread priority %d not granted, running at normal priority\n",
                   shared.priority);
    }
    KS_CommsContext& context = shared.context;
    while (shared.state != eStateExitThread && !shared.leave) {
        if (!context.WaitForEvents(kTickMs)) {
            context.MarkIdleFrom(GetTickCount());
            context.PostEvent(eEventTick);
            continue;
        }
        for (;;) {
            std::int32_t event = eEventNone;
            CommsTransition* chosen = nullptr;
            {
                std::lock_guard<std::mutex> guard(shared.dispatchLock);
                if (!context.TakeEvent(event)) {
                    break;
                }
                if (shared.enabled && (!shared.leave || event == eEventExit)) {
                    for (const auto& row : shared.transitions) {
                        if (row->Matches(shared.state, event)) {
                            chosen = row.get();
                            break;
                        }
                    }
                }
                if (chosen != nullptr) {
                    KS_LOG_MSG(kMachineSource, KS_LogType::I, "%s", chosen->Text());
                    if (chosen->To() != shared.state) {
                        EnterState(shared.transitions, chosen->To());
                    }
                    shared.state = chosen->To();
                }
            }
            if (chosen != nullptr) {
                chosen->Execute();
            }
        }
        context.MarkIdleFrom(GetTickCount());
    }
    std::lock_guard<std::mutex> guard(shared.doneLock);
    shared.done = true;
    shared.doneSignal.notify_all();
}

void KS_CommsThread::DropQueuedEvents() {
    // Whoever queued an erasure or a power cycle waits for its result code. Inside the
    // sequence, PowerCycle is the end of a delay, which the next Ticks queue again.
    const bool inPowerCycle = State() >= eStatePowerCycle1;
    for (const std::int32_t event : m_shared->context.ClearEvents()) {
        if (event == eEventErase) {
            m_shared->context.m_observers.Notify(eCommsEventLogEraseFailed, 0);
        } else if (event == eEventFastPowerCycle || (event == eEventPowerCycle && !inPowerCycle)) {
            m_shared->context.m_observers.Notify(eCommsPowerCycleFailed, 0);
        }
    }
}

bool KS_CommsThread::PostEventAndWait(std::int32_t event, std::int32_t expected,
                                      std::uint32_t timeoutMs) {
    KS_CommsContext& context = m_shared->context;
    context.ClearReplies();
    DropQueuedEvents();
    context.PostEvent(event);
    std::int32_t reply = 0;
    if (context.WaitForReply(timeoutMs, reply) && reply == expected) {
        return true;
    }
    context.ClearReplies();
    DropQueuedEvents();
    return false;
}

bool KS_CommsThread::PostSuspend() {
    // Only the logged-on state has a Suspend row: in any other (logged off, in the log-on
    // delay, in a power cycle) the event would be dropped unanswered and the caller would wait
    // out its whole wait. The state is read and the event queued under the dispatch lock, so
    // the thread takes it in the state seen here.
    std::lock_guard<std::mutex> guard(m_shared->dispatchLock);
    if (!Running() || State() != eStateLoggedOn) {
        return false;
    }
    m_shared->context.ClearReplies();
    DropQueuedEvents();
    m_shared->context.PostEvent(eEventSuspend);
    return true;
}

bool KS_CommsThread::Suspend(std::uint32_t timeoutMs) {
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::I, "KS_CommsThread::Suspend( %d ):\n",
               static_cast<int>(timeoutMs));
    KS_CommsContext& context = m_shared->context;
    if (State() == eStateSuspended) {
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::I,
                   "KS_CommsThread::Suspend() succeeded - already suspended, nothing to do\n");
        return true;
    }
    if (!PostSuspend()) {
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::I,
                   "KS_CommsThread::Suspend() failed - not logged on, so cant suspend\n");
        return false;
    }
    // Raised once the Suspend is queued, so that what the abort cuts short queues its events
    // behind it. A restart the running action queued first ends the wait with its own reply.
    SetAbortRequest(true);
    std::int32_t reply = 0;
    const bool answered = context.WaitForReply(timeoutMs, reply) && reply == eEventSuspend;
    SetAbortRequest(false);
    if (!answered) {
        context.ClearReplies();
        DropQueuedEvents();
    }
    if (answered && State() == eStateSuspended) {
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::I, "KS_CommsThread::Suspend() succeeded\n");
        return true;
    }
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::I,
               "KS_CommsThread::Suspend() failed - the state machine thread failed to respond\n");
    // The thread may have taken the event after the wait gave up: nobody would enable it.
    bool suspendedLate = false;
    {
        std::lock_guard<std::mutex> guard(m_shared->dispatchLock);
        suspendedLate = State() == eStateSuspended;
    }
    if (suspendedLate) {
        PostEventAndWait(eEventEnable, eEventEnable, timeoutMs);
    }
    return false;
}

std::uint32_t KS_CommsThread::SuspendWaitMs() const {
    return m_suspendWaitMs;
}

void KS_CommsThread::SetSuspendWaitMs(std::uint32_t timeoutMs) {
    m_suspendWaitMs = timeoutMs;
}

bool KS_CommsThread::Enable(std::uint32_t timeoutMs) {
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::I, "KS_CommsThread::Enable():\n");
    if (State() != eStateSuspended) {
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::I,
                   "KS_CommsThread::Enable() succeeded - already enabled, nothing to do\n");
        return true;
    }
    if (PostEventAndWait(eEventEnable, eEventEnable, timeoutMs)) {
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::I, "KS_CommsThread::Enable() succeeded\n");
        return true;
    }
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::I,
               "KS_CommsThread::Enable() failed - the state machine thread failed to repond\n");
    return false;
}

void KS_CommsThread::Abort() {
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::I, "KS_CommsThread::Abort():\n");
    if (Running() && State() >= eStateLoggedOn) {
        SetAbortRequest(true);
        PostEventAndWait(eEventAbort, eEventAbort, kAbortWaitMs);
        SetAbortRequest(false);
    }
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::I, "KS_CommsThread::Abort() completed:\n");
}

std::uint32_t KS_CommsThread::StopWaitMs() const {
    return m_stopWaitMs;
}

void KS_CommsThread::SetStopWaitMs(std::uint32_t timeoutMs) {
    m_stopWaitMs = timeoutMs;
}

bool KS_CommsThread::AskToExit() {
    const std::uint32_t wait = StopWaitMs();
    if (State() >= eStateLoggedOn) {
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::I, "KS_CommsThread::Abort():\n");
        SetAbortRequest(true);
        if (!PostEventAndWait(eEventAbort, eEventAbort, wait)) {
            // The thread is busy in an exchange. Clearing the request now would let that
            // exchange run its time-outs again, and an exit wait would only wait for them.
            m_shared->context.PostEvent(eEventExit);
            return false;
        }
        SetAbortRequest(false);
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::I, "KS_CommsThread::Abort() completed:\n");
    }
    PostEventAndWait(eEventExit, eEventExit, wait);
    return true;
}

bool KS_CommsThread::WaitForEnd(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> guard(m_shared->doneLock);
    return m_shared->doneSignal.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                         [this] { return m_shared->done; });
}

void KS_CommsThread::CutOff() {
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::E,
               "KS_CommsThread::Stop() - the thread did not end within %u ms, cut off from its "
               "port\n",
               static_cast<unsigned>(StopWaitMs()));
    m_shared->leave = true;
    if (KS_CommsInterfaceABC* transport = m_shared->context.Transport()) {
        transport->Cut();
    }
    // Its exit transition, taken at once over the cut line, tells the observers it stopped;
    // the event also ends an idle wait.
    DropQueuedEvents();
    m_shared->context.PostEvent(eEventExit);
}

void KS_CommsThread::Stop() {
    std::lock_guard<std::mutex> stopping(m_stopLock);
    if (m_thread.joinable()) {
        bool abortRaised = false;
        if (Running()) {
            abortRaised = !AskToExit();
        }
        if (!WaitForEnd(StopWaitMs())) {
            CutOff();
            // Cut off, the exchange fails within its poll slice. A thread that still does not
            // end is waited for all the same: what it uses goes when this object goes.
            while (!WaitForEnd(StopWaitMs())) {
                KS_LOG_MSG(kCommsThreadSource, KS_LogType::E,
                           "KS_CommsThread::Stop() - the thread has not ended yet, waiting\n");
            }
        }
        m_thread.join();
        if (abortRaised) {
            SetAbortRequest(false);
        }
    }
    KS_CommsInterfaceABC* transport = m_shared->context.Transport();
    if (transport != nullptr) {
        if (transport->GetPort() != 0) {
            transport->Close();
        }
        transport->Rejoin();
    }
}

bool KS_CommsThread::EraseEventLog() {
    KS_CommsContext& context = m_shared->context;
    context.ClearReplies();
    context.ClearEvents();
    context.PostEvent(eEventErase);
    return true;
}

void KS_CommsThread::ClearBlockCache(bool all) {
    KS_CommsContext& context = m_shared->context;
    if (context.m_blockCache == nullptr) {
        return;
    }
    if (all) {
        context.m_blockCache->Flush();
        context.HandProtocolToCache();
    } else if (context.m_blockCache->Keep()) {
        context.m_blockCache->RemoveNonPersistent();
    }
}

void KS_CommsThread::SetTransferMessages(std::uint32_t start, std::uint32_t success,
                                         std::uint32_t failure) {
    KS_CommsContext& context = m_shared->context;
    context.m_startCode = start;
    context.m_successCode = success;
    context.m_failureCode = failure;
}

void KS_CommsThread::ClearTransferMessages() {
    SetTransferMessages(0, 0, 0);
}

bool KS_CommsThread::TransferEndPending() const {
    const KS_CommsContext& context = m_shared->context;
    return context.m_successCode != 0 || context.m_failureCode != 0;
}

bool KS_CommsThread::GetPort(std::uint32_t& port) {
    KS_CommsInterfaceABC* transport = m_shared->context.Transport();
    port = transport == nullptr ? 0 : transport->GetPort();
    return port != 0;
}

bool KS_CommsThread::TestPort(std::int32_t port) {
    std::uint32_t current = 0;
    if (GetPort(current) && static_cast<std::int32_t>(current) == port) {
        return true;
    }
    if (port < 1 || port > kLastSerialPort) {
        return false;
    }
    static KS_SerialInterface probe;
    static std::mutex probeLock;
    std::lock_guard<std::mutex> guard(probeLock);
    const bool opened = probe.Open(static_cast<std::uint16_t>(port));
    probe.Close();
    return opened;
}

void KS_CommsThread::AddObserver(WindowHandle window, MessageId message) {
    m_shared->context.m_observers.AddObserver(window, message);
}

void KS_CommsThread::RemoveObserver(WindowHandle window) {
    m_shared->context.m_observers.RemoveObserver(window);
}

void KS_CommsThread::SetObserverMessage(MessageId message) {
    m_shared->context.m_observers.SetObserverMessage(message);
}
