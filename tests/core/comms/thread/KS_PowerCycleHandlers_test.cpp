#include "comms/thread/KS_PowerCycleHandlers.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "comms/protocol/KS_QVProtocol.h"
#include "support/CommsThreadFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace comms_thread_fixture;

// The status texts of a countdown of whole seconds, one per Tick, 200 ms apart.
std::vector<std::string> Countdown(int seconds) {
    std::vector<std::string> texts;
    for (int left = seconds; left > 0; --left) {
        for (int tick = 0; tick < 1000 / static_cast<int>(KS_CommsThread::kTickMs); ++tick) {
            texts.push_back(
                std::string("Power Cycle in ").append(std::to_string(left)).append(" secends"));
        }
    }
    return texts;
}

// The power-cycle tests before the wait for power-up need no particular protocol class; the
// wait itself works only with a QV protocol object, so the fakes derive from it.
template <class Base> class BasicPowerCycleTest : public BasicCommsThreadTest<Base> {
protected:
    // Ticks until the thread is in the state; false when it never got there.
    bool TickUntil(std::int32_t state, int most = 200) {
        for (int tick = 0; tick < most; ++tick) {
            if (this->m_thread.State() == state) {
                return true;
            }
            this->Tick();
        }
        return this->m_thread.State() == state;
    }
    // The failure's text and code, then the restart's.
    void ExpectTheCycleFailedAndRestarted() {
        EXPECT_EQ(this->m_thread.State(), eStateLoggedOff);
        EXPECT_EQ(this->CodesSoFar(),
                  (std::vector<std::uint32_t>{eCommsPowerCycleFailed, eCommsNoSystem}));
        EXPECT_EQ(this->StatusSoFar(),
                  (std::vector<std::string>{"Power Cycle Failure.", "No system connected."}));
    }
    // Logs on and forgets what the log-on posted and asked.
    void LogOnQuietly() {
        this->LogOn();
        this->CodesSoFar();
        this->StatusSoFar();
        this->Protocol().ClearCalls();
    }
    // From the end of a failed cycle: logged on again, the next full cycle counts the whole
    // sleep period down.
    void ExpectTheNextFullCycleToCountFromFiveSeconds() {
        ASSERT_TRUE(TickUntil(eStateLoggedOn));
        this->StatusSoFar();
        EXPECT_TRUE(this->m_thread.PowerCycle(false));
        ASSERT_TRUE(TickUntil(eStatePowerCycleDelay1));
        const std::vector<std::string> texts = this->StatusSoFar();
        ASSERT_GE(texts.size(), 3U);
        const std::vector<std::string> countdown(texts.begin() + 1, texts.end() - 2);
        EXPECT_EQ(countdown, Countdown(5));
    }
    // In the wait for power-up: a system that never answers is tested 81 times, one Tick
    // each, before the cycle fails.
    void ExpectEightyOneTestsThenTheFailure() {
        this->CodesSoFar();
        this->StatusSoFar();
        this->Protocol().ClearCalls();
        this->Protocol().Fail("TestLoggedOn");
        this->Tick(80);
        EXPECT_EQ(this->m_thread.State(), eStatePowerCycleUp2);
        EXPECT_TRUE(this->CodesSoFar().empty());
        EXPECT_EQ(this->Protocol().Count("TestLoggedOn"), 80);
        this->Tick();
        ExpectTheCycleFailedAndRestarted();
    }
};

using PowerCycleTest = BasicPowerCycleTest<KS_QVProtocol>;
using PlainProtocolPowerCycleTest = BasicPowerCycleTest<KS_CommsProtocolABC>;

std::vector<std::string> Cycle(int seconds, int delays) {
    std::vector<std::string> texts = {"Power Cycle"};
    const std::vector<std::string> countdown = Countdown(seconds);
    texts.insert(texts.end(), countdown.begin(), countdown.end());
    texts.push_back("Power down.");
    texts.push_back("Preforming Power Cycle");
    // The power-cycle command leaves no module addressed.
    texts.insert(texts.end(), static_cast<std::size_t>(delays), "Please Wait.");
    return texts;
}

TEST_F(PowerCycleTest, AFullCycleThenAFastOneEachEndLoggedOnWith17And22) {
    LogOnQuietly();
    struct Run {
        bool fast;
        std::int32_t firstState;
        std::vector<std::string> texts;
        int sleepTests; // TestSleep: one per countdown Tick, one before the command
    };
    std::vector<std::string> full = Cycle(5, 2);
    const std::vector<std::string> second = Cycle(1, 1);
    full.insert(full.end(), second.begin(), second.end());
    full.push_back("Power Cycle completed");
    std::vector<std::string> fast = second;
    fast.push_back("Power Cycle completed");
    const Run runs[] = {{false, eStatePowerCycle1, full, 26 + 1 + 6 + 1},
                        {true, eStatePowerCycle2, fast, 6 + 1}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.fast ? "fast" : "full");
        EXPECT_TRUE(m_thread.PowerCycle(run.fast));
        WaitIdle();
        EXPECT_EQ(m_thread.State(), run.firstState);
        ASSERT_TRUE(TickUntil(eStateLoggedOn));
        EXPECT_EQ(StatusSoFar(), run.texts);
        EXPECT_EQ(CodesSoFar(),
                  (std::vector<std::uint32_t>{eCommsProgramWriteDone, eCommsPowerCycleDone}));
        const int cycles = run.fast ? 1 : 2;
        EXPECT_EQ(Protocol().Count("PowerSleep"), cycles);
        EXPECT_EQ(Protocol().Count("PowerCycle"), cycles);
        EXPECT_EQ(Protocol().Count("TestSleep"), run.sleepTests);
        EXPECT_EQ(Protocol().Count("Logon"), cycles);
        EXPECT_EQ(Protocol().Count("SwitchToHighSpeedComm"), cycles);
        Protocol().ClearCalls();
    }
    Tick();
    EXPECT_EQ(StatusSoFar(), std::vector<std::string>{"Idle"}) << "kept alive again";
}

TEST_F(PowerCycleTest, TheSleepStepAddressesTheMasterAndTheLogOnAddressesItAgain) {
    m_source->setUp = [](BasicFakeProtocol<KS_QVProtocol>& protocol) {
        protocol.otherModules = {0x0900};
    };
    LogOnQuietly();
    ASSERT_TRUE(Protocol().SetTalkingModule(0x0900, 3));
    Protocol().ClearCalls();
    EXPECT_TRUE(m_thread.PowerCycle(true));
    WaitIdle();
    EXPECT_EQ(Protocol().Calls(),
              (std::vector<std::string>{"SetTalkingModule 0000", "TestLoggedOn", "PowerSleep"}));
    // A log-on that leaves no module addressed: the master is addressed after it.
    Protocol().addressedAfterLogon = 0;
    ASSERT_TRUE(TickUntil(eStatePowerCycleUp2));
    const std::vector<std::string> calls = Protocol().Calls();
    const std::vector<std::string> relogon(calls.end() - 5, calls.end());
    EXPECT_EQ(relogon,
              (std::vector<std::string>{"TestLoggedOff", "Logon", "TestLoggedOn",
                                        "SetTalkingModule 0800", "SwitchToHighSpeedComm"}));
}

TEST_F(PowerCycleTest, ASystemThatNeverAnswersGets81TestsThenTheCycleFails) {
    LogOnQuietly();
    EXPECT_TRUE(m_thread.PowerCycle(true));
    ASSERT_TRUE(TickUntil(eStatePowerCycleUp2));
    ExpectEightyOneTestsThenTheFailure();
}

TEST_F(PowerCycleTest, WakingInTheCountdownFailsAndTheNextCycleCountsFromTheFullPeriod) {
    LogOnQuietly();
    EXPECT_TRUE(m_thread.PowerCycle(false));
    Tick(7);
    EXPECT_EQ(StatusSoFar().back(), "Power Cycle in 4 secends");
    Protocol().Fail("TestSleep", 1);
    Tick();
    ExpectTheCycleFailedAndRestarted();
    ExpectTheNextFullCycleToCountFromFiveSeconds();
}

TEST_F(PowerCycleTest, AnAbortEndsTheCycleInLoggedOff) {
    LogOnQuietly();
    EXPECT_TRUE(m_thread.PowerCycle(false));
    Tick(2);
    m_thread.Abort();
    WaitIdle();
    EXPECT_EQ(m_thread.State(), eStateLoggedOff);
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsNoSystem});
}

// An abort in the middle of a count leaves nothing of it behind: the next cycle counts the
// sleep period whole, and the next wait for power-up gives the system every test again.
TEST_F(PowerCycleTest, AfterAnAbortInTheCountdownTheNextCycleCountsTheWholePeriod) {
    LogOnQuietly();
    EXPECT_TRUE(m_thread.PowerCycle(false));
    Tick(7);
    EXPECT_EQ(StatusSoFar().back(), "Power Cycle in 4 secends");
    m_thread.Abort();
    WaitIdle();
    ASSERT_EQ(m_thread.State(), eStateLoggedOff);
    ExpectTheNextFullCycleToCountFromFiveSeconds();
}

TEST_F(PowerCycleTest, AfterAnAbortInTheWaitForPowerUpTheNextWaitTestsEightyOneTimes) {
    LogOnQuietly();
    EXPECT_TRUE(m_thread.PowerCycle(true));
    ASSERT_TRUE(TickUntil(eStatePowerCycleUp2));
    Protocol().Fail("TestLoggedOn", 40);
    Tick(40);
    ASSERT_EQ(m_thread.State(), eStatePowerCycleUp2);
    m_thread.Abort();
    WaitIdle();
    ASSERT_EQ(m_thread.State(), eStateLoggedOff);

    ASSERT_TRUE(TickUntil(eStateLoggedOn));
    EXPECT_TRUE(m_thread.PowerCycle(true));
    ASSERT_TRUE(TickUntil(eStatePowerCycleUp2));
    ExpectEightyOneTestsThenTheFailure();
}

// The program's read asked in the middle of a power cycle (a window read while a write's cycle
// runs) fails at once: no state of the cycle answers a suspension, and waiting for one would
// hold the caller for its whole wait with the abort flag up. The wait here is an hour and the
// clock stands still meanwhile, so only a refusal ends the call; the cycle then goes on.
TEST_F(PowerCycleTest, AReadAskedInTheCycleIsRefusedAtOnceAndTheCycleGoesOn) {
    constexpr std::uint32_t kHourMs = 3600U * 1000U;
    LogOn(3); // delays of three Ticks: every state of the cycle lasts a Tick at least
    CodesSoFar();
    m_thread.SetSuspendWaitMs(kHourMs);
    EXPECT_TRUE(m_thread.PowerCycle(false));
    const std::int32_t states[] = {
        eStatePowerCycle1, eStatePowerCycleDelay1, eStatePowerCycleDelay2, eStatePowerCycleUp1,
        eStatePowerCycle2, eStatePowerCycleDelay3, eStatePowerCycleUp2};
    for (const std::int32_t state : states) {
        SCOPED_TRACE("state " + std::to_string(state));
        ASSERT_TRUE(TickUntil(state));
        std::future<bool> started = std::async(std::launch::async, [this] {
            return m_thread.StartTransfer(KS_TransferIF::eInputPreload);
        });
        const bool ended = Eventually([&started] {
            return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        if (!ended) {
            Context().Reply(eEventNone); // lets the call go, so the test fails without hanging
        }
        EXPECT_TRUE(ended) << "the read waited for a suspension that nothing answers";
        EXPECT_FALSE(started.get());
        EXPECT_FALSE(AbortRequested.load());
        EXPECT_EQ(m_thread.State(), state);
    }
    ASSERT_TRUE(TickUntil(eStateLoggedOn));
    EXPECT_EQ(CodesSoFar(),
              (std::vector<std::uint32_t>{eCommsProgramWriteDone, eCommsPowerCycleDone}));
}

// The delay before the log-on after the power-cycle command is counted in Ticks as well: one
// an abort cut short leaves the next cycle's delay whole.
TEST_F(PowerCycleTest, AfterAnAbortInTheDelayTheNextCycleWaitsTheWholeDelay) {
    constexpr int kDelayTicks = 10;
    LogOn(kDelayTicks);
    const auto ticksInTheDelay = [this] {
        int ticks = 0;
        while (m_thread.State() == eStatePowerCycleDelay3 && ticks <= 2 * kDelayTicks) {
            Tick();
            ++ticks;
        }
        return ticks;
    };
    EXPECT_TRUE(m_thread.PowerCycle(true));
    ASSERT_TRUE(TickUntil(eStatePowerCycleDelay3));
    Tick(4);
    ASSERT_EQ(m_thread.State(), eStatePowerCycleDelay3);
    m_thread.Abort();
    WaitIdle();
    ASSERT_EQ(m_thread.State(), eStateLoggedOff);

    ASSERT_TRUE(TickUntil(eStateLoggedOn));
    EXPECT_TRUE(m_thread.PowerCycle(true));
    ASSERT_TRUE(TickUntil(eStatePowerCycleDelay3));
    EXPECT_EQ(ticksInTheDelay(), kDelayTicks);
    EXPECT_EQ(m_thread.State(), eStatePowerCycleUp2);
}

TEST_F(PlainProtocolPowerCycleTest, WithoutAQVProtocolTheWaitForPowerUpFailsAtOnce) {
    LogOnQuietly();
    EXPECT_TRUE(m_thread.PowerCycle(true));
    ASSERT_TRUE(TickUntil(eStatePowerCycleUp2));
    CodesSoFar();
    StatusSoFar();
    Protocol().ClearCalls();
    Tick();
    ExpectTheCycleFailedAndRestarted();
}

// A step that fails posts 23 and queues the Restart; the steps after it in the same action
// still run before the Restart is taken.
struct FailedStep {
    const char* name;
    const char* failing; // the call that fails after as many passes
    int passes;
    int count;
    std::vector<std::string> texts;
    const char* stillAsked; // a call made after the failure
    int stillAskedTimes;
};

class PowerCycleStepFailureTest : public PowerCycleTest,
                                  public testing::WithParamInterface<FailedStep> {};

TEST_P(PowerCycleStepFailureTest, PostsTheFailureRunsTheRestAndRestarts) {
    const FailedStep& step = GetParam();
    LogOnQuietly();
    Protocol().FailAfter(step.failing, step.passes, step.count);
    EXPECT_TRUE(m_thread.PowerCycle(true));
    ASSERT_TRUE(TickUntil(eStateLoggedOff));
    EXPECT_EQ(CodesSoFar(), (std::vector<std::uint32_t>{eCommsPowerCycleFailed, eCommsNoSystem}));
    std::vector<std::string> texts = StatusSoFar();
    ASSERT_GE(texts.size(), step.texts.size());
    texts.erase(texts.begin(), texts.end() - static_cast<std::ptrdiff_t>(step.texts.size()));
    EXPECT_EQ(texts, step.texts);
    // The restart freed the protocol object: its calls went to the log-on source.
    const std::vector<std::string> calls = m_source->RetiredCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), step.stillAsked), step.stillAskedTimes)
        << step.stillAsked;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PowerCycleStepFailureTest,
    testing::Values(FailedStep{"NotLoggedOnBeforeTheSleep",
                               "TestLoggedOn",
                               0,
                               1,
                               {"Power Cycle Failure.", "Power Cycle", "No system connected."},
                               "PowerSleep",
                               1},
                    // Asleep through the 1 s countdown (six tests), awake at the command.
                    FailedStep{"AwakeBeforeTheCommand",
                               "TestSleep",
                               6,
                               1,
                               {"Power down.", "Power Cycle Failure.", "Preforming Power Cycle",
                                "No system connected."},
                               "PowerCycle",
                               1},
                    FailedStep{"TheCommandRefused",
                               "PowerCycle",
                               0,
                               1,
                               {"Power down.", "Preforming Power Cycle", "Power Cycle Failure.",
                                "No system connected."},
                               "PowerCycle",
                               1},
                    FailedStep{"NoLogOnAfterTheCycle",
                               "TestLoggedOff",
                               0,
                               3,
                               {"Please Wait.", "Power Cycle Failure.", "No system connected."},
                               "SwitchToHighSpeedComm",
                               1}),
    [](const testing::TestParamInfo<FailedStep>& info) { return std::string(info.param.name); });

} // namespace
