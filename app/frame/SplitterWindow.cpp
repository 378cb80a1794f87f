#include "frame/SplitterWindow.h"

#include "frame/FrameRules.h"

#include <algorithm>

SplitterWindow::SplitterWindow() = default;

bool SplitterWindow::Create(wxWindow* parent, wxWindowID id) {
    if (!wxSplitterWindow::Create(parent, id, wxDefaultPosition, wxDefaultSize,
                                  wxSP_3D | wxSP_LIVE_UPDATE)) {
        return false;
    }
    SetSashGravity(1.0);
    // A pane of no height would let wx take it away at the end of a drag.
    SetMinimumPaneSize(1);
    Bind(wxEVT_LEFT_DOWN, &SplitterWindow::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &SplitterWindow::OnLeftUp, this);
    Bind(wxEVT_MOUSEWHEEL, &SplitterWindow::OnMouseWheel, this);
    return true;
}

void SplitterWindow::SetMovable(bool movable) {
    m_movable = movable;
}

void SplitterWindow::SetLowerHeight(int height) {
    m_lowerHeight = std::max(height, 0);
}

void SplitterWindow::LayoutRows() {
    const frame_rules::SplitterRows rows =
        frame_rules::LayoutRows(GetClientSize().GetHeight(), m_lowerHeight);
    m_lowerHeight = rows.lowerHeight;
    if (IsSplit()) {
        SetSashPosition(rows.upper);
    }
}

bool SplitterWindow::SashHitTest(int x, int y) {
    return m_movable && wxSplitterWindow::SashHitTest(x, y);
}

int SplitterWindow::OnSashPositionChanging(int newSashPosition) {
    return m_movable ? wxSplitterWindow::OnSashPositionChanging(newSashPosition) : -1;
}

void SplitterWindow::OnDoubleClickSash(int, int) {}

void SplitterWindow::OnLeftDown(wxMouseEvent& event) {
    m_dragStart = event.GetY();
    m_dragging = SashHitTest(event.GetX(), event.GetY());
    event.Skip();
}

void SplitterWindow::OnLeftUp(wxMouseEvent& event) {
    if (m_dragging) {
        m_dragging = false;
        SetLowerHeight(frame_rules::DraggedLowerHeight(m_dragStart, event.GetY(), m_lowerHeight));
        // wx places the bar where it was let go; the rows then follow the wanted height.
        CallAfter([this] { LayoutRows(); });
    }
    event.Skip();
}

// Not skipped: GTK would hand an unhandled wheel on to the frame a second time.
void SplitterWindow::OnMouseWheel(wxMouseEvent& event) {
    if (wxWindow* parent = GetParent()) {
        wxMouseEvent forwarded(event);
        forwarded.SetEventObject(this);
        parent->GetEventHandler()->ProcessEvent(forwarded);
    }
}
