// The scrolling state of the program view without a window: the content's scroll ranges, the two
// pages, the two offsets, and how far the children move for each scroll. The surface mirrors it
// onto its scroll bars and moves its children by the returned distances.
#pragma once

#include <cstdint>

class ScrollModel {
public:
    // One step of the arrow keys and the wheel, in pixels.
    static constexpr int kLineStep = 17;
    // The page of a bar whose content fits the window: the bar is hidden.
    static constexpr std::uint32_t kNoPage = 0xFFFFFFFF;

    // How far every child window moves (the negated change of the offsets); {0, 0} when
    // nothing scrolled.
    struct Shift {
        int dx = 0;
        int dy = 0;
        bool operator==(const Shift&) const = default;
    };

    // The scroll range of one content extent: rounded up to the next multiple of the line step,
    // and one full step more when it already is one (170 gives 187).
    static int RoundedExtent(int extent);

    // Stores the content rectangle, sets both ranges, then the pages and the pull-back as
    // after a size change.
    Shift SetContentRect(int left, int top, int right, int bottom);
    // The window's client area changed: new pages, offsets pulled back.
    Shift SetClientSize(int width, int height);
    // Everything back to no content: ranges, offsets and pages 0 and hidden.
    void Reset();

    Shift LineDown();
    Shift LineUp();
    Shift PageDown();
    Shift PageUp();
    Shift ScrollToEnd();
    Shift ScrollToTop();
    Shift LineRight();
    Shift LineLeft();
    Shift PageRight();
    Shift PageLeft();
    // Scrolls by a and b from the current offsets, each result clamped into its range.
    Shift SetScrollPosition(int a, int b);
    // The offsets a released scroll-bar thumb reports, clamped into their range.
    Shift ScrollHorizontalTo(int x);
    Shift ScrollVerticalTo(int y);

    int HorizontalOffset() const { return m_x.offset; }
    int VerticalOffset() const { return m_y.offset; }
    int ContentWidth() const { return m_x.range; }
    int ContentHeight() const { return m_y.range; }
    std::uint32_t HorizontalPage() const { return m_x.page; }
    std::uint32_t VerticalPage() const { return m_y.page; }
    bool HorizontalBarShown() const { return m_x.page != kNoPage; }
    bool VerticalBarShown() const { return m_y.page != kNoPage; }

private:
    struct Axis {
        int range = 0; // the rounded content extent, the bar's maximum
        std::uint32_t page = kNoPage;
        int offset = 0;
        int client = 0; // the client extent of the window along this axis

        // The largest offset: the last page's start, 0 when the page covers the content.
        int MaxOffset() const;
        // Steps forward or back by step (a line, or a page, which may be the hidden one), the
        // last step only up to the end or the start; the change of the offset.
        int StepForward(std::int64_t step);
        int StepBack(std::int64_t step);
        int MoveTo(int target);
        int PullBack();
    };

    Shift UpdatePages();

    Axis m_x;
    Axis m_y;
    int m_contentHeight = 0; // unrounded: the vertical page rule compares with it
};
