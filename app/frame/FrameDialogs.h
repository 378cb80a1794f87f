// Where the main window runs the dialogs of its menu commands and the progress dialog of Read,
// Diagnose and Write: each menu command that opens one is a row of Rows(), the command's id
// beside the function that makes and shows its dialog, and the program tools' commands ask for
// theirs through ToolWindows, which this class implements. The frame binds the rows into its
// command table and learns nothing of any dialog. Made elsewhere: the file choosers of Open and
// Save As (the window's, asked for by the file commands) and the programme copy's (its own); the
// update check's dialogs, since the check runs on a thread of its own and outlives the command
// (its row only starts it, with the modeless progress of WebUpdateCommand, and the check asks
// for the others through WxUpdateCheckGui as it goes); and the conditions of use, shown before
// the window exists.
#pragma once

#include "commands/ToolCommands.h"
#include "dialogs/HeldKeys.h"

#include "facade/operations/KI_ControllerSession.h"

#include <cstdint>
#include <memory>
#include <vector>

class CommandTable;
class ConvReportDialog;
struct DocumentInfo;
class FileCommands;
class FrameView;
class KI_OrvProg;
class LayoutManager;
class NewCommand;
class wxWindow;

class FrameDialogs : private ToolWindows {
public:
    // What the dialogs need of the main window besides its view.
    class Host {
    public:
        virtual ~Host() = default;
        // The parent of every dialog.
        virtual wxWindow& DialogParent() = 0;
        // The program view's layout; null before the first rebuild.
        virtual LayoutManager* CurrentLayout() const = 0;
        // Makes the current mode's menus, bars and view again, after the options changed the
        // mode or the language.
        virtual void RemakeMode() = 0;
    };

    // A menu command and what it runs.
    struct Row {
        std::uint32_t commandId;
        void (FrameDialogs::*run)();
    };

    // Everything must outlive the object.
    FrameDialogs(KI_OrvProg& facade, DocumentInfo& document, FrameView& view, FileCommands& files,
                 KI_ControllerSession& session, Host& host);
    ~FrameDialogs() override;
    FrameDialogs(const FrameDialogs&) = delete;
    FrameDialogs& operator=(const FrameDialogs&) = delete;

    // Every row's command runs its function; a row whose command the table does not have is a
    // fault of the program, which wx reports.
    void BindCommands(CommandTable& table);
    // The two conversion reports, made hidden over the host's window once it exists.
    void CreateConversionReports();
    ConvReportDialog* TypeReport() const { return m_typeReport; }
    ConvReportDialog* VersionReport() const { return m_versionReport; }
    void HideReports();
    // The progress dialog of a controller command the session starts here.
    KI_CommandOutcome RunProgressDialog(KI_ControllerCommand command);

private:
    static const std::vector<Row>& Rows();

    // The menu commands, one each.
    void New();
    void Print();
    void ProgrammeCopy();
    void AddModule();
    void RemoveModule();
    void Options();
    void About();
    void CheckWebUpdates();
    void FindParameterCommand();
    void Description();
    void ChangeType();
    void ChangeVersion();
    void AddRemoveZema();

    int RunSystemBuilder();

    // What the program tools' commands need of the window.
    bool HasTableLayout() const override;
    std::optional<std::string> AskParameterName() override;
    bool FindParameter(const std::string& name) override;
    void PassKeysTypedAfterFind(bool found) override;
    bool EditDescription() override;
    int RunConversionDialog(ConversionKind kind) override;
    bool IsReportShown() const override;
    void RaiseReport(ConversionKind kind) override;
    void ShowReport(ConversionKind kind) override;
    void ShowErrorBox(const wxString& text, const wxString& caption) override;

    ConvReportDialog* ReportOf(ConversionKind kind) const;
    // The window of the table whose cell is chosen; none without tables.
    wxWindow* ChosenCellWindow() const;

    KI_OrvProg& m_facade;
    DocumentInfo& m_document;
    FrameView& m_view;
    KI_ControllerSession& m_session;
    Host& m_host;
    std::unique_ptr<NewCommand> m_new;
    ToolCommands m_tools;
    ConvReportDialog* m_typeReport = nullptr;
    ConvReportDialog* m_versionReport = nullptr;
    // The keys typed after the find dialog's Enter, until the search has found their cell.
    HeldKeys m_keysAfterFind;
};
