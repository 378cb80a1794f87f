// The scrolling program view: a window with both scroll bars that carries the tables as child
// windows, directly or in groups (SurfaceGroup). It scrolls by moving its children, never by
// copying pixels, and paints a flat colour with a tinted picture in its bottom-right corner behind
// them.
#pragma once

#include "views/ScrollModel.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/window.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

class Surface : public wxWindow {
public:
    // The picture painted behind the tables, and the tint it is given at creation.
    static constexpr int kBackgroundPicture = 214;
    static constexpr std::uint32_t kDefaultTint = 0xD8E1D1;
    static constexpr int kPreReleasePicture = 205;

    // A pre-release build (the version record of versionedBinary, the running program unless
    // told, says "SpecialBuild=BETA") shows a "BETA" mark in the top-right corner.
    explicit Surface(wxWindow* parent, wxWindowID id = wxID_ANY,
                     const std::string& versionedBinary = "/proc/self/exe");

    void GetScrollPosition(int& x, int& y) const;
    // Scrolls by a horizontally and b vertically from the current offsets, clamped.
    void SetScrollPosition(int a, int b);
    void LineDown();
    void LineUp();
    void PageDown();
    void PageUp();
    void ScrollToEnd();
    void ScrollToTop();
    // The rectangle the tables take, in the coordinates of the unscrolled view.
    void SetContentRect(const wxRect& content);
    void SetContentRect(int left, int top, int right, int bottom);
    void ResetScrolling();
    // Every window on the view is repainted, those in groups too.
    void InvalidateChildren();
    // A scroll moves only the children that are or come into view; one that stays out of view
    // keeps its old place until it comes into view or is placed here. Whoever reads where a
    // window is places it first (a window in a group: its group); whoever moves or hides a child
    // places them all first. A child waiting to be shown (ShowWhenInView) is shown as it is
    // placed.
    void Place(wxWindow& window);
    void PlaceAll();
    // Where the window (on the view, or in a group on it) lies in the client area, from the places
    // the view gave its windows.
    wxPoint PlaceInView(const wxWindow& window) const;
    // Where a point of the window is on the screen, from the same places: the toolkit's own
    // answer lags a move until its next layout, which a child placed out of view has not had.
    wxPoint ScreenPointOf(const wxWindow& window, const wxPoint& point) const;
    // Whether the child waits for a move that a scroll owes it, for tests.
    bool AwaitsPlace(const wxWindow& child) const { return m_owed.count(&child) != 0; }
    // A child made hidden is shown once some of it comes into the client area (by a scroll, a
    // resize or a fold) or it is placed (someone reads where it is, gives it or a window in it
    // the focus): the toolkit realizes a window only when it is first shown, and realizing the
    // windows of every table at once costs more than the rest of the layout. A scroll also shows
    // those the next scroll the same way would bring into view.
    void ShowWhenInView(wxWindow& child);
    // Whether the child still waits to be shown, for tests.
    bool AwaitsShow(const wxWindow& child) const { return m_unshown.count(&child) != 0; }
    // Paints what the view shows behind its children onto the DC of a window whose top-left
    // corner lies at origin in the view's client area.
    void PaintBackground(wxDC& dc, const wxPoint& origin) const;
    // Loads the picture of bitmapId tinted with tint, a colour reference as the GUI modes' tables
    // give it (red in the low byte, green in the second, blue in the third). Nothing happens when
    // the tint is the current one, whatever the id.
    void SetBackground(int bitmapId, std::uint32_t tint);

    // What painting uses, for tests.
    const ScrollModel& Scrolling() const { return m_scroll; }
    std::uint32_t Tint() const { return m_tint; }
    const wxBitmap& BackgroundBitmap() const { return m_background; }
    const wxColour& FillColour() const { return m_fill; }
    const wxBitmap& PreReleaseMark() const { return m_preReleaseMark; }
    // How often the picture was loaded and tinted.
    int BackgroundLoads() const { return m_backgroundLoads; }

private:
    void Apply(ScrollModel::Shift shift);
    // A scroll the user asked for: the shift `scroll` makes of the model, applied, then laid out
    // and painted at once.
    template <class Scroll> void ScrollBy(Scroll scroll);
    // Gives the model the window's client size and follows what it changes.
    void FollowClientSize();
    void UpdateScrollBars();
    void SetBar(int orientation, int position, std::uint32_t page, int range);
    void MoveChildren(ScrollModel::Shift shift);
    // Whether a child at the place, shifted, is out of the client area before and after.
    static bool StaysOutOfView(const wxRect& place, ScrollModel::Shift shift, const wxRect& client);
    void MoveBy(wxWindow& child, ScrollModel::Shift shift);
    // Shows the children waiting to be shown that are or come within the area (client coordinates).
    void ShowThoseWithin(const wxRect& area);
    void RemoveChild(wxWindowBase* child) override;

    // The view and its groups, which paint parts of its background.
    void RefreshWithGroups();

    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    // Where the background picture's top-left corner goes in a client area of the size.
    wxPoint BackgroundPosition(const wxSize& client) const;
    void OnScroll(wxScrollWinEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouseWheel(wxMouseEvent& event);

    // What each bar was last set to. GTK sends size events without a change of size, and
    // setting a bar again then would put a thumb being dragged back where it started.
    struct BarSetting {
        int position = -1;
        int thumb = -1;
        int range = -1;
        bool operator==(const BarSetting&) const = default;
    };

    // A child a scroll left out of view: where it was left, and the shift it still owes.
    struct Owed {
        wxRect place;
        ScrollModel::Shift shift;
    };

    ScrollModel m_scroll;
    std::unordered_map<const wxWindowBase*, Owed> m_owed;
    std::unordered_set<const wxWindowBase*> m_unshown;
    BarSetting m_horizontalBar;
    BarSetting m_verticalBar;
    int m_verticalBarWidth;
    int m_horizontalBarHeight;
    wxBitmap m_background;
    wxBitmap m_preReleaseMark; // none unless a pre-release build
    wxColour m_fill;
    std::uint32_t m_tint = 0;
    int m_backgroundLoads = 0;
    bool m_followPending = false; // a size event's follow waits for the allocation's end
    wxSize m_followedSize;        // the client size the offsets and bars last followed
};

// A window of the view that holds some of its tables, so that the view's own children stay few:
// the toolkit's work per child of a window (adding one, walking them at every paint) grows with
// how many it has, while a page moves only the groups in view. Where no table covers it, it shows
// the view's background as if it were not there; it takes no focus (a click on it gives the view
// the focus, as a click on the view's own ground does) and sends the wheel to the view.
class SurfaceGroup : public wxWindow {
public:
    // rect in the view's client area. A group made hidden is shown once it comes into view
    // (Surface::ShowWhenInView).
    enum class Shown { Now, WhenInView };
    SurfaceGroup(Surface& surface, const wxRect& rect, Shown shown = Shown::Now);

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);

    Surface& m_surface;
};
