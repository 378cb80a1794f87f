/*
 * Shows a running controller transfer as a gauge with a Cancel button and returns its outcome.
 * Session steps, timer ticks and Cancel each go to the ProgressLogic, whose returned effects are
 * carried out in Apply; caption, range and position are then read from the logic. Run starts
 * listening, waits in a modal or a private event loop until the logic has ended, and detaches from
 * the session before returning.
 */
#include "dialogs/ProgressDialog.h"

#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/Tone.h"

#include "facade/KI_CommsNotification.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>

#include <utility>

namespace {

constexpr unsigned int kToneHertz = 440;
constexpr unsigned int kToneMilliseconds = 200;

// Shared by all progress dialogs of the process, like the hook below, so a test that sets either
// should set it back.
bool& Modeless() {
    static bool modeless = false;
    return modeless;
}

ProgressDialog::ShownHook& TheShownHook() {
    static ProgressDialog::ShownHook hook;
    return hook;
}

} // namespace

ProgressDialog::ProgressDialog(wxWindow* parent, KI_ControllerSession& session, bool write)
    : wxDialog(parent, wxID_ANY, wxString()), m_session(session),
      m_logic(write, [this](int timerId) { return StartTimer(timerId); }),
      m_emptyTransferTimer(this, ProgressLogic::kEmptyTransferTimer),
      m_powerCycleTimer(this, ProgressLogic::kPowerCycleTimer) {
    m_bar = new wxGauge(this, 1000, m_logic.Range(), wxDefaultPosition,
                        ConvertDialogToPixels(wxSize(149, 13)));
    m_cancel = new wxButton(this, wxID_CANCEL, InterfaceText(text_ids::kCancel), wxDefaultPosition,
                            ConvertDialogToPixels(wxSize(50, 14)));
    auto* column = new wxBoxSizer(wxVERTICAL);
    const int margin = ConvertDialogToPixels(wxSize(5, 5)).GetWidth();
    column->Add(m_bar, wxSizerFlags().Expand().Border(wxALL, margin));
    column->Add(m_cancel, wxSizerFlags().Center().Border(wxLEFT | wxRIGHT | wxBOTTOM, margin));
    SetSizerAndFit(column);
    CentreOnParent();

    Bind(wxEVT_TIMER, &ProgressDialog::OnTimer, this);
    Bind(wxEVT_BUTTON, &ProgressDialog::OnCancel, this, wxID_CANCEL);
}

// No step reaches the dialog once it goes.
ProgressDialog::~ProgressDialog() {
    m_emptyTransferTimer.Stop();
    m_powerCycleTimer.Stop();
    m_session.SetStepListener({});
}

const KI_ControllerOperation& ProgressDialog::Operation() const {
    return *m_session.Operation();
}

void ProgressDialog::SetShownHook(ShownHook hook) {
    TheShownHook() = std::move(hook);
}

void ProgressDialog::RunModelessForTests(bool modeless) {
    Modeless() = modeless;
}

KI_CommandOutcome ProgressDialog::Run() {
    Start();
    // The logic may already have ended in Start; entering the loop then would wait for an end that
    // has already passed.
    if (!m_logic.Ended()) {
        RunLoop();
    }
    // A modal hook may answer for the dialog without showing it: the transfer must not go on
    // without anyone to follow it.
    if (!m_logic.Ended()) {
        Apply(m_logic.Cancel());
    }
    m_emptyTransferTimer.Stop();
    m_powerCycleTimer.Stop();
    m_session.SetStepListener({});
    return m_session.Outcome();
}

void ProgressDialog::RunLoop() {
    if (TheShownHook()) {
        // Queued before the loop starts, so the hook runs from inside it, when the dialog can
        // already be ended.
        CallAfter([this] { TheShownHook()(*this); });
    }
    if (!Modeless()) {
        ShowModal();
        return;
    }
    Show();
    wxGUIEventLoop loop;
    // Points at a local object, so it is set only while that loop runs; EndLoop uses it to tell
    // which kind of loop to leave.
    m_ownLoop = &loop;
    loop.Run();
    m_ownLoop = nullptr;
    Hide();
}

// Does nothing when no loop is running, as when the logic ends during Start. The wxID_OK has no
// meaning of its own: Run ignores it and takes the result from the session.
void ProgressDialog::EndLoop() {
    if (m_ownLoop != nullptr) {
        m_ownLoop->ScheduleExit();
    } else if (IsModal()) {
        EndModal(wxID_OK);
    }
}

void ProgressDialog::Start() {
    // The listener is in place before the logic is told whether the session runs, so steps
    // reported from here on reach it.
    m_session.SetStepListener(
        [this](const KI_OperationEvent& event) { Apply(m_logic.OnEvent(event)); });
    m_logic.Opened(m_session.Running());
    ShowState();
}

// Goes in through the session rather than straight to the logic, so the dialog sees only what the
// session makes of it.
void ProgressDialog::InjectNotification(unsigned int code, long argument) {
    m_session.Deliver(
        KI_CommsNotification(static_cast<WParam>(code), static_cast<LParam>(argument)));
}

void ProgressDialog::OnTimer(wxTimerEvent& event) {
    Apply(m_logic.OnTick(event.GetId()));
}

void ProgressDialog::OnCancel(wxCommandEvent&) {
    Apply(m_logic.Cancel());
}

// Called by the logic through the callback given at construction, with the result telling it
// whether the timer started. The timer repeats until Apply, Run or the destructor stops it.
bool ProgressDialog::StartTimer(int timerId) {
    wxTimer& timer =
        timerId == ProgressLogic::kPowerCycleTimer ? m_powerCycleTimer : m_emptyTransferTimer;
    return timer.Start(ProgressLogic::kTimerMs);
}

// The state is shown before the loop is left, so the last position is set while the dialog is
// still up.
void ProgressDialog::Apply(const ProgressEffects& effects) {
    if (effects.abort) {
        m_session.Cancel();
    }
    if (effects.beep) {
        PlayTone(kToneHertz, kToneMilliseconds);
    }
    // Only the timer the logic runs now ticks on: a power cycle ends the empty transfer's.
    if (m_logic.RunningTimer() != ProgressLogic::kEmptyTransferTimer) {
        m_emptyTransferTimer.Stop();
    }
    if (m_logic.RunningTimer() != ProgressLogic::kPowerCycleTimer) {
        m_powerCycleTimer.Stop();
    }
    ShowState();
    if (m_logic.Ended()) {
        EndLoop();
    }
}

void ProgressDialog::ShowState() {
    if (m_logic.CaptionText()) {
        SetTitle(InterfaceText(*m_logic.CaptionText()));
    }
    // The range comes before the value, because a position valid for the new range may lie beyond
    // the old one.
    if (m_bar->GetRange() != m_logic.Range()) {
        m_bar->SetRange(m_logic.Range());
    }
    m_bar->SetValue(m_logic.Position());
}
