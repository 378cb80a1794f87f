/*
 * Offers the available updates in a checkable list and hands the chosen ones to a separate updater
 * process. UpdateChoice holds the rows and their checks; the list control mirrors them by index,
 * and the Download button follows whether a row is checked. A download writes the list file, asks
 * whether the program should quit, starts the updater and only then closes the dialog and, if
 * agreed, the main window. The dialog is modeless and destroys itself, and a failure or Cancel on
 * the way leaves it open for another try.
 */
#include "dialogs/DBUpdateDlg.h"

#include "base/VeskUserPrefs.h"
#include "dialogs/DialogSupport.h"
#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/MessageBox.h"

#include "facade/KI_AppServices.h"
#include "facade/KI_OrvProg.h"
#include "platform/StandardFolders.h"
#include "services/CSingleton.h"
#include "services/KD_Resource.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Holds one replaceable check shared by all dialogs. It is a function-local static, so it exists
// from first use; while it is empty, FoldersOf falls back to CanReplaceFilesIn.
std::function<bool(const std::string&)>& ProgramFolderCheck() {
    static std::function<bool(const std::string&)> check;
    return check;
}

// No interface text says this: a system-wide install is not ours to replace.
constexpr const char* kPackageManagerNote =
    "Updates of the program itself come from your system's package manager.";
constexpr const char* kListFileName = "FileList.txt";
constexpr const char* kLogSource = "WebUpdate";

// Sizes in dialog units, columns in pixels.
constexpr int kWidth = 284;
constexpr int kExplanationHeight = 34;
constexpr int kUpdatesHeight = 168;
constexpr int kDownloadAllWidth = 59;
constexpr int kDownloadWidth = 67;
constexpr int kCancelWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kNameColumn = 295;
constexpr int kOldVersionColumn = 75;
constexpr int kNewVersionColumn = 50;

wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

// Goes through wxString to turn core text into UTF-8, the encoding in which the rows are kept.
// FromUtf8 turns them back for display.
std::string Utf8FromCore(const std::string& text) {
    return FromCoreText(text).ToStdString(wxConvUTF8);
}

// The texts of the rows: the interface texts, the facade's database names and the text
// library's language names.
class DialogRowSources : public UpdateRowSources {
public:
    explicit DialogRowSources(KI_OrvProg* facade) : m_facade(facade) {
        std::uint32_t primary = 0;
        std::uint32_t second = 0;
        // Read once, because LanguageName uses the library's language index as a position in this
        // list. The primary and second languages are required by the call but not used.
        Resource().GetSupportedLanguagesList(m_languages, primary, second);
    }

    std::string Text(UpdateRowText text) override {
        return InterfaceText(TextId(text)).ToStdString(wxConvUTF8);
    }

    std::string DatabaseName(std::uint16_t moduleId) override {
        if (m_facade != nullptr) {
            return Utf8FromCore(m_facade->GetDBName(moduleId));
        }
        // Without a facade the module id stands in for the name, as four upper-case hex digits: 26
        // becomes "001A". Four digits and the terminator fit the buffer.
        char id[8];
        std::snprintf(id, sizeof id, "%04X", moduleId);
        return id;
    }

    std::optional<std::string> LanguageName(const std::string& code) override {
        std::uint32_t index = 0;
        // The index comes from a separate lookup, so it is checked against the list before use. An
        // unknown code or an index past the end yields no name.
        if (!Resource().GetSupportedLanguagesIndex(&index, code) || index >= m_languages.size()) {
            return std::nullopt;
        }
        return Utf8FromCore(m_languages[index]);
    }

private:
    static std::uint32_t TextId(UpdateRowText text) {
        // A value added to UpdateRowText needs its own case here, or it falls through to text id
        // 0.
        switch (text) {
        case UpdateRowText::kNotInstalled:
            return text_ids::kUpdateNotInstalled;
        case UpdateRowText::kDatabaseFor:
            return text_ids::kUpdateDatabaseFor;
        case UpdateRowText::kProgrammeTemplate:
            return text_ids::kUpdateProgrammeTemplate;
        case UpdateRowText::kGenericStrings:
            return text_ids::kUpdateGenericStrings;
        case UpdateRowText::kCommonStrings:
            return text_ids::kUpdateCommonStrings;
        case UpdateRowText::kFor:
            return text_ids::kUpdateFor;
        case UpdateRowText::kApplication:
            return text_ids::kUpdateApplication;
        case UpdateRowText::kPlugIn:
            return text_ids::kUpdatePlugIn;
        case UpdateRowText::kSystemTemplate:
            return text_ids::kUpdateSystemTemplate;
        }
        return 0;
    }

    static KD_Resource& Resource() { return *CSingleton<KD_Resource>::Instance(); }

    KI_OrvProg* m_facade;
    std::vector<std::string> m_languages;
};

UpdateFolders FoldersOf(const VeskUserPrefs& prefs) {
    UpdateFolders folders;
    folders.orvaneDirectory = prefs.orvaneDirectory;
    folders.sharedDataDirectory = prefs.sharedDataDirectory;
    folders.sharedFilesPath = prefs.sharedFilesPath;
    folders.languageName = prefs.languageName;
    const auto& check = ProgramFolderCheck();
    folders.programFolderWritable =
        check ? check(prefs.orvaneDirectory) : CanReplaceFilesIn(prefs.orvaneDirectory);
    return folders;
}

void Log(const std::string& line) {
    KI_AppServices::LogGUI(kLogSource, line);
}

} // namespace

void DBUpdateDlg::SetProgramFolderCheck(std::function<bool(const std::string&)> check) {
    // Takes effect for dialogs constructed afterwards, since the constructor reads the check
    // through FoldersOf. An empty function brings back the built-in check.
    ProgramFolderCheck() = std::move(check);
}

DBUpdateDlg::DBUpdateDlg(wxWindow* mainWindow, const UpdateLists& updates, RenewerLaunch launch,
                         KI_OrvProg* facade, VeskUserPrefs& prefs)
    : wxDialog(mainWindow, wxID_ANY, InterfaceText(text_ids::kUpdateCaption)),
      m_mainWindow(mainWindow), m_prefs(prefs), m_launch(std::move(launch)) {
    // The sources object ends with the constructor, so UpdateChoice may use it while building the
    // rows but must not keep a reference to it.
    DialogRowSources sources(facade);
    m_choice = std::make_unique<UpdateChoice>(updates, FoldersOf(prefs), sources, Log);

    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    wxString explanation = InterfaceText(text_ids::kUpdateExplanation);
    // Asked after the choice is built and before the text is wrapped, so that the added note is
    // wrapped with the rest of the explanation.
    if (m_choice->ProgramUpdatesLeftToPackageManager()) {
        explanation << "\n" << kPackageManagerNote;
    }
    m_explanation = new wxStaticText(this, wxID_ANY, explanation);
    m_explanation->Wrap(ConvertDialogToPixels(wxSize(kWidth, 0)).x);
    m_explanation->SetMinSize(ConvertDialogToPixels(wxSize(kWidth, kExplanationHeight)));

    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition,
                            ConvertDialogToPixels(wxSize(kWidth, kUpdatesHeight)), wxLC_REPORT);
    m_list->EnableCheckBoxes();
    m_list->AppendColumn(InterfaceText(text_ids::kUpdateName), wxLIST_FORMAT_LEFT, kNameColumn);
    m_list->AppendColumn(InterfaceText(text_ids::kUpdateOldVersion), wxLIST_FORMAT_LEFT,
                         kOldVersionColumn);
    m_list->AppendColumn(InterfaceText(text_ids::kUpdateNewVersion), wxLIST_FORMAT_LEFT,
                         kNewVersionColumn);
    // The widths are the least a column takes: its header's words (larger at a larger scale or in
    // another language) widen it.
    for (int column = 0; column < m_list->GetColumnCount(); ++column) {
        // The configured width is saved first because the automatic sizing overwrites it. For a
        // column of 50, a header needing 72 gives 72 and one needing 40 leaves 50.
        const int least = m_list->GetColumnWidth(column);
        m_list->SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
        m_list->SetColumnWidth(column, std::max(least, m_list->GetColumnWidth(column)));
    }

    m_downloadAll = new wxButton(this, wxID_ANY, InterfaceText(text_ids::kUpdateDownloadAll));
    m_downloadAll->SetMinSize(ConvertDialogToPixels(wxSize(kDownloadAllWidth, kButtonHeight)));
    m_download = new wxButton(this, wxID_ANY, InterfaceText(text_ids::kUpdateDownload));
    m_download->SetMinSize(ConvertDialogToPixels(wxSize(kDownloadWidth, kButtonHeight)));
    auto* cancel = new wxButton(this, wxID_CANCEL);
    cancel->SetMinSize(ConvertDialogToPixels(wxSize(kCancelWidth, kButtonHeight)));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_downloadAll);
    buttons->AddSpacer(gap);
    buttons->Add(m_download);
    buttons->AddStretchSpacer();
    buttons->Add(cancel);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_explanation, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(m_list, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizerAndFit(sizer);

    m_download->SetDefault();
    // Nothing can be downloaded until a row is checked; FollowChecks enables the button from then
    // on.
    m_download->Disable();
    // Filled before the list handlers are bound, so events raised by inserting rows do not reach
    // them.
    FillList();

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &DBUpdateDlg::OnItemSelected, this);
    m_list->Bind(wxEVT_LIST_ITEM_CHECKED, &DBUpdateDlg::OnItemChecked, this);
    m_list->Bind(wxEVT_LIST_ITEM_UNCHECKED, &DBUpdateDlg::OnItemChecked, this);
    m_downloadAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDownloadAll(); });
    m_download->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDownload(); });
    // Modeless: Cancel, Esc (which presses Cancel) and the title bar's close end the dialog.
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    CentreOnParent();
}

DBUpdateDlg::~DBUpdateDlg() {
    // Overwrites the proxy password before its memory is released. A plain memset could be dropped
    // by the optimiser because the string is not read again; explicit_bzero is not.
    explicit_bzero(m_launch.proxyPassword.data(), m_launch.proxyPassword.size());
}

std::string DBUpdateDlg::DefaultRenewer() {
    return StandardFolders::ProgramFolder() + "/Renewer";
}

// Item n of the list is row n of the choice. The event handlers rely on this when they use the
// item index for both, so sorting the control or inserting other items would switch the wrong
// updates.
void DBUpdateDlg::FillList() {
    const std::vector<UpdateRow>& rows = m_choice->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const long item = m_list->InsertItem(static_cast<long>(i), FromUtf8(rows[i].text));
        m_list->SetItem(item, 1, FromUtf8(rows[i].oldVersion));
        m_list->SetItem(item, 2, FromUtf8(rows[i].newVersion));
    }
}

// Selecting a row, by click or by key, switches its check box; the check box itself, too.
void DBUpdateDlg::OnItemSelected(wxListEvent& event) {
    const long item = event.GetIndex();
    // The choice is switched first and the box is then set from it. For an unchecked row 2, Toggle
    // makes it checked and CheckItem ticks the box; if that raises a checked event, OnItemChecked
    // stores the same value again and does not switch it back.
    m_choice->Toggle(static_cast<std::size_t>(item));
    m_list->CheckItem(item, m_choice->Rows()[static_cast<std::size_t>(item)].checked);
    FollowChecks();
}

void DBUpdateDlg::OnItemChecked(wxListEvent& event) {
    const long item = event.GetIndex();
    // Serves checking and unchecking alike, so the new state is read from the control instead of
    // being derived from the event type.
    m_choice->SetChecked(static_cast<std::size_t>(item), m_list->IsItemChecked(item));
    FollowChecks();
}

void DBUpdateDlg::FollowChecks() {
    m_download->Enable(m_choice->AnyChecked());
}

void DBUpdateDlg::OnDownloadAll() {
    // The choice and the boxes are both set, as the choice supplies the downloads and the boxes
    // are what the user sees. If OnDownload is then cancelled or fails, every row stays checked.
    m_choice->CheckAll();
    for (long item = 0; item < m_list->GetItemCount(); ++item) {
        m_list->CheckItem(item, true);
    }
    FollowChecks();
    OnDownload();
}

// The order matters: the list file must be on disk before the updater starts, and the updater must
// be running before any window is closed. Each step that fails returns early and leaves the dialog
// as it was.
void DBUpdateDlg::OnDownload() {
    const std::string listFile = m_prefs.sharedDataDirectory + "/" + kListFileName;
    // Written before the question is asked, so a Cancel below leaves the file behind; the next
    // download writes it again from the current checks.
    if (!WriteUpdateListFile(listFile, m_choice->Downloads())) {
        Log("the list of downloads could not be written to " + listFile);
        ShowMessageBox("The list of downloads could not be written:\n" + FromUtf8(listFile),
                       wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // An update of the program itself leaves only OK, which quits, or Cancel. For data alone there
    // is also No, which starts the updater while the program stays open.
    const bool quit = m_choice->ApplicationChecked();
    const int answer = quit ? ShowMessageBox(InterfaceText(text_ids::kUpdateQuitForProgram),
                                             wxOK | wxCANCEL | wxICON_INFORMATION, this)
                            : ShowMessageBox(InterfaceText(text_ids::kUpdateQuitForData),
                                             wxYES_NO | wxCANCEL | wxICON_INFORMATION, this);
    if (answer == wxID_CANCEL) {
        return;
    }
    // OK comes from the first question and Yes from the second; No gives false here but still goes
    // on to HandOver.
    const bool closing = answer == wxID_OK || answer == wxID_YES;
    if (!HandOver(closing)) {
        return;
    }
    if (closing) {
        // The normal close, with its save prompt; the updater waits for this process to end.
        if (m_mainWindow != nullptr) {
            // A local copy is captured because the dialog is destroyed below, and the queued call
            // runs after this handler has returned. Capturing this would leave the lambda with a
            // dead dialog.
            wxWindow* mainWindow = m_mainWindow;
            mainWindow->CallAfter([mainWindow] { mainWindow->Close(); });
        }
    }
    Destroy();
}

bool DBUpdateDlg::HandOver(bool closing) {
    // Set anew on every attempt, since after a failed start the dialog stays open and the next
    // answer may differ. The process id is given only when the program is going to close;
    // otherwise the updater gets none to wait for.
    m_launch.programProcess = closing ? std::optional<pid_t>(getpid()) : std::nullopt;
    std::string error;
    const std::optional<pid_t> started = StartRenewer(m_launch, error);
    // No process id means the start failed. The reason goes to the log and to the user, and the
    // false result keeps OnDownload from closing anything.
    if (!started) {
        Log("the updater could not be started: " + error);
        ShowMessageBox("The updater could not be started:\n" + FromUtf8(error),
                       wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    Log("the updater was started as process " + std::to_string(*started));
    return true;
}
