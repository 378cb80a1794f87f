// The web update command in the main window: one check at a time, the progress window that the
// user may close, and the proxy dialog and boxes on the GUI thread.
#include "frame/WebUpdateCommand.h"

#include "base/VeskUserPrefs.h"
#include "dialogs/OpenUpdateDialog.h"
#include "dialogs/ProxyAuthenticateDlg.h"
#include "dialogs/WebProgressDlg.h"
#include "frame/GUIManager.h"
#include "ui/CommandIds.h"
#include "update/WebUpdateThread.h"

#include "facade/KI_OrvProg.h"
#include "support/FileSearch.h"
#include "support/GuiTest.h"
#include "support/HttpsTestServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using https_test::Server;

int WebUpdateId() {
    return *command_ids::WxIdOf(32788);
}

bool CommandEnabledInMenu(GUIManager& frame) {
    frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    frame.GetMenuBar()->UpdateMenus();
    return frame.GetMenuBar()->IsEnabled(WebUpdateId());
}

// Answers one message box with OK after checking its text and, while it is open, the menu.
class BoxDuringCheck : public wxExpectModalBase<wxMessageDialog, BoxDuringCheck> {
public:
    BoxDuringCheck(const wxString& text, GUIManager* frame, bool& enabledDuringBox)
        : m_text(text), m_frame(frame), m_enabledDuringBox(enabledDuringBox) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override {
        EXPECT_EQ(box->GetMessage(), m_text);
        EXPECT_TRUE(web_update::CheckRunning());
        if (m_frame != nullptr) {
            m_enabledDuringBox = CommandEnabledInMenu(*m_frame);
        }
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "box \"" + m_text + "\""; }

private:
    wxString m_text;
    GUIManager* m_frame;
    bool& m_enabledDuringBox;
};

// Fills the proxy dialog as a user would, ticks "remember me?" and presses OK.
class ProxyDialogAnswer : public wxExpectModalBase<ProxyAuthenticateDlg, ProxyDialogAnswer> {
protected:
    int OnInvoked(ProxyAuthenticateDlg* dialog) const override {
        EXPECT_TRUE(wxIsMainThread());
        dialog->UserNameEdit()->ChangeValue("DOMAIN\\tech");
        dialog->PasswordEdit()->ChangeValue("s3cretPassw0rd");
        dialog->RememberBox()->SetValue(true);
        EXPECT_TRUE(dialog->TransferDataFromWindow());
        return wxID_OK;
    }
};

class WebUpdateCommandTest : public testing::Test {
protected:
    void SetUp() override { m_oldUrl = VeskUserPrefs::Instance()->WebUpdateUrl(); }
    void TearDown() override {
        EXPECT_TRUE(gui_test::WaitFor([] { return !web_update::CheckRunning(); }));
        gui_test::DeleteTestWindow(m_frame);
        VeskUserPrefs::Instance()->SetWebUpdateUrl(m_oldUrl);
    }

    HttpsOptions TestOptions() const {
        HttpsOptions options;
        options.caFile = https_test::Certificates::Get().CaFile();
        options.connectTimeout = std::chrono::milliseconds(5000);
        options.stallTimeout = std::chrono::seconds(1);
        return options;
    }

    KI_OrvProg m_facade;
    GUIManager* m_frame = nullptr;
    std::string m_oldUrl;
    ScopedEnvironment m_noHttpsProxy{"https_proxy", nullptr};
    ScopedEnvironment m_noHttpProxy{"http_proxy", nullptr};
};

// The frame's menu command: greyed while the check runs (its box is open), enabled after.
TEST_F(WebUpdateCommandTest, TheCommandIsGreyedWhileACheckRunsAndEnabledAfterItsBox) {
    // Nothing listens there: the check fails at once, with its box.
    VeskUserPrefs::Instance()->SetWebUpdateUrl("https://127.0.0.1:1/vesk.asmx/VeskUpdatesInfo");
    m_frame = new GUIManager(m_facade);
    gui_test::ShowAndWait(*m_frame);
    EXPECT_TRUE(CommandEnabledInMenu(*m_frame));
    bool enabledDuringBox = true;
    wxTEST_DIALOG(
        {
            gui_test::SendMenuCommand(*m_frame, WebUpdateId());
            EXPECT_TRUE(gui_test::WaitFor([] { return !web_update::CheckRunning(); }));
        },
        BoxDuringCheck("_Unable to connect to web service", m_frame, enabledDuringBox));
    EXPECT_FALSE(enabledDuringBox);
    EXPECT_TRUE(CommandEnabledInMenu(*m_frame));
    // The check closed its progress window.
    gui_test::RunPendingEvents();
    for (wxWindow* window : wxTopLevelWindows) {
        EXPECT_EQ(dynamic_cast<WebProgressDlg*>(window), nullptr);
    }
}

// The user closes the progress window while the server stalls: the check goes on and ends with
// its box when the time-out ends the request.
TEST_F(WebUpdateCommandTest, EscapeClosesTheProgressWindowAndTheCheckStillEndsWithItsBox) {
    auto server = Server::Https("localhost", "200", "<Answer/>", {"--stall"});
    ASSERT_TRUE(server->Running());
    VeskUserPrefs::Instance()->SetWebUpdateUrl(server->Url("/vesk.asmx/VeskUpdatesInfo"));
    m_frame = new GUIManager(m_facade);
    gui_test::ShowAndWait(*m_frame);
    bool enabledDuringBox = true;
    wxTEST_DIALOG(
        {
            wxWeakRef<WebProgressDlg> progress = web_update::RunCommand(
                *m_frame, &m_facade, *VeskUserPrefs::Instance(), TestOptions());
            ASSERT_TRUE(progress);
            gui_test::SendCharHook(*progress, WXK_ESCAPE);
            EXPECT_TRUE(gui_test::WaitFor([&progress] { return progress.get() == nullptr; }));
            EXPECT_TRUE(web_update::CheckRunning());
            EXPECT_TRUE(gui_test::WaitFor([] { return !web_update::CheckRunning(); }));
        },
        BoxDuringCheck("_Unable to connect to web service", m_frame, enabledDuringBox));
    EXPECT_FALSE(enabledDuringBox);
}

// A proxy that wants credentials: its dialog runs on the GUI thread, the check goes on with the
// credentials, and "remember me?" leaves the password in no file.
TEST_F(WebUpdateCommandTest, TheProxyDialogRunsOnTheGuiThreadAndNoFileHoldsThePassword) {
    auto server = Server::Https("localhost", "200", "<Answer></Answer>");
    auto proxy = Server::Proxy("407,200", "DOMAIN\\tech", "s3cretPassw0rd");
    ScopedEnvironment useProxy("https_proxy", proxy->ProxyUrl());
    TempFolder folder;
    for (const char* name : {"program", "data", "files"}) {
        std::filesystem::create_directories(folder.Path() / name);
    }
    auto prefs = std::make_unique<VeskUserPrefs>(folder / "prefs");
    prefs->SetWebUpdateUrl(server->Url("/vesk.asmx/VeskUpdatesInfo", "localhost"));
    prefs->orvaneDirectory = folder / "program";
    prefs->sharedDataDirectory = folder / "data";
    prefs->sharedFilesPath = folder / "files";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    frame->Show();
    bool unused = false;
    wxTEST_DIALOG(
        {
            ASSERT_NE(web_update::RunCommand(*frame, nullptr, *prefs, TestOptions()), nullptr);
            EXPECT_TRUE(gui_test::WaitFor([] { return !web_update::CheckRunning(); }));
        },
        ProxyDialogAnswer(), BoxDuringCheck("_All versions current", nullptr, unused));
    EXPECT_TRUE(proxy->Requests().back().authorised);
    EXPECT_TRUE(prefs->RememberUser());
    prefs.reset(); // saves both files
    gui_test::DeleteTestWindow(frame);
    EXPECT_FALSE(AnyFileHolds(folder.Path(), "s3cretPassw0rd"));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* place = std::getenv(variable);
        EXPECT_FALSE(AnyFileHolds(place == nullptr ? "" : place, "s3cretPassw0rd")) << variable;
    }
}

// Available updates open the update dialog on the GUI thread, over the main window; the check
// ends while it stays open.
TEST_F(WebUpdateCommandTest, AvailableUpdatesOpenTheUpdateDialog) {
    const std::string answer =
        "<VeskUpdates><File><VersionInfo><name>Extra&nbsp;Texts.xmkv</name><Major>2</Major>"
        "<Minor>5</Minor><Third>1</Third></VersionInfo>"
        "<DownloadURL>https://files.example/Extra.xmkv</DownloadURL><TargetPath>MDB</TargetPath>"
        "</File></VeskUpdates>";
    auto server = Server::Https("localhost", "200", answer);
    TempFolder folder;
    for (const char* name : {"program", "data", "files"}) {
        std::filesystem::create_directories(folder.Path() / name);
    }
    VeskUserPrefs prefs(folder / "prefs");
    prefs.SetWebUpdateUrl(server->Url("/vesk.asmx/VeskUpdatesInfo"));
    prefs.orvaneDirectory = folder / "program";
    prefs.sharedDataDirectory = folder / "data";
    prefs.sharedFilesPath = folder / "files";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    frame->Show();
    ASSERT_NE(web_update::RunCommand(*frame, nullptr, prefs, TestOptions()), nullptr);
    EXPECT_TRUE(gui_test::WaitFor([] { return !web_update::CheckRunning(); }));
    gui_test::RunPendingEvents();
    DBUpdateDlg* dialog = OpenUpdateDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(wxIsMainThread());
    EXPECT_EQ(dialog->GetParent(), frame);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsModal());
    ASSERT_EQ(dialog->List()->GetItemCount(), 1);
    EXPECT_EQ(dialog->List()->GetItemText(0, 0), "_Database for 0000");
    EXPECT_EQ(dialog->List()->GetItemText(0, 1), "_None Exist");
    EXPECT_EQ(dialog->List()->GetItemText(0, 2), "v2.5");
    gui_test::DeleteTestWindow(frame);
}

} // namespace
