/*
 * Checks the rules for laying out and moving between tables as plain calculations on displays,
 * sizes, flags and rectangles, without opening a window. Most rules are free functions whose
 * result depends on their arguments alone, so their cases can stand in any order. TableStack is
 * the exception: it remembers the sizes appended, and each Resize changes the positions read after
 * it.
 */
#include "views/TableLayoutRules.h"

#include "model/params/KM_TxtDisplay.h"
#include "model/params/KM_ValueDisplay.h"

#include <gtest/gtest.h>

namespace {

using namespace table_layout_rules;

TEST(TableLayoutHeaderRow, NeedsTheGroupsSwitchAndATextDisplayInEveryColumn) {
    KM_TxtDisplay title1;
    KM_TxtDisplay title2;
    KM_TxtDisplay title3;
    KM_ValueDisplay value;
    using Displays = std::vector<KM_ParamDisplayABC*>;
    // Only the first three displays, one for each column, have to be text; the value display after
    // them belongs to the rows below and does no harm.
    EXPECT_TRUE(HeaderRowUsable(true, 3, Displays{&title1, &title2, &title3, &value}));
    EXPECT_FALSE(HeaderRowUsable(false, 3, Displays{&title1, &title2, &title3, &value}))
        << "the group asks for no header row";
    EXPECT_FALSE(HeaderRowUsable(true, 3, Displays{&title1, &value, &title3, &value}))
        << "a value display among the titles";
    EXPECT_FALSE(HeaderRowUsable(true, 3, Displays{&title1, nullptr, &title3, &value}))
        << "an empty place among the titles";
    EXPECT_FALSE(HeaderRowUsable(true, 3, Displays{&title1, &title2})) << "too few displays";
    EXPECT_TRUE(HeaderRowUsable(true, 2, Displays{&title1, &title2}))
        << "a header row and nothing else";
}

// Two tables stacked: the first at (10, 10), the second 10 below it, 10 left below the last.
TEST(TableLayoutStack, PlacesTablesTenApartWithinMarginsOfTen) {
    TableStack stack;
    // Even without tables the margins count: 10 left and 10 right make the width 20.
    EXPECT_EQ(stack.BuiltContent(), wxRect(0, 0, 20, 10)) << "no table";
    EXPECT_EQ(stack.Next(), wxPoint(10, 10));
    stack.Append(wxSize(960, 120));
    EXPECT_EQ(stack.Next(), wxPoint(10, 10 + 120 + 10));
    stack.Append(wxSize(1080, 75));
    EXPECT_EQ(stack.Position(1), wxPoint(10, 140));
    // The width comes from the widest table, 1080, plus both margins. The height is 225 with the
    // margin below the last table; after a resize that margin is left out, which gives 215.
    EXPECT_EQ(stack.BuiltContent(), wxRect(0, 0, 1080 + 20, 10 + 120 + 10 + 75 + 10));
    EXPECT_EQ(stack.ContentAfterResize(), wxRect(0, 0, 1100, 10 + 120 + 10 + 75));
}

TEST(TableLayoutStack, AResizedTableMovesOnlyTheTablesAfterIt) {
    TableStack stack;
    stack.Append(wxSize(960, 100));
    stack.Append(wxSize(960, 200));
    stack.Append(wxSize(960, 50));
    // The second table keeps its top at 120, and the third moves up from 330 to 120 + 20 + 10 =
    // 150.
    stack.Resize(1, 20); // folded to its title bar
    EXPECT_EQ(stack.Position(0), wxPoint(10, 10));
    EXPECT_EQ(stack.Position(1), wxPoint(10, 120));
    EXPECT_EQ(stack.Position(2), wxPoint(10, 120 + 20 + 10));
    EXPECT_EQ(stack.ContentAfterResize().GetHeight(), 150 + 50);
    stack.Resize(1, 200); // unfolded again
    EXPECT_EQ(stack.Position(2), wxPoint(10, 330));
    stack.Resize(2, 20);
    EXPECT_EQ(stack.Position(2), wxPoint(10, 330)) << "the last table moves nothing";
    EXPECT_EQ(stack.ContentAfterResize().GetHeight(), 350);
}

TEST(TableLayoutNeighbours, SkipTablesWhoseRowsAreHidden) {
    // Module header, shown, collapsed, shown, module header.
    const std::vector<bool> shown{false, true, false, true, false};
    // The search starts beyond the given table, passes over the hidden one at 2 and ends without
    // wrapping round. The starting table may itself be hidden, as the header at 4 is below.
    EXPECT_EQ(NextShownTable(shown, 1), 3U);
    EXPECT_EQ(NextShownTable(shown, 3), std::nullopt);
    EXPECT_EQ(NextShownTable(shown, 4), std::nullopt);
    EXPECT_EQ(PreviousShownTable(shown, 3), 1U);
    EXPECT_EQ(PreviousShownTable(shown, 1), std::nullopt);
    EXPECT_EQ(PreviousShownTable(shown, 0), std::nullopt);
    EXPECT_EQ(PreviousShownTable(shown, 4), 3U);
}

TEST(TableLayoutNeighbours, EnterTheFirstValueColumnByTabAndKeepTheColumnByArrow) {
    struct Case {
        int columns;
        int left;
        bool byTab;
        int entered;
    } const cases[] = {
        {3, 2, true, 1},  {1, 0, true, 0},  {2, 0, true, 1},
        {3, 2, false, 2}, {2, 4, false, 1}, {1, 1, false, 0},
    };
    // By Tab the column left doesn't matter: column 1 is entered, or 0 if it is the only one. By
    // arrow the column is kept but limited to the last, so leaving column 4 for a table of two
    // enters column 1.
    for (const Case& c : cases) {
        EXPECT_EQ(ColumnOnEntry(c.columns, c.left, c.byTab), c.entered)
            << c.columns << " columns, from " << c.left << (c.byTab ? " by Tab" : " by arrow");
    }
}

TEST(TableLayoutScrolling, KeepsTenAboveAndLeftAndTwentyBelowAndRight) {
    // The view's window on the screen: x 100..499, y 50..349.
    const wxRect window(100, 50, 400, 300);
    struct Case {
        const char* what;
        wxRect target;
        wxPoint change;
    } const cases[] = {
        {"inside", wxRect(200, 100, 50, 20), wxPoint(0, 0)},
        {"at the top edge", wxRect(200, 50, 50, 20), wxPoint(0, -10)},
        {"above", wxRect(200, 20, 50, 20), wxPoint(0, -40)},
        {"bottom inside the lower margin", wxRect(200, 320, 50, 20), wxPoint(0, 20 + 340 - 350)},
        {"bottom just clear of the margin", wxRect(200, 310, 50, 20), wxPoint(0, 0)},
        {"below", wxRect(200, 400, 50, 20), wxPoint(0, 420 - 350 + 20)},
        {"right edge at the window's", wxRect(450, 100, 50, 20), wxPoint(20, 0)},
        {"right", wxRect(600, 100, 50, 20), wxPoint(650 - 500 + 20, 0)},
        {"left", wxRect(40, 100, 50, 20), wxPoint(-70, 0)},
        // Wider than the window: its left edge wins.
        {"wider than the window", wxRect(150, 100, 600, 20), wxPoint(150 - 100 - 10, 0)},
    };
    for (const Case& c : cases) {
        // A positive change scrolls right or down. The target "above" has its top at 20 and should
        // reach 60, hence -40; the one "below" ends at 420 and should end at 330, hence 90. A
        // target already within the margins gives no change.
        EXPECT_EQ(ScrollToShow(c.target, window), c.change) << c.what;
    }
}

} // namespace
