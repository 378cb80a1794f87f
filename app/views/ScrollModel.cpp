/*
 * Keeps the scrolling arithmetic of two independent axes. The Axis methods that move an offset
 * return its signed change, and ShiftOf negates it into the distance the children move. New
 * content or a new client size goes through UpdatePages, which chooses the pages and pulls back
 * offsets that reach past the end.
 */
#include "views/ScrollModel.h"

#include <algorithm>
#include <cstdint>

int ScrollModel::RoundedExtent(int extent) {
    // An extent of 100 has a remainder of 15 and gives 100 - 15 + 17 = 102; an extent of 0 gives
    // 17.
    return extent - extent % kLineStep + kLineStep;
}

int ScrollModel::Axis::MaxOffset() const {
    // 64 bits: the hidden page does not fit an int.
    const std::int64_t last = std::int64_t{range} - std::int64_t{page};
    // A hidden page makes the difference negative, which leaves 0 as the only offset.
    return last > 0 ? static_cast<int>(last) : 0;
}

// With range 187 and page 100 the end is 87: from offset 80 a step of 17 stops at 87 and returns
// 7. A hidden page puts the end below 0, so nothing moves.
int ScrollModel::Axis::StepForward(std::int64_t step) {
    const std::int64_t end = std::int64_t{range} - std::int64_t{page};
    if (offset >= end) {
        return 0;
    }
    const int before = offset;
    offset = offset > end - step ? static_cast<int>(end) : offset + static_cast<int>(step);
    return offset - before;
}

int ScrollModel::Axis::StepBack(std::int64_t step) {
    if (offset <= 0) {
        return 0;
    }
    const int before = offset;
    // Compared in 64 bits, so a step as large as the hidden page leads to 0 and is never narrowed
    // to int. From offset 10, a step of 17 returns -10.
    offset = offset < step ? 0 : offset - static_cast<int>(step);
    return offset - before;
}

int ScrollModel::Axis::MoveTo(int target) {
    const int before = offset;
    offset = std::clamp(target, 0, MaxOffset());
    return offset - before;
}

// Works with the client extent, as the page may be the hidden one. With range 187, client 120 and
// offset 87 the window reaches 20 too far, so the offset becomes 67 and -20 is returned.
int ScrollModel::Axis::PullBack() {
    if (offset <= 0) {
        return 0;
    }
    // How far the window reaches past the end of the content.
    const int over = offset - range + client;
    if (over < 0) {
        return 0;
    }
    // Limited to the offset, so that a window larger than the content does not push it below 0.
    const int back = std::min(offset, over);
    offset -= back;
    return -back;
}

namespace {

// The children move against the offsets.
ScrollModel::Shift ShiftOf(int changeX, int changeY) {
    return {-changeX, -changeY};
}

std::uint32_t PageOf(bool barShown, int client) {
    return barShown ? static_cast<std::uint32_t>(client) : ScrollModel::kNoPage;
}

} // namespace

ScrollModel::Shift ScrollModel::SetContentRect(int left, int top, int right, int bottom) {
    m_contentHeight = bottom - top;
    m_y.range = RoundedExtent(m_contentHeight);
    m_x.range = RoundedExtent(right - left);
    return UpdatePages();
}

ScrollModel::Shift ScrollModel::SetClientSize(int width, int height) {
    m_x.client = width;
    m_y.client = height;
    return UpdatePages();
}

// The two rules differ for the same numbers: content of 170 has a range of 187, so a client extent
// of 175 hides the vertical bar but shows the horizontal one.
ScrollModel::Shift ScrollModel::UpdatePages() {
    // The vertical rule compares with the content's own height, the horizontal one with the
    // rounded width.
    m_y.page = PageOf(m_y.client < m_contentHeight, m_y.client);
    m_x.page = PageOf(m_x.client < m_x.range, m_x.client);
    const int changeX = m_x.PullBack();
    const int changeY = m_y.PullBack();
    return ShiftOf(changeX, changeY);
}

// The client extents are kept, so the next SetContentRect can choose its pages without a new
// SetClientSize.
void ScrollModel::Reset() {
    for (Axis* axis : {&m_x, &m_y}) {
        axis->range = 0;
        axis->page = kNoPage;
        axis->offset = 0;
    }
    m_contentHeight = 0;
}

ScrollModel::Shift ScrollModel::LineDown() {
    return ShiftOf(0, m_y.StepForward(kLineStep));
}

ScrollModel::Shift ScrollModel::LineUp() {
    return ShiftOf(0, m_y.StepBack(kLineStep));
}

ScrollModel::Shift ScrollModel::PageDown() {
    return ShiftOf(0, m_y.StepForward(m_y.page));
}

ScrollModel::Shift ScrollModel::PageUp() {
    return ShiftOf(0, m_y.StepBack(m_y.page));
}

ScrollModel::Shift ScrollModel::ScrollToEnd() {
    return ShiftOf(0, m_y.MoveTo(m_y.MaxOffset()));
}

ScrollModel::Shift ScrollModel::ScrollToTop() {
    return ShiftOf(0, m_y.MoveTo(0));
}

ScrollModel::Shift ScrollModel::LineRight() {
    return ShiftOf(m_x.StepForward(kLineStep), 0);
}

ScrollModel::Shift ScrollModel::LineLeft() {
    return ShiftOf(m_x.StepBack(kLineStep), 0);
}

ScrollModel::Shift ScrollModel::PageRight() {
    return ShiftOf(m_x.StepForward(m_x.page), 0);
}

ScrollModel::Shift ScrollModel::PageLeft() {
    return ShiftOf(m_x.StepBack(m_x.page), 0);
}

// The arguments are distances, not positions: from a horizontal offset of 30, a = -50 ends at 0
// and gives dx = 30.
ScrollModel::Shift ScrollModel::SetScrollPosition(int a, int b) {
    const int changeX = m_x.MoveTo(m_x.offset + a);
    const int changeY = m_y.MoveTo(m_y.offset + b);
    return ShiftOf(changeX, changeY);
}

ScrollModel::Shift ScrollModel::ScrollHorizontalTo(int x) {
    return ShiftOf(m_x.MoveTo(x), 0);
}

ScrollModel::Shift ScrollModel::ScrollVerticalTo(int y) {
    return ShiftOf(0, m_y.MoveTo(y));
}
