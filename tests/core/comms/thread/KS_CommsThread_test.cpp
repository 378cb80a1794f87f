/*
 * Runs the comms thread under a clock the test moves by hand, with a fake protocol behind it, and
 * reads back what it posts as codes and status texts. The first tests replace the transition table
 * with recording actions, to check the event and reply queues apart from any protocol. Later ones
 * use the real table for opening ports, log-on, transfers, erasing and exit. The usual pattern is
 * to drain earlier posts, cause a Tick or an event, wait until the thread rests, and then compare
 * state, posts and protocol calls. Skipping the drain or the wait would mix in older messages or
 * read values the thread is still changing.
 */
#include "comms/thread/KS_CommsThread.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "comms/protocol/KS_TQProtocol.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_PowerCycleHandlers.h"
#include "comms/transport/KS_EmulatorInterface.h"
#include "comms/transport/KS_SerialInterface.h"
#include "support/AbortFlagsReset.h"
#include "support/CommsThreadFixture.h"
#include "support/FakeProtocol.h"
#include "support/LogCapture.h"
#include "support/ManualClockScope.h"
#include "support/PseudoTerminal.h"
#include "support/ScopedEnvironment.h"
#include "support/SocketFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using namespace comms_thread_fixture;

// --- The thread and its queues, on a three-row table of recording actions.

struct Recorder {
    // The comms thread adds names while the test thread reads them, so both methods take this
    // lock. Names returns a copy, which the caller can compare without holding it.
    std::mutex lock;
    std::vector<std::string> names;
    void Add(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock);
        names.push_back(name);
    }
    std::vector<std::string> Names() {
        std::lock_guard<std::mutex> guard(lock);
        return names;
    }
};

// A transition whose action records its name and can then wait at a gate, queue another event and
// send a reply. The default arguments switch these three off.
class RecordingSTH : public CommsTransition {
public:
    RecordingSTH(std::int32_t from, std::int32_t event, std::int32_t to, KS_CommsContext* context,
                 Recorder& recorder, std::string name, std::int32_t queues = eEventNone,
                 std::int32_t replies = 0, std::shared_future<void> gate = {})
        : CommsTransition(from, event, to, context), m_recorder(recorder), m_name(std::move(name)),
          m_queues(queues), m_replies(replies), m_gate(gate) {}
    void Execute() override {
        // Recorded before the wait, so that a test can see the action has begun while the gate
        // still holds it.
        m_recorder.Add(m_name);
        // A default-constructed shared_future has no state and must not be waited on, so rows made
        // without a gate pass by here.
        if (m_gate.valid()) {
            m_gate.wait();
        }
        // An event queued from inside an action goes behind those already waiting; the order test
        // below depends on it.
        if (m_queues != eEventNone) {
            Ctx().PostEvent(m_queues);
        }
        if (m_replies != 0) {
            Ctx().Reply(m_replies);
        }
    }

private:
    Recorder& m_recorder;
    std::string m_name;
    std::int32_t m_queues;
    std::int32_t m_replies;
    std::shared_future<void> m_gate;
};

// The tick row stands at a gate, so a test can fill the queue while the thread is known to be
// busy. A Transfer queues an Erase and an Erase replies, which gives both a chain of events and an
// answer to wait for.
class ThreeRowTableTest : public CommsThreadTest {
protected:
    ThreeRowTableTest() : m_gate(m_open.get_future().share()) {
        std::vector<std::unique_ptr<CommsTransition>> rows;
        rows.push_back(std::make_unique<RecordingSTH>(eStateStart, eEventTick, eStateLoggedOff,
                                                      &Context(), m_recorder, "tick", eEventNone, 0,
                                                      m_gate));
        rows.push_back(std::make_unique<RecordingSTH>(eStateLoggedOff, eEventTransfer,
                                                      eStateLoggedOff, &Context(), m_recorder,
                                                      "transfer", eEventErase));
        rows.push_back(std::make_unique<RecordingSTH>(eStateLoggedOff, eEventErase, eStateLoggedOff,
                                                      &Context(), m_recorder, "erase", eEventNone,
                                                      eEventErase));
        // So that the thread can be stopped.
        rows.push_back(
            std::make_unique<ExitThreadSTH>(eStateStart, eEventExit, eStateExitThread, &Context()));
        m_thread.ReplaceTransitions(std::move(rows));
    }
    // A test that ends early may leave the tick action at the gate. This body runs before the
    // members and the base class are destroyed, so the action can return while the recorder and
    // the gate still exist.
    ~ThreeRowTableTest() override { Open(); }
    void Open() {
        // Setting a promise twice throws, and the destructor opens the gate again after a test has
        // done so; the flag makes the second call harmless.
        if (!m_opened) {
            m_open.set_value();
            m_opened = true;
        }
    }

    Recorder m_recorder;
    // Must stay declared ahead of m_gate: members are initialised in this order, and the
    // constructor takes m_gate from this promise.
    std::promise<void> m_open;
    std::shared_future<void> m_gate;
    bool m_opened = false;
};

// The queue holds Transfer, Suspend, Transfer while the tick action runs. The first Transfer
// queues its Erase behind the second Transfer, so the actions run as transfer, transfer, erase,
// erase. The Suspend matches no row and leaves neither a name nor a log line.
TEST_F(ThreeRowTableTest, OneTickAfterTheIdleTimeAndEventsInTheOrderQueued) {
    LogCapture log(KS_LogType::I);
    ASSERT_TRUE(m_thread.Start(kPort));
    WaitIdle();
    // One millisecond short of the idle time on the manual clock. The pause that follows is real
    // time, in which a Tick sent too early would show itself.
    m_clock.Clock().Advance(KS_CommsThread::kTickMs - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(m_recorder.Names().empty()) << "no Tick before the idle time has passed";
    m_clock.Clock().Advance(1);
    ASSERT_TRUE(Eventually([this] { return m_recorder.Names().size() == 1; }));

    // While the Tick's action runs: two Transfers and a Suspend that no row takes.
    Context().PostEvent(eEventTransfer);
    Context().PostEvent(eEventSuspend);
    Context().PostEvent(eEventTransfer);
    Open();
    // Five names: one tick, two transfers and the two erases they queued.
    ASSERT_TRUE(Eventually([this] { return m_recorder.Names().size() == 5; }));
    WaitIdle();
    // Leaves time for an unwanted sixth action to appear before the whole list is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(m_recorder.Names(),
              (std::vector<std::string>{"tick", "transfer", "transfer", "erase", "erase"}))
        << "the Erases the actions queued come after the events queued before them";
    EXPECT_EQ(m_thread.State(), eStateLoggedOff);
    // Stopped before the log is closed, so that the Exit line is part of it. That line says Start
    // although the thread was in LoggedOff, because the text is the row's own and not made from
    // the current state.
    m_thread.Stop();

    std::vector<std::string> machineLines;
    for (const std::string& line : log.CloseToLines()) {
        if (line.rfind("SM:", 0) == 0) {
            machineLines.push_back(line);
        }
    }
    EXPECT_EQ(machineLines,
              (std::vector<std::string>{
                  "SM: Start -> LoggedOff (Tick)", "SM: LoggedOff -> LoggedOff (Transfer)",
                  "SM: LoggedOff -> LoggedOff (Transfer)", "SM: LoggedOff -> LoggedOff (Erase)",
                  "SM: LoggedOff -> LoggedOff (Erase)", "SM: Start -> ExitThread (Exit)"}));
}

TEST_F(ThreeRowTableTest, PostEventAndWaitWantsTheExpectedReplyAndLeavesBothQueuesEmpty) {
    // Opened before the start, so that the first Tick's action does not stand at the gate.
    Open();
    ASSERT_TRUE(m_thread.Start(kPort));
    Tick();
    EXPECT_TRUE(m_thread.PostEventAndWait(eEventErase, eEventErase, kWaitMs));
    // The row answers eEventErase, so a caller that expects eEventTransfer gets false. The wrong
    // reply is still used up; left in the queue, it could answer the next caller.
    EXPECT_FALSE(m_thread.PostEventAndWait(eEventErase, eEventTransfer, kWaitMs));
    EXPECT_EQ(Context().QueuedEvents(), 0U);
    EXPECT_EQ(Context().QueuedReplies(), 0U);
    // No row takes Enable here: no reply within the wait.
    EXPECT_FALSE(m_thread.PostEventAndWait(eEventEnable, eEventEnable, 50));
    WaitIdle();
    // Enable went unanswered, and it must not stay queued either, or it could be taken after its
    // caller had given up.
    EXPECT_EQ(Context().QueuedEvents(), 0U);
    EXPECT_EQ(Context().QueuedReplies(), 0U);
}

// The moment between an event being queued for the waiting thread and the thread leaving its
// wait: a test that waits for the thread to rest must not take it for resting then, or it reads
// what the thread is about to change.
TEST(KS_CommsContext, AThreadWithAnEventQueuedNoLongerCountsAsWaiting) {
    ManualClockScope clock;
    KS_CommsContext context;
    // The idle time starts now and the manual clock stands still, so kTickMs does not pass and
    // PostEvent is what ends the wait.
    context.MarkIdleFrom(GetTickCount());
    std::thread waiter([&context] { context.WaitForEvents(KS_CommsThread::kTickMs); });
    ASSERT_TRUE(Eventually([&context] { return context.Waiting(); }));
    context.PostEvent(eEventTransfer);
    // Checked at once and not with Eventually: the answer must be false as soon as PostEvent has
    // returned, whether or not the waiter has woken yet.
    EXPECT_FALSE(context.Waiting()) << "an event is queued: the thread is about to take it";
    // WaitForEvents has returned after this, yet the event is still there for TakeEvent: waiting
    // does not take it from the queue.
    waiter.join();
    std::int32_t event = eEventNone;
    EXPECT_TRUE(context.TakeEvent(event));
    EXPECT_EQ(event, eEventTransfer);
    EXPECT_FALSE(context.Waiting());
}

// Whoever asked for an erasure or a power cycle waits for a closing code, so dropping the event
// must post the failure in its place. The codes come in the order the events were queued.
TEST_F(ThreeRowTableTest, ErasuresAndPowerCyclesDroppedFromTheQueueReportTheirFailure) {
    ASSERT_TRUE(m_thread.Start(kPort));
    WaitIdle();
    m_clock.Clock().Advance(KS_CommsThread::kTickMs);
    ASSERT_TRUE(Eventually([this] { return m_recorder.Names().size() == 1; }));
    // They wait behind the Tick's action.
    Context().PostEvent(eEventErase);
    EXPECT_TRUE(m_thread.PowerCycle(false));
    Context().PostEvent(eEventTransfer);
    EXPECT_TRUE(m_thread.PowerCycle(true));
    // This call empties the queue while the thread still stands at the gate, so the four events
    // queued before it are dropped without having been handled.
    EXPECT_FALSE(m_thread.PostEventAndWait(eEventEnable, eEventEnable, 50));
    EXPECT_EQ(NextCode().wParam, static_cast<WParam>(eCommsEventLogEraseFailed));
    EXPECT_EQ(NextCode().wParam, static_cast<WParam>(eCommsPowerCycleFailed));
    EXPECT_EQ(NextCode().wParam, static_cast<WParam>(eCommsPowerCycleFailed));
    EXPECT_EQ(m_observers.Pending(), 0U) << "a dropped Transfer posts nothing";
    Open();
    WaitIdle();
    // With the gate open nothing more is recorded: the events were really removed and not just
    // delayed.
    EXPECT_EQ(m_recorder.Names(), std::vector<std::string>{"tick"});
}

// 0 and 257 lie just outside the serial ports 1 to 256. The emulator's number is a valid one and
// fails for another reason, the missing listener.
TEST_F(CommsThreadTest, StartWantsAFreePortAndKeepsTheEmulatorTransport) {
    SocketFolder sockets;
    // Names a socket in a folder of the test's own, so that an emulator running on the same
    // machine cannot change the result.
    ScopedEnvironment socket("ORVANE_EMULATOR_SOCKET", (sockets / "none.sock"));
    EXPECT_FALSE(m_thread.Start(0));
    EXPECT_FALSE(m_thread.Start(257));
    EXPECT_FALSE(m_thread.Start(KS_CommsThread::kEmulatorPort)) << "no emulator listens";
    // Even a failed start leaves the emulator's transport in the context. The serial start below
    // then replaces it, which is the moment when the shared instance must not be freed as an owned
    // transport would be.
    EXPECT_EQ(Context().Transport(), &KS_EmulatorInterface::Instance());
    ASSERT_TRUE(m_thread.Start(kPort));
    EXPECT_NE(Context().Transport(), &KS_EmulatorInterface::Instance());
    EXPECT_FALSE(m_thread.Start(kPort)) << "a thread runs already";
    std::uint32_t port = 0;
    EXPECT_TRUE(m_thread.GetPort(port));
    EXPECT_EQ(port, kPort);
    // The thread itself holds this port open, and the answer is still true.
    EXPECT_TRUE(m_thread.TestPort(kPort));
    EXPECT_FALSE(m_thread.TestPort(0));
    m_thread.Stop();
    // A stopped thread has no port to report, though it had one before.
    EXPECT_FALSE(m_thread.GetPort(port));
    // The emulator transport was not freed with the serial one's predecessor.
    EXPECT_EQ(KS_EmulatorInterface::Instance().GetPort(), 0);
}

// A port that does not open says which device or socket was tried and why, in the log and to
// whoever started the thread.
TEST_F(CommsThreadTest, AStartThatFailsSaysWhichDeviceOrSocketItTriedAndWhy) {
    TempFolder folder;
    SocketFolder sockets;
    const std::string socketPath = (sockets / "none.sock");
    const std::string noTty = (folder / "ttyNone");
    ScopedEnvironment socket("ORVANE_EMULATOR_SOCKET", socketPath);
    ScopedEnvironment missing("ORVANE_PORT_202", noTty);
    ScopedEnvironment notATty("ORVANE_PORT_203", "/dev/null");
    // A null value leaves the variable unset, so that a setting in the tester's own environment
    // cannot give port 256 a device.
    ScopedEnvironment unmapped("ORVANE_PORT_256", nullptr);
    const std::string numbers = ": ports are 1-256 or 65535 (\"SIM\")";
    // The ports take different ways to fail: a number out of range, an emulator socket without a
    // listener, a path that does not exist, a file that is no tty, and a port with no path at all.
    // /dev/null exists, so it gets past the check for a missing device.
    const struct {
        std::int32_t port;
        std::string why;
    } cases[] = {
        {0, "port 0" + numbers},
        {257, "port 257" + numbers},
        {-1, "port -1" + numbers},
        {KS_CommsThread::kEmulatorPort, "SIM: no emulator listening at " + socketPath +
                                            " (the socket ORVANE_EMULATOR_SOCKET names)"},
        {202, "COM202: no such tty " + noTty},
        {203, "COM203: /dev/null is not a tty"},
        // No machine lists 256 serial devices.
        {256, "COM256: no tty is listed for it, and ORVANE_PORT_256 names none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        LogCapture log;
        EXPECT_FALSE(m_thread.Start(c.port));
        EXPECT_EQ(m_thread.StartFailure(), c.why);
        // A failure writes one log line, and it carries the same text as StartFailure, so the log
        // and the caller cannot give different reasons.
        EXPECT_EQ(log.CloseToLines(),
                  std::vector<std::string>{"KS_CommsThread::Start( " + std::to_string(c.port) +
                                           " ) failed - " + c.why});
    }
    // With the variable unset the default path is tried, and the ending of the message changes: it
    // now says that the variable can name another socket.
    ScopedEnvironment defaultSocket("ORVANE_EMULATOR_SOCKET", nullptr);
    EXPECT_FALSE(m_thread.Start(KS_CommsThread::kEmulatorPort));
    EXPECT_EQ(m_thread.StartFailure(), "SIM: no emulator listening at " +
                                           KS_EmulatorInterface::SocketPath() +
                                           " (ORVANE_EMULATOR_SOCKET can name another socket)");
    ASSERT_TRUE(m_thread.Start(kPort));
    // A successful start clears the reason left by the failure before it, and the refused second
    // start sets a new one.
    EXPECT_TRUE(m_thread.StartFailure().empty());
    EXPECT_FALSE(m_thread.Start(kPort));
    EXPECT_EQ(m_thread.StartFailure(), "the comms thread runs already");
}

// The reasons the system's errors give, as a technician reads them.
TEST(KS_SerialInterface, AnOpenFailureNamesTheDeviceAndItsCause) {
    // The error numbers are passed in directly, so no device has to be missing, locked or busy.
    // EIO has no sentence of its own here and shows the fallback, the system's message after the
    // device name.
    const std::string device = "/dev/ttyUSB0";
    const struct {
        int error;
        std::string why;
    } cases[] = {
        {ENOENT, "COM3: no such tty /dev/ttyUSB0"},
        {EACCES, "COM3: permission denied on /dev/ttyUSB0 (the user must be in the group "
                 "dialout: sudo adduser $USER dialout, then log in again)"},
        {EBUSY, "COM3: /dev/ttyUSB0 is busy (another program has it open)"},
        {ENOTTY, "COM3: /dev/ttyUSB0 is not a tty"},
        {EIO, "COM3: /dev/ttyUSB0: " + std::generic_category().message(EIO)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KS_SerialInterface::OpenProblem(3, device, c.error), c.why);
    }
}

// A thread that is logged off cannot be suspended, so Suspend answers false. It is not suspended
// either, so Enable has nothing to undo and answers true. No event may stay queued that would act
// later, after a log-on.
TEST_F(CommsThreadTest, SuspendAndEnableAnswerAtOnceWhereThereIsNothingToDo) {
    ASSERT_TRUE(m_thread.Start(kPort));
    Tick(); // LoggedOff: no module type to try
    EXPECT_FALSE(m_thread.Suspend(kWaitMs));
    EXPECT_EQ(Context().QueuedEvents(), 0U);
    EXPECT_TRUE(m_thread.Enable(kWaitMs));
    EXPECT_EQ(Context().QueuedEvents(), 0U);
    EXPECT_EQ(m_thread.State(), eStateLoggedOff);
}

// Pins the whole table with its order, so a row added, dropped, moved or given another action
// fails here with its row number.
TEST_F(CommsThreadTest, TheTransitionsInTheirOrder) {
    struct Row {
        std::int32_t from;
        std::int32_t event;
        std::int32_t to;
        const std::type_info* action;
    };
    // The states between the start of a power cycle and the return to LoggedOn. Each of them needs
    // a way out, so each gets a Restart row and an Abort row below.
    const std::int32_t powerCycleStates[] = {
        eStatePowerCycle1, eStatePowerCycleDelay1, eStatePowerCycleDelay2, eStatePowerCycleUp1,
        eStatePowerCycle2, eStatePowerCycleDelay3, eStatePowerCycleUp2};
    // A full power cycle passes PowerCycle1, Delay1, Delay2, Up1, then PowerCycle2, Delay3, Up2,
    // and returns to LoggedOn. The fast one enters at PowerCycle2 and so passes the second half
    // alone.
    std::vector<Row> expected = {
        {eStateStart, eEventTick, eStateLoggedOff, &typeid(RestartSTH)},
        {eStateLoggedOn, eEventRestart, eStateLoggedOff, &typeid(RestartSTH)},
        {eStateLoggedOff, eEventTick, eStateLoggedOff, &typeid(AttemptLogonSTH)},
        {eStateLoggedOn, eEventTick, eStateLoggedOn, &typeid(MaintainLogonSTH)},
        {eStateLoggedOff, eEventStart, eStateLogOnDelay, &typeid(DelayStartSTH)},
        {eStateLogOnDelay, eEventTick, eStateLogOnDelay, &typeid(DelaySTH)},
        {eStateLogOnDelay, eEventRestart, eStateLoggedOff, &typeid(RestartSTH)},
        {eStateLogOnDelay, eEventGetModules, eStateLoggedOn, &typeid(GetModulesSTH)},
        {eStateLoggedOn, eEventPowerCycle, eStatePowerCycle1, &typeid(PowerCycleSleepSTH)},
        {eStateLoggedOn, eEventFastPowerCycle, eStatePowerCycle2, &typeid(PowerCycleSleepSTH)},
        {eStatePowerCycle1, eEventTick, eStatePowerCycle1, &typeid(MaintainPowerCycleSTH)},
        {eStatePowerCycle1, eEventPowerDown, eStatePowerCycleDelay1, &typeid(PowerDownSTH)},
        {eStatePowerCycleDelay1, eEventTick, eStatePowerCycleDelay1, &typeid(DelaySTH)},
        {eStatePowerCycleDelay1, eEventPowerCycle, eStatePowerCycleDelay2, &typeid(DoNothingSTH)},
        {eStatePowerCycleDelay2, eEventTick, eStatePowerCycleDelay2, &typeid(DelaySTH)},
        {eStatePowerCycleDelay2, eEventPowerCycle, eStatePowerCycleUp1,
         &typeid(PowerCycleRelogonSTH)},
        {eStatePowerCycleUp1, eEventTick, eStatePowerCycleUp1, &typeid(WaitForPowerUpSTH)},
        {eStatePowerCycleUp1, eEventStart, eStatePowerCycle2, &typeid(PowerCycleSleepSTH)},
        {eStatePowerCycle2, eEventTick, eStatePowerCycle2, &typeid(MaintainPowerCycleSTH)},
        {eStatePowerCycle2, eEventPowerDown, eStatePowerCycleDelay3, &typeid(PowerDownSTH)},
        {eStatePowerCycleDelay3, eEventTick, eStatePowerCycleDelay3, &typeid(DelaySTH)},
        {eStatePowerCycleDelay3, eEventPowerCycle, eStatePowerCycleUp2,
         &typeid(PowerCycleRelogonSTH)},
        {eStatePowerCycleUp2, eEventTick, eStatePowerCycleUp2, &typeid(WaitForPowerUpSTH)},
        {eStatePowerCycleUp2, eEventStart, eStateLoggedOn, &typeid(PowerCycleCompletedSTH)},
    };
    // Two loops over the same states, because in the table the seven Restart rows come first and
    // the seven Abort rows after them.
    for (const std::int32_t state : powerCycleStates) {
        expected.push_back({state, eEventRestart, eStateLoggedOff, &typeid(RestartSTH)});
    }
    for (const std::int32_t state : powerCycleStates) {
        expected.push_back({state, eEventAbort, eStateLoggedOff, &typeid(RestartSTH)});
    }
    expected.push_back({eStateLoggedOn, eEventSuspend, eStateSuspended, &typeid(MessageSTH)});
    expected.push_back({eStateSuspended, eEventEnable, eStateLoggedOn, &typeid(MessageSTH)});
    // An abort while logged on ends the transfers and stays logged on, unlike the Abort rows
    // above, which restart the link.
    expected.push_back({eStateLoggedOn, eEventAbort, eStateLoggedOn, &typeid(AbortTransfersSTH)});
    expected.push_back({eStateLoggedOn, eEventTransfer, eStateLoggedOn, &typeid(TransferSTH)});
    expected.push_back({eStateStart, eEventExit, eStateExitThread, &typeid(ExitThreadSTH)});
    expected.push_back({eStateLoggedOn, eEventErase, eStateLoggedOn, &typeid(EraseEventsSTH)});

    const auto& rows = m_thread.Transitions();
    // 24 rows written out, 7 for Restart, 7 for Abort and 6 more make 44. This has to be an
    // ASSERT, because the loop uses the same index for both lists.
    ASSERT_EQ(rows.size(), 44U);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE("row " + std::to_string(index + 1));
        const CommsTransition& row = *rows[index];
        EXPECT_EQ(row.From(), expected[index].from);
        EXPECT_EQ(row.Event(), expected[index].event);
        EXPECT_EQ(row.To(), expected[index].to);
        // The row is a reference to a polymorphic base, so typeid gives the class of the actual
        // action and not CommsTransition.
        EXPECT_EQ(typeid(row), *expected[index].action);
    }
    // Index 42 is row 43, the Exit row: 24 + 7 + 7 rows and then the fifth of the last six. Its
    // from-state is Start, yet it matches Suspended. That is special to Exit, since row 1 also
    // comes from Start and does not match LoggedOff.
    EXPECT_STREQ(rows[42]->Text(), "SM: Start -> ExitThread (Exit)\n");
    EXPECT_TRUE(rows[42]->Matches(eStateSuspended, eEventExit)) << "Exit is taken in every state";
    EXPECT_FALSE(rows[0]->Matches(eStateLoggedOff, eEventTick));
}

// A family beyond the known ones gets an object of the plain base class and not null, so the
// log-on has a protocol to call in every case tried here.
TEST(KS_LogonSource, TheProtocolClassFollowsTheFamily) {
    KS_LogonSource source;
    for (std::uint16_t family = 0; family <= 16; ++family) {
        SCOPED_TRACE(family);
        const std::unique_ptr<KS_CommsProtocolABC> protocol = source.MakeProtocol(family);
        ASSERT_NE(protocol, nullptr);
        const KS_CommsProtocolABC& made = *protocol;
        // Tested first, because the next branch takes all remaining families up to eProtocolSIM5.
        if (family == eProtocolTQ) {
            EXPECT_EQ(typeid(made), typeid(KS_TQProtocol));
        } else if (family <= eProtocolSIM5) {
            EXPECT_EQ(typeid(made), typeid(KS_QVProtocol));
        } else {
            EXPECT_EQ(typeid(made), typeid(KS_CommsProtocolABC));
        }
    }
}

// --- Log-on.

TEST_F(CommsThreadTest, LogOnScansTheModuleTypesAndReportsTheConnectedModules) {
    LogOn();
    // eCommsNoSystem comes first even in a log-on that succeeds: the first Tick takes the restart
    // row, which reports that nothing is connected before the scan begins.
    EXPECT_EQ(CodesSoFar(), (std::vector<std::uint32_t>{eCommsNoSystem, eCommsLoggedOnMaster,
                                                        eCommsLogonComplete}));
    EXPECT_EQ(StatusSoFar(),
              (std::vector<std::string>{"No system connected.", "Scanning for master module 0x0800",
                                        "Found module 0x0800", "Found module 0x0800.",
                                        "Communication switched to fast mode"}));
    // Logged on and with nothing left to do, the next Tick reports Idle.
    Tick();
    EXPECT_EQ(StatusSoFar(), std::vector<std::string>{"Idle"});
}

// The code's lParam is a pointer to the map and not a copy of it. A receiver may read it late, so
// the map must outlive the restart that gives the context new ones.
TEST_F(CommsThreadTest, TheConnectedModulesPostedStayAsTheyWereAfterARestart) {
    m_source->setUp = [](FakeProtocol& protocol) { protocol.otherModules = {0x0900}; };
    LogOn();
    // The first two codes are eCommsNoSystem and eCommsLoggedOnMaster; the third one carries the
    // map.
    NextCode();
    NextCode();
    const PostedMessage complete = NextCode();
    ASSERT_EQ(complete.wParam, static_cast<WParam>(eCommsLogonComplete));
    const auto* map = reinterpret_cast<const MOD_TABLE*>(complete.lParam);
    Protocol().Fail("TestLoggedOn");
    Tick(); // the link is lost: restart, new empty maps
    EXPECT_EQ(NextCode().wParam, static_cast<WParam>(eCommsNoSystem));
    EXPECT_EQ(m_thread.State(), eStateLoggedOff);
    // Read through the old pointer after the restart: 0x0800 and 0x0900 must both still be there.
    ASSERT_EQ(map->size(), 2U);
    EXPECT_EQ(map->begin()->first, 0x0800);
}

// The link is lost and found again a thousand times while a receiver copies each code 2's map
// and hands it back, now and then only after several log-ons (its queue was held up). Every map
// it reads is the one its log-on found, and the context keeps no more than the maps the
// receiver has not handed back and the newest.
TEST_F(CommsThreadTest, ReconnectingKeepsOnlyTheMapsAReceiverMayStillRead) {
    m_source->setUp = [](FakeProtocol& protocol) { protocol.otherModules = {0x0900}; };
    constexpr int kReconnections = 1000;
    constexpr std::size_t kHeldUpFor = 10;
    std::vector<const MOD_TABLE*> unread;
    std::size_t mostKept = 0;
    // Passes over the codes that come before the end of the log-on. It also stops at a code of 0,
    // in which case no map is added.
    const auto takeLogonComplete = [&] {
        for (PostedMessage code = NextCode(); code.wParam != 0; code = NextCode()) {
            if (code.wParam == eCommsLogonComplete) {
                unread.push_back(reinterpret_cast<const MOD_TABLE*>(code.lParam));
                return;
            }
        }
    };
    LogOn();
    takeLogonComplete();
    for (int reconnection = 1; reconnection <= kReconnections; ++reconnection) {
        Protocol().Fail("TestLoggedOn");
        // The state is still LoggedOn when the loop begins, so tick == 0 forces the Tick that
        // notices the lost link. The limit of ten turns a log-on that does not come back into a
        // failure instead of an endless loop.
        for (int tick = 0; tick == 0 || m_thread.State() != eStateLoggedOn; ++tick) {
            ASSERT_LT(tick, 10) << "reconnection " << reconnection;
            Tick();
        }
        takeLogonComplete();
        mostKept = std::max(mostKept, Context().KeptPostedModules());
        // Lets the maps pile up to ten before they are read, and makes an exception for the last
        // reconnection so that none is left unread at the end.
        if (unread.size() < kHeldUpFor && reconnection != kReconnections) {
            continue;
        }
        for (const MOD_TABLE* map : unread) {
            // Copied before PostedModulesTaken, since the context may free the map once it has
            // been handed back.
            const MOD_TABLE copy = *map;
            ASSERT_EQ(copy.size(), 2U) << "reconnection " << reconnection;
            EXPECT_EQ(copy.begin()->first, 0x0800);
            Context().PostedModulesTaken(map);
        }
        unread.clear();
    }
    // The first batch peaks at 10 maps. The newest of them is kept after it was handed back, so
    // later batches peak at 10 + 1 = 11, no matter how many reconnections follow.
    EXPECT_EQ(mostKept, kHeldUpFor + 1) << "the unread maps and the one handed back last";
    EXPECT_EQ(Context().KeptPostedModules(), 1U) << "the newest, for a receiver handed it again";
}

TEST_F(CommsThreadTest, TheLogInDelayShowsADotMoreEveryFiveTicks) {
    m_source->setUp = [](FakeProtocol& protocol) { protocol.logInDelay = 20; };
    ASSERT_TRUE(m_thread.Start(kPort));
    Tick(3);
    ASSERT_EQ(m_thread.State(), eStateLogOnDelay);
    StatusSoFar();
    CodesSoFar();
    std::vector<std::string> expected;
    for (int tick = 0; tick < 20; ++tick) {
        EXPECT_EQ(m_thread.State(), eStateLogOnDelay);
        EXPECT_TRUE(CodesSoFar().empty());
        Tick();
        // Integer division gives the extra dots: ticks 0 to 4 add none to the fixed one, 5 to 9
        // add one, and 15 to 19 add three.
        expected.push_back("Found module 0x0800." +
                           std::string(static_cast<std::size_t>(tick / 5), '.'));
    }
    std::vector<std::string> texts = StatusSoFar();
    // 20 delay texts and the one for fast mode, which the last Tick of the delay posts as well.
    // That one is checked and taken off, so that the rest can be compared with the dots.
    ASSERT_EQ(texts.size(), 21U);
    EXPECT_EQ(texts.back(), "Communication switched to fast mode");
    texts.pop_back();
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsLogonComplete});
    EXPECT_EQ(m_thread.State(), eStateLoggedOn);
}

// A log-in delay the thread was stopped in is not continued when it starts again: the next
// log-on waits the whole delay.
TEST_F(CommsThreadTest, AfterAStopInTheLogInDelayTheNextLogOnWaitsTheWholeDelay) {
    constexpr int kDelayTicks = 10;
    m_source->setUp = [](FakeProtocol& protocol) { protocol.logInDelay = kDelayTicks; };
    ASSERT_TRUE(m_thread.Start(kPort));
    Tick(3);
    ASSERT_EQ(m_thread.State(), eStateLogOnDelay);
    // Uses up four of the ten ticks before the stop. If the count were carried over, the second
    // log-on would wait only six.
    Tick(4);
    m_thread.Stop();
    ASSERT_FALSE(m_thread.Running());

    ASSERT_TRUE(m_thread.Start(kPort));
    Tick(3);
    ASSERT_EQ(m_thread.State(), eStateLogOnDelay);
    int ticks = 0;
    // The limit ends the loop when the state does not change; the comparison of the count then
    // fails, and the test does not hang.
    while (m_thread.State() == eStateLogOnDelay && ticks <= 2 * kDelayTicks) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, kDelayTicks);
    EXPECT_EQ(m_thread.State(), eStateLoggedOn);
}

// Two ways back to LoggedOff: the check of the link fails while logged on, or a module answers the
// scan and then refuses the log-on. Both must tell the observers that no system is connected.
TEST_F(CommsThreadTest, ALostLinkOrAFailedLogOnRestarts) {
    LogOn();
    CodesSoFar();
    Protocol().Fail("TestLoggedOn");
    Tick();
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsNoSystem});
    EXPECT_EQ(m_thread.State(), eStateLoggedOff);

    // Now the module answers the scan but not the log-on.
    m_source->setUp = [](FakeProtocol& protocol) { protocol.Fail("Logon"); };
    m_source->types[1].family = 4; // another family: a new protocol object
    StatusSoFar();
    Tick(2);
    EXPECT_EQ(m_thread.State(), eStateLoggedOff);
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsNoSystem});
    EXPECT_EQ(StatusSoFar(), (std::vector<std::string>{"Scanning for master module 0x0800",
                                                       "No system connected."}));
}

// The program layer may flush the cache whenever it likes, while the thread replaces its
// protocol object on every failed log-on: the cache must end up with the object in use, never
// with one the thread has freed (and the race checker must find no unguarded access).
TEST_F(CommsThreadTest, AFlushFromAnotherThreadLeavesTheCacheWithTheProtocolInUse) {
    m_source->setUp = [](FakeProtocol& protocol) { protocol.Fail("Logon"); };
    m_source->types[1].family = 4;
    ASSERT_TRUE(m_thread.Start(kPort));
    // Written by the test while the other thread reads it in its loop, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread program([&] {
        while (!done) {
            m_thread.ClearBlockCache(true);
        }
    });
    // Each further attempt to log on fails too, so these Ticks keep replacing the protocol while
    // the other thread flushes.
    Tick(40);
    done = true;
    // Joined before the two pointers are compared, so that no flush is still under way then.
    program.join();
    WaitIdle();
    EXPECT_EQ(Context().m_blockCache->Protocol(), Context().Protocol());
    EXPECT_EQ(m_thread.State(), eStateLoggedOff);
}

// --- Transfers.

TEST_F(CommsThreadTest, ThreeBlocksReadWithTheirProgress) {
    LogOn();
    Protocol().Store(0x0800, 1, 0, std::vector<std::uint8_t>(4, 1));
    Protocol().Store(0x0800, 2, 0, std::vector<std::uint8_t>(6, 2));
    Protocol().Store(0x0800, 3, 0, std::vector<std::uint8_t>(8, 3));
    CodesSoFar();
    StatusSoFar();
    ReadBlocks({{1, 4, true}, {2, 6, true}, {3, 8, true}}, eCommsProgramReadStarted,
               eCommsProgramReadDone, eCommsProgramReadFailed);
    WaitIdle();
    const PostedMessage started = NextCode();
    EXPECT_EQ(started.wParam, static_cast<WParam>(eCommsProgramReadStarted));
    // The start code announces the bytes to come: 4 + 6 + 8 = 18. A progress display can use this
    // as its full length.
    EXPECT_EQ(started.lParam, 18);
    LParam progress = 0;
    // The number of progress codes is left open; what counts is that their bytes add up to the 18
    // announced. The loop ends at the first other code, which must be the one for done.
    for (;;) {
        const PostedMessage code = NextCode();
        if (code.wParam != eCommsProgress) {
            EXPECT_EQ(code.wParam, static_cast<WParam>(eCommsProgramReadDone));
            break;
        }
        progress += code.lParam;
    }
    EXPECT_EQ(progress, 18);
    EXPECT_EQ(StatusSoFar(), std::vector<std::string>{"Reading data ..."});
    EXPECT_EQ(Protocol().Count("ReadBlock"), 3);
    // The transfer must take its observers off the protocol when it ends, or later reads in the
    // background would post progress too.
    EXPECT_EQ(Protocol().observerList, nullptr);
    EXPECT_EQ(m_thread.State(), eStateLoggedOn);
}

// Block 2 is not stored, so its read fails, and it is the one marked critical. Block 3 could be
// read but must not be tried any more.
TEST_F(CommsThreadTest, ACriticalFailureEndsTheTransferAndRestarts) {
    LogOn();
    Protocol().Store(0x0800, 1, 0, std::vector<std::uint8_t>(4, 1));
    Protocol().Store(0x0800, 3, 0, std::vector<std::uint8_t>(8, 3));
    CodesSoFar();
    StatusSoFar();
    // Keeps the restart from emptying the cache, so that the state block 3 was left in can be
    // looked at afterwards.
    Context().m_blockCache->SetKeep(true);
    ReadBlocks({{1, 4, false}, {2, 6, true}, {3, 8, false}}, eCommsProgramReadStarted,
               eCommsProgramReadDone, eCommsProgramReadFailed);
    WaitIdle();
    // One progress code, for block 1. The transfer's own failure comes before eCommsNoSystem, so
    // an observer sees the transfer end before the link is reported gone.
    EXPECT_EQ(CodesSoFar(), (std::vector<std::uint32_t>{eCommsProgramReadStarted, eCommsProgress,
                                                        eCommsProgramReadFailed, eCommsNoSystem}));
    const std::vector<std::string> texts = StatusSoFar();
    ASSERT_GE(texts.size(), 2U);
    EXPECT_EQ(texts[1], "Critical transfer failed");
    // The restart freed the protocol; the kept cache shows that block 3 was stopped unread.
    const auto third = Context().m_blockCache->Find(0x0800, 3, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->m_inSync || third->m_readPending);
    EXPECT_EQ(third->m_orderNumber, BlockCacheItem::kNotScheduled);
    EXPECT_EQ(m_thread.State(), eStateLoggedOff);
}

// A restart the thread takes after going on and before the transfer's first block (here a
// keep-alive that failed on the Tick in between) drops the Transfer in LoggedOff. The transfer
// still ends as failed, so that whoever waits for its end (a progress dialog) is told.
TEST_F(CommsThreadTest, ARestartBeforeTheFirstBlockEndsTheScheduledTransferAsFailed) {
    LogOn();
    Protocol().Store(0x0800, 1, 0, std::vector<std::uint8_t>(4, 1));
    CodesSoFar();
    Context().m_blockCache->SetKeep(true); // the restart keeps the cache: the block stays to see
    // The steps of a preload are written out here so that a Tick can be put between the thread
    // going on and the Transfer being queued.
    ASSERT_TRUE(m_thread.StartTransfer(KS_TransferIF::eInputPreload));
    ASSERT_TRUE(m_thread.SelectModule(0x0800, 0xFFFF, KS_TransferIF::eInputPreload, nullptr));
    BLOCK_INFO info;
    info.ReadCmd = "R1";
    m_thread.ScheduleInputBlock(1, 0, info, TRANSFER_ENTRY{}, 4);
    m_thread.SetTransferMessages(eCommsProgramReadStarted, eCommsProgramReadDone,
                                 eCommsProgramReadFailed);
    // Enable lets the thread go on but queues no Transfer, which EndTransfer does later. Block 1
    // is therefore still waiting when the Tick below finds the link lost.
    ASSERT_TRUE(m_thread.Enable(kWaitMs));
    Protocol().Fail("TestLoggedOn");
    Tick();
    ASSERT_EQ(m_thread.State(), eStateLoggedOff);
    m_thread.EndTransfer();
    // The failure must be posted exactly once although two places could do it, the restart and the
    // late EndTransfer.
    EXPECT_EQ(CodesSoFar(), (std::vector<std::uint32_t>{eCommsProgramReadFailed, eCommsNoSystem}));
    EXPECT_FALSE(m_thread.TransferEndPending());
    const auto block = Context().m_blockCache->Find(0x0800, 1, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->m_readPending) << "no block of the failed transfer is left to read";
    EXPECT_EQ(block->m_orderNumber, BlockCacheItem::kNotScheduled);
}

// Block 2 is not stored but not critical either. Blocks 1 and 3 give the two progress codes, and
// the read ends as done.
TEST_F(CommsThreadTest, ANonCriticalFailureIsListedAndTheTransferGoesOn) {
    LogOn();
    Protocol().Store(0x0800, 1, 0, std::vector<std::uint8_t>(4, 1));
    Protocol().Store(0x0800, 3, 0, std::vector<std::uint8_t>(8, 3));
    CodesSoFar();
    ReadBlocks({{1, 4, false}, {2, 6, false}, {3, 8, false}}, eCommsProgramReadStarted,
               eCommsProgramReadDone, eCommsProgramReadFailed);
    WaitIdle();
    EXPECT_EQ(CodesSoFar(), (std::vector<std::uint32_t>{eCommsProgramReadStarted, eCommsProgress,
                                                        eCommsProgress, eCommsProgramReadDone}));
    EXPECT_EQ(Protocol().Count("ReadBlock R3"), 1);
    // The end code does not tell that a block is missing; this list does, with the key of the one
    // that failed.
    const std::vector<KS_BlockKey> left = Context().BlocksNotInSync();
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0], (KS_BlockKey{0x0800, 2, 0}));
    EXPECT_EQ(m_thread.State(), eStateLoggedOn);
}

TEST_F(CommsThreadTest, AnAbortEndsALongReadAndTheThreadStaysLoggedOn) {
    LogOn();
    Protocol().Store(0x0800, 1, 0, std::vector<std::uint8_t>(4, 1));
    CodesSoFar();
    StatusSoFar();
    // Keeps block 1 in its read, so that the abort is sure to find a transfer still running.
    Protocol().holdReads = true;
    ReadBlocks({{1, 4, false}}, eCommsProgramReadStarted, eCommsProgramReadDone,
               eCommsProgramReadFailed);
    EXPECT_EQ(NextCode().wParam, static_cast<WParam>(eCommsProgramReadStarted));
    m_thread.Abort();
    // The request must be down again when Abort returns, or the next exchange would be cut short
    // as well.
    EXPECT_FALSE(AbortRequested);
    WaitIdle();
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsProgramReadFailed});
    const std::vector<std::string> texts = StatusSoFar();
    ASSERT_GE(texts.size(), 2U);
    EXPECT_EQ(texts[0], "Reading data ...");
    EXPECT_EQ(texts[1], "Transfer aborted.");
    EXPECT_EQ(m_thread.State(), eStateLoggedOn);
    EXPECT_EQ(Protocol().observerList, nullptr) << "background reads post no progress";
    // The next Tick finds no work left over from the aborted transfer.
    Tick();
    EXPECT_EQ(StatusSoFar(), std::vector<std::string>{"Idle"});
}

TEST_F(CommsThreadTest, AReadCutShortByAnAbortEndsAsFailedBeforeTheAbortIsHandled) {
    // The abort's event can reach the thread after the held block gave up: the blocks after it
    // must not be read as if nothing had happened, nor the read end as done.
    LogOn();
    Protocol().Store(0x0800, 1, 0, std::vector<std::uint8_t>(4, 1));
    Protocol().Store(0x0800, 2, 0, std::vector<std::uint8_t>(4, 2));
    CodesSoFar();
    StatusSoFar();
    Protocol().holdReads = true;
    ReadBlocks({{1, 4, false}, {2, 4, false}}, eCommsProgramReadStarted, eCommsProgramReadDone,
               eCommsProgramReadFailed);
    EXPECT_EQ(NextCode().wParam, static_cast<WParam>(eCommsProgramReadStarted));
    // Raises the request without queuing the abort's event, which holds open the short moment this
    // test is about: the exchange is cut but the thread does not yet know why.
    SetAbortRequest(true);
    WaitIdle();
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsProgramReadFailed});
    EXPECT_EQ(Protocol().Count("ReadBlock aborted"), KS_BlockCache::kTries)
        << "block 1's tries only: block 2 was left unread";
    SetAbortRequest(false);
    // This abort comes when the transfer has already ended as failed. It still shows its text but
    // must not post a second failure.
    m_thread.Abort();
    WaitIdle();
    EXPECT_TRUE(CodesSoFar().empty());
    const std::vector<std::string> texts = StatusSoFar();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Transfer aborted.");
    EXPECT_EQ(m_thread.State(), eStateLoggedOn);
}

TEST_F(CommsThreadTest, AnInformationReadStartsTheBackgroundScan) {
    LogOn();
    CodesSoFar();
    StatusSoFar();
    // No blocks are needed: the information codes alone tell the thread what kind of read this is,
    // choose its status text and set the flag checked below.
    ReadBlocks({}, eCommsInfoReadStarted, eCommsInfoReadDone, eCommsInfoReadFailed);
    WaitIdle();
    EXPECT_EQ(CodesSoFar(),
              (std::vector<std::uint32_t>{eCommsInfoReadStarted, eCommsInfoReadDone}));
    EXPECT_EQ(StatusSoFar(), std::vector<std::string>{"Found module 0x0800, reading info ..."});
    EXPECT_TRUE(Context().m_informationRead);
    // With the information read, this Tick does the background scan and reports its end. The next
    // one goes back to Idle, and the single DoBackgroundWork call shows that a finished scan is
    // not repeated.
    Tick();
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsScanFinished});
    Tick();
    EXPECT_EQ(StatusSoFar(), std::vector<std::string>{"Idle"});
    EXPECT_EQ(Protocol().Count("DoBackgroundWork"), 1);
}

TEST_F(CommsThreadTest, EraseWalksTheSystemInAscendingOrderAndStopsAtARefusal) {
    m_source->setUp = [](FakeProtocol& protocol) {
        // Given in descending order on purpose, so that the ascending walk below cannot come from
        // the order in which the modules were listed.
        protocol.otherModules = {0x0A00, 0x0900};
        protocol.Fail("EraseEventLog 0900");
    };
    LogOn();
    CodesSoFar();
    StatusSoFar();
    Protocol().ClearCalls();
    // True means that the erasure was accepted. Whether a module refuses it is known later and
    // comes as a code.
    EXPECT_TRUE(m_thread.EraseEventLog());
    WaitIdle();
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsEventLogEraseFailed});
    EXPECT_EQ(StatusSoFar(),
              (std::vector<std::string>{"Erase Controller history for module 0x0800",
                                        "Erase Controller history for module 0x0900"}));
    // 0x0A00 is missing because the walk ends at the refusal of 0x0900. The last call makes 0x0800
    // the talking module again; without it later exchanges would go to 0x0900.
    EXPECT_EQ(Protocol().Calls(),
              (std::vector<std::string>{"SetTalkingModule 0800", "EraseEventLog 0800",
                                        "SetTalkingModule 0900", "EraseEventLog 0900",
                                        "SetTalkingModule 0800"}));
    // A count of 0 takes the planned failure away, so the second walk gets through all three
    // modules.
    Protocol().Fail("EraseEventLog 0900", 0);
    m_thread.EraseEventLog();
    WaitIdle();
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsEventLogsErased});
}

TEST_F(CommsThreadTest, ExitWhileSuspendedStopsTheThread) {
    LogOn();
    CodesSoFar();
    StatusSoFar();
    ASSERT_TRUE(m_thread.Suspend(kWaitMs));
    EXPECT_TRUE(m_thread.Suspend(kWaitMs)) << "already suspended";
    EXPECT_EQ(m_thread.State(), eStateSuspended);
    Tick(); // no Tick is taken while suspended
    EXPECT_TRUE(StatusSoFar().empty());
    // Sends the event itself instead of calling Stop, to show that a suspended thread still takes
    // Exit and answers it.
    EXPECT_TRUE(m_thread.PostEventAndWait(eEventExit, eEventExit, kWaitMs));
    // The reply is sent by the action while the thread is still running, so its end has to be
    // waited for and cannot be checked at once.
    EXPECT_TRUE(Eventually([this] { return !m_thread.Running(); }));
    EXPECT_EQ(m_thread.State(), eStateExitThread);
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsStopped});
    EXPECT_EQ(StatusSoFar(), std::vector<std::string>{"Communications Stopped"});
    EXPECT_EQ(Context().Protocol(), nullptr);
    // The cache holds a protocol pointer of its own. It must be cleared together with the
    // context's, or the cache would go on pointing to a freed object.
    EXPECT_EQ(Context().m_blockCache->Protocol(), nullptr);
}

} // namespace
