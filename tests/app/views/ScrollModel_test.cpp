/*
 * Checks the arithmetic of a scrolled view without any window. From a client size and a content
 * rectangle the model derives a range and a page per axis, and it keeps each offset between 0 and
 * range minus page. Calls that scroll or resize return a Shift, the old offset minus the new one,
 * which is how far the children have to move. Some tests build their own model to check ranges,
 * pages and content that fits; the fixture's tests start from a geometry in which both axes
 * scroll. Sizes must be set before scrolling, because the offsets are clamped against them.
 */
#include "views/ScrollModel.h"

#include <gtest/gtest.h>

namespace {

using Shift = ScrollModel::Shift;

// A view whose client area is 200 by 100 pixels over content 300 wide and 500 high: the content
// ranges are 306 and 510, the pages 200 and 100, so the last offsets are 106 and 410.
class ScrollModelTest : public testing::Test {
protected:
    // Lines are 17 pixels: 300 rounds up to 18 lines, 306, and 500 to 30 lines, 510. Subtracting
    // the client size leaves the last offsets 106 and 410.
    void SetUp() override {
        model.SetClientSize(200, 100);
        model.SetContentRect(0, 0, 300, 500);
    }
    // Puts the view at offsets (x, y) from the top-left corner.
    void ScrollTo(int x, int y) {
        // SetScrollPosition adds to the offsets. Going to the top first makes y absolute, while x
        // is passed as the difference from the present offset. A target past the end is clamped
        // and fails the asserts, which leave only this helper and not the calling test.
        model.ScrollToTop();
        model.SetScrollPosition(x - model.HorizontalOffset(), y);
        ASSERT_EQ(model.HorizontalOffset(), x);
        ASSERT_EQ(model.VerticalOffset(), y);
    }

    ScrollModel model;
};

// The range is (extent / 17 + 1) * 17 in whole numbers: 186 gives 11 lines, 187, while 187 is
// already a multiple and gives 12 lines, 204. Even an extent of 0 has one line.
TEST(ScrollModelRanges, AreRoundedUpToTheNextLineAndOneLineMoreOnAMultiple) {
    struct Case {
        int extent;
        int range;
    } const cases[] = {{170, 187}, {171, 187}, {186, 187}, {187, 204}, {0, 17}, {16, 17}, {17, 34}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScrollModel::RoundedExtent(c.extent), c.range) << c.extent;
    }
}

TEST(ScrollModelRanges, ComeFromTheRectanglesExtentsNotItsCorners) {
    ScrollModel model;
    // The arguments are left, top, right and bottom. Rounding the corners 211 and 200 instead of
    // the extents would give 221 and 204.
    model.SetContentRect(40, 30, 211, 200); // 171 wide, 170 high
    EXPECT_EQ(model.ContentHeight(), 187);
    EXPECT_EQ(model.ContentWidth(), 187);
}

// The vertical bar goes away once the client is as high as the content itself, 170; the horizontal
// one stays until the client is as wide as the rounded range, 187. The two axes are not
// interchangeable here.
TEST(ScrollModelPages, VerticalComparesTheContentsHeightHorizontalTheRoundedWidth) {
    // Content 170 by 170: both ranges are 187.
    struct Case {
        int clientWidth;
        int clientHeight;
        bool horizontalShown;
        bool verticalShown;
    } const cases[] = {
        {169, 169, true, true},
        {170, 170, true, false}, // the height fits, the width still scrolls to 187
        {186, 186, true, false},
        {187, 187, false, false},
    };
    for (const Case& c : cases) {
        ScrollModel model;
        model.SetClientSize(c.clientWidth, c.clientHeight);
        model.SetContentRect(0, 0, 170, 170);
        SCOPED_TRACE(testing::Message() << c.clientWidth << " x " << c.clientHeight);
        EXPECT_EQ(model.HorizontalBarShown(), c.horizontalShown);
        EXPECT_EQ(model.VerticalBarShown(), c.verticalShown);
        // A page equals the client's extent while its bar shows; a hidden bar is marked by
        // kNoPage.
        EXPECT_EQ(model.HorizontalPage(),
                  c.horizontalShown ? std::uint32_t(c.clientWidth) : ScrollModel::kNoPage);
        EXPECT_EQ(model.VerticalPage(),
                  c.verticalShown ? std::uint32_t(c.clientHeight) : ScrollModel::kNoPage);
    }
}

// A line step is 17 pixels and a page step the client's extent on that axis, 100 down and 200
// across. A step that would overshoot is shortened: PageDown from 350 would reach 450 and stops at
// 410, and PageRight from 0 stops at 106.
TEST_F(ScrollModelTest, StepsStopExactlyAtTheEndsAndMoveOneAxisOnly) {
    struct Case {
        const char* step;
        Shift (ScrollModel::*scroll)();
        bool vertical;
        int from;
        int to;
    } const cases[] = {
        {"LineDown", &ScrollModel::LineDown, true, 0, 17},
        {"LineDown", &ScrollModel::LineDown, true, 393, 410},
        {"LineDown", &ScrollModel::LineDown, true, 400, 410}, // 10 before the end: exactly 10
        {"LineDown", &ScrollModel::LineDown, true, 410, 410},
        {"LineUp", &ScrollModel::LineUp, true, 410, 393},
        {"LineUp", &ScrollModel::LineUp, true, 17, 0},
        {"LineUp", &ScrollModel::LineUp, true, 10, 0},
        {"LineUp", &ScrollModel::LineUp, true, 0, 0},
        {"PageDown", &ScrollModel::PageDown, true, 0, 100},
        {"PageDown", &ScrollModel::PageDown, true, 310, 410},
        {"PageDown", &ScrollModel::PageDown, true, 350, 410},
        {"PageDown", &ScrollModel::PageDown, true, 410, 410},
        {"PageUp", &ScrollModel::PageUp, true, 410, 310},
        {"PageUp", &ScrollModel::PageUp, true, 60, 0},
        {"ScrollToEnd", &ScrollModel::ScrollToEnd, true, 17, 410},
        {"ScrollToTop", &ScrollModel::ScrollToTop, true, 300, 0},
        // The horizontal bar's notifications: its own range and page.
        {"LineRight", &ScrollModel::LineRight, false, 0, 17},
        {"LineRight", &ScrollModel::LineRight, false, 96, 106},
        {"LineLeft", &ScrollModel::LineLeft, false, 10, 0},
        {"PageRight", &ScrollModel::PageRight, false, 0, 106},
        {"PageLeft", &ScrollModel::PageLeft, false, 106, 0},
    };
    // The other axis stays where it is.
    constexpr int kOther = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " from " << c.from);
        // The other axis starts at 30, inside both ranges and away from both ends, so an unwanted
        // move in either direction would show.
        if (c.vertical) {
            ScrollTo(kOther, c.from);
        } else {
            ScrollTo(c.from, kOther);
        }
        const Shift shift = (model.*c.scroll)();
        const int moved = c.vertical ? model.VerticalOffset() : model.HorizontalOffset();
        const int other = c.vertical ? model.HorizontalOffset() : model.VerticalOffset();
        EXPECT_EQ(moved, c.to);
        EXPECT_EQ(other, kOther);
        // The children move against the offset.
        EXPECT_EQ(shift, c.vertical ? (Shift{0, c.from - c.to}) : (Shift{c.from - c.to, 0}));
    }
}

TEST_F(ScrollModelTest, SetScrollPositionAddsToTheOffsetsAndClampsEach) {
    ScrollTo(50, 200);
    // 50 + 20 = 70 and 200 - 30 = 170; the shift has the opposite signs.
    EXPECT_EQ(model.SetScrollPosition(20, -30), (Shift{-20, 30}));
    EXPECT_EQ(model.HorizontalOffset(), 70);
    EXPECT_EQ(model.VerticalOffset(), 170);

    // The shift reports the distance really moved and not the one asked for: 70 to 106 gives -36,
    // and 170 to 0 gives 170.
    EXPECT_EQ(model.SetScrollPosition(1000, -1000), (Shift{-36, 170}));
    EXPECT_EQ(model.HorizontalOffset(), 106);
    EXPECT_EQ(model.VerticalOffset(), 0);

    EXPECT_EQ(model.SetScrollPosition(-1000, 1000), (Shift{106, -410}));
    EXPECT_EQ(model.HorizontalOffset(), 0);
    EXPECT_EQ(model.VerticalOffset(), 410);
}

// The ranges, 204 and 102, are smaller than the client, so range minus page would be negative. The
// last offset must count as 0 then, and each call returns an empty shift.
TEST(ScrollModelFit, APageLargerThanTheContentScrollsNowhere) {
    ScrollModel model;
    model.SetClientSize(400, 300);
    model.SetContentRect(0, 0, 200, 100);
    ASSERT_FALSE(model.VerticalBarShown());
    ASSERT_FALSE(model.HorizontalBarShown());

    EXPECT_EQ(model.SetScrollPosition(50, 60), Shift{});
    EXPECT_EQ(model.ScrollToEnd(), Shift{});
    EXPECT_EQ(model.LineDown(), Shift{});
    EXPECT_EQ(model.PageDown(), Shift{});
    EXPECT_EQ(model.PageUp(), Shift{});
    EXPECT_EQ(model.ScrollVerticalTo(40), Shift{});
    EXPECT_EQ(model.HorizontalOffset(), 0);
    EXPECT_EQ(model.VerticalOffset(), 0);
}

TEST_F(ScrollModelTest, AReleasedThumbsPositionIsClampedIntoTheRange) {
    // Takes an absolute position, unlike SetScrollPosition, and leaves the other axis alone.
    EXPECT_EQ(model.ScrollVerticalTo(123), (Shift{0, -123}));
    EXPECT_EQ(model.VerticalOffset(), 123);
    model.ScrollVerticalTo(5000);
    EXPECT_EQ(model.VerticalOffset(), 410);
    model.ScrollHorizontalTo(-4);
    EXPECT_EQ(model.HorizontalOffset(), 0);
}

TEST_F(ScrollModelTest, EnlargingTheWindowPullsTheOffsetsBackToKeepTheEndAtTheEdge) {
    struct Case {
        int clientWidth;
        int clientHeight;
        int x;
        int y;
    } const cases[] = {
        {250, 150, 56, 360}, // the end stays at the window's edge
        {400, 600, 0, 0},    // the content fits: the tables move back to the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clientWidth << " x " << c.clientHeight);
        // Puts back the small window first: at the previous case's 250 by 150 the last offsets are
        // 56 and 360, and ScrollTo could not reach 106 and 410.
        model.SetClientSize(200, 100);
        ScrollTo(106, 410);
        // A larger page lowers the last offset: 306 - 250 = 56 and 510 - 150 = 360, so the shift
        // is 50 on both axes.
        const Shift shift = model.SetClientSize(c.clientWidth, c.clientHeight);
        EXPECT_EQ(model.HorizontalOffset(), c.x);
        EXPECT_EQ(model.VerticalOffset(), c.y);
        EXPECT_EQ(shift, (Shift{106 - c.x, 410 - c.y}));
    }
}

TEST_F(ScrollModelTest, OffsetsShortOfTheEndStayWhenTheWindowGrows) {
    ScrollTo(20, 100);
    // The last offsets become 56 and 210, still beyond 20 and 100, so nothing needs pulling back.
    EXPECT_EQ(model.SetClientSize(250, 300), Shift{});
    EXPECT_EQ(model.HorizontalOffset(), 20);
    EXPECT_EQ(model.VerticalOffset(), 100);
}

TEST_F(ScrollModelTest, ShrinkingTheContentPullsTheOffsetsBack) {
    ScrollTo(106, 410);
    // 150 by 170: ranges 153 and 187.
    EXPECT_EQ(model.SetContentRect(0, 0, 150, 170), (Shift{106, 323}));
    // The width 153 now fits into 200, which sends this offset to 0. The height still scrolls, up
    // to 187 - 100 = 87, hence the shift of 410 - 87 = 323.
    EXPECT_EQ(model.HorizontalOffset(), 0);
    EXPECT_EQ(model.VerticalOffset(), 87);
}

TEST_F(ScrollModelTest, ResetLeavesNoContentAndNoOffsets) {
    ScrollTo(50, 200);
    model.Reset();
    EXPECT_EQ(model.HorizontalOffset(), 0);
    EXPECT_EQ(model.VerticalOffset(), 0);
    // Zero, and not the 17 that rounding an extent of 0 gives: a reset model has no content at
    // all, so no bar shows and no step moves.
    EXPECT_EQ(model.ContentWidth(), 0);
    EXPECT_EQ(model.ContentHeight(), 0);
    EXPECT_FALSE(model.HorizontalBarShown());
    EXPECT_FALSE(model.VerticalBarShown());
    EXPECT_EQ(model.LineDown(), Shift{});
}

} // namespace
