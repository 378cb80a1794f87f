// The modal dialog that follows one read, diagnose or write of the connected system: a progress
// bar and Cancel over ProgressLogic, fed the steps of the command the controller session runs
// (the frame hands the session the notifications) and the ticks of its two timers.
#pragma once

#include "commands/ProgressLogic.h"

#include "facade/operations/KI_ControllerSession.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>

class KI_ControllerOperation;
class wxButton;
class wxEventLoopBase;
class wxGauge;

class ProgressDialog : public wxDialog {
public:
    // Shows the command the session was asked to start (a write when write, else a read or
    // diagnose); one that did not start ends the dialog before it is shown.
    ProgressDialog(wxWindow* parent, KI_ControllerSession& session, bool write);
    ~ProgressDialog() override;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    // The modal loop; the session's outcome of the command once the dialog closed.
    KI_CommandOutcome Run();

    // For tests, whose harness answers every modal dialog itself: Run shows the dialog without
    // the modal hooks and runs its own event loop until the logic ended; the transfer, the
    // notifications and the end are the same.
    static void RunModelessForTests(bool modeless);
    // For tests: called once the dialog's loop runs, with the dialog shown.
    using ShownHook = std::function<void(ProgressDialog&)>;
    static void SetShownHook(ShownHook hook);
    wxGauge* Bar() const { return m_bar; }
    wxButton* CancelButton() const { return m_cancel; }
    const ProgressLogic& Logic() const { return m_logic; }
    const KI_ControllerOperation& Operation() const;
    // Hands the session a notification code as the frame would; for the codes the simulator
    // cannot provoke.
    void InjectNotification(unsigned int code, long argument);

private:
    void Start();
    void OnTimer(wxTimerEvent& event);
    void OnCancel(wxCommandEvent& event);
    void Apply(const ProgressEffects& effects);
    bool StartTimer(int timerId);
    void ShowState();
    void RunLoop();
    void EndLoop();

    KI_ControllerSession& m_session;
    ProgressLogic m_logic;
    wxTimer m_emptyTransferTimer;
    wxTimer m_powerCycleTimer;
    wxGauge* m_bar = nullptr;
    wxButton* m_cancel = nullptr;
    // The loop RunModelessForTests runs; null otherwise.
    wxEventLoopBase* m_ownLoop = nullptr;
};
