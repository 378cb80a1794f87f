// The updater's download dialog against a local HTTPS server: what it shows while the file
// arrives, the error box of a refusal, and Cancel or Escape during the transfer. The window tests
// refuse modal runs, so the dialog is started and shown as ShowModal would, and ends itself.
#include "updater/HttpDownloadDlg.h"

#include "DownloadServer.h"
#include "support/GuiTest.h"

#include <wx/button.h>

#include <gtest/gtest.h>

namespace {

using namespace download_test;

const std::string kBigFile = FileBytes(300000);

class HttpDownloadDlgTest : public testing::Test {
protected:
    DownloadRequest Request(const std::string& url) {
        return {url,        folder.Path() / "MDF0100.xmkv.new", "", "", std::nullopt, std::nullopt,
                TestHttps()};
    }
    std::size_t DownloadedSize() { return ReadWhole(folder.Path() / "MDF0100.xmkv.new").size(); }

    TempFolder folder;
};

TEST_F(HttpDownloadDlgTest, AWholeFileEndsWithOk) {
    FileServer server;
    server.Put("MDF0100.xmkv", kBigFile);
    auto* dialog = new CHttpDownloadDlg(Request(server.Url("MDF0100.xmkv")));
    ASSERT_TRUE(dialog->Start());
    dialog->Show(); // it may end before it was painted
    EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->Finished(); }));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->Result().outcome, DownloadResult::Outcome::kFinished);
    EXPECT_EQ(dialog->Percent(), 100);
    EXPECT_EQ(dialog->GetTitle(), "100% of MDF0100.xmkv Completed");
    EXPECT_EQ(DownloadedSize(), kBigFile.size());
    gui_test::DeleteTestWindow(dialog);
}

TEST_F(HttpDownloadDlgTest, ARefusalIsShownInABoxAndEndsWithCancel) {
    auto server = https_test::Server::Https("localhost", "404", "not here");
    auto* dialog = new CHttpDownloadDlg(Request(server->Url("/MDF0100.xmkv")));
    wxTEST_DIALOG(
        {
            ASSERT_TRUE(dialog->Start());
            EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->Finished(); }));
        },
        gui_test::ExpectBox("Failed to receive a valid HTTP response from the server", wxID_OK));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(dialog->Result().outcome, DownloadResult::Outcome::kFailed);
    gui_test::DeleteTestWindow(dialog);
}

// Mid-transfer the dialog shows the file, its progress, the time left and the rate; then Cancel
// (the button or Escape) stops the worker and the dialog ends with Cancel, no box shown.
TEST_F(HttpDownloadDlgTest, CancelOrEscapeDuringTheTransferAbortsIt) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        FileServer server({"--throttle", "60000"});
        server.Put("MDF0100.xmkv", kBigFile);
        auto* dialog = new CHttpDownloadDlg(Request(server.Url("MDF0100.xmkv")));
        ASSERT_TRUE(dialog->Start());
        gui_test::ShowAndWait(*dialog);
        EXPECT_TRUE(gui_test::WaitFor(
            [&] { return !dialog->TimeLeftText().empty() && dialog->Percent() > 0; }));
        EXPECT_FALSE(dialog->RateText().empty());
        if (!escape) {
            gui_test::RepaintAndWait(*dialog);
            gui_test::SaveScreenshot(*dialog, "HttpDownloadDlg-mid-transfer");
            gui_test::SendButtonClick(*wxWindow::FindWindowById(wxID_CANCEL, dialog));
        } else {
            gui_test::SendCharHook(*dialog, WXK_ESCAPE);
        }
        EXPECT_EQ(dialog->StatusText(), "Aborting transfer");
        EXPECT_FALSE(wxWindow::FindWindowById(wxID_CANCEL, dialog)->IsEnabled());
        EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->Finished(); }));
        EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
        EXPECT_EQ(dialog->Result().outcome, DownloadResult::Outcome::kCancelled);
        EXPECT_LT(DownloadedSize(), kBigFile.size());
        gui_test::DeleteTestWindow(dialog);
    }
}

} // namespace
