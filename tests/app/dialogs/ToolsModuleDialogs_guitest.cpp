// The Add Module and Remove Module dialogs, alone and run by the main window's commands: their
// texts and keys, and the boxes and program the commands leave.
#include "dialogs/ToolsModuleDialogs.h"

#include "dialogs/DialogChecks.h"
#include "frame/GUIManager.h"
#include "ui/CommandIds.h"
#include "views/Surface.h"

#include "facade/KI_OrvProg.h"
#include "support/GuiTest.h"
#include "support/SampleDatabaseScope.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

namespace tools_module_dialogs_test {

constexpr std::uint16_t kQvMaster = 0x0800;
// "0100" typed into a dialog stands for this id only when read as hex: as decimal 100 it would be
// 0x0064, and the HasModule checks below would fail.
constexpr std::uint16_t kPower = 0x0100;

// The static texts of the dialog, in order.
std::vector<wxString> Labels(wxWindow& dialog) {
    std::vector<wxString> labels;
    for (wxWindow* child : dialog.GetChildren()) {
        // Edits and buttons are children too; the cast yields null for them, so they are skipped.
        // Children are listed in the order they were created.
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            labels.push_back(label->GetLabel());
        }
    }
    return labels;
}

// Fills the dialog's edits as a user would and presses OK.
template <class Dialog> class FillDialog : public wxExpectModalBase<Dialog, FillDialog<Dialog>> {
public:
    FillDialog(const wxString& moduleId, const wxString& dfvn)
        : m_moduleId(moduleId), m_dfvn(dfvn) {}

protected:
    int OnInvoked(Dialog* dialog) const override {
        dialog->ModuleIdEdit()->ChangeValue(m_moduleId);
        // The Remove Module dialog returns null here, so the dfvn given for it is ignored.
        if (dialog->DfvnEdit() != nullptr) {
            dialog->DfvnEdit()->ChangeValue(m_dfvn);
        }
        // The expectation answers ShowModal without a press of the real OK button, so the edits
        // are copied into the dialog's texts by hand. The transfer has to succeed for an empty id
        // as well: the refusal is a later box from the command.
        EXPECT_TRUE(dialog->TransferDataFromWindow());
        return wxID_OK;
    }

private:
    wxString m_moduleId;
    wxString m_dfvn;
};

// Cancels the dialog as a user would.
template <class Dialog>
class CancelDialog : public wxExpectModalBase<Dialog, CancelDialog<Dialog>> {
protected:
    // The code returned becomes ShowModal's result; the edits are neither filled nor transferred.
    int OnInvoked(Dialog*) const override { return wxID_CANCEL; }
};

using dialog_checks::ExpectCaptionedBox;

class ToolsModuleDialogsTest : public testing::Test {
protected:
    void TearDown() override {
        // A test opens either a dialog or the main window, so one of the two pointers is still
        // null here. The window goes before the program it was built on is reset.
        gui_test::DeleteTestWindow(m_dialog);
        gui_test::DeleteTestWindow(m_frame);
        m_facade.ResetProgram();
    }
    template <class Dialog> Dialog& Open() {
        auto* dialog = new Dialog;
        // Kept before the dialog is shown, so that TearDown deletes it however the test ends; the
        // reference returned is good until then.
        m_dialog = dialog;
        gui_test::ShowAndWait(*dialog);
        return *dialog;
    }
    // The main window showing a program of the QV master alone.
    GUIManager& OpenFrame() {
        m_facade.ResetProgram();
        EXPECT_TRUE(m_facade.AddModule(kQvMaster, 15));
        m_facade.ClearChangeIndicators();
        m_frame = new GUIManager(m_facade);
        gui_test::ShowAndWait(*m_frame);
        // The program was built in memory, not opened or read, so the document's kind is set by
        // hand, before the refresh that rebuilds the view.
        m_frame->Document().kind = eDocProgram;
        m_frame->RefreshView();
        return *m_frame;
    }
    // Only the lookup's result counts; the version and type it fills in are dropped.
    bool HasModule(std::uint16_t moduleId) const {
        std::uint16_t version = 0;
        std::uint16_t type = 0;
        return m_facade.GetModuleVersionAndType(moduleId, version, type);
    }
    // The lookup is dereferenced unchecked, so commandId must be one that command_ids knows.
    static int WxId(std::uint32_t commandId) { return *command_ids::WxIdOf(commandId); }

    // Declared ahead of the facade, so the sample database is in place before the facade is
    // constructed and outlives it.
    SampleDatabaseScope m_database;
    KI_OrvProg m_facade;
    wxDialog* m_dialog = nullptr;
    GUIManager* m_frame = nullptr;
};

TEST_F(ToolsModuleDialogsTest, AddModuleShowsItsLabelsAndTakesTheTextsTypedWithTabAndEnter) {
    auto& dialog = Open<ToolsAddModule>();
    EXPECT_EQ(dialog.GetTitle(), "Add Module");
    EXPECT_EQ(Labels(dialog),
              (std::vector<wxString>{"&Module ID (hex e.g. 0100)", "&DFVN (decimal)"}));
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));
    // Only membership in the Tab cycle is checked here, not the order of the controls.
    const std::vector<wxWindow*> reached = dialog_checks::TabCycle(*dialog.ModuleIdEdit());
    for (wxWindow* control :
         {static_cast<wxWindow*>(dialog.ModuleIdEdit()), static_cast<wxWindow*>(dialog.DfvnEdit()),
          dialog.FindWindow(wxID_OK), dialog.FindWindow(wxID_CANCEL)}) {
        EXPECT_TRUE(dialog_checks::Reached(reached, control)) << control->GetLabel();
    }

    // Simulated keys go to whichever window has the focus, so typing must wait for the edit to get
    // it.
    ASSERT_TRUE(gui_test::WaitForFocus(*dialog.ModuleIdEdit()));
    wxUIActionSimulator keyboard;
    keyboard.Text("0100");
    keyboard.Char(WXK_TAB);
    // Without this wait the "12" could still land in the module id's edit.
    ASSERT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == dialog.DfvnEdit(); }));
    keyboard.Text("12");
    ASSERT_TRUE(gui_test::WaitFor([&] { return dialog.DfvnEdit()->GetValue() == "12"; }));
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "ToolsAddModule");
    keyboard.Char(WXK_RETURN);
    // The dialog is shown modeless, so OK only hides it and its texts can still be read
    // afterwards.
    ASSERT_TRUE(gui_test::WaitFor([&] { return !dialog.IsShown(); })) << "Enter presses OK";
    EXPECT_EQ(dialog.ModuleIdText(), "0100");
    EXPECT_EQ(dialog.DfvnText(), "12");
}

TEST_F(ToolsModuleDialogsTest, RemoveModuleAsksForTheIdAloneAndEscCancels) {
    auto& dialog = Open<ToolsRemoveModule>();
    EXPECT_EQ(dialog.GetTitle(), "Remove Module");
    EXPECT_EQ(Labels(dialog), (std::vector<wxString>{"&Module ID (hex e.g. 0100)"}));
    EXPECT_EQ(dialog.DfvnEdit(), nullptr);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));
    dialog.ModuleIdEdit()->ChangeValue("0a00");
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "ToolsRemoveModule");
    gui_test::SendCharHook(dialog, WXK_ESCAPE);
    EXPECT_FALSE(dialog.IsShown());
    // The edit holds "0a00" but the text is still empty: it is taken over on OK, not while typing
    // or on Esc.
    EXPECT_EQ(dialog.ModuleIdText(), "");

    // The same dialog is shown again with "0a00" still in its edit, so OK alone now yields that
    // text.
    dialog.Show();
    gui_test::SendButtonClick(*dialog.FindWindow(wxID_OK));
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.ModuleIdText(), "0a00");
    EXPECT_EQ(dialog.DfvnText(), "");
}

TEST_F(ToolsModuleDialogsTest, TheWindowsCommandsAddAndRemoveAModuleAndRefuseAnEmptyId) {
    GUIManager& frame = OpenFrame();
    ASSERT_TRUE(frame.IsCommandEnabled(32800));
    ASSERT_TRUE(frame.IsCommandEnabled(32802));
    // The expectations are met in order: the first answers the dialog, the second the box that
    // follows. A missing or an extra modal dialog fails the test.
    wxTEST_DIALOG(gui_test::SendMenuCommand(frame, WxId(32800)),
                  FillDialog<ToolsAddModule>("0100", "12"),
                  ExpectCaptionedBox(
                      "Success, BUT:\n\nWARNING: For multi-module systems the Add Module function\n"
                      "doesn't get module linkages correct. These must be entered manually.",
                      "Add Module Succeeded", wxICON_EXCLAMATION, true));
    EXPECT_TRUE(HasModule(kPower));
    EXPECT_FALSE(frame.IsFrozen());
    // The added module's tables come last.
    frame.ProgramView()->ScrollToEnd();
    gui_test::RepaintAndWait(frame);
    gui_test::SaveScreenshot(frame, "ToolsAddModule-added");

    // An empty id passes the dialog itself and is refused by the command's error box; the module
    // added above must survive.
    wxTEST_DIALOG(gui_test::SendMenuCommand(frame, WxId(32802)),
                  FillDialog<ToolsRemoveModule>("", ""),
                  ExpectCaptionedBox("Please type a number into \"Module ID (hex e.g. 0100)\".",
                                     "Remove Module Error", wxICON_ERROR, true));
    EXPECT_TRUE(HasModule(kPower));

    wxTEST_DIALOG(
        gui_test::SendMenuCommand(frame, WxId(32802)), FillDialog<ToolsRemoveModule>("0100", ""),
        ExpectCaptionedBox(
            "Success, BUT:\n\nWARNING: For multi-module systems the Remove Module "
            "function\ndoesn't correct module linkages. These must be corrected manually.",
            "Remove Module Succeeded", wxICON_EXCLAMATION, true));
    EXPECT_FALSE(HasModule(kPower));

    // Cancel: nothing happens.
    wxTEST_DIALOG(gui_test::SendMenuCommand(frame, WxId(32802)), CancelDialog<ToolsRemoveModule>());
    // The Power module is already gone, so the master is the one left to check. With a single
    // expectation given, a box after Cancel would fail the test too.
    EXPECT_TRUE(HasModule(kQvMaster));
}

} // namespace tools_module_dialogs_test
