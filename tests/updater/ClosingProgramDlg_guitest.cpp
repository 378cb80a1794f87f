// The window of the updater's wait for the closing program, on a clock the test moves, driven by
// its own events: it stays drawn and counts down while it waits, ends itself when the program
// ends or the bound passes, and Update Now, Escape or closing it end the wait at once.
#include "updater/ClosingProgramDlg.h"

#include "support/GuiTest.h"

#include <wx/button.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using State = ClosingProgramWait::State;

class ClosingProgramDlgTest : public testing::Test {
protected:
    // Shown alone, as the window tests refuse modal runs; Run() starts it the same way.
    ClosingProgramDlg* ShowDialog() {
        auto* dialog = new ClosingProgramDlg(wait);
        dialog->Start();
        gui_test::ShowAndWait(*dialog);
        return dialog;
    }
    static wxWindow& UpdateNowButton(ClosingProgramDlg& dialog) {
        wxWindow* button = wxWindow::FindWindowByLabel("&Update Now", &dialog);
        EXPECT_NE(button, nullptr);
        return *button;
    }

    bool running = true;
    ClosingProgramWait::Clock::time_point now{1000s};
    ClosingProgramWait wait{[this] { return running; }, 30s, [this] { return now; }};
};

TEST_F(ClosingProgramDlgTest, ItShowsTheWaitGoingOnAndEndsWhenTheProgramHasClosed) {
    ClosingProgramDlg* dialog = ShowDialog();
    EXPECT_EQ(dialog->LeftText(), "30 seconds left");
    EXPECT_EQ(dialog->BarRange(), 30);
    EXPECT_EQ(dialog->BarValue(), 0);

    now += 12s;
    EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->LeftText() == "18 seconds left"; }));
    EXPECT_EQ(dialog->BarValue(), 12);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->Finished());
    gui_test::RepaintAndWait(*dialog);
    gui_test::SaveScreenshot(*dialog, "ClosingProgramDlg-waiting");

    running = false;
    EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->Finished(); }));
    EXPECT_EQ(dialog->State(), State::kProgramEnded);
    EXPECT_FALSE(dialog->IsShown());
    gui_test::DeleteTestWindow(dialog);
}

TEST_F(ClosingProgramDlgTest, TheBoundOrTheUserEndsTheWait) {
    const struct {
        const char* why;
        std::function<void(ClosingProgramDlg&)> act;
        State state;
    } cases[] = {
        {"the bound passes", [this](ClosingProgramDlg&) { now += 30s; }, State::kBoundPassed},
        {"Update Now",
         [](ClosingProgramDlg& dialog) { gui_test::SendButtonClick(UpdateNowButton(dialog)); },
         State::kUserWentOn},
        {"Escape", [](ClosingProgramDlg& dialog) { gui_test::SendCharHook(dialog, WXK_ESCAPE); },
         State::kUserWentOn},
        {"closing the window", [](ClosingProgramDlg& dialog) { dialog.Close(); },
         State::kUserWentOn},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        ClosingProgramWait fresh{[this] { return running; }, 30s, [this] { return now; }};
        std::swap(wait, fresh);
        ClosingProgramDlg* dialog = ShowDialog();
        now += 5s;
        EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->LeftText() == "25 seconds left"; }));
        test.act(*dialog);
        EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->Finished(); }));
        EXPECT_EQ(dialog->State(), test.state);
        EXPECT_EQ(wait.Poll(), test.state);
        EXPECT_FALSE(dialog->IsShown());
        gui_test::DeleteTestWindow(dialog);
    }
}

// A program that closed before the window would show: the run goes on without it.
TEST_F(ClosingProgramDlgTest, AWaitOverAlreadyShowsNoWindow) {
    running = false;
    ClosingProgramDlg dialog(wait);
    EXPECT_EQ(dialog.Run(), State::kProgramEnded);
    EXPECT_FALSE(dialog.IsShown());
}

} // namespace
