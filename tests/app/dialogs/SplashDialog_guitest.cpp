/*
 * Drives a modeless SplashDialog and checks its wording, its focus and the result that each way of
 * answering leaves. Open makes the dialog, waits until it is shown and keeps it in the fixture,
 * whose TearDown deletes it. The first test looks at the dialog as it opens. The second answers it
 * by key, close box and button, showing the same dialog again for each answer.
 */
#include "dialogs/SplashDialog.h"

#include "support/GuiTest.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>

#include <gtest/gtest.h>

namespace splash_dialog_test {

// Shown modeless, so the test can drive it; every answer then hides it with its result.
class SplashDialogTest : public testing::Test {
protected:
    SplashDialog& Open() {
        m_dialog = new SplashDialog;
        gui_test::ShowAndWait(*m_dialog);
        return *m_dialog;
    }
    void TearDown() override { gui_test::DeleteTestWindow(m_dialog); }

    SplashDialog* m_dialog = nullptr;
};

TEST_F(SplashDialogTest, ShowsThePictureAndTheConditionsWithNoAsTheFocusedDefault) {
    SplashDialog& dialog = Open();
    EXPECT_EQ(dialog.GetTitle(), "_Conditions of Use");
    EXPECT_EQ(dialog.Conditions()->GetValue(),
              "_Condtions of use\n_Conditions of Warning for Orvane 6");
    EXPECT_FALSE(dialog.Conditions()->IsEditable());
    EXPECT_EQ(dialog.YesButton()->GetLabel(), "_Yes");
    EXPECT_EQ(dialog.NoButton()->GetLabel(), "_No");
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.NoButton());
    EXPECT_TRUE(gui_test::WaitForFocus(*dialog.NoButton()));
    EXPECT_EQ(wxWindow::FindFocus(), dialog.NoButton());
    const wxBitmap picture = SplashPicture();
    EXPECT_EQ(picture.GetSize(), wxSize(360, 225));
    gui_test::SaveScreenshot(dialog, "SplashDialog");
}

TEST_F(SplashDialogTest, EnterEscapeAndTheCloseBoxRefuseAndOnlyYesAccepts) {
    SplashDialog& dialog = Open();
    // Enter, as a user presses it on the focused dialog.
    ASSERT_TRUE(gui_test::WaitForFocus(*dialog.NoButton()));
    // The simulated key goes to whichever window has the focus, so the wait above must succeed
    // first, or Return could land elsewhere.
    wxUIActionSimulator().Char(WXK_RETURN);
    EXPECT_TRUE(gui_test::WaitFor([&] { return !dialog.IsShown(); }));
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);

    const struct {
        const char* answer;
        std::function<void()> give;
        int result;
    } answers[] = {
        {"Escape", [&] { gui_test::SendCharHook(dialog, WXK_ESCAPE); }, wxID_CANCEL},
        {"the close box", [&] { dialog.Close(); }, wxID_CANCEL},
        {"No", [&] { gui_test::SendButtonClick(*dialog.NoButton()); }, wxID_CANCEL},
        {"Yes", [&] { gui_test::SendButtonClick(*dialog.YesButton()); }, wxID_OK},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.answer);
        // The dialog still holds the code of the answer before. Zero is neither wxID_OK nor
        // wxID_CANCEL, so an answer that sets no result fails here instead of passing on an old
        // wxID_CANCEL.
        dialog.SetReturnCode(0);
        gui_test::ShowAndWait(dialog);
        answer.give();
        EXPECT_TRUE(gui_test::WaitFor([&] { return !dialog.IsShown(); }));
        EXPECT_EQ(dialog.GetReturnCode(), answer.result);
        EXPECT_EQ(SplashDialog::Accepted(dialog.GetReturnCode()), answer.result == wxID_OK);
    }
}

} // namespace splash_dialog_test
