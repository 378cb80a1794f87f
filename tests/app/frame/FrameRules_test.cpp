#include "frame/FrameRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace frame_rules_test {

using frame_rules::DraggedLowerHeight;
using frame_rules::LayoutRows;
using frame_rules::MainWindowTitle;
using frame_rules::TablesToCollapse;

struct RowsCase {
    int clientHeight;
    int lowerHeight;
    int upper;
    int lower;
    int lowerHeightAfter;
};

TEST(FrameRulesLayoutRows, SharesTheHeightKeepingTheUpperRowAtLeast20) {
    const RowsCase cases[] = {
        {500, 100, 400, 100, 100}, // room for both: the lower row gets what it wants
        {30, 100, 20, 10, 10},     // too low: the upper row keeps 20, the lower takes the rest
        {120, 100, 20, 100, 100},  // exactly 20 left above
        {119, 100, 20, 99, 99},    // one short
        {21, 100, 20, 1, 1},       // the lowest height that still shrinks the wanted height
        {20, 100, 20, 100, 100},   // 20 or less: the wanted height stays
        {0, 100, 20, 100, 100},    // a splitter not laid out yet
        {300, 0, 300, 0, 0},       // no information pane wanted
    };
    for (const RowsCase& c : cases) {
        const frame_rules::SplitterRows rows = LayoutRows(c.clientHeight, c.lowerHeight);
        EXPECT_EQ(rows.upper, c.upper) << c.clientHeight << " / " << c.lowerHeight;
        EXPECT_EQ(rows.lower, c.lower) << c.clientHeight << " / " << c.lowerHeight;
        EXPECT_EQ(rows.lowerHeight, c.lowerHeightAfter) << c.clientHeight << " / " << c.lowerHeight;
    }
}

TEST(FrameRulesDrag, RaisingTheBarEnlargesTheLowerRowAndNothingGoesBelowZero) {
    struct Case {
        int press, release, lowerHeight, expected;
    };
    const Case cases[] = {
        {300, 260, 100, 140}, // 40 up: 40 more
        {300, 340, 100, 60},  // 40 down: 40 less
        {300, 300, 100, 100}, // a click without a move
        {300, 450, 100, 0},   // below the bottom: 0, never negative
        {300, 400, 100, 0},   // exactly to the bottom
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DraggedLowerHeight(c.press, c.release, c.lowerHeight), c.expected)
            << c.press << " -> " << c.release;
    }
}

TEST(FrameRulesCollapse, CollapsesByPositionOnlyWhereTheNewViewHasATable) {
    using Positions = std::vector<std::size_t>;
    EXPECT_EQ(TablesToCollapse({true, false, true, false}, 4), (Positions{1, 3}));
    // Fewer tables now: the remembered states past them are dropped.
    EXPECT_EQ(TablesToCollapse({true, false, true, false}, 2), (Positions{1}));
    // More tables now: those added at the end stay as built.
    EXPECT_EQ(TablesToCollapse({false}, 3), (Positions{0}));
    EXPECT_EQ(TablesToCollapse({}, 3), Positions{});
}

TEST(FrameRulesTitle, NamesTheDocumentOnlyWhileAProgramIsLoaded) {
    EXPECT_EQ(MainWindowTitle("_Orvane", "Engineering", true, "chair.opr"),
              "_Orvane Engineering - chair.opr");
    EXPECT_EQ(MainWindowTitle("_Orvane", "Engineering", false, "chair.opr"), "_Orvane Engineering");
    EXPECT_EQ(MainWindowTitle("_Orvane", "Lite", false, ""), "_Orvane Lite");
}

} // namespace frame_rules_test
