/*
 * Drives the progress window modeless over a plain frame, checking its caption, parent, step count
 * and its end on Escape. The test holds it through a weak reference, because the window destroys
 * itself.
 */
#include "dialogs/WebProgressDlg.h"

#include "support/GuiTest.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

namespace {

// Caption, five steps that stop at the end, and Escape closing the window for good.
TEST(WebProgressDlgTest, StepsToFiveAndEscapeDestroysIt) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    frame->Show();
    wxWeakRef<WebProgressDlg> progress = new WebProgressDlg(frame);
    gui_test::ShowAndWait(*progress);
    EXPECT_TRUE(progress->IsShown());
    EXPECT_FALSE(progress->IsModal());
    EXPECT_EQ(progress->GetTitle(), "_Getting information from server");
    EXPECT_EQ(progress->GetParent(), frame);
    EXPECT_EQ(progress->Position(), 0);
    progress->Step();
    progress->Step();
    EXPECT_EQ(progress->Position(), 2);
    gui_test::RepaintAndWait(*progress);
    gui_test::SaveScreenshot(*progress, "WebProgressDlg-two-steps");
    // Two steps were already made, so these five would reach seven; the position must stop at
    // kSteps.
    for (int step = 0; step < 5; ++step) {
        progress->Step();
    }
    EXPECT_EQ(progress->Position(), WebProgressDlg::kSteps);

    gui_test::SendCharHook(*progress, WXK_ESCAPE);
    // Destruction may come only once events are processed, so the reference is polled until it
    // turns null.
    EXPECT_TRUE(gui_test::WaitFor([&progress] { return progress.get() == nullptr; }));
    gui_test::DeleteTestWindow(frame);
}

} // namespace
