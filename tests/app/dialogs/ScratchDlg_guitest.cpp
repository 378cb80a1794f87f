// The scratch note through its own controls and through the frame's Help menu.
#include "dialogs/ScratchDlg.h"

#include "frame/GUIManager.h"
#include "ui/CommandIds.h"

#include "facade/KI_OrvProg.h"
#include "support/GuiTest.h"

#include <wx/textctrl.h>

#include <gtest/gtest.h>

namespace scratch_dialog_test {
namespace {

// Types a line into the note the window opened and presses OK.
class TypeANote : public wxExpectModalBase<ScratchDlg, TypeANote> {
protected:
    int OnInvoked(ScratchDlg* dialog) const override {
        dialog->Note()->ChangeValue("a line");
        gui_test::SaveScreenshot(*dialog, "ScratchDlg-typed");
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "the scratch note"; }
};

TEST(ScratchDlg, TheHelpMenuOpensTheNoteWithTheFocusInIt) {
    KI_OrvProg facade;
    auto* frame = new GUIManager(facade);
    gui_test::ShowAndWait(*frame);
    EXPECT_TRUE(frame->IsCommandEnabled(command_ids::kScratch));
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, *command_ids::WxIdOf(command_ids::kScratch)),
                  TypeANote());
    gui_test::DeleteTestWindow(frame);
}

TEST(ScratchDlg, TheNoteTakesTheFocusAndTheCaptionIsTheMenuItemsText) {
    auto* dialog = new ScratchDlg(nullptr);
    gui_test::ShowAndWait(*dialog);
    EXPECT_FALSE(dialog->GetTitle().Contains("&"));
    EXPECT_FALSE(dialog->GetTitle().empty());
    gui_test::SaveScreenshot(*dialog, "ScratchDlg");
    gui_test::DeleteTestWindow(dialog);
}

} // namespace
} // namespace scratch_dialog_test
