#include "views/Surface.h"

// TODO: scrolling, painting and the background follow.
Surface::Surface(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id), m_verticalBarWidth(0), m_horizontalBarHeight(0) {}
void Surface::GetScrollPosition(int& x, int& y) const {
    x = m_scroll.HorizontalOffset();
    y = m_scroll.VerticalOffset();
}
void Surface::SetScrollPosition(int, int) {}
void Surface::LineDown() {}
void Surface::LineUp() {}
void Surface::PageDown() {}
void Surface::PageUp() {}
void Surface::ScrollToEnd() {}
void Surface::ScrollToTop() {}
void Surface::SetContentRect(const wxRect&) {}
void Surface::SetContentRect(int, int, int, int) {}
void Surface::ResetScrolling() {}
void Surface::InvalidateChildren() {}
void Surface::SetBackground(int, std::uint32_t) {}
