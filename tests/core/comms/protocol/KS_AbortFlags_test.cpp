/*
 * Exercises the global flags AbortRequested and AbortInhibited through SetAbortRequest and the
 * AbortInhibitScope guard. Entering a scope saves both flags, clears the request and raises the
 * inhibit flag; leaving it puts them back, unless the request was withdrawn in between. The flags
 * outlive a test, so each test begins with an AbortFlagsReset.
 */
#include "comms/protocol/KS_AbortFlags.h"

#include "support/AbortFlagsReset.h"

#include <gtest/gtest.h>

namespace {

TEST(KS_AbortFlags, ARequestIsDroppedInsideACriticalSequenceAndTheOldOneComesBack) {
    AbortFlagsReset reset;
    EXPECT_FALSE(AbortRequested);
    EXPECT_FALSE(AbortInhibited);
    SetAbortRequest(true);
    EXPECT_TRUE(AbortRequested);
    {
        AbortInhibitScope critical;
        EXPECT_TRUE(AbortInhibited);
        EXPECT_FALSE(AbortRequested) << "entering the scope clears the request";
        SetAbortRequest(true);
        EXPECT_FALSE(AbortRequested) << "a request inside the scope is dropped";
    }
    EXPECT_TRUE(AbortRequested) << "the request made before the scope is back in force";
    EXPECT_FALSE(AbortInhibited);
    SetAbortRequest(false);
    EXPECT_FALSE(AbortRequested);
}

TEST(KS_AbortFlags, ClearingWorksInsideTheScopeAndNestedScopesRestoreInOrder) {
    AbortFlagsReset reset;
    {
        AbortInhibitScope outer;
        // Set directly, because SetAbortRequest(true) would be dropped here.
        AbortRequested = true; // as a racing writer could leave it
        SetAbortRequest(false);
        EXPECT_FALSE(AbortRequested);
        {
            AbortInhibitScope inner;
            EXPECT_TRUE(AbortInhibited);
        }
        EXPECT_TRUE(AbortInhibited) << "the inner scope restores the outer one's state";
    }
    EXPECT_FALSE(AbortInhibited);
    EXPECT_FALSE(AbortRequested);
}

TEST(KS_AbortFlags, ARequestClearedWhileAScopeIsOpenStaysCleared) {
    AbortFlagsReset reset;
    SetAbortRequest(true); // a suspension asks the running read to stop ...
    {
        AbortInhibitScope critical;
        // The flag already reads false here, so the withdrawal has to reach the saved value too,
        // or leaving the scope would bring back true.
        SetAbortRequest(false); // ... and withdraws the request once the thread answered
    }
    EXPECT_FALSE(AbortRequested) << "a withdrawn request must not fail every later read";
    EXPECT_FALSE(AbortInhibited);
    {
        AbortInhibitScope outer;
        { AbortInhibitScope inner; }
        // The inner scope has closed but the outer one still holds, so this request must be
        // dropped as well.
        SetAbortRequest(true);
    }
    EXPECT_FALSE(AbortRequested);
}

TEST(KS_AbortFlags, LeavingTheScopeEarlyRestoresTheFlags) {
    AbortFlagsReset reset;
    // The exception leaves the scope's destructor as the only way to restore the flags.
    const auto critical = [] {
        AbortInhibitScope scope;
        throw 1;
    };
    EXPECT_ANY_THROW(critical());
    EXPECT_FALSE(AbortInhibited);
}

} // namespace
