#include "views/CellEditors.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <array>

namespace {

// Above or below the cell the list's window takes this much more than the list's height.
constexpr int kListWindowExtra = 7;
// A short list placed below the cell grows by this much, so its last option is not cut.
constexpr int kShortListExtra = 5;
constexpr std::size_t kShortListOptions = 20;
// A list wider than its cell is given room beyond its widest option (in percent).
constexpr int kListWidthPercent = 120;
// A list row holds its text with GTK's cell padding above and below.
constexpr int kListRowPadding = 6;

// How long the focus must stay away from the editor before it counts as gone: a window
// manager activating the editor's window moves it about for a moment.
constexpr int kFocusSettleMs = 300;

constexpr std::array kEditorKeys{WXK_RETURN, WXK_NUMPAD_ENTER, WXK_TAB, WXK_ESCAPE};

bool IsEditorKey(int keyCode) {
    return std::find(kEditorKeys.begin(), kEditorKeys.end(), keyCode) != kEditorKeys.end();
}

// The numeric pad's Enter is Enter.
int EditorKey(int keyCode) {
    return keyCode == WXK_NUMPAD_ENTER ? WXK_RETURN : keyCode;
}

const std::array kMouseDownEvents{wxEVT_LEFT_DOWN,   wxEVT_RIGHT_DOWN,   wxEVT_MIDDLE_DOWN,
                                  wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DCLICK};

template <class Editor> void BindMouseDown(Editor& editor, void (Editor::*handler)(wxMouseEvent&)) {
    for (const auto& type : kMouseDownEvents) {
        editor.Bind(type, handler, &editor);
    }
}

bool IsMouseDown(wxEventType type) {
    return std::find(kMouseDownEvents.begin(), kMouseDownEvents.end(), type) !=
           kMouseDownEvents.end();
}

bool IsWithin(const wxWindow& window, const wxWindow& ancestor) {
    for (const wxWindow* inner = &window; inner != nullptr; inner = inner->GetParent()) {
        if (inner == &ancestor) {
            return true;
        }
    }
    return false;
}

bool IsInside(const wxWindow& window, const wxPoint& clientPoint) {
    return wxRect(window.GetClientSize()).Contains(clientPoint);
}

int FrameWidth() {
    // GTK may not know the metric.
    return std::max(1, wxSystemSettings::GetMetric(wxSYS_BORDER_X));
}

} // namespace

// ---- EditorWindow ---------------------------------------------------------------------------

EditorWindow::EditorWindow(wxWindow& parent, const wxRect& screenRect)
    : m_frame(new wxFrame(wxGetTopLevelParent(&parent), wxID_ANY, wxString(),
                          screenRect.GetPosition(), screenRect.GetSize(),
                          wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT)) {}

EditorWindow::~EditorWindow() {
    m_settle.Stop();
    if (m_filtering) {
        wxEvtHandler::RemoveFilter(this);
    }
    if (m_frame) {
        m_frame->Unbind(wxEVT_IDLE, &EditorWindow::OnIdle, this);
        m_frame->Hide();
        // Deferred: the editor may be handling the event that closed it.
        m_frame->Destroy();
    }
}

void EditorWindow::ShowAt(const wxRect& screenRect) {
    m_frame->SetSize(screenRect);
    m_frame->Show();
}

void EditorWindow::TakeInput(wxWindow& editor) {
    m_editor = &editor;
    m_frame->Raise();
    editor.SetFocus();
    wxEvtHandler::AddFilter(this);
    m_filtering = true;
}

void EditorWindow::FollowPlace(wxWindow& anchor, std::function<void()> lost) {
    m_anchor = &anchor;
    m_anchorOrigin = anchor.GetScreenPosition();
    m_lost = std::move(lost);
    // Idle time comes after every batch of events: after a move, a scroll or a focus change.
    m_frame->Bind(wxEVT_IDLE, &EditorWindow::OnIdle, this);
}

bool EditorWindow::AnchorMoved() const {
    return !m_anchor || !m_anchor->IsShownOnScreen() ||
           m_anchor->GetScreenPosition() != m_anchorOrigin;
}

EditorWindow::FocusPlace EditorWindow::WhereFocusIs() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == nullptr) {
        return FocusPlace::Nowhere;
    }
    if (m_editor && IsWithin(*focus, *m_editor)) {
        return FocusPlace::Editor;
    }
    const wxWindow* owner = m_frame ? m_frame->GetParent() : nullptr;
    return owner != nullptr && wxGetTopLevelParent(focus) == owner ? FocusPlace::Owner
                                                                   : FocusPlace::OtherWindow;
}

bool EditorWindow::FocusGone() const {
    switch (WhereFocusIs()) {
    case FocusPlace::OtherWindow:
        return true;
    case FocusPlace::Nowhere:
        // No window of the program is active: another program has the keys.
        return std::none_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                            [](wxWindow* window) {
                                auto* top = wxDynamicCast(window, wxTopLevelWindow);
                                return top != nullptr && top->IsActive();
                            });
    case FocusPlace::Editor:
    case FocusPlace::Owner:
        break;
    }
    return false;
}

void EditorWindow::TakeKeysBack() {
    if (!m_frame || !m_editor) {
        return;
    }
    // GTK selects an entry's whole text when it takes the focus: what was typed stays as it was.
    auto* text = dynamic_cast<wxTextEntry*>(m_editor.get());
    long from = 0;
    long to = 0;
    if (text != nullptr) {
        text->GetSelection(&from, &to);
    }
    m_frame->Raise();
    m_editor->SetFocus();
    if (text != nullptr) {
        text->SetSelection(from, to);
    }
}

void EditorWindow::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (!m_lost) {
        return;
    }
    if (AnchorMoved()) {
        Lose();
        return;
    }
    const FocusPlace place = WhereFocusIs();
    if (place == FocusPlace::Editor) {
        m_hadFocus = true;
        m_settle.Stop();
        return;
    }
    if (!m_hadFocus || m_settle.IsRunning()) {
        return;
    }
    // The owner frame cannot be clicked while the editor holds the mouse: it has the keys only
    // because the window manager handed them there.
    if (place == FocusPlace::Owner) {
        TakeKeysBack();
    }
    m_settle.StartOnce(kFocusSettleMs);
}

void EditorWindow::OnFocusSettled() {
    if (!m_lost || WhereFocusIs() == FocusPlace::Editor) {
        return;
    }
    if (FocusGone()) {
        Lose();
        return;
    }
    TakeKeysBack();
    m_settle.StartOnce(kFocusSettleMs);
}

void EditorWindow::Lose() {
    m_settle.Stop();
    // The call closes the editor, this window with it: nothing of it is used after.
    const std::function<void()> lost = std::move(m_lost);
    m_lost = nullptr;
    lost();
}

int EditorWindow::FilterEvent(wxEvent& event) {
    if (!IsMouseDown(event.GetEventType())) {
        return Event_Skip;
    }
    auto* clicked = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (clicked == nullptr || !m_editor || IsWithin(*clicked, *m_editor)) {
        return Event_Skip;
    }
    auto& mouse = static_cast<wxMouseEvent&>(event);
    wxMouseEvent redirected(mouse);
    redirected.SetEventObject(m_editor.get());
    redirected.SetPosition(m_editor->ScreenToClient(clicked->ClientToScreen(mouse.GetPosition())));
    // The editor may close and this filter go with it: nothing of it is used after this call.
    m_editor->ProcessWindowEvent(redirected);
    return Event_Processed;
}

// ---- TextBox --------------------------------------------------------------------------------

TextBox::TextBox(wxWindow& frame, const wxString& text, TextBoxObserver& observer,
                 const wxColour& textColour, const wxFont& font)
    : wxTextCtrl(&frame, wxID_ANY, wxString(), wxPoint(0, 0), frame.GetClientSize(),
                 wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB | wxBORDER_SIMPLE),
      m_observer(&observer) {
    SetBackgroundColour(*wxWHITE);
    SetForegroundColour(textColour);
    if (font.IsOk()) {
        SetFont(font);
    }
    ChangeValue(text);
    SelectAll();
    Bind(wxEVT_KEY_DOWN, &TextBox::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &TextBox::OnSetFocus, this);
    BindMouseDown(*this, &TextBox::OnMouseDown);
}

void TextBox::TypeFirst(wxChar first) {
    ChangeValue(wxString(first));
    SetInsertionPointEnd();
    m_typing = true;
}

void TextBox::OnSetFocus(wxFocusEvent& event) {
    event.Skip();
    if (m_typing) {
        // GTK selects an entry's whole text when it takes the focus, which happens after the
        // box opened: shown without the selection until the next key comes.
        CallAfter([this] { SetInsertionPointEnd(); });
    }
}

void TextBox::OnKeyDown(wxKeyEvent& event) {
    if (m_typing) {
        // The focus may reach the box (and GTK select its whole text) only after the next key
        // is on its way, under load or while a window manager activates the window: the key
        // follows the first character instead of replacing it.
        m_typing = false;
        SetInsertionPointEnd();
    }
    if (!IsEditorKey(event.GetKeyCode())) {
        event.Skip();
        return;
    }
    TellKey(event.GetKeyCode());
}

void TextBox::TypeKey(int keyCode) {
    if (IsEditorKey(keyCode)) {
        TellKey(keyCode);
        return;
    }
    if (m_typing) {
        SetInsertionPointEnd();
    }
    WriteText(wxString(static_cast<wxChar>(keyCode)));
    // As after a first character: the focus reaching the box later keeps what was typed.
    m_typing = true;
}

void TextBox::TellKey(int keyCode) {
    if (m_observer != nullptr) {
        m_observer->OnKey(EditorKey(keyCode));
    }
}

void TextBox::OnMouseDown(wxMouseEvent& event) {
    if (IsInside(*this, event.GetPosition())) {
        // Swallowed: the caret and the selection stay where the keys put them.
        Refresh();
        return;
    }
    if (m_observer != nullptr) {
        m_observer->OnClickOutside();
    }
}

// ---- ListBox --------------------------------------------------------------------------------

ListBox::ListBox(wxWindow& frame, const std::vector<wxString>& options, ListBoxObserver& observer,
                 const wxColour& textColour, const wxFont& font)
    : wxListBox(&frame, wxID_ANY, wxPoint(0, 0), frame.GetClientSize(), 0, nullptr,
                wxLB_SINGLE | wxBORDER_SIMPLE),
      m_observer(&observer) {
    SetBackgroundColour(*wxWHITE);
    SetForegroundColour(textColour);
    if (font.IsOk()) {
        SetFont(font);
    }
    for (const wxString& option : options) {
        Append(option);
    }
    Bind(wxEVT_KEY_DOWN, &ListBox::OnKeyDown, this);
    Bind(wxEVT_LISTBOX_DCLICK, &ListBox::OnActivated, this);
    BindMouseDown(*this, &ListBox::OnMouseDown);
}

wxSize ListBox::NaturalSize() const {
    wxSize size(0, 0);
    for (unsigned int i = 0; i < GetCount(); ++i) {
        const wxSize text = GetTextExtent(GetString(i));
        size.x = std::max(size.x, text.x);
        size.y += text.y + kListRowPadding;
    }
    const int frame = 2 * FrameWidth();
    return size + wxSize(frame, frame);
}

wxString ListBox::HighlightedText() const {
    const int selected = GetSelection();
    return selected == wxNOT_FOUND ? wxString() : GetString(static_cast<unsigned int>(selected));
}

void ListBox::HighlightText(const wxString& text) {
    for (unsigned int i = 0; i < GetCount(); ++i) {
        if (GetString(i) == text) {
            SetSelection(static_cast<int>(i));
            return;
        }
    }
    SetSelection(wxNOT_FOUND);
}

void ListBox::OnKeyDown(wxKeyEvent& event) {
    const int keyCode = event.GetKeyCode();
    if (keyCode == WXK_UP || keyCode == WXK_DOWN) {
        // GTK's cursor row is not the highlighted option the list opened with: step from that.
        StepHighlight(keyCode == WXK_UP ? -1 : 1);
        return;
    }
    if (!IsEditorKey(keyCode)) {
        event.Skip();
        return;
    }
    if (m_observer != nullptr) {
        m_observer->OnKey(EditorKey(event.GetKeyCode()));
    }
}

void ListBox::TypeKey(int keyCode) {
    if (IsEditorKey(keyCode) && m_observer != nullptr) {
        m_observer->OnKey(EditorKey(keyCode));
    }
}

void ListBox::StepHighlight(int step) {
    if (GetCount() == 0) {
        return;
    }
    const int last = static_cast<int>(GetCount()) - 1;
    const int from = GetSelection() == wxNOT_FOUND ? (step > 0 ? -1 : last + 1) : GetSelection();
    SetSelection(std::clamp(from + step, 0, last));
    EnsureVisible(GetSelection());
}

void ListBox::OnActivated(wxCommandEvent& /*event*/) {
    // GTK turns Enter on a highlighted option into the list's activation before any key event;
    // a double click never comes this far, the first press having closed the list.
    if (m_observer != nullptr) {
        m_observer->OnKey(WXK_RETURN);
    }
}

void ListBox::OnMouseDown(wxMouseEvent& event) {
    if (!IsInside(*this, event.GetPosition())) {
        if (m_observer != nullptr) {
            m_observer->OnClickOutside();
        }
        return;
    }
    const int hit = HitTest(event.GetPosition());
    if (hit != wxNOT_FOUND) {
        SetSelection(hit);
    }
    if (m_observer != nullptr) {
        m_observer->OnSelect(HighlightedText());
    }
}

// ---- placement ------------------------------------------------------------------------------

ListPlacement PlaceOptionList(const wxRect& cell, const wxSize& natural, const wxRect& workArea,
                              std::size_t optionCount) {
    const int cellBottom = cell.GetBottom() + 1;
    const int workBottom = workArea.GetBottom() + 1;
    int top = 0;
    int bottom = 0;
    const bool below = cellBottom + natural.y <= workBottom;
    if (below) {
        top = cellBottom;
        bottom = cellBottom + natural.y + kListWindowExtra;
    } else {
        bottom = cell.y;
        top = cell.y - natural.y - kListWindowExtra;
        if (top < 0) {
            top = 0;
            bottom = natural.y + kListWindowExtra;
        }
    }
    const int widened = natural.x * kListWidthPercent / 100;
    const int width = widened > cell.width ? widened : cell.width;
    ListPlacement place;
    place.window = wxRect(cell.x, top, width, bottom - top);
    place.list = place.window.GetSize();
    if (below && optionCount < kShortListOptions) {
        place.list.y += kShortListExtra;
    }
    return place;
}

wxRect WorkAreaAt(const wxPoint& point) {
    const int index = wxDisplay::GetFromPoint(point);
    return wxDisplay(index == wxNOT_FOUND ? 0U : static_cast<unsigned int>(index)).GetClientArea();
}
