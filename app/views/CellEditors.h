// The pop-up editors a cell opens over itself: an edit box and a list of options, each in a
// borderless window of its own owned by the frame, holding the keyboard focus and the mouse
// while open so that a click anywhere in the program reaches the editor first.
#pragma once

#include <wx/colour.h>
#include <wx/eventfilter.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/listbox.h>
#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <cstddef>
#include <functional>
#include <vector>

class wxFrame;
class wxWindow;

// The longest text an edit box hands on.
inline constexpr std::size_t kMaxEditorText = 249;

class TextBoxObserver {
public:
    virtual ~TextBoxObserver() = default;
    // Enter, Tab or Esc.
    virtual void OnKey(int keyCode) = 0;
    // A mouse button pressed outside the box.
    virtual void OnClickOutside() = 0;
};

class ListBoxObserver {
public:
    virtual ~ListBoxObserver() = default;
    // Enter, Tab or Esc.
    virtual void OnKey(int keyCode) = 0;
    // A mouse button pressed on the list: the option under the pointer (empty for none).
    virtual void OnSelect(const wxString& option) = 0;
    // A mouse button pressed outside the list.
    virtual void OnClickOutside() = 0;
};

// The borderless window an open editor lives in, at a rectangle of the screen. Closing it (the
// destructor) releases the mouse and has wx destroy the window once the event being handled is
// done. The frame that owns the window may destroy it first (the program closing): the window
// is then only forgotten.
//
// GTK's pointer grab hands a click outside the grabbing window to no wx window at all, so the
// editor holds the mouse through an event filter instead: a mouse button pressed on any other
// window of the program goes to the editor in the editor's coordinates, and no further.
class EditorWindow : private wxEventFilter {
public:
    EditorWindow(wxWindow& parent, const wxRect& screenRect);
    ~EditorWindow() override;
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // Only while the window exists.
    wxFrame& Frame() const { return *m_frame; }
    // The editor in the window: it gets the keyboard focus and holds the mouse.
    void TakeInput(wxWindow& editor);
    // Moves the window to a rectangle of the screen and shows it.
    void ShowAt(const wxRect& screenRect);
    // The window floats over the program's own: once the window its cell lies in (the anchor)
    // moves on the screen or is hidden (the view scrolled, a table folded, the main window
    // moved), or the focus it took has gone for good (the program lost it, or another of its
    // windows took it), the editor no longer belongs where it is and `lost` is called, once.
    // A window manager moves the focus about while it activates the editor's window (to the
    // owner frame, or to no window for a moment): the owner frame is made to hand the keys
    // back, and a focus found nowhere counts as gone only once it has stayed away a while.
    void FollowPlace(wxWindow& anchor, std::function<void()> lost);

private:
    // Where the keyboard focus is, seen from the editor.
    enum class FocusPlace { Editor, Owner, OtherWindow, Nowhere };

    // Fires once a focus gone from the editor has had the time to settle.
    class SettleTimer : public wxTimer {
    public:
        explicit SettleTimer(EditorWindow& window) : m_window(&window) {}
        void Notify() override { m_window->OnFocusSettled(); }

    private:
        EditorWindow* m_window;
    };

    int FilterEvent(wxEvent& event) override;
    void OnIdle(wxIdleEvent& event);
    bool AnchorMoved() const;
    FocusPlace WhereFocusIs() const;
    bool FocusGone() const;
    void TakeKeysBack();
    void OnFocusSettled();
    void Lose();

    wxWeakRef<wxFrame> m_frame;
    wxWeakRef<wxWindow> m_editor;
    bool m_filtering = false;
    wxWeakRef<wxWindow> m_anchor;
    wxPoint m_anchorOrigin;
    std::function<void()> m_lost;
    // The editor has had the focus: from then on its losing it counts.
    bool m_hadFocus = false;
    SettleTimer m_settle{*this};
};

// The edit box: Enter, Tab and Esc go to the observer, every other key is the box's own; a click
// inside changes nothing (not the caret, not the selection).
class TextBox : public wxTextCtrl {
public:
    TextBox(wxWindow& frame, const wxString& text, TextBoxObserver& observer,
            const wxColour& textColour, const wxFont& font);

    // From now on the box tells its observer nothing.
    void Detach() { m_observer = nullptr; }
    // Its text replaced by the typed character, as typing over the selection would.
    void TypeFirst(wxChar first);
    // A key (a character, or Enter, Tab or Esc) that reached another window before the box had
    // the keyboard focus, handled as if typed in the box: a character goes in at the caret.
    void TypeKey(int keyCode);

private:
    void OnKeyDown(wxKeyEvent& event);
    void TellKey(int keyCode);
    void OnSetFocus(wxFocusEvent& event);
    void OnMouseDown(wxMouseEvent& event);

    TextBoxObserver* m_observer;
    // A first character was typed: the caret stays after it.
    bool m_typing = false;
};

// The list of options: Enter, Tab and Esc go to the observer, the arrow keys move the highlight.
class ListBox : public wxListBox {
public:
    ListBox(wxWindow& frame, const std::vector<wxString>& options, ListBoxObserver& observer,
            const wxColour& textColour, const wxFont& font);

    void Detach() { m_observer = nullptr; }
    // All options' heights and the widest option's width, with a frame's width on each side.
    wxSize NaturalSize() const;
    // The highlighted option's text; empty when none.
    wxString HighlightedText() const;
    // Highlights the option whose text equals the text exactly; none when no option does.
    void HighlightText(const wxString& text);
    // A key that reached another window before the list had the keyboard focus: Enter, Tab and
    // Esc as in the list; a character changes nothing, options being chosen with the arrows.
    void TypeKey(int keyCode);

private:
    void OnKeyDown(wxKeyEvent& event);
    // Moves the highlight by one option, staying on the first and the last.
    void StepHighlight(int step);
    void OnActivated(wxCommandEvent& event);
    void OnMouseDown(wxMouseEvent& event);

    ListBoxObserver* m_observer;
};

// Where a list opens: its window's rectangle on the screen and the list's size in it.
struct ListPlacement {
    wxRect window;
    wxSize list;
};

// Below the cell, or above it when it would pass the work area's bottom; 20 % wider than its
// natural width when that is wider than the cell.
ListPlacement PlaceOptionList(const wxRect& cell, const wxSize& natural, const wxRect& workArea,
                              std::size_t optionCount);
// The work area (the desktop without its bars) of the display showing the point.
wxRect WorkAreaAt(const wxPoint& point);
