/*
 * Shows a running ClosingProgramWait as a bar and a line of seconds, and closes when the wait
 * ends. The timer, the button, Escape and closing the window all lead to Look, the one place that
 * polls the wait, copies its state into m_state and ends the dialog. The user's ways go through
 * UpdateNow, which first tells the wait to go on. The wait is held by reference and must outlive
 * the dialog.
 */
#include "updater/ClosingProgramDlg.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// Sizes in dialog units.
constexpr int kWidth = 214;
constexpr int kMargin = 7;

int WholeSeconds(std::chrono::milliseconds time) {
    // Rounded up: "0 seconds left" only once the wait is over.
    return static_cast<int>((time.count() + 999) / 1000);
}

} // namespace

ClosingProgramDlg::ClosingProgramDlg(ClosingProgramWait& wait, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Renewer"), m_wait(wait), m_timer(this) {
    const int margin = ConvertDialogToPixels(wxSize(kMargin, 0)).x;
    auto* message = new wxStaticText(
        this, wxID_ANY,
        "Waiting for Orvane 6 to close: its files are replaced once it has closed.\n"
        "Close Orvane 6, or choose Update Now to replace its files while it runs.");
    // The range is the whole bound in seconds, but at least 1, so a bound of zero still gives the
    // gauge a usable range.
    m_bar = new wxGauge(this, wxID_ANY, std::max(WholeSeconds(m_wait.Bound()), 1));
    m_bar->SetMinSize(ConvertDialogToPixels(wxSize(kWidth, 10)));
    m_left = new wxStaticText(this, wxID_ANY, wxString());
    m_updateNow = new wxButton(this, wxID_ANY, "&Update Now");

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(message, wxSizerFlags().Expand());
    column->AddSpacer(margin);
    column->Add(m_bar, wxSizerFlags().Expand());
    column->AddSpacer(margin / 2);
    column->Add(m_left, wxSizerFlags().Expand());
    column->AddSpacer(margin);
    column->Add(m_updateNow, wxSizerFlags().Right());
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, wxSizerFlags(1).Expand().Border(wxALL, margin));
    // Fills in the seconds before the sizer measures the controls; fitted with an empty label, the
    // window would leave too little room for the line.
    ShowLeft();
    SetSizerAndFit(outer);
    // Turns off wxDialog's own handling of Escape, which OnCharHook takes over.
    SetEscapeId(wxID_NONE);
    m_updateNow->SetDefault();
    m_updateNow->SetFocus();

    m_updateNow->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { UpdateNow(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
    Bind(wxEVT_CHAR_HOOK, &ClosingProgramDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &ClosingProgramDlg::OnClose, this);
    CentreOnScreen();
}

ClosingProgramWait::State ClosingProgramDlg::Run() {
    Start();
    // Start looks at once and may find the wait already over. Look does nothing after that, so a
    // modal loop begun then would have nothing left to end it.
    if (!Finished()) {
        ShowModal();
    }
    return m_state;
}

void ClosingProgramDlg::Start() {
    Look();
    if (!Finished()) {
        m_timer.Start(kLookMilliseconds);
    }
}

void ClosingProgramDlg::UpdateNow() {
    // GoOn only changes the wait's state; the Look after it sees the change and closes the dialog
    // without waiting for the next tick.
    m_wait.GoOn();
    Look();
}

wxString ClosingProgramDlg::LeftText() const {
    return m_left->GetLabel();
}
int ClosingProgramDlg::BarValue() const {
    return m_bar->GetValue();
}
int ClosingProgramDlg::BarRange() const {
    return m_bar->GetRange();
}

void ClosingProgramDlg::Look() {
    // Once finished, a late tick or a second click must not end the dialog again.
    if (Finished()) {
        return;
    }
    m_state = m_wait.Poll();
    if (!Finished()) {
        ShowLeft();
        return;
    }
    m_timer.Stop();
    // Modal or shown alone, the dialog ends; how, the wait's state says.
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

// The bar fills as the wait goes on.
void ClosingProgramDlg::ShowLeft() {
    const int left = WholeSeconds(m_wait.Left());
    // With a bound of 30 seconds and 12.3 left, left is 13 and the bar stands at 17.
    m_bar->SetValue(std::clamp(m_bar->GetRange() - left, 0, m_bar->GetRange()));
    m_left->SetLabel(wxString::Format(left == 1 ? "%d second left" : "%d seconds left", left));
}

void ClosingProgramDlg::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
        UpdateNow();
        return;
    }
    event.Skip();
}

// Closing the window ends the wait as Update Now does: nothing else would end it.
void ClosingProgramDlg::OnClose(wxCloseEvent& event) {
    // UpdateNow has already ended the dialog, so the close event is vetoed and the default
    // handling does not act on it too. A close that cannot be vetoed, or one after the end, takes
    // the default way.
    if (!Finished() && event.CanVeto()) {
        UpdateNow();
        event.Veto();
        return;
    }
    event.Skip();
}
