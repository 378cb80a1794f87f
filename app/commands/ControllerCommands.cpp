#include "commands/ControllerCommands.h"

#include "commands/FileCommands.h"
#include "commands/FrameView.h"
#include "ui/InterfaceTextIds.h"

#include <wx/msgdlg.h>

ControllerCommands::ControllerCommands(KI_OrvProg& facade, KI_ControllerSession& session,
                                       DocumentInfo& document, FrameView& view, FileCommands& files,
                                       ProgressRunner runProgress)
    : m_facade(facade), m_session(session), m_document(document), m_view(view), m_files(files),
      m_runProgress(std::move(runProgress)) {}

wxString ControllerCommands::BlocksLeftOutText(const std::vector<KS_BlockKey>& blocks) {
    wxString text;
    for (const KS_BlockKey& block : blocks) {
        text << (text.empty() ? "Left out, not in sync: " : "; ") << KI_BlockLeftOutText(block);
    }
    return text.empty() ? text : text + ".";
}

// A transfer that moved the program but skipped blocks that are not critical still succeeded;
// the page names the blocks, since the controller and the view may differ in them.
void ControllerCommands::ShowSuccess(std::uint32_t textId,
                                     const std::vector<KS_BlockKey>& blocksLeftOut) {
    const wxString leftOut = BlocksLeftOutText(blocksLeftOut);
    m_view.ShowInfo(leftOut.empty() ? m_view.Text(textId) : m_view.Text(textId) + " " + leftOut);
}

void ControllerCommands::ShowTextError(std::uint32_t textId) {
    m_view.ShowError(m_view.Text(textId));
}

void ControllerCommands::BecomeUntitled(eDOCKIND kind) {
    m_document.kind = kind;
    m_document.title = m_view.Text(text_ids::kUntitled);
    m_document.hasFile = false;
    m_document.path.clear();
}

void ControllerCommands::Read() {
    m_view.LogLine("Read from controller");
    if (!m_files.PromptSaveChanges()) {
        return;
    }
    m_files.HideReportsAndBlankPane();
    m_view.SetBusy(true);
    m_view.LockUpdates(true);
    // The read replaces the program the layout shows; no layout may outlive it.
    m_view.DeleteLayout();
    m_reading = true;
    const KI_CommandOutcome outcome = m_runProgress(KI_ControllerCommand::Read);
    const bool succeeded = ShowReadResult(outcome);
    m_reading = false;
    m_view.RefreshView();
    KeepSuccessInSight(succeeded, text_ids::kReadSuccess, outcome);
    m_view.LockUpdates(false);
    m_view.SetBusy(false);
}

// The rebuilt view shows the page of the parameter it selects, over the success page: the
// success (with any blocks left out) is shown again, so that the technician sees how the
// transfer ended; the parameter's page comes back with the next cell chosen.
void ControllerCommands::KeepSuccessInSight(bool succeeded, std::uint32_t textId,
                                            const KI_CommandOutcome& outcome) {
    if (succeeded) {
        ShowSuccess(textId, outcome.blocksLeftOut);
    }
}

// Whether the read succeeded is the session's to say (readOk); a command that did not end
// (the dialog closed first) shows nothing, as one whose read was not taken in.
bool ControllerCommands::ShowReadResult(const KI_CommandOutcome& outcome) {
    switch (outcome.end) {
    case KI_OperationOutcome::NotStarted:
        m_view.ShowError(LastErrorText(m_facade));
        m_view.LogLine("Read cannot start");
        return false;
    case KI_OperationOutcome::Cancelled:
        ShowTextError(text_ids::kReadCancelled);
        m_view.LogLine("Read cancelled");
        return false;
    case KI_OperationOutcome::Failed:
        ShowTextError(text_ids::kReadFailed);
        m_view.LogLine("Read failed");
        return false;
    default:
        break;
    }
    ShowReadNotTakenIn(outcome);
    if (!outcome.readOk) {
        return false;
    }
    ShowSuccess(text_ids::kReadSuccess, outcome.blocksLeftOut);
    BecomeUntitled(eDocProgram);
    m_view.LogLine("Read OK");
    return true;
}

void ControllerCommands::ShowReadNotTakenIn(const KI_CommandOutcome& outcome) {
    if (outcome.end == KI_OperationOutcome::Done && !outcome.readTakenIn) {
        m_view.ShowError(LastErrorText(m_facade));
    }
}

void ControllerCommands::Diagnose() {
    m_view.LogLine("Diagnose controller");
    if (!m_files.PromptSaveChanges()) {
        return;
    }
    m_files.HideReportsAndBlankPane();
    m_view.LockUpdates(true);
    m_view.DeleteLayout();
    // A view rebuilt while the dialog runs (the read's end rebuilds it) stays empty.
    const eDOCKIND kindBefore = m_document.kind;
    m_document.kind = eDocNone;
    m_reading = true;
    const KI_CommandOutcome outcome = m_runProgress(KI_ControllerCommand::Diagnose);
    const bool succeeded = ShowDiagnoseResult(outcome, kindBefore);
    m_reading = false;
    m_view.RefreshView();
    KeepSuccessInSight(succeeded, text_ids::kDiagnoseSuccess, outcome);
    m_view.LockUpdates(false);
}

bool ControllerCommands::ShowDiagnoseResult(const KI_CommandOutcome& outcome, eDOCKIND kindBefore) {
    switch (outcome.end) {
    case KI_OperationOutcome::NotStarted:
        if (outcome.error == KP_Errors::eERROR_UNKNOWN) {
            ShowTextError(text_ids::kDiagnoseStartFailure);
        } else {
            m_view.ShowError(LastErrorText(m_facade));
        }
        m_document.kind = kindBefore;
        m_view.LogLine("Diagnose cannot start");
        return false;
    case KI_OperationOutcome::Cancelled:
        ShowTextError(text_ids::kDiagnoseCancelled);
        m_document.kind = kindBefore;
        m_view.LogLine("Diagnose cancelled");
        return false;
    case KI_OperationOutcome::Failed:
        ShowTextError(text_ids::kDiagnoseFailed);
        m_document.kind = kindBefore;
        m_view.LogLine("Diagnose failed");
        return false;
    default:
        break;
    }
    ShowReadNotTakenIn(outcome);
    if (!outcome.readOk) {
        return false;
    }
    ShowSuccess(text_ids::kDiagnoseSuccess, outcome.blocksLeftOut);
    BecomeUntitled(eDocDiagnostics);
    m_view.LogLine("Diagnose OK");
    return true;
}

void ControllerCommands::Write() {
    m_view.LogLine("Write to controller");
    if (!m_facade.HasProgLoaded() || m_document.kind != eDocProgram) {
        return;
    }
    // The layout brings a value outside its limits into view and refuses; nothing is written.
    if (!m_view.CheckLayoutValues()) {
        return;
    }
    m_view.SetBusy(true);
    m_files.HideReportsAndBlankPane();
    ShowWriteResult(m_runProgress(KI_ControllerCommand::Write));
    m_view.SetBusy(false);
}

// Partial, as the session decides it: a module of the program that the system lacks was left
// out while the rest was written, or fewer bytes moved than announced on a system of several
// modules. A power cycle that the dialog stopped following (it could not time it) counts as
// one that failed.
void ControllerCommands::ShowWriteResult(const KI_CommandOutcome& outcome) {
    switch (outcome.end) {
    case KI_OperationOutcome::Done:
    case KI_OperationOutcome::ShortTransfer:
        if (outcome.partial != KI_PartialWrite::None) {
            ShowSuccess(text_ids::kPartialWrite, outcome.blocksLeftOut);
            m_view.LogLine("Write OK (Partial)");
        } else {
            ShowSuccess(text_ids::kWriteSuccess, outcome.blocksLeftOut);
            m_view.LogLine("Write OK");
        }
        break;
    case KI_OperationOutcome::NotStarted:
        m_view.ShowError(LastErrorText(m_facade));
        m_view.LogLine("Write cannot start");
        break;
    case KI_OperationOutcome::Cancelled:
        ShowTextError(text_ids::kWriteCancelled);
        m_view.LogLine("Write cancelled");
        break;
    case KI_OperationOutcome::Failed:
        ShowTextError(text_ids::kWriteFailed);
        m_view.LogLine("Write failed");
        break;
    case KI_OperationOutcome::PowerCycled:
        ShowSuccess(text_ids::kWriteAndCycleDone, outcome.blocksLeftOut);
        m_view.LogLine("Write and power cycle OK");
        break;
    case KI_OperationOutcome::PowerCycling:
    case KI_OperationOutcome::PowerCycleFailed:
        ShowTextError(text_ids::kCycleFailed);
        m_view.LogLine("Write OK. Power cycle failed");
        break;
    case KI_OperationOutcome::Waiting:
    case KI_OperationOutcome::Running:
        break;
    }
}

void ControllerCommands::Erase() {
    m_view.LogLine("Tools Erase Controller history");
    const wxString question = m_view.Text(text_ids::kEraseQuestion);
    m_view.ShowBlank();
    if (m_view.Ask(question, wxYES_NO | wxICON_QUESTION) != wxID_YES) {
        return;
    }
    m_view.ShowInfo(m_view.Text(text_ids::kErasing));
    m_session.Start(KI_ControllerCommand::Erase);
    ShowEraseResult(m_session.Outcome());
}

// An erase that started ends later, with the step that ends it (OnCommandStep), even when a read,
// diagnose or write was started before its code came.
void ControllerCommands::ShowEraseResult(const KI_CommandOutcome& outcome) {
    switch (outcome.end) {
    case KI_OperationOutcome::NotStarted:
        m_view.ShowError(LastErrorText(m_facade));
        m_view.LogLine("Erase failed");
        break;
    case KI_OperationOutcome::Done:
        m_view.ShowInfo(m_view.Text(text_ids::kEraseDone));
        m_view.LogLine("Erase successful");
        break;
    case KI_OperationOutcome::Failed:
        ShowTextError(text_ids::kEraseFailed);
        m_view.LogLine("Erase failed");
        break;
    default:
        break;
    }
}

void ControllerCommands::OnCommsNotification(const KI_CommsNotification& notification) {
    const KI_OperationEvent step = m_session.Deliver(notification);
    if (step.step != KI_OperationStep::Ignored) {
        OnCommandStep(m_session.Outcome(step.command));
    }
    OnCommsCode(notification.Code());
}

void ControllerCommands::OnCommandStep(const KI_CommandOutcome& outcome) {
    // Read, Diagnose and Write show their end once their dialog closed.
    if (outcome.command == KI_ControllerCommand::Erase) {
        ShowEraseResult(outcome);
    }
}

void ControllerCommands::OnCommsCode(KS_CommsCode code) {
    switch (code) {
    case eCommsInfoReadStarted:
        m_view.ShowInfo(m_view.Text(text_ids::kConnecting));
        break;
    case eCommsInfoReadDone:
        m_view.ShowInfo(m_view.Text(text_ids::kConnected));
        break;
    case eCommsInfoReadFailed:
        m_view.ShowInfo(m_view.Text(text_ids::kConnectFailed));
        break;
    case eCommsProgramReadDone:
        if (m_facade.ReadOkay()) {
            // Asked so that the visibilities seen now are remembered; the view is rebuilt anyway.
            m_facade.IsViewChange();
            // A read or diagnose of ours rebuilds the view once it has its result.
            if (!m_reading) {
                m_view.SetBusy(true);
                m_view.RefreshView();
                m_view.SetBusy(false);
            }
        } else if (!m_reading) {
            // A read of ours shows this once its dialog closed, from its outcome.
            m_view.ShowError(LastErrorText(m_facade));
        }
        break;
    case eCommsProgramWriteDone:
        if (m_view.HasLayout()) {
            m_view.RedrawLayout();
        }
        break;
    default:
        break;
    }
}
