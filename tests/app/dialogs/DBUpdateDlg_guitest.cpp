// The update dialog: its rows and columns, a click that switches a row's check box, the list it
// writes, the confirmation by what was checked, and the hand-over to a stand-in updater.
#include "dialogs/DBUpdateDlg.h"
#include "support/ProgramFolderAsAUser.h"

#include "base/VeskUserPrefs.h"
#include "libs/update/StandInUpdater.h"
#include "update/RenewerInput.h"

#include "libs/update/UpdateResults.h"
#include "support/FileSearch.h"
#include "support/GuiTest.h"
#include "support/TempFolder.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

using testing::HasSubstr;
using testing::Not;

// Answers the confirmation after checking its text, buttons and icon.
class Confirmation : public wxExpectModalBase<wxMessageDialog, Confirmation> {
public:
    Confirmation(const wxString& text, long style, int answer)
        : m_text(text), m_style(style), m_answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override {
        EXPECT_EQ(box->GetMessage(), m_text);
        constexpr long kButtonsAndIcon = wxOK | wxCANCEL | wxYES_NO | wxICON_MASK;
        EXPECT_EQ(box->GetMessageDialogStyle() & kButtonsAndIcon, m_style);
        return m_answer;
    }
    wxString GetDefaultDescription() const override { return "confirmation \"" + m_text + "\""; }

private:
    wxString m_text;
    long m_style;
    int m_answer;
};

const wxString kQuitForProgram = "_You must restart the orvane for application updates.\nPress OK "
                                 "to quit Orvane and start downloading";
const wxString kQuitForData =
    "_You should restart the orvane for database updates to take effect.\nClick \"Yes\" to quit "
    "and download or \"No\" To download without quiting.";
constexpr long kOkCancel = wxOK | wxCANCEL | wxICON_INFORMATION;
constexpr long kYesNoCancel = wxYES_NO | wxCANCEL | wxICON_INFORMATION;

std::vector<wxString> ColumnTexts(wxListCtrl& list, int column) {
    std::vector<wxString> texts;
    for (long item = 0; item < list.GetItemCount(); ++item) {
        texts.push_back(list.GetItemText(item, column));
    }
    return texts;
}

// What a click on a row does first: the row becomes the selected one.
void ClickRow(wxListCtrl& list, long item) {
    for (long other = 0; other < list.GetItemCount(); ++other) {
        list.SetItemState(other, 0, wxLIST_STATE_SELECTED);
    }
    list.SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    gui_test::RunPendingEvents();
}

class DBUpdateDlgTest : public testing::Test {
protected:
    DBUpdateDlgTest() {
        for (const char* name : {"program", "data", "data/files"}) {
            std::filesystem::create_directories(m_folder.Path() / name);
        }
        m_prefs.orvaneDirectory = Path("program");
        m_prefs.sharedDataDirectory = Path("data");
        m_prefs.sharedFilesPath = Path("data/files");
        m_frame = new wxFrame(nullptr, wxID_ANY, "main window");
        m_frame->Show();
    }
    ~DBUpdateDlgTest() override {
        if (m_dialog) {
            gui_test::DeleteTestWindow(m_dialog.get());
        }
        if (m_frame) {
            gui_test::DeleteTestWindow(m_frame.get());
        }
    }

    std::string Path(const std::string& name) const {
        return std::filesystem::canonical(m_folder.Path()).string() + "/" + name;
    }
    std::string ListFile() const { return Path("data/FileList.txt"); }

    DBUpdateDlg& Open(const UpdateLists& updates, const std::string& userName = "",
                      const std::string& password = "") {
        RenewerLaunch launch;
        launch.program = m_updater.Program();
        launch.proxyUserName = userName;
        launch.proxyPassword = password;
        m_dialog = new DBUpdateDlg(m_frame.get(), updates, std::move(launch), nullptr, m_prefs);
        gui_test::ShowAndWait(*m_dialog);
        return *m_dialog;
    }

    ProgramFolderAsAUser m_asAUser;
    TempFolder m_folder;
    StandInUpdater m_updater{m_folder};
    VeskUserPrefs m_prefs{m_folder / "prefs"};
    wxWeakRef<wxFrame> m_frame;
    wxWeakRef<DBUpdateDlg> m_dialog;
};

TEST_F(DBUpdateDlgTest, OpensWithCheckBoxesColumnsAndGroupedRows) {
    UpdateLists updates;
    updates.databases = {MakeUpdate("notes.txt", "", {UpdateResult::kNotInstalled, 0, 0}),
                         MakeUpdate("MDF0100.xmkv", "MDB", {2, 4, 0}, {2, 5, 0})};
    updates.programs = {MakeUpdate("Orvane6", "", {6, 0, 12}, {6, 1, 0})};
    DBUpdateDlg& dialog = Open(updates);
    EXPECT_EQ(dialog.GetTitle(), "_Updates from the net");
    wxListCtrl& list = *dialog.List();
    EXPECT_TRUE(list.HasCheckBoxes());
    const struct {
        const char* text;
        int width;
    } columns[] = {{"_Name", 295}, {"_Old Version", 75}, {"_New Version", 50}};
    ASSERT_EQ(list.GetColumnCount(), 3);
    for (int column = 0; column < 3; ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list.GetColumn(column, item);
        EXPECT_EQ(item.GetText(), columns[column].text);
        // The least width: a header's words widen their column.
        EXPECT_GE(list.GetColumnWidth(column), columns[column].width);
    }
    EXPECT_THAT(ColumnTexts(list, 0),
                testing::ElementsAre("_Orvane application", "_Database for 0100", "notes.txt"));
    EXPECT_THAT(ColumnTexts(list, 1), testing::ElementsAre("6.0.12", "v2.4", "_None Exist"));
    EXPECT_THAT(ColumnTexts(list, 2), testing::ElementsAre("6.1.0", "v2.5", "v2.5"));
    EXPECT_FALSE(dialog.DownloadButton()->IsEnabled());
    EXPECT_TRUE(dialog.DownloadAllButton()->IsEnabled());
    EXPECT_EQ(dialog.DownloadButton()->GetLabel(), "_&Download Selected");
    EXPECT_EQ(dialog.DownloadAllButton()->GetLabel(), "_Download &All");
    EXPECT_THAT(dialog.Explanation()->GetLabel().utf8_string(), Not(HasSubstr("package")));

    ClickRow(list, 1);
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "update-dialog");
}

// A click switches the row's check box over; Download is enabled while any row is checked.
TEST_F(DBUpdateDlgTest, AClickSwitchesTheCheckAndDownloadFollows) {
    UpdateLists updates;
    updates.databases = {MakeUpdate("MDF0100.xmkv", "MDB"), MakeUpdate("notes.txt")};
    DBUpdateDlg& dialog = Open(updates);
    wxListCtrl& list = *dialog.List();
    const struct {
        long clicked;
        bool firstChecked;
        bool secondChecked;
    } steps[] = {{0, true, false}, {1, true, true}, {0, false, true}, {1, false, false}};
    for (const auto& step : steps) {
        ClickRow(list, step.clicked);
        EXPECT_EQ(list.IsItemChecked(0), step.firstChecked) << "after a click on " << step.clicked;
        EXPECT_EQ(list.IsItemChecked(1), step.secondChecked);
        EXPECT_EQ(dialog.Choice().Rows()[0].checked, step.firstChecked);
        EXPECT_EQ(dialog.DownloadButton()->IsEnabled(), step.firstChecked || step.secondChecked);
    }
    // The check box itself, without selecting.
    list.CheckItem(1, true);
    gui_test::RunPendingEvents();
    EXPECT_TRUE(dialog.Choice().Rows()[1].checked);
    EXPECT_TRUE(dialog.DownloadButton()->IsEnabled());
}

// A person's clicks: on a row's text the row is selected and its check switches; on the check box
// it switches once, not again by the selection that comes with the click.
TEST_F(DBUpdateDlgTest, ThroughTheXServerAClickOnTheTextOrTheCheckBoxSwitchesOnce) {
    UpdateLists updates;
    updates.databases = {MakeUpdate("MDF0100.xmkv", "MDB"), MakeUpdate("notes.txt")};
    DBUpdateDlg& dialog = Open(updates);
    wxListCtrl& list = *dialog.List();
    ASSERT_TRUE(gui_test::WaitForFocus(list));
    wxUIActionSimulator mouse;
    const auto clickAt = [&](long item, int x) {
        wxRect rect;
        ASSERT_TRUE(list.GetItemRect(item, rect));
        mouse.MouseMove(list.ClientToScreen(wxPoint(rect.x + x, rect.y + rect.height / 2)));
        gui_test::RunPendingEvents();
        mouse.MouseClick();
        gui_test::RunPendingEvents();
        // Let two clicks not make a double click.
        gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(600));
    };
    constexpr int kOnText = 120;
    constexpr int kOnCheckBox = 10;
    clickAt(0, kOnText);
    EXPECT_TRUE(list.IsItemChecked(0));
    EXPECT_TRUE(dialog.DownloadButton()->IsEnabled());
    clickAt(1, kOnCheckBox);
    EXPECT_TRUE(list.IsItemChecked(1));
    clickAt(0, kOnCheckBox);
    EXPECT_FALSE(list.IsItemChecked(0));
    EXPECT_EQ(dialog.Choice().Rows()[0].checked, false);
    EXPECT_EQ(dialog.Choice().Rows()[1].checked, true);
}

// Only data files: Yes, No or Cancel. Cancel goes back to the rows with the list written; a
// second Download writes it anew; No starts the updater and the program keeps running.
TEST_F(DBUpdateDlgTest, OnlyDataFilesAskYesNoOrCancel) {
    UpdateLists updates;
    updates.databases = {MakeUpdate("MDF0100.xmkv", "MDB"), MakeUpdate("chair.opr", "Programs")};
    updates.databases[0].size = 12;
    updates.databases[0].sha256 = std::string(64, 'b');
    DBUpdateDlg& dialog = Open(updates);
    ClickRow(*dialog.List(), 0);
    wxTEST_DIALOG(gui_test::SendButtonClick(*dialog.DownloadButton()),
                  Confirmation(kQuitForData, kYesNoCancel, wxID_CANCEL));
    ASSERT_TRUE(m_dialog);
    EXPECT_EQ(ReadWholeFile(ListFile()), "https://files.example/MDF0100.xmkv|" +
                                             Path("data/MDB/MDF0100.xmkv") + "|12|" +
                                             std::string(64, 'b') + "|\n");
    struct stat status {};
    ASSERT_EQ(stat(ListFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    EXPECT_FALSE(m_updater.Started());

    ClickRow(*dialog.List(), 0);
    ClickRow(*dialog.List(), 1);
    wxTEST_DIALOG(gui_test::SendButtonClick(*dialog.DownloadButton()),
                  Confirmation(kQuitForData, kYesNoCancel, wxID_NO));
    EXPECT_EQ(ReadWholeFile(ListFile()),
              "https://files.example/chair.opr|" + Path("data/files/chair.opr") + "|||\n");
    ASSERT_TRUE(m_updater.WaitUntilReady());
    EXPECT_TRUE(gui_test::WaitFor([this] { return !m_dialog; }));
    gui_test::RunPendingEvents();
    EXPECT_TRUE(m_frame);
    // The program goes on: the updater waits for no process.
    EXPECT_EQ(ParseRenewerInput(m_updater.Input()).waitFor, std::nullopt);
}

// The program's row: OK or Cancel. OK starts the updater with the proxy credentials, then closes
// the main window.
TEST_F(DBUpdateDlgTest, DownloadAllWithTheProgramStartsTheUpdaterAndClosesTheMainWindow) {
    UpdateLists updates;
    updates.databases = {MakeUpdate("MDF0100.xmkv", "MDB")};
    updates.programs = {MakeUpdate("Orvane6"), MakeUpdate("libKVT_Core.so.6.1.0")};
    DBUpdateDlg& dialog = Open(updates, "DOMAIN\\tech", "s3cretPassw0rd");
    wxTEST_DIALOG(gui_test::SendButtonClick(*dialog.DownloadAllButton()),
                  Confirmation(kQuitForProgram, kOkCancel, wxID_CANCEL));
    ASSERT_TRUE(m_dialog);
    EXPECT_FALSE(m_updater.Started());
    EXPECT_TRUE(dialog.List()->IsItemChecked(0));
    EXPECT_TRUE(dialog.List()->IsItemChecked(1));

    wxTEST_DIALOG(gui_test::SendButtonClick(*dialog.DownloadAllButton()),
                  Confirmation(kQuitForProgram, kOkCancel, wxID_OK));
    EXPECT_EQ(ReadWholeFile(ListFile()),
              "https://files.example/Orvane6|" + Path("program/Orvane6") + "|||\n" +
                  "https://files.example/libKVT_Core.so.6.1.0|" +
                  Path("program/libKVT_Core.so.6.1.0") + "|||\n" +
                  "https://files.example/MDF0100.xmkv|" + Path("data/MDB/MDF0100.xmkv") + "|||\n");
    ASSERT_TRUE(m_updater.WaitUntilReady());
    EXPECT_TRUE(gui_test::WaitFor([this] { return !m_frame && !m_dialog; }));

    const RenewerInput input = ParseRenewerInput(m_updater.Input());
    EXPECT_EQ(input.waitFor, getpid());
    EXPECT_EQ(input.password, "s3cretPassw0rd");
    EXPECT_EQ(input.userName, "DOMAIN\\tech");
    // The command line names neither: its fixed words say both come over the pipe.
    const std::vector<std::string> words = ProcWords(m_updater.Process(), "cmdline");
    ASSERT_GE(words.size(), 2U);
    EXPECT_EQ(words[words.size() - 2], "UserName");
    EXPECT_EQ(words.back(), "Password");
    // The stand-in keeps its input in a file; no other file holds the password.
    EXPECT_FALSE(AnyFileHolds(m_folder.Path() / "data", "s3cretPassw0rd"));
    const char* data = std::getenv("XDG_DATA_HOME");
    EXPECT_FALSE(AnyFileHolds(data == nullptr ? "" : data, "s3cretPassw0rd"));
}

TEST_F(DBUpdateDlgTest, EscapeClosesWithoutWritingOrStarting) {
    UpdateLists updates;
    updates.databases = {MakeUpdate("MDF0100.xmkv", "MDB")};
    DBUpdateDlg& dialog = Open(updates);
    ClickRow(*dialog.List(), 0);
    gui_test::SendCharHook(dialog, WXK_ESCAPE);
    EXPECT_TRUE(gui_test::WaitFor([this] { return !m_dialog; }));
    EXPECT_FALSE(std::filesystem::exists(ListFile()));
    EXPECT_FALSE(m_updater.Started());
    EXPECT_TRUE(m_frame);
}

// A system-wide install: the program's folder is not the user's, so the package manager brings
// the program's updates; data files are still offered.
TEST_F(DBUpdateDlgTest, AProgramFolderNotTheUsersNamesThePackageManager) {
    // Not even root may make files there.
    m_prefs.orvaneDirectory = "/proc/self";
    UpdateLists updates;
    updates.databases = {MakeUpdate("MDF0100.xmkv", "MDB")};
    updates.programs = {MakeUpdate("Orvane6")};
    DBUpdateDlg& dialog = Open(updates);
    EXPECT_THAT(ColumnTexts(*dialog.List(), 0), testing::ElementsAre("_Database for 0100"));
    EXPECT_THAT(dialog.Explanation()->GetLabel().utf8_string(), HasSubstr("package"));
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "update-dialog-system-install");
}

} // namespace
