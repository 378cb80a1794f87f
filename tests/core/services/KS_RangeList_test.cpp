/*
 * Checks that a list of inclusive 16-bit number ranges stays sorted, with at least one missing
 * number between neighbouring pairs, whatever is added to it. Cases are written as plain pairs,
 * turned into a list by MakeList and compared as text through Describe, so a failure shows the
 * ranges themselves. Two tables pin single additions and membership, and one test feeds in a count
 * beyond the fixed room. The last test runs random additions beside a bitset, which catches
 * combinations of cases that the tables don't list.
 */
#include "services/KS_RangeList.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <string>
#include <vector>

namespace {

using Pairs = std::vector<RANGE_PAIR>;

// Stores the pairs exactly as given, without sorting or merging, so the caller must pass them
// sorted, apart and no more than RANGE_LIST_MAX_PAIRS of them. The given capacity limits later
// additions but isn't applied here.
RANGE_LIST MakeList(const Pairs& pairs, std::uint16_t capacity = RANGE_LIST_MAX_PAIRS) {
    RANGE_LIST list;
    list.capacity = capacity;
    for (const RANGE_PAIR& pair : pairs) {
        list.pairs[list.count++] = pair;
    }
    return list;
}

// Stops at the count and at the room, so a list whose count was set to 200 can still be printed
// without reading past the array. {1,3} and {5,6} give "{1,3}{5,6}", which makes the comparison
// sensitive to order.
std::string Describe(const RANGE_LIST& list) {
    std::string text;
    for (std::uint16_t i = 0; i < list.count && i < RANGE_LIST_MAX_PAIRS; ++i) {
        text.append("{").append(std::to_string(list.pairs[i].low)).append(",");
        text.append(std::to_string(list.pairs[i].high)).append("}");
    }
    return text;
}

// Goes through MakeList so that expected and actual values get the same format. An empty vector
// gives an empty text.
std::string Describe(const Pairs& pairs) {
    return Describe(MakeList(pairs));
}

struct AddCase {
    const char* what;
    Pairs before;
    RANGE_PAIR added;
    Pairs after;
    // Rows that leave this out get the full room, so just the capacity cases need to name it.
    std::uint16_t capacity = RANGE_LIST_MAX_PAIRS;
};

// Fills all eight places with one number missing between neighbours. Adding 1 therefore joins
// {0,0} and {2,2}, 15 extends only {14,14}, and 20 touches nothing and would need a ninth place.
const Pairs kEightSeparate = {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}, {14, 14}};

// Ranges touch when one ends right before the other starts: {1,3} and {4,6} merge, while {1,3} and
// {5,6} stay apart because 4 is missing. The rows around 0xFFFF guard the 16-bit edge, where high
// + 1 would wrap to 0 and make {0xFFF0,0xFFFF} look like a neighbour of {0,0}.
const AddCase kAddCases[] = {
    {"into an empty list", {}, {5, 9}, {{5, 9}}},
    {"touching ranges merge", {{1, 3}}, {4, 6}, {{1, 6}}},
    {"a gap of one keeps two pairs", {{1, 3}}, {5, 6}, {{1, 3}, {5, 6}}},
    {"before every pair", {{10, 20}}, {1, 5}, {{1, 5}, {10, 20}}},
    {"between two pairs", {{1, 2}, {10, 20}}, {5, 6}, {{1, 2}, {5, 6}, {10, 20}}},
    {"widens the next pair and keeps the rest",
     {{1, 2}, {10, 20}, {40, 50}},
     {8, 30},
     {{1, 2}, {8, 30}, {40, 50}}},
    {"widens a pair downwards", {{10, 20}}, {5, 12}, {{5, 20}}},
    {"the whole number range swallows everything",
     {{10, 20}, {30, 40}},
     {0, 0xFFFF},
     {{0, 0xFFFF}}},
    {"joins the pairs on both sides", {{1, 2}, {4, 5}, {7, 8}}, {3, 6}, {{1, 8}}},
    {"joins many pairs", {{1, 2}, {4, 5}, {7, 8}, {10, 11}}, {2, 10}, {{1, 11}}},
    {"same low, shorter range", {{5, 9}}, {5, 7}, {{5, 9}}},
    {"same low, longer range", {{5, 9}}, {5, 12}, {{5, 12}}},
    {"inside a pair", {{5, 9}}, {6, 7}, {{5, 9}}},
    {"a range to 0xFFFF covers a later pair", {{10, 20}}, {5, 0xFFFF}, {{5, 0xFFFF}}},
    {"a pair ending at 0xFFFF takes a range inside it", {{0, 0xFFFF}}, {3, 4}, {{0, 0xFFFF}}},
    {"a pair ending at 0xFFFF touches nothing at 0",
     {{0xFFF0, 0xFFFF}},
     {0, 0},
     {{0, 0}, {0xFFF0, 0xFFFF}}},
    {"a range ending at 0xFFFF touches nothing at 0",
     {{0, 0}},
     {0xFFFF, 0xFFFF},
     {{0, 0}, {0xFFFF, 0xFFFF}}},
    {"a reversed range is ignored", {{1, 2}}, {9, 5}, {{1, 2}}},
    {"a full list drops a separate range", kEightSeparate, {20, 20}, kEightSeparate},
    {"a full list still merges a touching range",
     kEightSeparate,
     {15, 15},
     {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}, {14, 15}}},
    {"a full list joins pairs",
     kEightSeparate,
     {1, 1},
     {{0, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}, {14, 14}}},
    {"a lower capacity is honoured", {{1, 1}, {5, 5}}, {9, 9}, {{1, 1}, {5, 5}}, 2},
    {"a capacity beyond the room is not", kEightSeparate, {20, 20}, kEightSeparate, 20},
};

TEST(RangeList, AddTable) {
    for (const AddCase& c : kAddCases) {
        RANGE_LIST list = MakeList(c.before, c.capacity);
        AddToRangeList(&list, c.added);
        EXPECT_EQ(Describe(list), Describe(c.after)) << c.what;
        // The capacity is checked even when it exceeds the room: the row with 20 must still hold
        // 20 afterwards, so the limit of eight applies without being written back.
        EXPECT_EQ(list.capacity, c.capacity) << c.what;
    }
}

TEST(RangeList, MembershipTable) {
    RANGE_LIST list = MakeList({{5, 9}, {20, 20}, {0xFFF0, 0xFFFF}});
    // A pair beyond the count is not in use.
    list.pairs[3] = {30, 40};
    // Probes both ends of the pairs and the numbers just outside them, since both ends belong to a
    // range. 35 lies in the unused fourth pair.
    const struct {
        std::uint16_t value;
        bool in;
    } cases[] = {{0, false},      {4, false},     {5, true},     {9, true},
                 {10, false},     {20, true},     {21, false},   {35, false},
                 {0xFFEF, false}, {0xFFF0, true}, {0xFFFF, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsInRangeList(list, c.value), c.in) << c.value;
    }
    // A default list has no pairs, so even 0, the value of a zeroed pair, isn't a member.
    EXPECT_FALSE(IsInRangeList(RANGE_LIST{}, 0));
}

TEST(RangeList, ACorruptCountNeverReadsOrWritesBeyondTheRoom) {
    RANGE_LIST list = MakeList(kEightSeparate);
    list.count = 200;
    list.capacity = 200;
    EXPECT_TRUE(IsInRangeList(list, 14));
    // 14 is in the last real pair, but 15 is in none, so the search has to run to its end and must
    // stop after eight pairs instead of 200.
    EXPECT_FALSE(IsInRangeList(list, 15));
    // 30 touches no pair, so it would need a new place; with the count at 200, storing it there
    // would write far outside the array.
    AddToRangeList(&list, {30, 30});
    EXPECT_EQ(Describe(list), Describe(kEightSeparate));
    // A null list must simply be ignored; the check is that the call returns.
    AddToRangeList(nullptr, {1, 1});
}

// Random additions against a plain set of numbers: the list must hold exactly the numbers added,
// except those of a separate range dropped by a full list, and keep its pairs sorted and apart.
TEST(RangeList, AgreesWithASetOfNumbers) {
    constexpr int kDomain = 120;
    // A fixed seed repeats the same sequence on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> value(0, kDomain - 1);
    std::uniform_int_distribution<int> length(0, 6);
    for (int round = 0; round < 200; ++round) {
        // Cycles the capacity through 1 to RANGE_LIST_MAX_PAIRS, so that small lists fill up
        // quickly and drop ranges often.
        const std::uint16_t capacity = static_cast<std::uint16_t>(1 + round % RANGE_LIST_MAX_PAIRS);
        RANGE_LIST list = MakeList({}, capacity);
        // The highest low is 119 and the longest range ends at 125, so the look at high + 1
        // reaches 126, inside the 128 bits.
        std::bitset<kDomain + 8> expected;
        for (int step = 0; step < 12; ++step) {
            const int low = value(random);
            const int high = low + length(random);
            bool touches = false;
            // Includes the number on each side, because a neighbour is enough for a merge: for 5
            // to 7 it looks at 4 to 8. The lower bound is held at 0 to avoid index -1.
            for (int v = std::max(low - 1, 0); v <= high + 1; ++v) {
                touches = touches || expected[static_cast<std::size_t>(v)];
            }
            // Must be worked out before the addition, which may change the count. A full list
            // drops a range only if it touches nothing; otherwise a merge needs no new place.
            const bool dropped = !touches && list.count == capacity;
            AddToRangeList(&list,
                           {static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high)});
            if (!dropped) {
                for (int v = low; v <= high; ++v) {
                    expected.set(static_cast<std::size_t>(v));
                }
            }
            ASSERT_LE(list.count, capacity);
            for (std::uint16_t i = 1; i < list.count; ++i) {
                // The sum is computed as int, so a high of 0xFFFF doesn't wrap. Strictly less
                // demands a gap: {1,3} before {5,6} gives 4 < 5, while {4,6} would give 4 < 4 and
                // fail.
                ASSERT_LT(list.pairs[i - 1].high + 1, list.pairs[i].low) << Describe(list);
            }
            for (int v = 0; v < kDomain + 8; ++v) {
                ASSERT_EQ(IsInRangeList(list, static_cast<std::uint16_t>(v)),
                          expected[static_cast<std::size_t>(v)])
                    << "value " << v << " in " << Describe(list);
            }
        }
    }
}

} // namespace
