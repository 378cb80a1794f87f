// The about dialog and its web link through their own controls, and the frame's About and
// Contents commands.
#include "dialogs/CAboutDlg.h"

#include "dialogs/AboutRules.h"
#include "dialogs/StaticLink.h"
#include "frame/GUIManager.h"
#include "ui/CommandIds.h"
#include "version/CVersionString.h"

#include "facade/KI_OrvProg.h"
#include "services/KS_Log.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/SampleDatabaseScope.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace about_dialog_test {
namespace {

// The locker opens the clipboard and closes it on every way out. A clipboard that can't be opened
// or holds no text gives "(nothing)", so a failed comparison shows a readable reason.
wxString Clipboard() {
    wxTextDataObject data;
    wxClipboardLocker locker;
    if (!locker || !wxTheClipboard->GetData(data)) {
        return "(nothing)";
    }
    return data.GetText();
}

// Answers the about dialog when the window runs it.
class CloseAbout : public wxExpectModalBase<CAboutDlg, CloseAbout> {
protected:
    // Called in place of the dialog's modal loop, so the test doesn't block; the value returned is
    // what the caller gets from ShowModal.
    int OnInvoked(CAboutDlg*) const override { return wxID_OK; }
    wxString GetDefaultDescription() const override { return "the about dialog"; }
};

class CAboutDlgTest : public testing::Test {
protected:
    CAboutDlg& Open() {
        m_dialog = new CAboutDlg(nullptr, facade);
        gui_test::ShowAndWait(*m_dialog);
        return *m_dialog;
    }
    // Tests that don't call Open leave the pointer null here.
    void TearDown() override { gui_test::DeleteTestWindow(m_dialog); }

    SampleDatabaseScope database;
    KI_OrvProg facade;
    CAboutDlg* m_dialog = nullptr;
};

TEST_F(CAboutDlgTest, ShowsTheVersionAndTheDatabasesAndCopiesThemToTheClipboard) {
    CAboutDlg& dialog = Open();
    const CVersionString version;
    const wxString versionLine = version.GetVersionText() + " " + version.GetComments();
    EXPECT_EQ(dialog.VersionStatic()->GetLabel(), versionLine);
    std::vector<std::string> lines;
    facade.GetDBList(lines);
    ASSERT_EQ(dialog.Databases()->GetCount(), lines.size());
    EXPECT_EQ(dialog.Databases()->GetString(0), wxString(lines[0]));
    EXPECT_EQ(dialog.WebLink()->GetLabel(), CAboutDlg::kWebAddress);
    // The dialog must apply the tested rule to its list's own character height and the number of
    // databases, so the expected value follows the font in use.
    EXPECT_EQ(dialog.ExtraHeight(),
              about_rules::ExtraHeight(dialog.Databases()->GetCharHeight(), lines.size()));
    EXPECT_GE(dialog.Databases()->GetSize().y, dialog.ExtraHeight());
    // The OK button answers both Enter and Esc.
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));
    EXPECT_EQ(dialog.GetEscapeId(), wxID_OK);

    gui_test::SendButtonClick(*dialog.CopyButton());
    EXPECT_EQ(dialog.CopyButton()->GetLabel(), "Done");
    // Spelled out by hand instead of calling ClipboardText, so the dialog's use of that rule is
    // checked too: 22 dashes, one line for each database, 22 dashes and no line break at the end.
    wxString expected = versionLine + "\n\nInstalled Databases\n" + wxString('-', 22);
    for (const std::string& line : lines) {
        expected += "\n" + line;
    }
    expected += "\n" + wxString('-', 22);
    EXPECT_EQ(Clipboard(), expected);
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "CAboutDlg");
}

TEST_F(CAboutDlgTest, TheLinkOpensItsAddressTurnsVisitedOrBeeps) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "link");
    std::vector<wxString> opened;
    // Captured by reference: changing it later changes what the opener reports to the link. While
    // it is false, following the link counts as failed.
    bool opens = false;
    int beeps = 0;
    // The link is a child of the frame and goes with it, so only the frame is deleted at the end.
    auto* link = new StaticLink(
        frame, wxID_ANY, "https://example.invalid/",
        [&](const wxString& address) {
            opened.push_back(address);
            return opens;
        },
        [&] { ++beeps; });
    EXPECT_TRUE(link->GetFont().GetUnderlined());
    EXPECT_EQ(link->GetForegroundColour(), wxColour(0, 0, 255));
    // A failed opening beeps once and leaves the link unvisited in its blue colour.
    link->Follow();
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(link->Visited());
    EXPECT_EQ(link->GetForegroundColour(), wxColour(0, 0, 255));
    opens = true;
    link->SetLink("https://example.invalid/other");
    // A click is the mouse button let go over it.
    wxMouseEvent click(wxEVT_LEFT_UP);
    click.SetEventObject(link);
    // Sent as an event instead of calling Follow, so the link's own mouse handling is tested. The
    // beep count must stay at 1 from the failed try.
    link->ProcessWindowEvent(click);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(link->Visited());
    EXPECT_EQ(link->GetForegroundColour(), wxColour(128, 0, 128));
    // The first address is listed although opening it failed: the opener was asked both times, the
    // second time with the address set by SetLink.
    EXPECT_EQ(opened,
              (std::vector<wxString>{"https://example.invalid/", "https://example.invalid/other"}));
    gui_test::DeleteTestWindow(frame);
}

TEST_F(CAboutDlgTest, TheFramesAboutLogsAfterTheDialogAndContentsShowsNothing) {
    auto* frame = new GUIManager(facade);
    gui_test::ShowAndWait(*frame);
    LogCapture log(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
    // The macro fails the test if the about dialog does not appear while the menu command runs.
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, *command_ids::WxIdOf(32776)), CloseAbout());
    // No window may open: an unexpected one fails the test.
    gui_test::SendMenuCommand(*frame, *command_ids::WxIdOf(32777));
    EXPECT_TRUE(frame->IsCommandEnabled(32777));
    const std::vector<std::string> lines = log.CloseToLines();
    // Only the end of each line is compared, since other text stands before the " : ". A count of
    // one also shows that the Contents command didn't log a second About.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.ends_with(" : Help About"); }),
        1);
    gui_test::DeleteTestWindow(frame);
}

} // namespace
} // namespace about_dialog_test
