/*
 * Shows the frame, saves its screenshot and loads the PNG back, checking that the picture is as
 * large as the frame on the screen.
 */
#include "shell/BareFrame.h"

#include "support/GuiTest.h"

#include <wx/image.h>

TEST(BareFrame, OpensOnTheScreenAndIsSavedAsAPicture) {
    auto* frame = new BareFrame;
    gui_test::ShowAndWait(*frame);
    EXPECT_TRUE(frame->IsShownOnScreen());

    const auto file = gui_test::SaveScreenshot(*frame, "BareFrame");
    wxImage picture;
    ASSERT_TRUE(picture.LoadFile(file.string(), wxBITMAP_TYPE_PNG));
    EXPECT_EQ(picture.GetSize(), frame->GetScreenRect().GetSize());
    gui_test::DeleteTestWindow(frame);
}
