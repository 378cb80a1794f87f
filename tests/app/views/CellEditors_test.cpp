// Where a cell's list of options opens, from the cell's place, the list's natural size and the
// work area of the screen.
#include "views/CellEditors.h"

#include <gtest/gtest.h>

namespace {

// In these cases the window is 7 higher than the list's natural height, and as wide as the cell or
// 120 % of the natural width, whichever is larger.
TEST(PlaceOptionList, BelowTheCellAboveNearTheBottomAndNeverAboveTheScreen) {
    const wxRect workArea(0, 0, 1280, 1000);
    struct Case {
        const char* what;
        wxRect cell;
        wxSize natural;
        std::size_t options;
        wxRect window;
        wxSize list;
    };
    // Below, the window starts at the cell's bottom: 200 + 17 = 217. The switch comes where that
    // bottom plus the natural height passes the work area: 883 + 17 + 100 = 1000 stays below,
    // while 884 gives 1001 and opens above, at 884 - 107 = 777. For the tallest list 300 - 807
    // would be negative, so the top becomes 0.
    const Case cases[] = {
        {"below, a short list 5 higher",
         {10, 200, 100, 17},
         {50, 100},
         5,
         {10, 217, 100, 107},
         {100, 112}},
        {"below, 20 options: not higher",
         {10, 200, 100, 17},
         {50, 100},
         20,
         {10, 217, 100, 107},
         {100, 107}},
        {"just fits below", {10, 883, 100, 17}, {50, 100}, 5, {10, 900, 100, 107}, {100, 112}},
        {"one more pixel goes above",
         {10, 884, 100, 17},
         {50, 100},
         5,
         {10, 777, 100, 107},
         {100, 107}},
        {"30 options near the bottom open above",
         {10, 950, 100, 17},
         {50, 600},
         30,
         {10, 343, 100, 607},
         {100, 607}},
        {"above but the top is cut at 0",
         {10, 300, 100, 17},
         {50, 800},
         40,
         {10, 0, 100, 807},
         {100, 807}},
        {"wider than the cell: 120 %",
         {10, 200, 100, 17},
         {100, 100},
         5,
         {10, 217, 120, 107},
         {120, 112}},
        {"120 % of 83 is 99: the cell's width",
         {10, 200, 100, 17},
         {83, 100},
         5,
         {10, 217, 100, 107},
         {100, 112}},
    };
    for (const Case& c : cases) {
        // The list can be higher than its window: with 5 options below the cell it is 112 against
        // 107. With 20 options, or above the cell, the two heights agree.
        const ListPlacement place = PlaceOptionList(c.cell, c.natural, workArea, c.options);
        EXPECT_EQ(place.window, c.window) << c.what;
        EXPECT_EQ(place.list, c.list) << c.what;
    }
}

TEST(PlaceOptionList, TheWorkAreasBottomDecidesNotTheScreens) {
    // A bar at the bottom of a 1024 high screen leaves a work area of 994.
    const wxRect workArea(0, 0, 1280, 994);
    // The cell ends at 900 and 900 + 100 = 1000 is past 994, so the window opens above at 880 -
    // 107 = 773. Measured against the full 1024 it would have stayed below.
    const ListPlacement place = PlaceOptionList({0, 880, 100, 20}, {50, 100}, workArea, 3);
    EXPECT_EQ(place.window, wxRect(0, 773, 100, 107));
}

} // namespace
