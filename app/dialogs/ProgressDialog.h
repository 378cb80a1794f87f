// The modal dialog that runs one read, diagnose or write of the connected system: a progress
// bar and Cancel over ProgressLogic, driving the command's operation from the comms
// notifications its own message target receives and from its two timers.
#pragma once

#include "commands/ProgressLogic.h"
#include "facade/KI_OrvProg.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

class KI_ControllerOperation;
class WxMessageTarget;
class wxButton;
class wxEventLoopBase;
class wxGauge;
class wxThreadEvent;

class ProgressDialog : public wxDialog {
public:
    // write false: a read of transferClass (TRANSFER_CLASS_PROG 4 or TRANSFER_CLASS_DIAG 6).
    // A write asks for the power cycle as the preference "PerformPowerCycle" says.
    ProgressDialog(wxWindow* parent, KI_OrvProg& facade, bool write, TRANSFER_CLASS transferClass);
    ~ProgressDialog() override;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    // The modal loop; the result of the transfer.
    ProgressResult Run();

    // For tests, whose harness answers every modal dialog itself: Run shows the dialog without
    // the modal hooks and runs its own event loop until the result is set; the transfer, the
    // notifications and the end are the same.
    static void RunModelessForTests(bool modeless);
    // For tests: called once the dialog's loop runs, with the dialog shown.
    using ShownHook = std::function<void(ProgressDialog&)>;
    static void SetShownHook(ShownHook hook);
    wxGauge* Bar() const { return m_bar; }
    wxButton* CancelButton() const { return m_cancel; }
    const ProgressLogic& Logic() const { return m_logic; }
    const KI_ControllerOperation& Operation() const { return *m_operation; }
    // Hands the dialog a notification code as its message target would; for the codes the
    // simulator cannot provoke.
    void InjectNotification(unsigned int code, long argument);

private:
    void Start();
    void OnWindowMessage(wxThreadEvent& event);
    void HandleNotification(unsigned int code, long argument);
    void OnTimer(wxTimerEvent& event);
    void OnCancel(wxCommandEvent& event);
    void Apply(const ProgressEffects& effects);
    bool StartTimer(int timerId);
    void ShowState();
    void RunLoop();
    void EndLoop();

    std::unique_ptr<WxMessageTarget> m_messages;
    std::unique_ptr<KI_ControllerOperation> m_operation;
    ProgressLogic m_logic;
    wxTimer m_emptyTransferTimer;
    wxTimer m_powerCycleTimer;
    wxGauge* m_bar = nullptr;
    wxButton* m_cancel = nullptr;
    // The loop RunModelessForTests runs; null otherwise.
    wxEventLoopBase* m_ownLoop = nullptr;
};
