/*
 * Checks the two steps that bring a stored window placement back onto a screen. RestoredPlacement
 * pulls in a left or top edge that lies too near or past the far side and turns a minimised state
 * into the restored one. FitIntoWorkArea then moves and cuts the rectangle into the work area. The
 * tests run tables of rectangles through each step against one fixed work area, and the default
 * placement goes through both in turn.
 */
#include "base/WindowPlacement.h"

#include <gtest/gtest.h>

namespace window_placement_test {

// A 1280 by 1024 screen with a 30-pixel panel at its top.
constexpr WindowRect kWorkArea{0, 30, 1280, 1024};

// A rectangle before and after the function under test.
struct RectCase {
    const char* what;
    WindowRect before;
    WindowRect after;
};

// Leaves the length at its default, which RestoredPlacement must accept for the other tests here
// to see a change.
WindowPlacement Stored(std::uint32_t showCommand, WindowRect normal) {
    WindowPlacement placement;
    placement.showCommand = showCommand;
    placement.normalPosition = normal;
    return placement;
}

TEST(WindowPlacementRestore, MovesOnlyTheEdgesThatLieNearOrPastTheFarSide) {
    // The limits are 1280 - 50 = 1230 and 1024 - 50 = 974, and an edge must be greater to move. A
    // moved edge goes to 0, not to the panel's lower edge at 30, and the opposite edge stays, so
    // 1231..1700 widens to 0..1700.
    const RectCase cases[] = {
        {"on the screen: unchanged", {100, 100, 600, 500}, {100, 100, 600, 500}},
        {"left past the work area's right - 50: left 0, right kept",
         {1231, 100, 1700, 500},
         {0, 100, 1700, 500}},
        {"left exactly at right - 50 stays", {1230, 100, 1700, 500}, {1230, 100, 1700, 500}},
        {"top past the work area's bottom - 50: top 0, bottom kept",
         {100, 975, 600, 1400},
         {100, 0, 600, 1400}},
        {"both", {2000, 2000, 2500, 2400}, {0, 0, 2500, 2400}},
        {"left of the screen is not this rule's business",
         {-300, 100, 200, 500},
         {-300, 100, 200, 500}},
    };
    for (const RectCase& c : cases) {
        const WindowPlacement restored =
            RestoredPlacement(Stored(WindowPlacement::kShowRestored, c.before), kWorkArea);
        EXPECT_EQ(restored.normalPosition, c.after) << c.what;
        EXPECT_EQ(restored.showCommand, WindowPlacement::kShowRestored) << c.what;
    }
}

TEST(WindowPlacementRestore, AMinimisedWindowOpensNormalAndOtherStatesStay) {
    const WindowRect rect{100, 100, 600, 500};
    EXPECT_EQ(
        RestoredPlacement(Stored(WindowPlacement::kShowMinimised, rect), kWorkArea).showCommand,
        WindowPlacement::kShowRestored);
    EXPECT_EQ(
        RestoredPlacement(Stored(WindowPlacement::kShowMaximised, rect), kWorkArea).showCommand,
        WindowPlacement::kShowMaximised);
    EXPECT_EQ(RestoredPlacement(Stored(WindowPlacement::kShowNormal, rect), kWorkArea).showCommand,
              WindowPlacement::kShowNormal);
}

TEST(WindowPlacementRestore, ARecordOfAnotherLengthIsAnsweredUnchanged) {
    // Minimised and far off the screen, so an accepted record would change in both state and
    // position.
    WindowPlacement stored = Stored(WindowPlacement::kShowMinimised, {2000, 2000, 2500, 2400});
    for (std::uint32_t length : {0U, 40U, 43U, 45U, 88U}) {
        stored.length = length;
        EXPECT_EQ(RestoredPlacement(stored, kWorkArea), stored) << length;
    }
}

TEST(WindowPlacementFit, TheDefaultPlacementFitsOnTheScreen) {
    // The default record is 768 wide and 1366 high: higher than the screen.
    const WindowPlacement defaults;
    const WindowPlacement restored = RestoredPlacement(defaults, kWorkArea);
    EXPECT_EQ(restored.normalPosition, (WindowRect{0, 0, 768, 1366})) << "the rule alone";
    EXPECT_EQ(FitIntoWorkArea(restored.normalPosition, kWorkArea), (WindowRect{0, 30, 768, 1024}));
}

TEST(WindowPlacementFit, MovesAndCutsEachAxisIntoTheWorkArea) {
    // A shift keeps the size: 1500 is 220 past 1280, so left goes from 1000 to 780. A height of
    // 1100 exceeds the area's 994 and is cut to 30..1024.
    const RectCase cases[] = {
        {"inside: unchanged", {100, 100, 600, 500}, {100, 100, 600, 500}},
        {"past the right: moved left", {1000, 100, 1500, 500}, {780, 100, 1280, 500}},
        {"past the left and top: moved in", {-50, 0, 450, 400}, {0, 30, 500, 430}},
        {"wider than the area: cut to its width", {0, 100, 1700, 500}, {0, 100, 1280, 500}},
        {"higher than the area, below it: cut and moved up",
         {100, 900, 600, 2000},
         {100, 30, 600, 1024}},
    };
    for (const RectCase& c : cases) {
        EXPECT_EQ(FitIntoWorkArea(c.before, kWorkArea), c.after) << c.what;
    }
}

} // namespace window_placement_test
