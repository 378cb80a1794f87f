// The table layout in the main window: rebuilt by the frame, edited by keys, saved through the
// facade.
#include "frame/GUIManager.h"

#include "dialogs/DialogControls.h"
#include "dialogs/FindParamDlg.h"
#include "ui/CommandIds.h"
#include "views/Surface.h"
#include "views/TableLayout.h"
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include "facade/KI_OrvProg.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "support/GuiTest.h"
#include "support/KvtProg.h"
#include "support/OtherWindows.h"
#include "support/SampleDatabaseWith.h"
#include "support/TempFolder.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <cstdio>
#include <filesystem>
#include <functional>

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

// The find dialog shown for real: it takes the keys from the window, the name is chosen, and it
// closes with OK, leaving the window without the keys as a closed dialog does.
class FindShown : public wxExpectModalBase<FindParamDlg, FindShown> {
public:
    explicit FindShown(wxString name) : m_name(std::move(name)) {}

protected:
    int OnInvoked(FindParamDlg* dialog) const override {
        dialog->Show();
        EXPECT_TRUE(gui_test::WaitForFocus(*dialog->NameBox()));
        dialog->NameBox()->ChangeValue(m_name);
        dialog->TransferDataFromWindow();
        dialog->Hide();
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "the find dialog"; }

private:
    wxString m_name;
};

// The window takes the keys again, as it does when a window over it goes; whichever of its
// windows GTK gives them to.
bool GiveTheWindowTheKeys(wxTopLevelWindow& frame) {
    frame.Raise();
    return gui_test::WaitFor([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus != nullptr && frame.IsDescendant(focus);
    });
}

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
        auto* layout = dynamic_cast<TableLayout*>(frame->CurrentLayout());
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
        const LayoutManager* before = frame.CurrentLayout();
        frame.RefreshView();
        ASSERT_NE(frame.CurrentLayout(), before);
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

// A value outside Speed's limits 0 to 100 typed into its cell puts the old value back, however
// far outside it lies: a negative one below the minimum as one above the maximum, with no
// message and nothing changed.
TEST_F(ProgramViewTest, AValueOutsideItsLimitsTypedIntoItsCellPutsTheOldValueBack) {
    GUIManager& frame = OpenProgram(folder / "view.opr");
    Table& drive = TableAt(kDrive);
    ViewableElement* speed = drive.CellAt(kSpeedRow, 1);
    ASSERT_EQ(drive.CurrentCell(), speed) << "the view starts on Speed";
    ASSERT_EQ(speed->GetText(), "40");
    for (const char* typed : {"101", "-5", "-1000000"}) {
        SCOPED_TRACE(typed);
        // The first character opens the box with it; the rest are typed in the box; Enter commits.
        SendChar(*drive.Grid(), typed[0]);
        wxWindow* box = speed->GetEditor();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == box; }));
        wxUIActionSimulator keyboard;
        for (const char* rest = typed + 1; *rest != '\0'; ++rest) {
            keyboard.Char(*rest);
        }
        ASSERT_TRUE(
            gui_test::WaitFor([&] { return dynamic_cast<wxTextCtrl*>(box)->GetValue() == typed; }));
        keyboard.Char(WXK_RETURN);
        ASSERT_TRUE(gui_test::WaitFor([&] { return speed->GetEditor() == nullptr; }));
        EXPECT_EQ(speed->GetText(), "40");
        std::string value;
        PARAM_CHANGE_INDICATOR indicator = PARAM_CHANGED_BY_USER;
        ASSERT_TRUE(speed->GetDisplay()->GetValue(value, indicator));
        EXPECT_EQ(value, "40");
        EXPECT_EQ(indicator, PARAM_UNCHANGED);
        EXPECT_EQ(drive.CurrentCell(), speed) << "Enter keeps the cell";
    }
    EXPECT_FALSE(facade.IsChanged());
    gui_test::RepaintAndWait(frame);
    gui_test::SaveScreenshot(frame, "ProgramView-below-minimum-refused");
}

// Find from a cell of another table, with a window narrower than a table: the found value is
// the cell the keys then act on, and the view shows it with its name (a value cell's right edge
// lies beyond the view's, so showing the value alone would scroll the name away).
TEST_F(ProgramViewTest, FindGivesTheKeysToTheFoundValueShownWithItsName) {
    GUIManager& frame = OpenProgram(folder / "view.opr");
    frame.SetSize(frame.FromDIP(wxSize(600, 500)));
    gui_test::RepaintAndWait(frame);
    Table& drive = TableAt(kDrive);
    drive.SelectCell(kSpeedRow, 1);
    ASSERT_TRUE(gui_test::WaitForFocus(*drive.Grid()));
    Table& limits = TableAt(kLimits);
    const wxString name = limits.CellAt(0, 0)->GetText();

    wxTEST_DIALOG(gui_test::SendMenuCommand(frame, *command_ids::WxIdOf(32789)), FindShown(name));
    ASSERT_TRUE(GiveTheWindowTheKeys(frame));
    gui_test::RepaintAndWait(frame);
    gui_test::SaveScreenshot(frame, "ProgramView-found");
    EXPECT_EQ(wxWindow::FindFocus(), limits.Grid());
    EXPECT_EQ(Layout().ActiveTable(), &limits);
    EXPECT_EQ(limits.CurrentCell(), limits.CellAt(0, 1));
    EXPECT_EQ(limits.Grid()->SelectedRow(), 0);
    EXPECT_EQ(limits.Grid()->SelectedColumn(), 1);
    EXPECT_FALSE(drive.Grid()->HasSelectedCell());
    const wxRect view = frame.ProgramView()->GetScreenRect();
    EXPECT_TRUE(view.Contains(limits.CellScreenRect(0, 0)))
        << "the name is out of view: " << limits.CellScreenRect(0, 0).x << " left of " << view.x;
    EXPECT_TRUE(view.Intersects(limits.CellScreenRect(0, 1)));

    // The next key typed opens the found value's editor, and no other.
    wxUIActionSimulator keyboard;
    keyboard.Char('7');
    EXPECT_TRUE(gui_test::WaitFor([&] { return limits.CellAt(0, 1)->GetEditor() != nullptr; }));
    EXPECT_EQ(drive.CellAt(kSpeedRow, 1)->GetEditor(), nullptr);
    keyboard.Char(WXK_ESCAPE);
    EXPECT_TRUE(gui_test::WaitFor([&] { return limits.CellAt(0, 1)->GetEditor() == nullptr; }));
}

// With a cell selected and the keys in its table, Alt combinations and F10 open the menus; a
// plain character still opens the cell's editor.
TEST_F(ProgramViewTest, AltCombinationsAndF10ReachTheMenusFromASelectedCell) {
    GUIManager& frame = OpenProgram(folder / "view.opr");
    Table& drive = TableAt(kDrive);
    ViewableElement* speed = drive.CellAt(kSpeedRow, 1);
    int menusOpened = 0;
    frame.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        ++menusOpened;
        event.Skip();
    });
    const struct {
        const char* name;
        int key;
        int modifiers;
    } keys[] = {{"Alt+F", 'f', wxMOD_ALT}, {"Alt+T", 't', wxMOD_ALT}, {"F10", WXK_F10, wxMOD_NONE}};
    wxUIActionSimulator keyboard;
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        drive.SelectCell(kSpeedRow, 1);
        ASSERT_TRUE(gui_test::WaitForFocus(*drive.Grid()));
        const int before = menusOpened;
        keyboard.Char(key.key, key.modifiers);
        EXPECT_TRUE(gui_test::WaitFor([&] { return menusOpened > before; })) << "no menu opened";
        EXPECT_EQ(speed->GetEditor(), nullptr) << "the key went into the cell";
        gui_test::RepaintAndWait(frame);
        // Esc closes the menu; a second Esc leaves the menu bar.
        keyboard.Char(WXK_ESCAPE);
        keyboard.Char(WXK_ESCAPE);
        gui_test::RunPendingEvents();
        EXPECT_EQ(speed->GetText(), "40");
    }
    drive.SelectCell(kSpeedRow, 1);
    ASSERT_TRUE(gui_test::WaitForFocus(*drive.Grid()));
    keyboard.Char('7');
    EXPECT_TRUE(gui_test::WaitFor([&] { return speed->GetEditor() != nullptr; }));
    keyboard.Char(WXK_ESCAPE);
    EXPECT_TRUE(gui_test::WaitFor([&] { return speed->GetEditor() == nullptr; }));
}

// The first key typed on a cell opens its editor with that key; the box may get the focus (and
// GTK select its whole text) only after the next key is on its way, under load or while a window
// manager activates the editor's window: that key still follows the first.
TEST_F(ProgramViewTest, TheSecondKeyFollowsTheFirstWhenTheBoxTookTheFocusLate) {
    GUIManager& frame = OpenProgram(folder / "view.opr");
    gui_test::RepaintAndWait(frame);
    Table& drive = TableAt(kDrive);
    ViewableElement* speed = drive.CellAt(kSpeedRow, 1);
    drive.SelectCell(kSpeedRow, 1);
    ASSERT_TRUE(GiveTheWindowTheKeys(frame));
    ASSERT_TRUE(gui_test::WaitForFocus(*drive.Grid()));
    SendChar(*drive.Grid(), '7');
    auto* box = static_cast<wxTextCtrl*>(speed->GetEditor());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(gui_test::WaitForFocus(*box));
    gui_test::RunPendingEvents();
    // What GTK does when the focus reaches the box late.
    box->SelectAll();
    wxUIActionSimulator keyboard;
    keyboard.Char('5');
    EXPECT_TRUE(gui_test::WaitFor([&] { return box->GetValue() == "75"; }))
        << "the box holds \"" << box->GetValue() << "\"";
    keyboard.Char(WXK_ESCAPE);
    EXPECT_TRUE(gui_test::WaitFor([&] { return speed->GetEditor() == nullptr; }));
}

// The editor is a window of its own over the cell: when the cell moves away under it (the
// window moved, the view scrolled) or the focus leaves it (to another program), it closes as when
// its grid loses the focus: the edit dropped, the cell still current.
TEST_F(ProgramViewTest, AnOpenEditorClosesWhenItsCellMovesOrTheFocusLeavesIt) {
    GUIManager& frame = OpenProgram(folder / "view.opr");
    frame.SetSize(frame.FromDIP(wxSize(700, 400)));
    gui_test::RepaintAndWait(frame);
    gui_test::ForeignWindow otherProgram;
    const wxPoint place = frame.GetPosition();
    const struct {
        const char* name;
        std::function<void()> act;
        std::function<void()> undo;
    } cases[] = {
        {"the window moved", [&] { frame.Move(place + wxPoint(40, 30)); },
         [&] { frame.Move(place); }},
        {"the view scrolled", [&] { frame.ProgramView()->LineDown(); },
         [&] { frame.ProgramView()->ScrollToTop(); }},
        {"the focus went to another program", [&] { EXPECT_TRUE(otherProgram.TakeFocus()); },
         [] {}},
    };
    Table& drive = TableAt(kDrive);
    ViewableElement* speed = drive.CellAt(kSpeedRow, 1);
    const wxString value = speed->GetText();
    wxUIActionSimulator keyboard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive.SelectCell(kSpeedRow, 1);
        ASSERT_TRUE(GiveTheWindowTheKeys(frame));
        ASSERT_TRUE(gui_test::WaitForFocus(*drive.Grid()));
        SendChar(*drive.Grid(), '7');
        wxWeakRef<wxWindow> box(speed->GetEditor());
        ASSERT_TRUE(box);
        // The box has the keys: what is typed goes into it.
        keyboard.Char('5');
        ASSERT_TRUE(gui_test::WaitFor(
            [&] { return box && static_cast<wxTextCtrl*>(box.get())->GetValue() == "75"; }));
        c.act();
        EXPECT_TRUE(gui_test::WaitFor([&] { return !box && speed->GetEditor() == nullptr; }))
            << "the editor stayed";
        EXPECT_EQ(speed->GetText(), value) << "the edit is dropped";
        EXPECT_EQ(drive.CurrentCell(), speed);
        c.undo();
        gui_test::RunPendingEvents();
    }
}

// A window manager activating the editor's window may hand the keys to the main window for a
// moment: the focus settles back in the program, so the editor stays open with its text, takes
// the keys back, and what is typed next still goes into it.
TEST_F(ProgramViewTest, AnOpenEditorStaysWhenTheFocusSettlesBackInTheProgram) {
    OpenProgram(folder / "view.opr");
    Table& drive = TableAt(kDrive);
    ViewableElement* speed = drive.CellAt(kSpeedRow, 1);
    drive.SelectCell(kSpeedRow, 1);
    ASSERT_TRUE(GiveTheWindowTheKeys(*frame));
    ASSERT_TRUE(gui_test::WaitForFocus(*drive.Grid()));
    SendChar(*drive.Grid(), '7');
    wxWeakRef<wxWindow> box(speed->GetEditor());
    ASSERT_TRUE(box);
    ASSERT_TRUE(gui_test::WaitForFocus(*box));
    gui_test::RunPendingEvents();

    drive.Grid()->SetFocus();
    EXPECT_TRUE(gui_test::WaitFor([&] { return box && wxWindow::FindFocus() == box.get(); }))
        << "the editor did not take the keys back";
    // Past the time a focus gone elsewhere is given to settle.
    EXPECT_FALSE(gui_test::WaitFor([&] { return !box; }, std::chrono::milliseconds(1000)))
        << "the editor closed";
    ASSERT_TRUE(box);
    wxUIActionSimulator keyboard;
    keyboard.Char('5');
    EXPECT_TRUE(gui_test::WaitFor([&] {
        return box && static_cast<wxTextCtrl*>(box.get())->GetValue() == "75";
    })) << "the box holds \""
        << (box ? static_cast<wxTextCtrl*>(box.get())->GetValue() : "") << "\"";
    keyboard.Char(WXK_ESCAPE);
    EXPECT_TRUE(gui_test::WaitFor([&] { return speed->GetEditor() == nullptr; }));
}

} // namespace program_view_test
