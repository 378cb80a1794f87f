// The table layout in the main window: rebuilt by the frame, edited by keys, saved through the
// facade.
#include "shell/GUIManager.h"

#include "views/Surface.h"
#include "views/TableLayout.h"
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include "facade/KI_OrvProg.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "support/GuiTest.h"
#include "support/KvtProg.h"
#include "support/SampleDatabaseWith.h"
#include "support/TempFolder.h"

#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <cstdio>
#include <filesystem>

namespace program_view_test {

constexpr std::uint16_t kViewMaster = 0x0F40;
// The view master's tables (tests/fixtures/views/mdb/MDF0f40.xmd).
constexpr std::size_t kDrive = 1;
constexpr std::size_t kLimits = 2;
constexpr int kSpeedRow = 0;
constexpr int kModeRow = 2;

void SendChar(wxWindow& window, int character) {
    wxKeyEvent typed(wxEVT_CHAR);
    typed.m_keyCode = character;
    typed.m_uniChar = static_cast<wxChar>(character);
    typed.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(typed);
}

using gui_test::KvtProg;

class ProgramViewTest : public testing::Test {
protected:
    void SetUp() override { m_database.Register(); }
    void TearDown() override {
        gui_test::DeleteTestWindow(frame);
        facade.ResetProgram();
    }

    // The main window showing the program of the view master, opened from the file.
    GUIManager& OpenProgram(const std::string& path) {
        facade.ResetProgram();
        EXPECT_TRUE(facade.AddModule(kViewMaster, 1));
        EXPECT_TRUE(facade.Save(path.c_str()));
        facade.ResetProgram();
        EXPECT_TRUE(facade.Open(path.c_str()));
        frame = new GUIManager(facade);
        gui_test::ShowAndWait(*frame);
        frame->Document().kind = eDocProgram;
        frame->RefreshView();
        gui_test::RepaintAndWait(*frame);
        return *frame;
    }
    TableLayout& Layout() const {
        auto* layout = dynamic_cast<TableLayout*>(frame->Layout());
        EXPECT_NE(layout, nullptr) << "the GUI mode makes a table layout";
        return *layout;
    }
    Table& TableAt(std::size_t index) const { return *Layout().Tables().at(index); }

    SampleDatabaseWith m_database{std::string(KVT_TEST_FIXTURES_DIR "/views/mdb")};
    KI_OrvProg facade;
    TempFolder folder;
    GUIManager* frame = nullptr;
};

// A rebuild (after a background read, a conversion) deletes the tables while an edit box or a
// list may be open: the editors close first, no event reaches a deleted cell, and a folded
// table stays folded in the new view.
TEST_F(ProgramViewTest, ARebuildClosesOpenEditorsAndKeepsFoldedTablesByPosition) {
    GUIManager& frame = OpenProgram(folder / "view.opr");
    Layout().CollapseTable(TableAt(kLimits));
    const std::vector<bool> folded = Layout().TableExpandedStates();

    for (const int row : {kSpeedRow, kModeRow}) {
        SCOPED_TRACE(row == kSpeedRow ? "an edit box" : "a list");
        Table& drive = TableAt(kDrive);
        drive.SelectCell(row, 1);
        // A digit opens an edit box with it; Enter opens a list.
        SendChar(*drive.Grid(), row == kSpeedRow ? int{'7'} : int{WXK_RETURN});
        ViewableElement* cell = drive.CellAt(row, 1);
        wxWeakRef<wxWindow> editor(cell->GetEditor());
        ASSERT_TRUE(editor) << "the editor is open";
        const LayoutManager* before = frame.Layout();
        frame.RefreshView();
        ASSERT_NE(frame.Layout(), before);
        // A key already on its way to the old editor arrives after the rebuild.
        if (editor) {
            wxKeyEvent enter(wxEVT_KEY_DOWN);
            enter.m_keyCode = WXK_RETURN;
            enter.SetEventObject(editor);
            editor->GetEventHandler()->ProcessEvent(enter);
        }
        EXPECT_TRUE(gui_test::WaitFor([&] { return !editor; })) << "the editor went with its cell";
        EXPECT_EQ(Layout().TableExpandedStates(), folded);
        EXPECT_FALSE(TableAt(kLimits).Grid()->IsShown());
        EXPECT_EQ(TableAt(kDrive).CurrentCell(), TableAt(kDrive).CellAt(kSpeedRow, 1))
            << "the new view starts anew";
    }
    std::string speed;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    ASSERT_TRUE(TableAt(kDrive).CellAt(kSpeedRow, 1)->GetDisplay()->GetValue(speed, indicator));
    EXPECT_EQ(speed, "40") << "the open edit was dropped, not written";
}

// One edit end to end: a value typed into its cell, the program saved; kvt-prog finds that one
// item changed and nothing else.
TEST_F(ProgramViewTest, AValueTypedIntoItsCellIsSavedAndOnlyThatItemDiffers) {
    // The same file name in two folders: the program lines of both files read alike.
    std::filesystem::create_directories(folder / "before");
    std::filesystem::create_directories(folder / "after");
    const std::string before = folder / "before/view.opr";
    const std::string after = folder / "after/view.opr";
    GUIManager& frame = OpenProgram(before);
    Table& drive = TableAt(kDrive);
    ASSERT_EQ(drive.CurrentCell(), drive.CellAt(kSpeedRow, 1)) << "the view starts on Speed";
    ASSERT_EQ(drive.CellAt(kSpeedRow, 1)->GetText(), "40");

    // The first digit replaces the value; the second is typed into the box; Enter commits.
    SendChar(*drive.Grid(), '5');
    wxWindow* box = drive.CellAt(kSpeedRow, 1)->GetEditor();
    ASSERT_NE(box, nullptr);
    // The box takes the focus itself (asking for it again would select its text).
    ASSERT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == box; }));
    wxUIActionSimulator keyboard;
    keyboard.Char('5');
    keyboard.Char(WXK_RETURN);
    ASSERT_TRUE(gui_test::WaitFor([&] { return drive.CellAt(kSpeedRow, 1)->GetText() == "55"; }));
    EXPECT_EQ(drive.CellAt(kSpeedRow, 1)->GetEditor(), nullptr);
    EXPECT_EQ(drive.CurrentCell(), drive.CellAt(kSpeedRow, 1)) << "Enter keeps the cell";
    gui_test::RepaintAndWait(frame);
    gui_test::SaveScreenshot(frame, "ProgramView-edited");

    ASSERT_TRUE(facade.Save(after.c_str()));
    const std::string diff =
        KvtProg(m_database.DataFolder(), "diff '" + before + "' '" + after + "'");
    ASSERT_EQ(std::count(diff.begin(), diff.end(), '\n'), 1) << diff;
    EXPECT_EQ(diff.rfind("~ 0x0F40 ", 0), 0U) << diff;
    EXPECT_NE(diff.find("\"Speed\" \"40\" -> \"55\""), std::string::npos) << diff;
}

} // namespace program_view_test
