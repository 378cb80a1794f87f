// From the check to the restart: the service offers a newer database and a newer program for a
// per-user install; Download All and OK close the main window and hand over to the updater,
// whose run (here in this process, trusting the test CA) replaces both files with the served
// bytes and starts the program again.
#include "base/VeskUserPrefs.h"
#include "dialogs/OpenUpdateDialog.h"
#include "frame/WebUpdateCommand.h"
#include "libs/update/StandInUpdater.h"
#include "support/ProgramFolderAsAUser.h"
#include "update/RenewerInput.h"
#include "update/WebUpdateThread.h"
#include "updater/DownloadServer.h"
#include "updater/Renewer.h"

#include "support/GuiTest.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The updater's download without its window: the same transfer and checks, run at once.
class DownloadWithoutWindow : public RenewerUi {
public:
    void ShowUsage() override { ADD_FAILURE() << "usage box"; }
    DownloadResult Download(const DownloadRequest& request) override {
        HttpDownload download(request);
        DownloadResult result;
        if (!download.OpenFile(result.errorText) || !download.SplitUrl()) {
            return result;
        }
        download_test::RecordingObserver observer;
        return download.Run(observer);
    }
    void ShowError(const std::string& text) override { ADD_FAILURE() << "error box: " << text; }
    // The program that closed is this test's own process, still running at the bound: go on.
    bool AskWaitAgain(const std::string&) override { return false; }
};

std::string VersionInfo(const std::string& name, const std::string& bytes) {
    return "<VersionInfo><name>" + name +
           "</name><Major>9</Major><Minor>1</Minor><Third>2</Third>"
           "<size>" +
           std::to_string(bytes.size()) + "</size><sha256>" + download_test::Sha256Of(bytes) +
           "</sha256></VersionInfo>";
}

TEST(WebUpdateEndToEndTest, DownloadAllReplacesTheDatabaseAndTheProgramAndStartsItAgain) {
    ScopedEnvironment noHttpsProxy("https_proxy", nullptr);
    ScopedEnvironment noHttpProxy("http_proxy", nullptr);
    TempFolder folder;
    for (const char* name : {"program", "data/MDB", "data/files"}) {
        std::filesystem::create_directories(folder.Path() / name);
    }
    const std::filesystem::path root = std::filesystem::canonical(folder.Path());
    // The new program records that it was started.
    const std::string program = "#!/bin/sh\n: > \"$(dirname \"$0\")/restarted\"\n";
    const std::string database = download_test::FileBytes(5000);
    download_test::FileServer server;
    server.Put("Orvane6", program);
    server.Put("MDF7777.xmkv", database);
    server.Put("answer.xml", "<VeskUpdates><File>" + VersionInfo("Orvane6", program) +
                                 "<DownloadURL>" + server.Url("Orvane6") +
                                 "</DownloadURL><TargetPath></TargetPath></File><File>" +
                                 VersionInfo("MDF7777.xmkv", database) + "<DownloadURL>" +
                                 server.Url("MDF7777.xmkv") +
                                 "</DownloadURL><TargetPath>MDB</TargetPath></File></VeskUpdates>");

    auto prefs = std::make_unique<VeskUserPrefs>(folder / "prefs");
    prefs->SetWebUpdateUrl(server.Url("answer.xml"));
    prefs->orvaneDirectory = (root / "program").string();
    prefs->sharedDataDirectory = (root / "data").string();
    prefs->sharedFilesPath = (root / "data/files").string();
    StandInUpdater updater(folder);
    const ProgramFolderAsAUser asAUser;
    wxWeakRef<wxFrame> frame = new wxFrame(nullptr, wxID_ANY, "main window");
    frame->Show();

    ASSERT_NE(web_update::RunCommand(*frame, nullptr, *prefs, download_test::TestHttps(),
                                     updater.Program()),
              nullptr);
    ASSERT_TRUE(gui_test::WaitFor([] { return !web_update::CheckRunning(); }));
    gui_test::RunPendingEvents();
    DBUpdateDlg* dialog = OpenUpdateDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->Choice().Rows().size(), 2U);
    gui_test::ExpectBox confirmation(
        "_You must restart the orvane for application updates.\nPress OK to quit Orvane and "
        "start downloading",
        wxID_OK);
    wxTEST_DIALOG(gui_test::SendButtonClick(*dialog->DownloadAllButton()), confirmation);
    ASSERT_TRUE(updater.WaitUntilReady());
    EXPECT_TRUE(gui_test::WaitFor([&frame] { return !frame; })) << "the main window stayed open";
    // The machine values the updater reads are those the program saves at exit.
    prefs.reset();

    std::vector<std::string> words = ProcWords(updater.Process(), "cmdline");
    ASSERT_GE(words.size(), 2U);
    words.erase(words.begin(), words.end() - 2);
    RenewerOptions options;
    options.keyPath = folder / "prefs";
    options.https = download_test::TestHttps();
    // This process plays the program that closed: still alive at the bound, the run goes on.
    options.waitBound = std::chrono::milliseconds(100);
    DownloadWithoutWindow ui;
    EXPECT_EQ(Renewer(ui, options).Run(words, ParseRenewerInput(updater.Input())), 0);

    EXPECT_EQ(ReadWholeFile((root / "program/Orvane6").string()), program);
    EXPECT_EQ(ReadWholeFile((root / "data/MDB/MDF7777.xmkv").string()), database);
    EXPECT_TRUE(test_wait::Eventually([&root] {
        return std::filesystem::exists(root / "program/restarted");
    })) << "the program was not started again";
}

} // namespace
