// The main window's commands on the connected controller system: Read, Diagnose, Write and Erase,
// and the window's reactions to the comms notifications. Each runs through the frame's controller
// session: Read, Diagnose and Write through a runner the frame gives, which starts the command
// and shows its progress dialog, Erase directly, its end told by the session as the steps come.
// The session's outcome (whether a read was taken in, whether a write was partial, the blocks
// left out, how an erase ended) becomes a page of the information pane and the document's new
// state.
#pragma once

#include "commands/DocumentInfo.h"

#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "facade/operations/KI_ControllerSession.h"

#include <wx/string.h>

#include <functional>

class FileCommands;
class FrameView;

class ControllerCommands {
public:
    // Starts the read, diagnose or write in the session, runs the modal progress dialog over it
    // and answers the session's outcome of it.
    using ProgressRunner = std::function<KI_CommandOutcome(KI_ControllerCommand command)>;

    ControllerCommands(KI_OrvProg& facade, KI_ControllerSession& session, DocumentInfo& document,
                       FrameView& view, FileCommands& files, ProgressRunner runProgress);

    void Read();
    void Diagnose();
    void Write();
    void Erase();
    // Hands the notification to the session (the comms manager and the commands have it first),
    // then reacts to the step of the command it was for and to the code.
    void OnCommsNotification(const KI_CommsNotification& notification);
    // The window's reaction to a step of a command, once the session has had the notification:
    // an erase shows its end, whether or not a later command runs.
    void OnCommandStep(const KI_CommandOutcome& outcome);
    // The window's reaction to a notification, once the comms manager and the session have
    // handled it.
    void OnCommsCode(KS_CommsCode code);

    void SetProgressRunner(ProgressRunner runProgress) { m_runProgress = std::move(runProgress); }

    // The text of the blocks the last read or write left out, not being in sync: empty when it
    // left none.
    static wxString BlocksLeftOutText(const std::vector<KS_BlockKey>& blocks);

private:
    // True when the transfer succeeded.
    bool ShowReadResult(const KI_CommandOutcome& outcome);
    bool ShowDiagnoseResult(const KI_CommandOutcome& outcome, eDOCKIND kindBefore);
    void KeepSuccessInSight(bool succeeded, std::uint32_t textId, const KI_CommandOutcome& outcome);
    void ShowWriteResult(const KI_CommandOutcome& outcome);
    void ShowEraseResult(const KI_CommandOutcome& outcome);
    // A read or diagnose whose transfer ended but whose program the facade could not take in.
    void ShowReadNotTakenIn(const KI_CommandOutcome& outcome);
    // The document the read or diagnose filled: untitled, without a file.
    void BecomeUntitled(eDOCKIND kind);
    void ShowSuccess(std::uint32_t textId, const std::vector<KS_BlockKey>& blocksLeftOut);
    void ShowTextError(std::uint32_t textId);

    KI_OrvProg& m_facade;
    KI_ControllerSession& m_session;
    DocumentInfo& m_document;
    FrameView& m_view;
    FileCommands& m_files;
    ProgressRunner m_runProgress;
    // A read or diagnose of ours runs: the view is rebuilt once, when it ends.
    bool m_reading = false;
};
