/*
 * Builds the window and passes its buttons, timers, close box and Escape to m_tuning, which
 * answers through the GyroView methods at the end. The controls and both timers must exist before
 * m_tuning.Open(), which already shows a text and starts a timer. StartTimer stops both timers
 * first, so at most one runs.
 */
#include "Spinwell/GyroDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

// A twip is a twentieth of a point: 450 twips are 22.5 points.
constexpr int kBoxTwips = 450;
const char* const kCaption = "Gyro Tuning Tool (v0.5)";

} // namespace

GyroDlg::GyroDlg(const PluginRow& row, KS_ScriptedProtocolABC& protocol,
                 KS_CommsInterfaceABC& transport)
    : PluginDialog(row, kCaption), m_line(protocol, transport), m_tuning(m_line, *this) {
    m_box =
        new wxTextCtrl(this, kBoxId, wxString(), wxDefaultPosition, wxDefaultSize,
                       wxTE_MULTILINE | wxTE_READONLY | wxTE_CENTRE | wxTE_NO_VSCROLL | wxTE_RICH2);
    m_box->SetFont(PartFont("Lucida Console", PointsOfTwips(kBoxTwips), true));
    // Nothing to type into: Tab passes the box by, and no caret blinks in the text.
    m_box->DisableFocusFromKeyboard();
    m_start = new wxButton(this, kStartId, "Start");
    m_stop = new wxButton(this, kStopId, "Stop");
    auto* exit = new wxButton(this, kExitId, "Exit");
    m_stop->Disable();
    // The window would give the focus to the box, the first control that takes one.
    m_start->SetFocus();

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The spacer takes the spare width and so pushes the buttons to the right edge.
    buttons->AddStretchSpacer();
    for (wxButton* button : {m_start, m_stop, exit}) {
        buttons->Add(button, 0, wxLEFT, DialogUnits(4, 0).x);
    }
    auto* layout = new wxBoxSizer(wxVERTICAL);
    const int margin = DialogUnits(7, 7).x;
    layout->Add(m_box, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin);
    layout->Add(buttons, 0, wxEXPAND | wxALL, margin);
    SetSizer(layout);
    SetClientSize(DialogUnits(407, 78));
    layout->SetSizeHints(this);
    // SetSizeHints has fitted the window to the layout's minimum, so each side is raised again to
    // at least 407 by 78 dialog units.
    SetClientSize(wxSize(std::max(GetClientSize().x, DialogUnits(407, 78).x),
                         std::max(GetClientSize().y, DialogUnits(407, 78).y)));
    CentreOnParent();

    m_keepAliveTimer = &AddTimer(GyroTuning::kKeepAliveTimer);
    m_statusTimer = &AddTimer(GyroTuning::kStatusTimer);
    // Bound without an id, so both timers' ticks arrive here and OnTimer tells them apart by the
    // id.
    Bind(wxEVT_TIMER, [this](wxTimerEvent& event) { m_tuning.OnTimer(event.GetId()); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_tuning.Start(); }, kStartId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_tuning.Stop(); }, kStopId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_tuning.Exit(); }, kExitId);
    // The close box and Escape take the module out of its tuning as Exit does, but end at once.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { m_tuning.Close(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            m_tuning.Close();
        } else {
            // Without Skip the other keys would stop here, and Tab or Space would not reach the
            // buttons.
            event.Skip();
        }
    });
    m_tuning.Open();
}

void GyroDlg::ShowText(const std::string& text) {
    m_box->SetValue(wxString::FromUTF8(text));
}

void GyroDlg::EnableStart(bool enable) {
    m_start->Enable(enable);
}

void GyroDlg::EnableStop(bool enable) {
    m_stop->Enable(enable);
}

void GyroDlg::StartTimer(int id, int periodMs) {
    StopTimer();
    (id == GyroTuning::kKeepAliveTimer ? m_keepAliveTimer : m_statusTimer)->Start(periodMs);
}

void GyroDlg::StopTimer() {
    m_keepAliveTimer->Stop();
    m_statusTimer->Stop();
}

void GyroDlg::End(bool ok) {
    StopTimer();
    // EndModal may be called only while the dialog runs modally.
    if (IsModal()) {
        EndModal(ok ? wxID_OK : wxID_CANCEL);
    }
}
