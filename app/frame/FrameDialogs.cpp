/*
 * Turns menu commands into dialogs and hands what the user settled to the command classes.
 * BindCommands puts a handler for each row into the command table; a plain command then makes its
 * dialog for that one run. The program tools take a detour: the handler calls m_tools, which asks
 * back through the ToolWindows overrides further down. Those fetch the host's layout afresh on
 * each call, since the main window replaces it whenever the view is rebuilt.
 * CreateConversionReports has to run before a report is raised or shown.
 */
#include "frame/FrameDialogs.h"

#include "base/VeskUserPrefs.h"
#include "commands/CommandTable.h"
#include "commands/FrameView.h"
#include "commands/ModuleCommands.h"
#include "commands/NewCommand.h"
#include "commands/PrintCommand.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/ConvReportDialog.h"
#include "dialogs/FindParamDlg.h"
#include "dialogs/ModConvDialog.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/ProgDescriptionDlg.h"
#include "dialogs/ProgrammeCopyDlg.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SystemBuilderDialog.h"
#include "dialogs/ToolsModuleDialogs.h"
#include "frame/WebUpdateCommand.h"
#include "ui/CommandIds.h"
#include "ui/MessageBox.h"
#include "views/ReportPrintout.h"
#include "views/TableLayout.h"
#include "views/TableWindow.h"

#include <wx/log.h>
#include <wx/utils.h>

namespace {

namespace ids = command_ids;

// The builder's import: the programme copy on the program being built; the file it copied from
// when it ended with OK.
std::optional<std::string> ImportSettingsInto(KI_OrvProg& facade, wxWindow& parent) {
    // The parent comes from the caller, not from the host, so the builder can put the copy dialog
    // over itself.
    ProgrammeCopyDlg copy(&parent, facade);
    if (copy.Run() != wxID_OK) {
        return std::nullopt;
    }
    return copy.SourcePath().string();
}

} // namespace

// The main window passes itself as host before its own window is created, so no dialog may be made
// during construction. The report pointers and m_keysAfterFind are declared after m_tools and not
// yet set when it is built, so it must not call back from its constructor either.
FrameDialogs::FrameDialogs(KI_OrvProg& facade, DocumentInfo& document, FrameView& view,
                           FileCommands& files, KI_ControllerSession& session, Host& host)
    : m_facade(facade), m_document(document), m_view(view), m_session(session), m_host(host),
      m_new(std::make_unique<NewCommand>(facade, document, view, files)),
      m_tools(facade, view, static_cast<ToolWindows&>(*this)) {}

// Defined here because NewCommand is only declared in the header, and unique_ptr needs the
// complete type to delete it.
FrameDialogs::~FrameDialogs() = default;

const std::vector<FrameDialogs::Row>& FrameDialogs::Rows() {
    // Built once, on the first call. The rows hold member pointers without an object, which
    // BindCommands supplies.
    static const std::vector<Row> rows{
        {ids::kNew, &FrameDialogs::New},
        {ids::kPrint, &FrameDialogs::Print},
        {ids::kFindParameter, &FrameDialogs::FindParameterCommand},
        {ids::kProgramDescription, &FrameDialogs::Description},
        {ids::kChangeModuleVersion, &FrameDialogs::ChangeVersion},
        {ids::kChangeModuleType, &FrameDialogs::ChangeType},
        {ids::kProgramUpgrade, &FrameDialogs::ProgrammeCopy},
        {ids::kAddRemoveZema, &FrameDialogs::AddRemoveZema},
        {ids::kAddModule, &FrameDialogs::AddModule},
        {ids::kRemoveModule, &FrameDialogs::RemoveModule},
        {ids::kOptions, &FrameDialogs::Options},
        {ids::kCheckWebUpdates, &FrameDialogs::CheckWebUpdates},
        {ids::kAbout, &FrameDialogs::About},
    };
    return rows;
}

void FrameDialogs::BindCommands(CommandTable& table) {
    for (const Row& row : Rows()) {
        // The handler keeps a copy of the member pointer and a bare this, so the table must not
        // run a command once this object is gone.
        const bool bound =
            table.SetHandler(row.commandId, [this, run = row.run] { (this->*run)(); });
        wxASSERT_MSG(bound,
                     wxString::Format("command %u has no row in the command table", row.commandId));
    }
}

// ---- the menu commands ------------------------------------------------------------------------

// The system builder, then the new program.
void FrameDialogs::New() {
    // The builder goes in as a callback: it appears only when NewCommand calls for it, and its
    // ShowModal result goes back there.
    m_new->Run([this] { return RunSystemBuilder(); });
}

int FrameDialogs::RunSystemBuilder() {
    SystemBuilderDialog dialog(
        &m_host.DialogParent(), m_facade,
        system_builder::TemplateFolder(VeskUserPrefs::Instance()->sharedDataDirectory),
        [this](wxWindow& parent) { return ImportSettingsInto(m_facade, parent); });
    return dialog.ShowModal();
}

// The report of the document through the print dialog.
void FrameDialogs::Print() {
    // PrintCommand is a temporary that works through this object, so printing has to be made first
    // and outlive the statement below.
    DialogReportPrinting printing(m_host.DialogParent(), m_facade, m_document);
    PrintCommand(m_facade, m_document, m_view, printing).Run();
}

// Programme copy and the module tools: no save prompt, no log line; the view is rebuilt after.
void FrameDialogs::ProgrammeCopy() {
    // The result is dropped on purpose of the rebuild below: the view is made again even when the
    // copy was cancelled.
    ProgrammeCopyDlg(&m_host.DialogParent(), m_facade).Run();
    m_view.RefreshView();
}

void FrameDialogs::AddModule() {
    ToolsAddModule dialog(&m_host.DialogParent());
    if (dialog.ShowModal() == wxID_OK) {
        ModuleCommands(m_facade, m_view).Add(dialog.ModuleIdText(), dialog.DfvnText());
    }
}

void FrameDialogs::RemoveModule() {
    ToolsRemoveModule dialog(&m_host.DialogParent());
    if (dialog.ShowModal() == wxID_OK) {
        ModuleCommands(m_facade, m_view).Remove(dialog.ModuleIdText());
    }
}

// OK may have changed the mode and the language: the menus, bars and view are made again.
void FrameDialogs::Options() {
    m_view.LogLine("Tools Options");
    // Logged and hidden before the dialog opens, so both happen even if the user then cancels.
    m_view.HideReportsAndBlankPane();
    OptionsDialog dialog(&m_host.DialogParent(), m_facade, *VeskUserPrefs::Instance());
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    // Stays until the function returns, so the busy cursor covers the whole of RemakeMode.
    wxBusyCursor busy;
    m_host.RemakeMode();
}

void FrameDialogs::About() {
    CAboutDlg dialog(&m_host.DialogParent(), m_facade);
    dialog.ShowModal();
    m_view.LogLine("Help About");
}

void FrameDialogs::CheckWebUpdates() {
    web_update::RunCommand(m_host.DialogParent(), &m_facade, *VeskUserPrefs::Instance());
}

// Program tools: find, description comments, type and version conversion, ZEMA.
void FrameDialogs::FindParameterCommand() {
    // Not to be confused with this class's own FindParameter(name), which is the search that the
    // tool command asks for.
    m_tools.FindParameter();
}
void FrameDialogs::Description() {
    m_tools.Description();
}
void FrameDialogs::ChangeType() {
    m_tools.ChangeType();
}
void FrameDialogs::ChangeVersion() {
    m_tools.ChangeVersion();
}
void FrameDialogs::AddRemoveZema() {
    m_tools.AddRemoveZema();
}

// ---- the controller commands' progress --------------------------------------------------------

// The session starts the command, a write with the power cycle the preference asks for; the
// dialog shows how it goes, and the session says how it ended.
KI_CommandOutcome FrameDialogs::RunProgressDialog(KI_ControllerCommand command) {
    const bool write = command == KI_ControllerCommand::Write;
    // Only a write can ask for the power cycle: with the preference on, Read still passes false,
    // because write is false and the preference is not even looked at.
    m_session.Start(command, write && VeskUserPrefs::Instance()->performPowerCycle);
    ProgressDialog dialog(&m_host.DialogParent(), m_session, write);
    return dialog.Run();
}

// ---- the program tools' dialogs and reports ---------------------------------------------------

void FrameDialogs::CreateConversionReports() {
    // The finder asks for the layout when it is called, not now, so reports that live through many
    // view rebuilds still search the current one.
    const auto finder = [this](const std::string& name) { return FindParameter(name); };
    // Both reports are children of the main window, which destroys them; the pointers kept here
    // own nothing.
    m_typeReport = new ConvReportType(&m_host.DialogParent(), m_facade, finder);
    m_versionReport = new ConvReportVer(&m_host.DialogParent(), m_facade, finder);
}

void FrameDialogs::HideReports() {
    for (ConvReportDialog* report : {m_typeReport, m_versionReport}) {
        // The pointers are null until CreateConversionReports, so hiding is allowed before then.
        if (report != nullptr) {
            report->ShowReport(false);
        }
    }
}

// Any kind other than kType gets the version report; RunConversionDialog splits the kinds the same
// way, which keeps dialog and report paired.
ConvReportDialog* FrameDialogs::ReportOf(ConversionKind kind) const {
    return kind == ConversionKind::kType ? m_typeReport : m_versionReport;
}

// False means either that there is no layout yet or that the layout did not find the name.
bool FrameDialogs::FindParameter(const std::string& name) {
    LayoutManager* layout = m_host.CurrentLayout();
    return layout != nullptr && layout->FindParameter(name);
}

bool FrameDialogs::HasTableLayout() const {
    // A dynamic_cast of null gives null, so a missing layout and a layout of another type both
    // answer false.
    return dynamic_cast<TableLayout*>(m_host.CurrentLayout()) != nullptr;
}

std::optional<std::string> FrameDialogs::AskParameterName() {
    FindParamDlg dialog(dynamic_cast<TableLayout*>(m_host.CurrentLayout()), &m_host.DialogParent());
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    // Taken while the dialog still exists; they wait in the member until PassKeysTypedAfterFind,
    // after the search.
    m_keysAfterFind = dialog.TakeKeysAfterEnter();
    return dialog.ChosenName();
}

void FrameDialogs::PassKeysTypedAfterFind(bool found) {
    // Moved into a local that ends with this function, so after a failed search the keys are
    // delivered to no one.
    HeldKeys keys = std::move(m_keysAfterFind);
    // The found cell's grid has the window's focus: the keys reach it, and whatever they open
    // (the cell's editor), as if typed there.
    if (wxWindow* cell = found ? ChosenCellWindow() : nullptr) {
        keys.DeliverTo(*cell);
    }
}

// Null when the layout is missing or has no tables, and also when no table is active;
// PassKeysTypedAfterFind then delivers nothing.
wxWindow* FrameDialogs::ChosenCellWindow() const {
    const auto* tables = dynamic_cast<const TableLayout*>(m_host.CurrentLayout());
    const Table* table = tables != nullptr ? tables->ActiveTable() : nullptr;
    return table != nullptr ? table->Grid() : nullptr;
}

bool FrameDialogs::EditDescription() {
    ProgDescriptionDlg dialog(&m_host.DialogParent(), &m_facade);
    return dialog.ShowModal() == wxID_OK;
}

int FrameDialogs::RunConversionDialog(ConversionKind kind) {
    if (kind == ConversionKind::kType) {
        ModConvType dialog(&m_host.DialogParent(), m_facade);
        return dialog.Run();
    }
    ModConvVersion dialog(&m_host.DialogParent(), m_facade);
    return dialog.Run();
}

bool FrameDialogs::IsReportShown() const {
    // Asked of the class, not of the two pointers here, so a shown report of either kind counts.
    return ConvReportDialog::IsAnyShown();
}

void FrameDialogs::RaiseReport(ConversionKind kind) {
    // Needs the reports to exist: unlike HideReports, this and ShowReport use the pointer
    // directly.
    ReportOf(kind)->Raise();
}

void FrameDialogs::ShowReport(ConversionKind kind) {
    ReportOf(kind)->ShowReport(true);
}

void FrameDialogs::ShowErrorBox(const wxString& text, const wxString& caption) {
    // Without wxDIALOG_NO_PARENT, which the main window's ShowBox sets, wx may give the box the
    // active window as its owner.
    ShowMessageBox(text, caption, wxOK | wxICON_ERROR);
}
