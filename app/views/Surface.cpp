#include "views/Surface.h"

#include "common/NativeWindows.h"
#include "views/BackgroundTint.h"
#include "views/PreReleaseBuild.h"
#include "views/SurfacePictures.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <vector>

namespace {

// The distance of the pre-release mark from the window's top and right edges.
constexpr int kMarkMargin = 8;

// A bar whose page covers its range is hidden: GTK hides a bar whose page is not smaller than
// its range.
int ThumbOf(std::uint32_t page, int range) {
    return page == ScrollModel::kNoPage ? std::max(range, 1) : static_cast<int>(page);
}

// The client area and the page beyond it that a shift's direction brings into view next (the
// content moves up as the view scrolls down).
wxRect WithNextPage(wxRect client, ScrollModel::Shift shift) {
    if (shift.dy != 0) {
        client.y -= shift.dy > 0 ? client.height : 0;
        client.height *= 2;
    }
    if (shift.dx != 0) {
        client.x -= shift.dx > 0 ? client.width : 0;
        client.width *= 2;
    }
    return client;
}

} // namespace

template <class Scroll> void Surface::ScrollBy(Scroll scroll) {
    // The offsets count from the client area as GTK has it after its pending layout (a bar
    // shown or hidden by the last change of content): that layout runs first, and again while
    // a bar it showed or hid changes the other (at most twice).
    for (int round = 0; round < 3 && !IsFrozen(); ++round) {
        const wxSize client = GetClientSize();
        LayOutNow(*this);
        FollowClientSize();
        if (GetClientSize() == client) {
            break;
        }
    }
    const ScrollModel::Shift shift = scroll();
    Apply(shift);
    // The page is shown before the call returns, not at the toolkit's next frame; a frozen view
    // shows it when thawed.
    if (shift != ScrollModel::Shift{} && !IsFrozen()) {
        LayOutAndPaintNow(*this);
    }
}

Surface::Surface(wxWindow* parent, wxWindowID id, const std::string& versionedBinary)
    : m_verticalBarWidth(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, parent)),
      m_horizontalBarHeight(wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, parent)),
      m_fill(*wxWHITE) {
    // Painting covers the whole client area: no erasing first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, wxDefaultPosition, wxDefaultSize,
           wxVSCROLL | wxHSCROLL | wxCLIP_CHILDREN | wxBORDER_NONE);
    Bind(wxEVT_SIZE, &Surface::OnSize, this);
    Bind(wxEVT_PAINT, &Surface::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &Surface::OnKeyDown, this);
    Bind(wxEVT_MOUSEWHEEL, &Surface::OnMouseWheel, this);
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP,
          wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        Bind(type, &Surface::OnScroll, this);
    }
    ResetScrolling();
    SetBackground(kBackgroundPicture, kDefaultTint);
    if (IsPreReleaseBuild(versionedBinary)) {
        m_preReleaseMark = wxBitmap(surface_pictures::Draw(kPreReleasePicture));
    }
}

void Surface::GetScrollPosition(int& x, int& y) const {
    x = m_scroll.HorizontalOffset();
    y = m_scroll.VerticalOffset();
}

void Surface::SetScrollPosition(int a, int b) {
    ScrollBy([&] { return m_scroll.SetScrollPosition(a, b); });
}

void Surface::LineDown() {
    ScrollBy([&] { return m_scroll.LineDown(); });
}

void Surface::LineUp() {
    ScrollBy([&] { return m_scroll.LineUp(); });
}

void Surface::PageDown() {
    ScrollBy([&] { return m_scroll.PageDown(); });
}

void Surface::PageUp() {
    ScrollBy([&] { return m_scroll.PageUp(); });
}

void Surface::ScrollToEnd() {
    ScrollBy([&] { return m_scroll.ScrollToEnd(); });
}

void Surface::ScrollToTop() {
    ScrollBy([&] { return m_scroll.ScrollToTop(); });
}

void Surface::SetContentRect(const wxRect& content) {
    SetContentRect(content.GetLeft(), content.GetTop(), content.GetLeft() + content.GetWidth(),
                   content.GetTop() + content.GetHeight());
}

void Surface::SetContentRect(int left, int top, int right, int bottom) {
    Apply(m_scroll.SetContentRect(left, top, right, bottom));
    FollowClientSize();
}

void Surface::ResetScrolling() {
    m_scroll.Reset();
    UpdateScrollBars();
}

void Surface::InvalidateChildren() {
    for (wxWindow* child : GetChildren()) {
        if (child->IsTopLevel()) {
            continue;
        }
        child->Refresh();
        if (dynamic_cast<SurfaceGroup*>(child) != nullptr) {
            for (wxWindow* inGroup : child->GetChildren()) {
                if (!inGroup->IsTopLevel()) {
                    inGroup->Refresh();
                }
            }
        }
    }
}

void Surface::RefreshWithGroups() {
    Refresh();
    for (wxWindow* child : GetChildren()) {
        if (dynamic_cast<SurfaceGroup*>(child) != nullptr) {
            child->Refresh();
        }
    }
}

void Surface::SetBackground(int bitmapId, std::uint32_t tint) {
    if (tint == m_tint) {
        return;
    }
    m_tint = tint;
    wxImage picture = surface_pictures::Draw(bitmapId);
    ++m_backgroundLoads;
    RefreshWithGroups();
    if (!picture.IsOk()) {
        m_background = wxBitmap();
        return;
    }
    if (bitmapId == kBackgroundPicture) {
        background_tint::TintRgbPixels(picture.GetData(),
                                       static_cast<std::size_t>(picture.GetWidth()) *
                                           static_cast<std::size_t>(picture.GetHeight()),
                                       tint);
    }
    m_fill = wxColour(picture.GetRed(0, 0), picture.GetGreen(0, 0), picture.GetBlue(0, 0));
    m_background = wxBitmap(picture);
}

void Surface::Apply(ScrollModel::Shift shift) {
    UpdateScrollBars();
    MoveChildren(shift);
    // GTK tells a window shown for the first time of its style only at its next frame, and the
    // window then asks to be placed again, which repaints it and the view behind it. Shown a
    // scroll early, out of view, a run of tables is painted once when it comes into view.
    ShowThoseWithin(WithNextPage(wxRect(wxPoint(0, 0), GetClientSize()), shift));
}

void Surface::ShowWhenInView(wxWindow& child) {
    if (!child.IsShown()) {
        m_unshown.insert(&child);
    }
    ShowThoseWithin(wxRect(wxPoint(0, 0), GetClientSize()));
}

void Surface::ShowThoseWithin(const wxRect& area) {
    if (m_unshown.empty()) {
        return;
    }
    std::vector<wxWindow*> due;
    for (wxWindow* child : GetChildren()) {
        if (m_unshown.count(child) == 0) {
            continue;
        }
        const auto owed = m_owed.find(child);
        const ScrollModel::Shift shift =
            owed != m_owed.end() ? owed->second.shift : ScrollModel::Shift{};
        if (!StaysOutOfView(child->GetRect(), shift, area)) {
            due.push_back(child);
        }
    }
    for (wxWindow* child : due) {
        Place(*child);
    }
}

void Surface::FollowClientSize() {
    // Showing or hiding a bar changes the client area, which can change the other bar's page:
    // follow until the client area stays (a bar can change at most twice).
    for (int round = 0; round < 3; ++round) {
        const wxSize client = GetClientSize();
        Apply(m_scroll.SetClientSize(client.GetWidth(), client.GetHeight()));
        if (GetClientSize() == client) {
            break;
        }
    }
    m_followedSize = GetClientSize();
}

void Surface::UpdateScrollBars() {
    SetBar(wxHORIZONTAL, m_scroll.HorizontalOffset(), m_scroll.HorizontalPage(),
           m_scroll.ContentWidth());
    SetBar(wxVERTICAL, m_scroll.VerticalOffset(), m_scroll.VerticalPage(),
           m_scroll.ContentHeight());
}

void Surface::SetBar(int orientation, int position, std::uint32_t page, int range) {
    BarSetting& last = orientation == wxVERTICAL ? m_verticalBar : m_horizontalBar;
    const BarSetting wanted{position, ThumbOf(page, range), range};
    if (wanted == last) {
        return;
    }
    last = wanted;
    SetScrollbar(orientation, wanted.position, wanted.thumb, wanted.range);
}

void Surface::MoveChildren(ScrollModel::Shift shift) {
    if (shift == ScrollModel::Shift{}) {
        return;
    }
    // Only what is or comes into view is moved: the cost of a page stays that of a screen,
    // however long the program. A hidden child is always moved, as it may be shown in place.
    const wxRect client(wxPoint(0, 0), GetClientSize());
    for (wxWindow* child : GetChildren()) {
        if (child->IsTopLevel()) {
            continue;
        }
        const auto owed = m_owed.find(child);
        if (owed == m_owed.end()) {
            const wxRect place = child->GetRect();
            const bool shownLater = m_unshown.count(child) != 0;
            if ((child->IsShown() || shownLater) && StaysOutOfView(place, shift, client)) {
                m_owed.emplace(child, Owed{place, shift});
            } else {
                MoveBy(*child, shift);
            }
            continue;
        }
        // Still where it was left: what it owes is added up until it comes into view.
        Owed& left = owed->second;
        left.shift.dx += shift.dx;
        left.shift.dy += shift.dy;
        if (!StaysOutOfView(left.place, left.shift, client)) {
            const ScrollModel::Shift total = left.shift;
            m_owed.erase(owed);
            MoveBy(*child, total);
        }
    }
    Refresh();
}

bool Surface::StaysOutOfView(const wxRect& place, ScrollModel::Shift shift, const wxRect& client) {
    const wxRect target(place.GetPosition() + wxPoint(shift.dx, shift.dy), place.GetSize());
    return !place.Intersects(client) && !target.Intersects(client);
}

void Surface::MoveBy(wxWindow& child, ScrollModel::Shift shift) {
    const wxRect place = child.GetRect();
    child.SetSize(place.GetX() + shift.dx, place.GetY() + shift.dy, place.GetWidth(),
                  place.GetHeight(), wxSIZE_ALLOW_MINUS_ONE);
    child.Refresh();
}

void Surface::Place(wxWindow& window) {
    // A scroll moves the view's own children: a window in a group goes with its group.
    wxWindow* child = &window;
    while (child->GetParent() != nullptr && child->GetParent() != this && !child->IsTopLevel()) {
        child = child->GetParent();
    }
    const auto owed = m_owed.find(child);
    if (owed != m_owed.end()) {
        const ScrollModel::Shift shift = owed->second.shift;
        m_owed.erase(owed);
        MoveBy(*child, shift);
    }
    if (m_unshown.erase(child) != 0) {
        child->Show();
    }
}

wxPoint Surface::PlaceInView(const wxWindow& window) const {
    wxPoint inView;
    for (const wxWindow* inner = &window; inner != nullptr && inner != this;
         inner = inner->GetParent()) {
        inView += inner->GetPosition();
    }
    return inView;
}

wxPoint Surface::ScreenPointOf(const wxWindow& window, const wxPoint& point) const {
    return ClientToScreen(PlaceInView(window) + point);
}

void Surface::PlaceAll() {
    for (wxWindow* child : GetChildren()) {
        if (!child->IsTopLevel()) {
            Place(*child);
        }
    }
}

void Surface::RemoveChild(wxWindowBase* child) {
    // A window made later at the same address owes nothing.
    m_owed.erase(child);
    m_unshown.erase(child);
    wxWindow::RemoveChild(child);
}

void Surface::OnSize(wxSizeEvent& event) {
    // GTK allocates the view twice while it decides its bars, the first time without the bar it
    // then shows: followed at once, that passing size would pull a view at its end back by the
    // bar's height. The view follows the size it ends with, once the allocation is done.
    // GTK also lays the view out again after its children move (every scroll) and passes such a
    // size on the way back to the one it had: a size the view has followed already asks for
    // nothing more, or each page would be painted a second time once the event loop runs.
    if (!m_followPending) {
        m_followPending = true;
        CallAfter([this] {
            m_followPending = false;
            if (GetClientSize() == m_followedSize) {
                return;
            }
            FollowClientSize();
            RefreshWithGroups();
        });
    }
    // The picture and the mark keep to the window's corners: where they are, groups show them.
    RefreshWithGroups();
    event.Skip();
}

void Surface::OnPaint(wxPaintEvent&) {
    // GTK paints into a buffer of its own: a second one the size of the view would be filled and
    // copied on every page for nothing.
    wxAutoBufferedPaintDC dc(this);
    PaintBackground(dc, wxPoint(0, 0));
}

void Surface::PaintBackground(wxDC& dc, const wxPoint& origin) const {
    dc.SetBackground(wxBrush(m_fill));
    dc.Clear();
    const wxSize client = GetClientSize();
    if (m_background.IsOk()) {
        dc.DrawBitmap(m_background, BackgroundPosition(client) - origin);
    }
    if (m_preReleaseMark.IsOk()) {
        dc.DrawBitmap(
            m_preReleaseMark,
            wxPoint(client.GetWidth() - m_preReleaseMark.GetWidth() - kMarkMargin, kMarkMargin) -
                origin);
    }
}

wxPoint Surface::BackgroundPosition(const wxSize& client) const {
    // The picture's corner sits in the window's corner, scroll bars included: a shown bar hides
    // the picture's edge beneath it instead of pushing the picture aside.
    wxPoint corner(client.GetWidth() - m_background.GetWidth(),
                   client.GetHeight() - m_background.GetHeight());
    if (m_scroll.VerticalBarShown()) {
        corner.x += m_verticalBarWidth;
    }
    if (m_scroll.HorizontalBarShown()) {
        corner.y += m_horizontalBarHeight;
    }
    return corner;
}

void Surface::OnScroll(wxScrollWinEvent& event) {
    const bool vertical = event.GetOrientation() == wxVERTICAL;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_THUMBTRACK) {
        // A dragged thumb moves nothing until it is released.
        return;
    }
    // GTK has moved the thumb by its own step already: the bar is set again from the offsets.
    (vertical ? m_verticalBar : m_horizontalBar).position = -1;
    if (type == wxEVT_SCROLLWIN_LINEDOWN) {
        ScrollBy([&] { return vertical ? m_scroll.LineDown() : m_scroll.LineRight(); });
    } else if (type == wxEVT_SCROLLWIN_LINEUP) {
        ScrollBy([&] { return vertical ? m_scroll.LineUp() : m_scroll.LineLeft(); });
    } else if (type == wxEVT_SCROLLWIN_PAGEDOWN) {
        ScrollBy([&] { return vertical ? m_scroll.PageDown() : m_scroll.PageRight(); });
    } else if (type == wxEVT_SCROLLWIN_PAGEUP) {
        ScrollBy([&] { return vertical ? m_scroll.PageUp() : m_scroll.PageLeft(); });
    } else if (type == wxEVT_SCROLLWIN_THUMBRELEASE) {
        ScrollBy([&] {
            return vertical ? m_scroll.ScrollVerticalTo(event.GetPosition())
                            : m_scroll.ScrollHorizontalTo(event.GetPosition());
        });
    }
}

void Surface::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case WXK_PAGEUP:
        PageUp();
        break;
    case WXK_PAGEDOWN:
        PageDown();
        break;
    case WXK_END:
        ScrollToEnd();
        break;
    case WXK_HOME:
        ScrollToTop();
        break;
    default:
        event.Skip();
    }
}

void Surface::OnMouseWheel(wxMouseEvent& event) {
    // The frame scrolls the view one line per wheel event: the wheel goes up to the parent as it
    // arrived, and the window's own wheel scrolling, which would go around the offsets, never runs.
    if (wxWindow* parent = GetParent()) {
        parent->GetEventHandler()->ProcessEvent(event);
    }
}

// ---- SurfaceGroup ----------------------------------------------------------------------------

SurfaceGroup::SurfaceGroup(Surface& surface, const wxRect& rect, Shown shown) : m_surface(surface) {
    // Painting covers every pixel the tables leave: no erasing first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (shown == Shown::WhenInView) {
        // Hidden before it is made, so that it can give up being realized before its tables are
        // made in it.
        Hide();
    }
    Create(&surface, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE);
    Bind(wxEVT_PAINT, &SurfaceGroup::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &SurfaceGroup::OnLeftDown, this);
    Bind(wxEVT_MOUSEWHEEL, &SurfaceGroup::OnMouseWheel, this);
    if (shown == Shown::WhenInView) {
        PutOffRealizing(*this);
        surface.ShowWhenInView(*this);
    }
}

void SurfaceGroup::OnPaint(wxPaintEvent&) {
    // GTK paints into a buffer of its own: a second one the size of a long group would cost more
    // than the clipped drawing does.
    wxPaintDC dc(this);
    m_surface.PaintBackground(dc, GetPosition());
}

void SurfaceGroup::OnLeftDown(wxMouseEvent&) {
    if (m_surface.IsFocusable() && wxWindow::FindFocus() != &m_surface) {
        m_surface.SetFocus();
    }
}

void SurfaceGroup::OnMouseWheel(wxMouseEvent& event) {
    m_surface.GetEventHandler()->ProcessEvent(event);
}
