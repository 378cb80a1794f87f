#include "TPN/CWinTPNDlg.h"

#include "TPN/DisplayLine.h"
#include "common/ConnectController.h"
#include "common/NativeWindows.h"
#include "common/PluginBox.h"
#include "common/PluginContext.h"
#include "common/PluginState.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int kTimerId = 1;
constexpr double kKeyPoints = 37.5;
constexpr double kDisplayPoints = 50.0;
// The frame's colour, 0x000001 as the system's colour value: red 1.
constexpr unsigned char kFrameRed = 1;

// The width of the frame around the key box that has the focus.
constexpr int kFocusPen = 3;

bool IsPressKey(int keyCode) {
    return keyCode == WXK_SPACE || keyCode == WXK_RETURN || keyCode == WXK_NUMPAD_ENTER;
}

// The controller's 8-bit text as the window shows it.
wxString Shown(const std::string& text) {
    return wxString(text.c_str(), wxConvISO8859_1);
}

// A rich box gives the colours set on it to the text written later as well; cleared, the text
// written takes the box's colours whenever they change, so a highlight covers the whole box.
void ColourBox(wxTextCtrl& box, const wxColour& text, const wxColour& background) {
    box.SetForegroundColour(text);
    box.SetBackgroundColour(background);
    box.SetDefaultStyle(wxTextAttr());
    box.Refresh();
}

long AlignmentStyle(LineAlignment alignment) {
    switch (alignment) {
    case LineAlignment::kLeft:
        return wxTE_LEFT;
    case LineAlignment::kRight:
        return wxTE_RIGHT;
    case LineAlignment::kCentre:
        break;
    }
    return wxTE_CENTRE;
}

} // namespace

CWinTPNDlg::CWinTPNDlg(const PluginRow& row, KS_CommsInterfaceABC& transport)
    : PluginDialog(row, wxString::FromUTF8(row.displayName) + " (v1.2)"), m_link(transport) {
    Build();
    m_timer = &AddTimer(kTimerId);
    Bind(wxEVT_TIMER, &CWinTPNDlg::OnTick, this, kTimerId);
    Bind(wxEVT_CHAR_HOOK, &CWinTPNDlg::OnCharHook, this);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelp(); });
    Bind(wxEVT_PAINT, &CWinTPNDlg::OnPaint, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, kClose);
    SetEscapeId(kClose);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kRetried); }, kRetry);
    // The link talks once the window is on the screen, so that "Connecting...." shows meanwhile.
    CallAfter([this] { Start(); });
}

void CWinTPNDlg::Build() {
    const wxSize displaySize = DialogUnits(551, 49);
    const wxSize keySize = DialogUnits(137, 36);
    const wxSize gap = DialogUnits(4, 4);
    // Display line 1 sits where the painted frame's corners expect it.
    const wxPoint origin(9, 10);
    const long boxStyle =
        wxTE_MULTILINE | wxTE_RICH2 | wxTE_READONLY | wxTE_NO_VSCROLL | wxBORDER_SIMPLE;
    for (std::size_t i = 0; i < m_display.size(); ++i) {
        const wxPoint at(origin.x, origin.y + static_cast<int>(i) * displaySize.y);
        m_display[i] = new wxTextCtrl(this, kDisplayLine1 + static_cast<int>(i), {}, at,
                                      displaySize, boxStyle | wxTE_CENTRE);
        m_display[i]->SetFont(PartFont("Lucida Console", kDisplayPoints, true));
        // Only shows the screen: Tab passes it by, and a click leaves no caret in it.
        m_display[i]->DisableFocusFromKeyboard();
        HideCaret(*m_display[i]);
    }
    const int keysTop = origin.y + 3 * displaySize.y + gap.y;
    const int keyStep = (displaySize.x - keySize.x) / 3;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const wxPoint at(origin.x + static_cast<int>(i) * keyStep, keysTop);
        m_keys[i] = new wxTextCtrl(this, kKey1 + static_cast<int>(i), {}, at, keySize, boxStyle);
        m_keys[i]->SetFont(PartFont("Lucida Console", kKeyPoints, true));
        const int key = static_cast<int>(i) + 1;
        // Tab onto a key only shows where the focus is: Space or Enter on it presses it (in
        // OnCharHook), as a click does. The key is no text to edit: no caret, and the dialog
        // frames the key that has the focus.
        HideCaret(*m_keys[i]);
        const auto redrawFrame = [this](wxFocusEvent& event) {
            Refresh();
            event.Skip();
        };
        m_keys[i]->Bind(wxEVT_SET_FOCUS, redrawFrame);
        m_keys[i]->Bind(wxEVT_KILL_FOCUS, redrawFrame);
        m_keys[i]->Bind(wxEVT_LEFT_DOWN, [this, key](wxMouseEvent&) { SelectKey(key); });
    }
    const int bottom = keysTop + keySize.y + gap.y;
    const wxSize button = DialogUnits(50, 14);
    m_identification =
        new wxStaticText(this, kIdentification, {}, {origin.x, bottom}, DialogUnits(250, 14));
    m_activity = new wxGauge(this, kActivity, 100, {origin.x + DialogUnits(255, 0).x, bottom},
                             DialogUnits(180, 10));
    const int right = origin.x + displaySize.x;
    m_retry = new wxButton(this, kRetry, "Retry", {right - 2 * button.x - gap.x, bottom}, button);
    new wxButton(this, kClose, "Close", {right - button.x, bottom}, button);
    SetClientSize(DialogUnits(564, 225));
    m_retry->Hide();
    SetDisplayLine(1, "|Connecting....");
    DrawKeysNormal();
}

void CWinTPNDlg::Start() {
    // Keys typed reach the dialog through its key hook wherever the focus is; on the button it
    // leaves no caret blinking in a display line.
    FindWindow(kClose)->SetFocus();
    m_link.SetCharacterCallback([this] { StepActivity(); });
    Update();
    const bool answered = m_link.Handshake();
    m_identification->SetLabel(Shown(m_link.Identification()));
    m_activity->SetRange(100);
    m_activity->SetValue(0);
    if (!answered) {
        ShowFault();
        return;
    }
    m_connected = true;
    m_timer->StartOnce(kPollMs);
}

void CWinTPNDlg::OnTick(wxTimerEvent&) {
    m_timer->Stop();
    switch (m_link.Poll()) {
    case TPNLink::kFault:
        ShowFault();
        break;
    case TPNLink::kNewScreen:
        ShowScreen();
        break;
    default:
        if (!m_connected) {
            ShowScreen();
            m_retry->Hide();
            m_connected = true;
        }
        DrawKeysNormal();
        break;
    }
    m_activity->SetValue(0);
    if (m_connected) {
        m_timer->StartOnce(kPollMs);
    }
}

void CWinTPNDlg::OnCharHook(wxKeyEvent& event) {
    const int code = event.GetUnicodeKey();
    if (code >= '1' && code <= '4') {
        SelectKey(code - '0');
        return;
    }
    if (event.GetKeyCode() == WXK_F1) {
        OnHelp();
        return;
    }
    if (const int focused = FocusedKey(); focused != 0 && IsPressKey(event.GetKeyCode())) {
        SelectKey(focused);
        return;
    }
    event.Skip();
}

int CWinTPNDlg::FocusedKey() const {
    const wxWindow* focus = FindFocus();
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (focus == m_keys[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

void CWinTPNDlg::SelectKey(int key) {
    if (!m_connected) {
        return;
    }
    ColourBox(*m_keys[static_cast<std::size_t>(key - 1)], *wxWHITE, *wxBLACK);
    m_link.SetPendingKey(key);
}

void CWinTPNDlg::OnHelp() {
    // A poll meanwhile would put the screen back under the box.
    const bool polling = m_timer->IsRunning();
    m_timer->Stop();
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        m_keys[i]->SetValue(wxString::Format("[%zu]", i + 1));
    }
    PluginBox(Row(), "Keybords buttons [1][2][3][4] can be use to operate the TPN");
    ShowScreen();
    if (polling) {
        m_timer->StartOnce(kPollMs);
    }
}

void CWinTPNDlg::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxRect first = m_display.front()->GetRect();
    const int width = first.width;
    const int height = m_display.back()->GetRect().GetBottom() + 1 - first.y;
    dc.SetPen(wxPen(wxColour(kFrameRed, 0, 0), 3));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxPoint(8, 9), wxSize(width + 2, height + 2));
    if (const int focused = FocusedKey(); focused != 0) {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), kFocusPen));
        wxRect box = m_keys[static_cast<std::size_t>(focused - 1)]->GetRect();
        dc.DrawRectangle(box.Inflate(kFocusPen));
    }
}

void CWinTPNDlg::OnClose() {
    m_timer->Stop();
    ClearBoxes();
    SetDisplayLine(1, "|Disconnecting...");
    Update();
    EndModal(kClosed);
}

void CWinTPNDlg::ShowScreen() {
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        m_keys[i]->SetValue(Shown(m_link.Line(static_cast<int>(i) + 1)));
    }
    DrawKeysNormal();
    for (int i = 0; i < 3; ++i) {
        SetDisplayLine(i, m_link.Line(5 + i));
    }
}

void CWinTPNDlg::ShowFault() {
    ClearBoxes();
    m_retry->Show();
    SetDisplayLine(1, "Communications");
    SetDisplayLine(2, "fault!");
    m_connected = false;
}

void CWinTPNDlg::DrawKeysNormal() {
    for (wxTextCtrl* box : m_keys) {
        ColourBox(*box, *wxBLACK, *wxWHITE);
    }
}

void CWinTPNDlg::ClearBoxes() {
    for (wxTextCtrl* box : m_keys) {
        box->Clear();
    }
    for (int i = 0; i < 3; ++i) {
        SetDisplayLine(i, "");
    }
}

void CWinTPNDlg::SetDisplayLine(int index, const std::string& line) {
    wxTextCtrl* box = m_display[static_cast<std::size_t>(index)];
    const DisplayLine shown = AlignDisplayLine(line);
    const long style = box->GetWindowStyleFlag() & ~(wxTE_LEFT | wxTE_CENTRE | wxTE_RIGHT);
    box->SetWindowStyleFlag(style | AlignmentStyle(shown.alignment));
    box->SetValue(Shown(shown.text));
}

void CWinTPNDlg::StepActivity() {
    m_activity->SetValue((m_activity->GetValue() + 1) % (m_activity->GetRange() + 1));
    m_activity->Update();
}

void RunTPNEmulation(PluginContext& context) {
    PluginState& state = PluginState::Instance();
    for (;;) {
        int result = 0;
        {
            CWinTPNDlg dialog(context.row, context.transport);
            result = dialog.ShowModal();
        }
        if (result != CWinTPNDlg::kRetried) {
            return;
        }
        state.QV().Logoff();
        if (!ConnectController(context.transport, context.row, state)) {
            return;
        }
    }
}
