#include "dialogs/ProgressDialog.h"

#include "shell/LangString.h"
#include "shell/RegisteredMessages.h"
#include "shell/Tone.h"
#include "shell/WindowMessages.h"
#include "base/VeskUserPrefs.h"

#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "facade/operations/KI_ControllerOperation.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>

#include <utility>

namespace {

constexpr unsigned int kToneHertz = 440;
constexpr unsigned int kToneMilliseconds = 200;

bool& Modeless() {
    static bool modeless = false;
    return modeless;
}

ProgressDialog::ShownHook& TheShownHook() {
    static ProgressDialog::ShownHook hook;
    return hook;
}

wxString Text(std::uint32_t id) {
    wxString text;
    LangString::Instance()->Get(id, text);
    return text;
}

std::unique_ptr<KI_ControllerOperation> MakeOperation(KI_OrvProg& facade, WindowHandle observer,
                                                      bool write, TRANSFER_CLASS transferClass) {
    const MessageId message = registered_messages::Register().commsThread;
    if (write) {
        return std::make_unique<KI_WriteOperation>(facade, observer, message,
                                                   VeskUserPrefs::Instance()->performPowerCycle);
    }
    if (transferClass == TRANSFER_CLASS_DIAG) {
        return std::make_unique<KI_DiagnoseOperation>(facade, observer, message);
    }
    return std::make_unique<KI_ReadOperation>(facade, observer, message, transferClass);
}

} // namespace

ProgressDialog::ProgressDialog(wxWindow* parent, KI_OrvProg& facade, bool write,
                               TRANSFER_CLASS transferClass)
    : wxDialog(parent, wxID_ANY, wxString()), m_messages(std::make_unique<WxMessageTarget>(*this)),
      m_operation(MakeOperation(facade, m_messages->Handle(), write, transferClass)),
      m_logic(write, [this](int timerId) { return StartTimer(timerId); }),
      m_emptyTransferTimer(this, ProgressLogic::kEmptyTransferTimer),
      m_powerCycleTimer(this, ProgressLogic::kPowerCycleTimer) {
    m_bar = new wxGauge(this, 1000, m_logic.Range(), wxDefaultPosition,
                        ConvertDialogToPixels(wxSize(149, 13)));
    m_cancel = new wxButton(this, wxID_CANCEL, Text(ProgressLogic::kCancelText), wxDefaultPosition,
                            ConvertDialogToPixels(wxSize(50, 14)));
    auto* column = new wxBoxSizer(wxVERTICAL);
    const int margin = ConvertDialogToPixels(wxSize(5, 5)).GetWidth();
    column->Add(m_bar, wxSizerFlags().Expand().Border(wxALL, margin));
    column->Add(m_cancel, wxSizerFlags().Center().Border(wxLEFT | wxRIGHT | wxBOTTOM, margin));
    SetSizerAndFit(column);
    CentreOnParent();

    Bind(EVT_WINDOW_MESSAGE, &ProgressDialog::OnWindowMessage, this);
    Bind(wxEVT_TIMER, &ProgressDialog::OnTimer, this);
    Bind(wxEVT_BUTTON, &ProgressDialog::OnCancel, this, wxID_CANCEL);
}

// The observer goes before the target it names.
ProgressDialog::~ProgressDialog() {
    m_emptyTransferTimer.Stop();
    m_powerCycleTimer.Stop();
    m_operation->Finish();
}

void ProgressDialog::SetShownHook(ShownHook hook) {
    TheShownHook() = std::move(hook);
}

void ProgressDialog::RunModelessForTests(bool modeless) {
    Modeless() = modeless;
}

ProgressResult ProgressDialog::Run() {
    Start();
    if (!m_logic.Result()) {
        RunLoop();
    }
    // A modal hook may answer for the dialog without showing it: the transfer must not go on
    // without anyone to follow it.
    if (!m_logic.Result()) {
        Apply(m_logic.Cancel());
    }
    m_emptyTransferTimer.Stop();
    m_powerCycleTimer.Stop();
    m_operation->Finish();
    return *m_logic.Result();
}

void ProgressDialog::RunLoop() {
    if (TheShownHook()) {
        CallAfter([this] { TheShownHook()(*this); });
    }
    if (!Modeless()) {
        ShowModal();
        return;
    }
    Show();
    wxGUIEventLoop loop;
    m_ownLoop = &loop;
    loop.Run();
    m_ownLoop = nullptr;
    Hide();
}

void ProgressDialog::EndLoop() {
    if (m_ownLoop != nullptr) {
        m_ownLoop->ScheduleExit();
    } else if (IsModal()) {
        EndModal(static_cast<int>(*m_logic.Result()));
    }
}

void ProgressDialog::Start() {
    m_logic.Opened(m_operation->Start());
    ShowState();
}

void ProgressDialog::OnWindowMessage(wxThreadEvent& event) {
    const WindowMessage message = MessageOf(event);
    if (message.message == registered_messages::Register().commsThread) {
        HandleNotification(static_cast<unsigned int>(message.wParam),
                           static_cast<long>(message.lParam));
    }
}

void ProgressDialog::InjectNotification(unsigned int code, long argument) {
    HandleNotification(code, argument);
}

void ProgressDialog::HandleNotification(unsigned int code, long argument) {
    const KI_CommsNotification notification(static_cast<WParam>(code),
                                            static_cast<LParam>(argument));
    Apply(m_logic.OnEvent(m_operation->Handle(notification)));
}

void ProgressDialog::OnTimer(wxTimerEvent& event) {
    Apply(m_logic.OnTick(event.GetId()));
}

void ProgressDialog::OnCancel(wxCommandEvent&) {
    Apply(m_logic.Cancel());
}

bool ProgressDialog::StartTimer(int timerId) {
    wxTimer& timer =
        timerId == ProgressLogic::kPowerCycleTimer ? m_powerCycleTimer : m_emptyTransferTimer;
    return timer.Start(ProgressLogic::kTimerMs);
}

void ProgressDialog::Apply(const ProgressEffects& effects) {
    if (effects.abort) {
        m_operation->Cancel();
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
    if (m_logic.Result()) {
        EndLoop();
    }
}

void ProgressDialog::ShowState() {
    if (m_logic.CaptionText()) {
        SetTitle(Text(*m_logic.CaptionText()));
    }
    if (m_bar->GetRange() != m_logic.Range()) {
        m_bar->SetRange(m_logic.Range());
    }
    m_bar->SetValue(m_logic.Position());
}
