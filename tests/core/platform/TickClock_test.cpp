/*
 * Checks the 32-bit millisecond tick and the clocks that can supply it. GetTickCount and SleepFor
 * go through one process-wide clock, which SetTickClock replaces and a null pointer resets, so
 * tests that install a clock must restore it. Real time is measured with steady_clock alongside,
 * to tell a sleep that waits from one that only moves the tick.
 */
#include "platform/TickClock.h"

#include "support/PatientClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Puts the process's clock back whatever the test did.
struct ClockRestorer {
    ~ClockRestorer() { SetTickClock(nullptr); }
};

TEST(TickClock, TicksWrapAtThirtyTwoBits) {
    // Only the low 32 bits remain, so 0x1'0000'0005 ms gives 5.
    EXPECT_EQ(SteadyTickClock::TickOf(std::chrono::milliseconds(0x1'0000'0005LL)), 5u);
    EXPECT_EQ(SteadyTickClock::TickOf(std::chrono::milliseconds(0xFFFF'FFFFLL)), 0xFFFFFFFFu);
    // Part milliseconds are cut off, not rounded: 2999 microseconds give 2.
    EXPECT_EQ(SteadyTickClock::TickOf(std::chrono::microseconds(2999)), 2u);
    // The difference is right across the wrap: 0x10 ticks up to zero and 0x10 after it make 0x20.
    EXPECT_EQ(TickClock::Elapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(TickClock::Elapsed(100u, 150u), 50u);

    ManualTickClock manual(0xFFFFFFFEu);
    // Steps through 0xFFFFFFFF and 0 to 1.
    manual.Advance(3);
    EXPECT_EQ(manual.Now(), 1u);
}

TEST(TickClock, TheSteadyClockFollowsRealTime) {
    SteadyTickClock steady;
    const std::uint32_t before = steady.Now();
    steady.Sleep(25ms);
    const std::uint32_t waited = TickClock::Elapsed(before, steady.Now());
    EXPECT_GE(waited, 25u);
    EXPECT_LT(waited, 5000u);
}

TEST(TickClock, ATestClockReplacesTheProcessClock) {
    ClockRestorer restorer;
    ManualTickClock manual(1000);
    SetTickClock(&manual);
    EXPECT_EQ(GetTickCount(), 1000u);
    const auto start = std::chrono::steady_clock::now();
    SleepFor(60s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "a test clock's sleep does not wait";
    // The 60 s sleep moved the tick by 60000 from its start at 1000.
    EXPECT_EQ(GetTickCount(), 61000u);
    EXPECT_EQ(&CurrentTickClock(), &manual);

    SetTickClock(nullptr);
    EXPECT_NE(&CurrentTickClock(), &manual);
    const std::uint32_t before = GetTickCount();
    SleepFor(15ms);
    EXPECT_GE(TickClock::Elapsed(before, GetTickCount()), 15u);
}

TEST(TickClock, ThePatientClockWaitsForInputLongerThanItsTickShows) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        PatientClockScope scope;
        ASSERT_EQ(&CurrentTickClock(), &PatientClockScope::Clock());
        const auto realStart = std::chrono::steady_clock::now();
        const std::uint32_t tickStart = GetTickCount();
        // Nothing has been written to the pipe, so this wait can only end by its time-out.
        EXPECT_FALSE(WaitReadable(ends[0], 20ms));
        const auto realWaited = std::chrono::steady_clock::now() - realStart;
        const std::uint32_t tickWaited = TickClock::Elapsed(tickStart, GetTickCount());
        // The real wait is stretched by kPatience while the tick shows less than the real time.
        // Code that measures its time-outs in ticks thus gives slow input longer to arrive.
        EXPECT_GE(realWaited, 20ms * PatientClock::kPatience);
        EXPECT_GE(tickWaited, 20u);
        EXPECT_LT(std::chrono::milliseconds(tickWaited), realWaited);

        ASSERT_EQ(::write(ends[1], "x", 1), 1);
        EXPECT_TRUE(WaitReadable(ends[0], 20ms)) << "input ends the wait as before";

        const std::uint32_t beforeSleep = GetTickCount();
        SleepFor(15ms);
        EXPECT_GE(TickClock::Elapsed(beforeSleep, GetTickCount()), 15u) << "a sleep counts whole";
    }
    EXPECT_NE(&CurrentTickClock(), &PatientClockScope::Clock());
    ::close(ends[0]);
    ::close(ends[1]);

    ClockRestorer restorer;
    ManualTickClock manual(1000);
    SetTickClock(&manual);
    {
        // The scope steps in only for the default clock; with a manual clock installed it changes
        // nothing, neither here nor when it ends.
        PatientClockScope scope;
        EXPECT_EQ(&CurrentTickClock(), &manual) << "a test's own clock stays";
    }
    EXPECT_EQ(&CurrentTickClock(), &manual);
}

} // namespace
