// The find and description dialogs with their controls: completion as the user types, the
// description levels by GUI mode, the question on switching levels, the silent write on OK and
// the tab typed into the description.
#include "dialogs/DialogControls.h"
#include "dialogs/FindParamDlg.h"
#include "dialogs/ProgDescriptionDlg.h"

#include "facade/KI_OrvProg.h"
#include "services/CSingleton.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/OtherWindows.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"
#include "support/UiModeScope.h"

#include <wx/frame.h>
#include <wx/uiaction.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tool_dialogs_test {

constexpr std::uint16_t kQvMaster = 0x0800;
constexpr std::uint16_t kPower = 0x0100;

std::vector<std::string> Entries(const wxComboBox& box) {
    std::vector<std::string> entries;
    for (const wxString& entry : box.GetStrings()) {
        entries.push_back(entry.ToStdString());
    }
    return entries;
}

std::string UpToZero(const std::unique_ptr<std::string>& bytes) {
    return bytes ? bytes->substr(0, bytes->find('\0')) : std::string("(none)");
}

// What the command prints, its standard output only.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
            text += buffer.data();
        }
        pclose(pipe);
    }
    return text;
}

class ToolDialogsTest : public testing::Test {
protected:
    void TearDown() override {
        gui_test::DeleteTestWindow(find);
        gui_test::DeleteTestWindow(description);
        facade.ResetProgram();
    }
    // The QV master with a text at every level, written in Engineering mode.
    void LoadDescribedProgram() {
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING);
        facade.ResetProgram();
        ASSERT_TRUE(facade.AddModule(kQvMaster, 15));
        ASSERT_TRUE(facade.SetDesignerProgDescription("engineering text"));
        ASSERT_TRUE(facade.SetAdvProgDescription("advanced text"));
        ASSERT_TRUE(facade.SetStdProgDescription("standard text"));
        ASSERT_TRUE(facade.SetLiteProgDescription("lite text"));
        ASSERT_TRUE(facade.SetProgramID("CHAIR-7"));
    }
    // The find dialog shown over the one name "Speed", its name box holding the text.
    CAutoComboBox& OpenFindWith(const wxString& text) {
        find = new FindParamDlg(nullptr);
        CAutoComboBox& names = *find->NameBox();
        names.Append("Speed");
        gui_test::ShowAndWait(*find);
        names.ChangeValue(text);
        return names;
    }
    ProgDescriptionDlg& OpenDescription(int mode) {
        CSingleton<KS_Security>::Instance()->SetUiMode(static_cast<eUIMODE>(mode));
        description = new ProgDescriptionDlg(nullptr, &facade, mode);
        gui_test::ShowAndWait(*description);
        return *description;
    }
    void ChooseLevel(int index) {
        FinderComboBox& levels = *description->LevelBox();
        levels.SetSelection(index);
        wxCommandEvent chosen(wxEVT_COMBOBOX, levels.GetId());
        chosen.SetEventObject(&levels);
        chosen.SetInt(index);
        levels.GetEventHandler()->ProcessEvent(chosen);
    }

    // The tests switch modes; the one they found comes back.
    UiModeScope modeFound{UIMODE_STANDARD};
    SampleDatabaseScope database;
    TempFolder folder;
    KI_OrvProg facade;
    FindParamDlg* find = nullptr;
    ProgDescriptionDlg* description = nullptr;
};

// Typed through the X server: the completion follows the text as GTK changes it.
TEST_F(ToolDialogsTest, TypingCompletesToTheFirstSortedEntryAndBackspaceDoesNot) {
    find = new FindParamDlg(nullptr);
    EXPECT_EQ(find->GetTitle(), "_Find Parameter...");
    CAutoComboBox& names = *find->NameBox();
    names.Append("Speed");
    names.Append("Spectrum");
    EXPECT_EQ(Entries(names), (std::vector<std::string>{"Spectrum", "Speed"}));
    gui_test::ShowAndWait(*find);
    ASSERT_TRUE(gui_test::WaitForFocus(names));

    wxUIActionSimulator typist;
    typist.Text("Spe");
    EXPECT_TRUE(gui_test::WaitFor([&] { return names.GetValue() == "Spectrum"; }))
        << names.GetValue();
    gui_test::RunPendingEvents();
    long from = 0;
    long to = 0;
    static_cast<wxTextEntry&>(names).GetSelection(&from, &to);
    EXPECT_EQ(names.GetValue().Mid(static_cast<size_t>(from), static_cast<size_t>(to - from)),
              "ctrum");
    gui_test::RepaintAndWait(*find);
    gui_test::SaveScreenshot(*find, "FindParamDlg-completed");

    typist.Char(WXK_BACK);
    EXPECT_TRUE(gui_test::WaitFor([&] { return names.GetValue() == "Spe"; })) << names.GetValue();
    gui_test::RunPendingEvents();
    EXPECT_EQ(names.GetValue(), "Spe");

    // Enter presses OK, which takes the text as it stands.
    typist.Char(WXK_RETURN);
    EXPECT_TRUE(gui_test::WaitFor([&] { return !find->IsShown(); }));
    EXPECT_EQ(find->ChosenName(), "Spe");
}

// Enter takes the name there and then; the keys typed at once after it, in one burst through
// the X server (a technician typing the value), are held as they were typed, not typed into the
// name, and the dialog closes. Handed to the owner, they reach its focused window as the very
// characters typed: the numeric pad's digit and Enter, a digit's key with Shift.
TEST_F(ToolDialogsTest, EnterTakesTheNameAtOnceAndHoldsTheKeysTypedAfterItAsTyped) {
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
    auto* cell = new wxWindow(owner, wxID_ANY);
    std::vector<int> typed;
    cell->Bind(wxEVT_CHAR, [&](wxKeyEvent& event) { typed.push_back(event.GetKeyCode()); });
    gui_test::ShowAndWait(*owner);
    find = new FindParamDlg(nullptr, owner);
    CAutoComboBox& names = *find->NameBox();
    names.Append("Speed");
    gui_test::ShowAndWait(*find);
    names.ChangeValue("Speed");
    ASSERT_TRUE(gui_test::WaitForFocus(names));

    ASSERT_TRUE(gui_test::LockNumLock(true));
    ASSERT_TRUE(gui_test::TypeInOneBurst(
        std::vector<gui_test::BurstKey>{{"Return"}, {"KP_5"}, {"5", true}, {"KP_Enter"}}));
    EXPECT_TRUE(gui_test::WaitFor([&] { return !find->IsShown(); }));
    gui_test::LockNumLock(false);
    EXPECT_EQ(find->GetReturnCode(), wxID_OK);
    EXPECT_EQ(find->ChosenName(), "Speed");
    EXPECT_EQ(names.GetValue(), "Speed");
    // Shift is a key of its own.
    EXPECT_EQ(find->KeysAfterEnterCount(), 4U);

    cell->SetFocus();
    HeldKeys keys = find->TakeKeysAfterEnter();
    keys.DeliverTo(*cell);
    EXPECT_EQ(typed, (std::vector<int>{'5', '%', WXK_RETURN}));
    EXPECT_EQ(keys.Count(), 0U);
    gui_test::DeleteTestWindow(find);
    find = nullptr;
    gui_test::DeleteTestWindow(owner);
}

TEST_F(ToolDialogsTest, AMissingNameCompletesNothingAndEscCancels) {
    CAutoComboBox& names = OpenFindWith("Torque");
    names.Complete();
    EXPECT_EQ(names.GetValue(), "Torque");
    // Letter case aside: a lower-case start completes too.
    names.ChangeValue("sp");
    names.Complete();
    EXPECT_EQ(names.GetValue(), "Speed");
    gui_test::SendCharHook(*find, WXK_ESCAPE);
    EXPECT_FALSE(find->IsShown());
    EXPECT_EQ(find->ChosenName(), "");
}

TEST_F(ToolDialogsTest, EachModeListsOnlyTheLevelsItMaySee) {
    LoadDescribedProgram();
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {1, {"_Engineering", "_Advanced", "_Standard", "_Lite"}},
        {2, {"_Advanced", "_Standard", "_Lite"}},
        {3, {"_Standard", "_Lite"}},
        {4, {"_Lite"}},
        {5, {"_Lite"}},
    };
    const std::vector<std::string> texts = {"engineering text", "advanced text", "standard text",
                                            "lite text", "lite text"};
    for (const auto& [mode, levels] : cases) {
        SCOPED_TRACE(mode);
        ProgDescriptionDlg& shown = OpenDescription(mode);
        EXPECT_EQ(Entries(*shown.LevelBox()), levels);
        EXPECT_EQ(shown.DescriptionEdit()->GetValue(), texts[static_cast<std::size_t>(mode - 1)]);
        EXPECT_EQ(shown.ProgramIdEdit()->GetValue(), "CHAIR-7");
        EXPECT_TRUE(shown.ProgramIdEdit()->IsShown());
        EXPECT_EQ(shown.ProgramIdEdit()->IsEditable(), mode <= 2);
        if (mode == 3) {
            gui_test::RepaintAndWait(shown);
            gui_test::SaveScreenshot(shown, "ProgDescriptionDlg-standard");
        }
        gui_test::DeleteTestWindow(description);
        description = nullptr;
    }
}

TEST_F(ToolDialogsTest, SwitchingAfterAnEditAsksOnceAndNoKeepsTheStoredText) {
    LoadDescribedProgram();
    ProgDescriptionDlg& shown = OpenDescription(3);
    shown.DescriptionEdit()->ChangeValue("edited standard");
    wxTEST_DIALOG(ChooseLevel(1),
                  gui_test::ExpectBox("_Do you want to save the changes to _Standard?", wxID_NO));
    EXPECT_EQ(UpToZero(facade.GetStdProgDescription()), "standard text");
    EXPECT_EQ(shown.ShownLevel(), 4);
    EXPECT_EQ(shown.DescriptionEdit()->GetValue(), "lite text");
    // Nothing edited: no question.
    ChooseLevel(0);
    EXPECT_EQ(shown.DescriptionEdit()->GetValue(), "standard text");

    shown.DescriptionEdit()->ChangeValue("kept standard");
    wxTEST_DIALOG(ChooseLevel(1),
                  gui_test::ExpectBox("_Do you want to save the changes to _Standard?", wxID_YES));
    EXPECT_EQ(UpToZero(facade.GetStdProgDescription()), "kept standard");
}

// OK writes without a question; the saved program reads the texts back.
TEST_F(ToolDialogsTest, OkWritesSilentlyAndTheSavedProgramHoldsIt) {
    LoadDescribedProgram();
    ProgDescriptionDlg& shown = OpenDescription(2);
    shown.DescriptionEdit()->ChangeValue("new advanced");
    shown.ProgramIdEdit()->ChangeValue("CHAIR-8");
    gui_test::SendButtonClick(*shown.FindWindow(wxID_OK));
    EXPECT_FALSE(shown.IsShown());
    EXPECT_EQ(UpToZero(facade.GetAdvProgDescription()), "new advanced");
    EXPECT_EQ(UpToZero(facade.GetProgramID()), "CHAIR-8");

    const std::string saved = (folder.Path() / "described.opr").string();
    ASSERT_TRUE(facade.Save(saved.c_str()));
    const std::string shownText = Output(std::string(KVT_PROG_PROGRAM) + " show '" + saved + "'");
    EXPECT_NE(shownText.find("adv \"new advanced\""), std::string::npos) << shownText;
    EXPECT_NE(shownText.find("id \"CHAIR-8\""), std::string::npos) << shownText;
    EXPECT_NE(shownText.find("std \"standard text\""), std::string::npos) << shownText;
}

TEST_F(ToolDialogsTest, CancelWritesNothingAndTabTypesATab) {
    LoadDescribedProgram();
    ProgDescriptionDlg& shown = OpenDescription(3);
    TabEdit& edit = *shown.DescriptionEdit();
    edit.SetFocus();
    edit.SetSelection(8, 13); // "standard| text|"
    wxKeyEvent tab(wxEVT_KEY_DOWN);
    tab.m_keyCode = WXK_TAB;
    tab.SetEventObject(&edit);
    edit.GetEventHandler()->ProcessEvent(tab);
    EXPECT_EQ(edit.GetValue(), "standard\t");
    EXPECT_EQ(edit.GetInsertionPoint(), 9);
    gui_test::SendCharHook(shown, WXK_ESCAPE);
    EXPECT_FALSE(shown.IsShown());
    EXPECT_EQ(UpToZero(facade.GetStdProgDescription()), "standard text");
}

// A program without the master has no identifier and no description the mode may see.
TEST_F(ToolDialogsTest, AProgramWithoutIdentifierOrTextsShowsSoAndDisablesTheLevels) {
    facade.ResetProgram();
    ASSERT_TRUE(facade.AddModule(kPower, 12));
    ProgDescriptionDlg& shown = OpenDescription(1);
    EXPECT_EQ(shown.ProgramIdFrameText(), "No Program ID");
    EXPECT_FALSE(shown.ProgramIdEdit()->IsShown());
    EXPECT_FALSE(shown.LevelBox()->IsEnabled());
    EXPECT_FALSE(shown.DescriptionEdit()->IsEnabled());
    gui_test::RepaintAndWait(shown);
    gui_test::SaveScreenshot(shown, "ProgDescriptionDlg-no-id");
    gui_test::SendButtonClick(*shown.FindWindow(wxID_OK));
    EXPECT_EQ(facade.GetProgramID(), nullptr);
}

} // namespace tool_dialogs_test
