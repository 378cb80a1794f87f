#include "platform/TickClock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Puts the process's clock back whatever the test did.
struct ClockRestorer {
    ~ClockRestorer() { SetTickClock(nullptr); }
};

TEST(TickClock, TicksWrapAtThirtyTwoBits) {
    EXPECT_EQ(SteadyTickClock::TickOf(std::chrono::milliseconds(0x1'0000'0005LL)), 5u);
    EXPECT_EQ(SteadyTickClock::TickOf(std::chrono::milliseconds(0xFFFF'FFFFLL)), 0xFFFFFFFFu);
    EXPECT_EQ(SteadyTickClock::TickOf(std::chrono::microseconds(2999)), 2u);
    EXPECT_EQ(TickClock::Elapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(TickClock::Elapsed(100u, 150u), 50u);

    ManualTickClock manual(0xFFFFFFFEu);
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
    EXPECT_EQ(GetTickCount(), 61000u);
    EXPECT_EQ(&CurrentTickClock(), &manual);

    SetTickClock(nullptr);
    EXPECT_NE(&CurrentTickClock(), &manual);
    const std::uint32_t before = GetTickCount();
    SleepFor(15ms);
    EXPECT_GE(TickClock::Elapsed(before, GetTickCount()), 15u);
}

} // namespace
