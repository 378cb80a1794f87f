// The main window's two rows: the program view above the information pane. The information
// pane keeps its height when the window is resized (the upper row takes the change), the split
// bar can be locked, and a wheel turned over the splitter reaches the frame first.
#pragma once

#include <wx/splitter.h>

class SplitterWindow : public wxSplitterWindow {
public:
    // Made in two steps, so that its settings come before its window.
    SplitterWindow();
    bool Create(wxWindow* parent, wxWindowID id);

    void SetMovable(bool movable);
    bool IsMovable() const { return m_movable; }
    // The wanted height of the lower row; a negative value counts as 0.
    void SetLowerHeight(int height);
    int LowerHeight() const { return m_lowerHeight; }

    // Shares the client height between the two rows by the wanted lower height.
    void LayoutRows();

    // A locked split bar is nowhere to be hit, so it can neither be grabbed nor show its cursor.
    bool SashHitTest(int x, int y) override;

protected:
    int OnSashPositionChanging(int newSashPosition) override;
    // Both panes always stay: a double click on the bar does not close one.
    void OnDoubleClickSash(int x, int y) override;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);

    bool m_movable = true;
    int m_lowerHeight = 0;
    int m_dragStart = 0;
    bool m_dragging = false;
};
