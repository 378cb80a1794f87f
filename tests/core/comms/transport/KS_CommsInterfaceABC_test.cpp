/*
 * Pins down the behaviour of the base transport, which has no line behind it: opening and purging
 * succeed, but no port becomes current and no byte arrives. Its delays and time-outs run on the
 * replaceable tick, and a cut overrides both until the transport is rejoined.
 */
#include "comms/transport/KS_CommsInterfaceABC.h"

#include "support/ManualClockScope.h"
#include "support/StandingClock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(KS_CommsInterfaceABC, TheBaseTransportDoesNothing) {
    KS_CommsInterfaceABC base;
    EXPECT_TRUE(base.Open(3));
    EXPECT_EQ(base.GetPort(), 0);
    EXPECT_TRUE(base.Purge());
    EXPECT_EQ(base.RXchar(0), -1);
    COMMS_PROTOCOL_DATA data;
    data.TXSetTopBit = 0;
    // Any non-zero flag is stored as 1, hence the odd 7.
    data.RXClearTopBit = 7;
    EXPECT_TRUE(base.Configure(&data));
    EXPECT_EQ(base.TXSetTopBit, 0);
    EXPECT_EQ(base.RXClearTopBit, 1);
    EXPECT_FALSE(base.Configure(nullptr));
}

TEST(KS_CommsInterfaceABC, PausesAndTimeOutsFollowTheTick) {
    // The tick starts 16 below the 32-bit wrap. After 5 and then 0x1B more it reads 0x10, yet the
    // unsigned difference from the start is 0x20. That meets a limit of 0x20 exactly and falls one
    // short of 0x21.
    ManualClockScope clock(0xFFFFFFF0u);
    KS_CommsInterfaceABC base;
    const std::uint32_t start = GetTickCount();
    base.Delay(0);
    EXPECT_EQ(GetTickCount(), start);
    base.Delay(5);
    EXPECT_EQ(GetTickCount() - start, 5u);
    EXPECT_FALSE(base.TimedOut(start, 0x20));
    clock.Clock().Advance(0x1B); // across the wrap
    EXPECT_TRUE(base.TimedOut(start, 0x20));
    EXPECT_FALSE(base.TimedOut(start, 0x21));
}

TEST(KS_CommsInterfaceABC, ADelayOnTheSteadyClockLastsAtLeastItsTime) {
    KS_CommsInterfaceABC base;
    const auto before = std::chrono::steady_clock::now();
    base.Delay(5);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(5));
}

// On a tick that stands, nothing but the cut could end these waits.
TEST(KS_CommsInterfaceABC, ACutTransportSendsNothingAndPassesEveryWaitAtOnceUntilRejoined) {
    StandingClockScope clock;
    KS_CommsInterfaceABC base;
    const std::uint32_t start = GetTickCount();
    EXPECT_FALSE(base.TimedOut(start, 1));
    base.Cut();
    EXPECT_TRUE(base.IsCut());
    EXPECT_TRUE(base.TimedOut(start, 0xFFFFFFFFu));
    // With the tick standing still, this call would never return if the cut did not end it.
    base.Delay(0xFFFFFFFFu);
    EXPECT_EQ(base.RXchar(0xFFFFFFFFu), -1);
    // A copy is a transport of its own, not cut.
    const KS_CommsInterfaceABC copy(base);
    EXPECT_FALSE(copy.IsCut());
    base.Rejoin();
    EXPECT_FALSE(base.IsCut());
    EXPECT_FALSE(base.TimedOut(start, 1));
}

} // namespace
