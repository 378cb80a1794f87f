/*
 * Checks how a table's title bar, grid and cells work together: placing and collapsing, module
 * headers, cell colours, checking and finding values, and the life of a cell's editor. The tests
 * build tables through the fixture, act on them, then read the windows, the calls the layout
 * recorded and the texts written to the displays. Take() empties the layout's record, so a call to
 * it before an action limits the next check to that action. Displays are numbered by value cell in
 * the order the tables are added, skipping names and empty cells. Some input is handed straight to
 * the handlers; where real focus or the pointer matters it is simulated and waited for.
 */
#include "views/Table.h"

#include "views/TableTestSupport.h"

#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace table_test {

// Column 0 holds names and has no display, so the values "1", "2", "3", "4" are displays[0] to
// displays[3]. A table added after this one starts at displays[4].
const std::vector<std::vector<std::string>> kThreeColumns = {
    {"Alpha", "1", "2"},
    {"Beta", "3", "4"},
};

// Adds to the shared fixture the input that only these tests need. The events are processed
// directly by the target window, so their handlers have run when a helper returns and the checks
// can follow without waiting, whatever window has the focus.
class Tables : public TableWindowTest {
protected:
    void ClickTitle(Table& table) {
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetEventObject(table.TitleBar());
        table.TitleBar()->ProcessWindowEvent(press);
    }
    static wxPoint PlaceOf(wxWindow& window) { return window.GetPosition(); }
    // The Alt flag is what sets this apart from Char(): the same key code without it would count
    // as typed text.
    static void AltChar(wxWindow& target, int keyCode) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = keyCode;
        key.SetAltDown(true);
        key.SetEventObject(&target);
        target.ProcessWindowEvent(key);
    }

    // Option displays outlive the tables whose cells show them.
    std::vector<std::unique_ptr<stand_in::Options>> optionDisplays;
};

// The expected rectangles are all derived from the header height and the row height, so the test
// holds for any font. With 2 rows, the expanded table is title + header row + 2 rows high, and the
// collapsed one is the title alone.
TEST_F(Tables, ATitleBarOverItsGridMovesCollapsesAndExpands) {
    Table& table = AddTable("Speeds", kThreeColumns, {10, 10});
    Table& bare = AddTable("Without a header row", kThreeColumns, {10, 200}, false);
    TableTitleBar& title = *table.TitleBar();
    TableWindow& grid = *table.Grid();
    const int titleHeight = table.Columns().HeaderHeight();
    const int rowHeight = grid.Geometry().RowHeight();
    // A header height of 0 would let the comparisons below pass without telling the title bar, the
    // header row and the grid apart.
    ASSERT_GT(titleHeight, 0);

    EXPECT_EQ(title.GetRect(), wxRect(10, 10, 960, titleHeight));
    // The grid starts directly below the title bar. Its own height includes the header row, which
    // is as high as the title bar; the table without a header row has a grid of just its two rows.
    EXPECT_EQ(grid.GetRect(), wxRect(10, 10 + titleHeight, 960, titleHeight + 2 * rowHeight));
    // The table's rectangle gives only its size: the origin stays (0, 0) although the table was
    // placed at (10, 10). Positions have to be read from the title bar and the grid.
    EXPECT_EQ(table.GetRect(), wxRect(0, 0, 960, 2 * titleHeight + 2 * rowHeight));
    EXPECT_EQ(table.GetHeight(), 2 * titleHeight + 2 * rowHeight);
    EXPECT_EQ(bare.Grid()->GetRect(), wxRect(10, 200 + titleHeight, 960, 2 * rowHeight));
    EXPECT_FALSE(bare.Columns().Header()->IsShown());
    EXPECT_EQ(title.Title(), "Speeds");
    EXPECT_EQ(title.BackgroundColour(), kTitle);
    EXPECT_EQ(grid.CellText(1, 0), "Beta");
    EXPECT_EQ(grid.CellText(1, 2), "4");
    EXPECT_TRUE(title.ShowsStateImage());
    EXPECT_EQ(title.GetStateImage(), TableTitleBar::kExpanded);
    EXPECT_TRUE(table.IsExpanded());
    Shown(*frame);
    gui_test::SaveScreenshot(*frame, "Table-Expanded");

    table.Collapse();
    EXPECT_FALSE(grid.IsShown());
    EXPECT_TRUE(title.IsShown());
    EXPECT_EQ(title.GetStateImage(), TableTitleBar::kCollapsed);
    EXPECT_FALSE(table.IsExpanded());
    EXPECT_EQ(table.GetHeight(), titleHeight);
    // Closes the gap the collapsed table leaves: 10 pixels below its title bar, which ends at 10 +
    // titleHeight. The moved title bar is thus at 20 + titleHeight and its grid one title height
    // further down, at 20 + 2 * titleHeight.
    bare.MoveTo({10, 10 + titleHeight + 10});
    EXPECT_EQ(PlaceOf(*bare.TitleBar()), wxPoint(10, 20 + titleHeight));
    EXPECT_EQ(bare.Grid()->GetRect(), wxRect(10, 20 + 2 * titleHeight, 960, 2 * rowHeight));
    Shown(*frame);
    gui_test::SaveScreenshot(*frame, "Table-Collapsed");

    table.Expand();
    EXPECT_TRUE(grid.IsShown());
    EXPECT_EQ(title.GetStateImage(), TableTitleBar::kExpanded);
    EXPECT_EQ(table.GetHeight(), 2 * titleHeight + 2 * rowHeight);

    // A click on the title bar asks the layout; the table itself changes nothing.
    layout.Take();
    ClickTitle(table);
    ASSERT_EQ(layout.Take(), std::vector<std::string>{"ToggleCollapse"});
    EXPECT_EQ(layout.last[0].table, &table);
    EXPECT_TRUE(table.IsExpanded());
}

// The flag is static, shared by all module headers, while the image belongs to each title bar. A
// click flips the flag and redraws the clicked header's image only; a header built later takes its
// image from the flag as it is then.
TEST_F(Tables, ModuleHeadersShareOneFlagButOnlyTheClickedOneShowsItAtOnce) {
    // Set before any header is built, because a header picks its first image from the flag and the
    // flag keeps its value between tests.
    ModuleHeaderTbl::SetModuleHeaderFlag(true);
    Table& program = AddModuleHeader("Module A", TableColumns::ProgramViewWidths(1), {10, 10});
    Table& diagnostics =
        AddModuleHeader("Module B", TableColumns::DiagnosticsViewWidths(1), {10, 50});
    EXPECT_EQ(program.TitleBar()->GetRect(), wxRect(10, 10, 960, 30));
    EXPECT_EQ(program.GetRect(), wxRect(0, 0, 960, 30));
    EXPECT_EQ(program.GetHeight(), 30);
    EXPECT_EQ(diagnostics.GetRect(), wxRect(0, 0, 480, 30));
    // A module header has a title bar and no grid, so code that walks over tables must expect a
    // null Grid() here.
    EXPECT_EQ(program.Grid(), nullptr);
    EXPECT_FALSE(program.IsExpanded()) << "the layout's moves between tables skip module headers";
    EXPECT_EQ(program.TitleBar()->BackgroundColour(), ModuleHeaderTbl::Darker(kTitle));
    EXPECT_EQ(program.TitleBar()->GetStateImage(), TableTitleBar::kModuleHeaderSet);
    EXPECT_EQ(diagnostics.TitleBar()->GetStateImage(), TableTitleBar::kModuleHeaderSet);

    layout.Take();
    ClickTitle(program);
    EXPECT_TRUE(layout.Take().empty()) << "a module header collapses nothing";
    EXPECT_FALSE(ModuleHeaderTbl::ModuleHeaderFlag());
    EXPECT_EQ(program.TitleBar()->GetStateImage(), TableTitleBar::kModuleHeaderClear);
    // The other header still shows the old image although the flag is already clear: it is not
    // told of the change.
    EXPECT_EQ(diagnostics.TitleBar()->GetStateImage(), TableTitleBar::kModuleHeaderSet);
    EXPECT_FALSE(program.IsExpanded());
    // Built while the flag is clear, so it starts with the clear image, unlike the first two.
    Table& later = AddModuleHeader("Module C", TableColumns::ProgramViewWidths(1), {10, 90});
    EXPECT_EQ(later.TitleBar()->GetStateImage(), TableTitleBar::kModuleHeaderClear);
    Shown(*frame);
    gui_test::SaveScreenshot(*frame, "Table-ModuleHeaders");

    ClickTitle(program);
    EXPECT_TRUE(ModuleHeaderTbl::ModuleHeaderFlag());
    EXPECT_EQ(program.TitleBar()->GetStateImage(), TableTitleBar::kModuleHeaderSet);
}

// The background is chosen in order: outside limits wins over not editable, which wins over
// changed. An empty cell in a later column takes the background of the nearest filled cell on its
// left, so in row 1 column 3 looks past column 2 to the "4" in column 1. The text colour follows
// the display's own colour separately.
TEST_F(Tables, CellColoursFollowTheStateTheRuleColourAndTheCellOnTheLeft) {
    Table& table = AddTable(
        "Colours", {{"Alpha", "1", "2", "3"}, {"", "4", "", ""}, {"Gamma", "", "5", ""}}, {10, 10});
    // The five values in reading order are displays[0] to displays[4]: three in row 0, the "4" in
    // row 1 and the "5" in row 2. The states are changed after the table is built, so ColoursOf()
    // has to read them when it is called.
    displays[0]->state.indicator = PARAM_CHANGED_BY_PROGRAM;
    displays[1]->state.indicator = PARAM_CHANGED_BY_USER;
    displays[1]->state.editable = false;
    displays[1]->state.colour = PARAM_COLOUR_GREEN;
    displays[2]->state.indicator = PARAM_OUTSIDE_LIMITS;
    displays[2]->state.editable = false;
    displays[2]->state.colour = PARAM_COLOUR_RED;
    displays[3]->state.colour = PARAM_COLOUR_DISABLED;
    displays[4]->state.colour = PARAM_COLOUR_BLACK;
    struct Case {
        int row;
        int column;
        wxColour background;
        wxColour text;
        const char* why;
    } const cases[] = {
        {0, 0, kNameColumn, *wxBLACK, "a name"},
        {0, 1, kChanged, *wxBLACK, "changed"},
        {0, 2, kReadOnly, wxColour(0x00, 0xFF, 0x00),
         "changed but not editable: read-only; rule colour green"},
        {0, 3, kOutOfLimits, wxColour(0xFF, 0x00, 0x00),
         "outside limits before not editable; rule colour red"},
        {1, 0, kNameColumn, *wxBLACK, "an empty name keeps its column's background"},
        {1, 1, kValueColumn, *wxBLACK, "disabled shows black text"},
        {1, 2, kValueColumn, *wxBLACK, "empty: the value on its left"},
        {1, 3, kValueColumn, *wxBLACK, "empty: the value two to its left"},
        {2, 1, kNameColumn, *wxBLACK, "empty: no value left of it after column 1, the name's"},
        {2, 2, kValueColumn, *wxBLACK, "a value"},
        {2, 3, kValueColumn, *wxBLACK, "empty: the value on its left"},
    };
    for (const Case& c : cases) {
        const CellColours colours = table.ColoursOf(c.row, c.column);
        EXPECT_EQ(colours.background, c.background) << c.why;
        EXPECT_EQ(colours.text, c.text) << c.why;
    }
    table.Grid()->Refresh();
    Shown(*frame);
    gui_test::SaveScreenshot(*frame, "Table-CellColours");
}

// Both searches end by selecting a cell and telling the layout, but differ in what they show:
// CheckValues() reports the rectangle of the failing cell, FindElement() one that also covers the
// name. A search without a result tells the layout nothing.
TEST_F(Tables, CheckValuesAndFindSelectAndReportTheCellTheyFind) {
    Table& first = AddTable("First", kThreeColumns, {10, 10});
    Table& second = AddTable(
        "Second", {{"Alpha", "1", "2"}, {"Beta", "3", "4"}, {"Beta ", "5", "6"}}, {10, 150});
    EXPECT_TRUE(first.CheckValues());
    EXPECT_TRUE(second.CheckValues());
    EXPECT_TRUE(layout.Take().empty());

    // The later cell is put outside its limits first, so the expected (1, 2) shows that the check
    // stops at the first bad cell in row order. The first table owns displays 0 to 3, the second 4
    // to 9.
    displays[9]->state.indicator = PARAM_OUTSIDE_LIMITS; // second table, row 2, column 2
    displays[7]->state.indicator = PARAM_OUTSIDE_LIMITS; // second table, row 1, column 2
    EXPECT_TRUE(first.CheckValues());
    EXPECT_FALSE(second.CheckValues());
    EXPECT_EQ(second.Grid()->SelectedRow(), 1);
    EXPECT_EQ(second.Grid()->SelectedColumn(), 2);
    EXPECT_EQ(second.CurrentCell(), second.CellAt(1, 2));
    ASSERT_EQ(layout.Take(), std::vector<std::string>{"OnCellFocused"});
    EXPECT_EQ(layout.last[0].cell, second.CellAt(1, 2));
    EXPECT_EQ(layout.last[0].rect, second.CellScreenRect(1, 2));
    EXPECT_FALSE(layout.last[0].rect.IsEmpty());

    // A name must match exactly: the trailing space separates "Beta " in row 2 from "Beta" in row
    // 1, and "beta" is not found. The cell selected is the one right of the name, so "Beta" gives
    // (1, 1).
    struct Find {
        Table* table;
        wxString name;
        bool found;
        int row;
        int column;
    } const finds[] = {
        {&second, "Beta", true, 1, 1},  {&second, "Beta ", true, 2, 1},
        {&second, "beta", false, 0, 0}, {&first, "Beta ", false, 0, 0},
        {&first, "2", true, 0, 2}, // in the last column: the named cell itself
    };
    for (const Find& find : finds) {
        EXPECT_EQ(find.table->FindElement(find.name), find.found) << find.name;
        if (!find.found) {
            EXPECT_TRUE(layout.Take().empty()) << find.name;
            continue;
        }
        EXPECT_EQ(find.table->Grid()->SelectedRow(), find.row) << find.name;
        EXPECT_EQ(find.table->Grid()->SelectedColumn(), find.column) << find.name;
        // The found table's grid takes the keys: the table that had them may hear it left.
        std::vector<std::string> told = layout.Take();
        // Drops the OnTableLeft calls and remembers where the first remaining call stood, because
        // layout.last is indexed by the full list of calls, not by the filtered one.
        std::vector<std::string> found;
        std::size_t first = 0;
        for (std::size_t index = 0; index < told.size(); ++index) {
            if (told[index] != "OnTableLeft") {
                if (found.empty()) {
                    first = index;
                }
                found.push_back(told[index]);
            }
        }
        // Activation is reported even when the table was the one found just before: the first two
        // finds are both in the second table.
        ASSERT_EQ(found, (std::vector<std::string>{"OnCellFocused", "OnTableActivated"}))
            << find.name;
        // Shown with its name: the rectangle runs from the name's cell to the value's.
        const int nameColumn = find.table->CellAt(find.row, find.column)->GetText() == find.name
                                   ? find.column
                                   : find.column - 1;
        EXPECT_EQ(layout.last[first].rect,
                  find.table->CellScreenRect(find.row, find.column)
                      .Union(find.table->CellScreenRect(find.row, nameColumn)));
        EXPECT_EQ(layout.last[first + 1].table, find.table);
    }
}

// For steps where other calls may be recorded too: it checks that a call was made, not how often
// or in what order.
bool Told(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Follows one table through the ways an editor opens and ends. Enter in the box writes the text to
// the display; Esc and leaving by Tab write nothing. The steps build on each other: the "7"
// committed first is the value the later steps expect to find.
TEST_F(Tables, KeysAndClicksOpenTheCurrentCellsEditorAndItsEndIsWrittenIntoTheGrid) {
    Table& table = AddTable("Editing", kThreeColumns, {10, 10});
    TableWindow& grid = *table.Grid();
    ViewableElement& alpha = *table.CellAt(0, 1);
    // Gives null both when no editor is open and when the editor is not a text box, so it must be
    // called again after each step; a pointer kept from before would dangle once the box closes.
    const auto boxOf = [](ViewableElement& cell) {
        return dynamic_cast<wxTextCtrl*>(cell.GetEditor());
    };
    table.SelectCell(0, 1);

    // A typed digit replaces the whole text; Enter commits and selects the cell again.
    Char(grid, '7');
    ASSERT_NE(boxOf(alpha), nullptr);
    EXPECT_EQ(boxOf(alpha)->GetValue(), "7");
    EXPECT_TRUE(grid.FocusNotifications());
    // The result is not checked: the point is to give the focus time to move, so that the grid's
    // loss of it is handled before the next check that the box is still open.
    gui_test::WaitFor([&] { return wxWindow::FindFocus() == boxOf(alpha); },
                      std::chrono::milliseconds(500));
    gui_test::RunPendingEvents();
    ASSERT_NE(boxOf(alpha), nullptr) << "the grid losing the focus to the editor closed it";
    Shown(*frame);
    gui_test::SaveScreenshot(*frame, "Table-EditorOpen");
    displays[3]->state.text = "40"; // "4", changed by the same write
    layout.Take();
    Key(*boxOf(alpha), WXK_RETURN);
    EXPECT_EQ(boxOf(alpha), nullptr);
    EXPECT_EQ(displays[0]->state.sets, std::vector<std::string>{"7"});
    EXPECT_EQ(grid.CellText(0, 1), "7");
    EXPECT_EQ(grid.CellText(1, 2), "40") << "a cell that changed with the write is written again";
    std::vector<std::string> told = layout.Take();
    EXPECT_TRUE(Told(told, "RefreshOtherTables"));
    EXPECT_TRUE(Told(told, "OnCellFocused"));
    EXPECT_EQ(Selected(grid), std::make_pair(0, 1));
    EXPECT_EQ(table.CurrentCell(), &alpha);

    // Enter opens the editor with the value as it is; Esc writes nothing.
    Char(grid, WXK_RETURN);
    ASSERT_NE(boxOf(alpha), nullptr);
    EXPECT_EQ(boxOf(alpha)->GetValue(), "7");
    Key(*boxOf(alpha), WXK_ESCAPE);
    EXPECT_EQ(boxOf(alpha), nullptr);
    EXPECT_EQ(displays[0]->state.sets.size(), 1U);

    // A refused value: the box closes, the grid shows the value kept.
    displays[0]->state.accepts = false;
    Char(grid, '9');
    ASSERT_NE(boxOf(alpha), nullptr);
    Key(*boxOf(alpha), WXK_RETURN);
    // The display records the attempt even though it refuses it, so "9" is in the list while the
    // cell still shows "7".
    EXPECT_EQ(displays[0]->state.sets, (std::vector<std::string>{"7", "9"}));
    EXPECT_EQ(grid.CellText(0, 1), "7");

    // A click selects another cell; a second click on it opens its editor.
    ViewableElement& beta = *table.CellAt(1, 1);
    Press(grid, Middle(grid, 1, 1));
    EXPECT_EQ(table.CurrentCell(), &beta);
    EXPECT_EQ(beta.GetEditor(), nullptr);
    Press(grid, Middle(grid, 1, 1));
    ASSERT_NE(boxOf(beta), nullptr);
    EXPECT_EQ(boxOf(beta)->GetValue(), "3");

    // Tab leaves the table: the editor closes without writing, the cell stays current.
    layout.Take();
    // The key goes to the grid, not to the box, while the box is open. Nothing may have been
    // written to displays[2], which is the "3" being edited.
    Key(grid, WXK_TAB);
    EXPECT_EQ(beta.GetEditor(), nullptr);
    EXPECT_EQ(table.CurrentCell(), &beta);
    EXPECT_EQ(Selected(grid), std::make_pair(-1, -1));
    EXPECT_TRUE(Told(layout.Take(), "GoToNextTable"));
    EXPECT_TRUE(displays[2]->state.sets.empty());

    // A double click on another cell opens its editor at once.
    table.SelectCell(0, 1);
    Press(grid, Middle(grid, 0, 2), wxEVT_LEFT_DCLICK);
    EXPECT_EQ(table.CurrentCell(), table.CellAt(0, 2));
    EXPECT_NE(boxOf(*table.CellAt(0, 2)), nullptr);
    table.CellAt(0, 2)->Deactivate();
}

// The editor takes the keyboard a little after it opens: on a busy machine the keys typed
// meanwhile reach the grid. Each case types all its keys at the grid before any event is handled,
// so the box never has the focus.
TEST_F(Tables, KeysTheGridGetsWhileTheBoxOpensAreTypedInItAndEnterCommitsThem) {
    struct Case {
        int opening;      // the key that opens the box
        const char* more; // typed on at the grid, then Enter
        const char* set;
    };
    const Case cases[] = {
        {'5', "50", "550"},
        {'-', "1 x", "-1 x"},
        {WXK_RETURN, "42", "42"}, // the value, selected as the box opens, is typed over
    };
    for (const Case& c : cases) {
        // The tables go first because their cells show the displays. Emptying the displays as well
        // makes the numbering start again, so displays[0] is the "1" of the table added next.
        tables.clear();
        displays.clear();
        Table& table = AddTable("Typed", kThreeColumns, {10, 10});
        TableWindow& grid = *table.Grid();
        ViewableElement& cell = *table.CellAt(0, 1);
        table.SelectCell(0, 1);
        Char(grid, c.opening);
        ASSERT_NE(cell.GetEditor(), nullptr) << c.set;
        for (const char* key = c.more; *key != '\0'; ++key) {
            Char(grid, *key);
        }
        // An Alt combination stays the menus'.
        AltChar(grid, 'f');
        Char(grid, WXK_RETURN);
        EXPECT_EQ(cell.GetEditor(), nullptr) << c.set << ": Enter left the box open";
        EXPECT_EQ(displays[0]->state.sets, std::vector<std::string>{c.set});
        EXPECT_EQ(grid.CellText(0, 1), c.set);
        EXPECT_EQ(Selected(grid), std::make_pair(0, 1)) << c.set;
        EXPECT_EQ(table.CurrentCell(), &cell) << c.set;
    }
}

// Covers the change from the grid's passing keys on to the box's getting them itself. Were the
// text selected when the focus arrives, the next key would replace it and the box would hold "0"
// instead of "550".
TEST_F(Tables, KeysTheGridGotStayInTheBoxWhenItTakesTheFocusAndTypingThereFollowsThem) {
    Table& table = AddTable("Typed", kThreeColumns, {10, 10});
    TableWindow& grid = *table.Grid();
    ViewableElement& cell = *table.CellAt(0, 1);
    table.SelectCell(0, 1);
    // Gives the grid the real focus, so that the box's taking it later is a real change of focus
    // with its events.
    grid.SetFocus();
    Char(grid, '5');
    Char(grid, '5');
    auto* box = dynamic_cast<wxTextCtrl*>(cell.GetEditor());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(gui_test::WaitForFocus(*box));
    gui_test::RunPendingEvents();
    EXPECT_EQ(box->GetValue(), "55");
    // Simulated rather than handed to the box, so that it lands wherever the keyboard focus really
    // is and at the box's own insertion point. It arrives later, hence the wait.
    wxUIActionSimulator().Char('0');
    EXPECT_TRUE(gui_test::WaitFor([&] { return box->GetValue() == "550"; }))
        << "the box holds \"" << box->GetValue() << "\"";
    Key(*box, WXK_RETURN);
    EXPECT_EQ(cell.GetEditor(), nullptr);
    EXPECT_EQ(displays[0]->state.sets, std::vector<std::string>{"550"});
}

// A list's options are chosen with the arrows: a character reaching the grid while the list is
// open changes nothing (Space does not step the value under it), Enter chooses as in the list.
TEST_F(Tables, WhileAListOpensEnterAtTheGridChoosesTheHighlightedOptionAndCharactersDoNothing) {
    // The vector holds pointers, so this reference stays valid when further displays are added.
    stand_in::Options& modes = *optionDisplays.emplace_back(std::make_unique<stand_in::Options>(
        std::initializer_list<const char*>{"Off", "Slow", "Fast"}, "Slow"));
    std::vector<std::unique_ptr<ViewableElement>> cells;
    cells.push_back(std::make_unique<StringElement>(wxString("Mode")));
    cells.push_back(std::make_unique<SelectionElement>(&modes));
    Table& table = AddTable("Modes", std::move(cells), 2, {10, 10});
    TableWindow& grid = *table.Grid();
    ViewableElement& cell = *table.CellAt(0, 1);
    table.SelectCell(0, 1);

    Char(grid, 's');
    auto* list = dynamic_cast<wxListBox*>(cell.GetEditor());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetStringSelection(), "Slow");
    // 'f' could pick "Fast" by its first letter and Space could step the value; the highlighted
    // option, the open list and the empty record of writes show that neither happens.
    for (const int key : {'f', ' ', '1'}) {
        Char(grid, key);
    }
    EXPECT_EQ(cell.GetEditor(), list);
    EXPECT_EQ(list->GetStringSelection(), "Slow");
    EXPECT_TRUE(modes.state.sets.empty());

    // Index 2 is "Fast", counted from 0. SetSelection() sends no event, so only the highlight
    // moves and the write that follows comes from Enter alone.
    list->SetSelection(2);
    Char(grid, WXK_RETURN);
    EXPECT_EQ(cell.GetEditor(), nullptr) << "Enter left the list open";
    EXPECT_EQ(modes.state.sets, std::vector<std::string>{"Fast"});
    EXPECT_EQ(grid.CellText(0, 1), "Fast");
    EXPECT_EQ(Selected(grid), std::make_pair(0, 1));
}

// Uses the real pointer, so events arrive some time after the call and nearly every step has to be
// waited for. It also shows what direct events cannot: which window gets a click while an editor
// is open.
TEST_F(Tables, ThroughTheXServerAClickSelectsASecondOpensAClickOutsideCommitsAndADoubleClickOpens) {
    Table& table = AddTable("Mouse", kThreeColumns, {10, 10});
    TableWindow& grid = *table.Grid();
    wxUIActionSimulator mouse;
    const auto moveTo = [&](int row, int column) {
        // The simulator takes screen coordinates, while Middle() gives a point within the grid.
        mouse.MouseMove(grid.ClientToScreen(Middle(grid, row, column)));
        gui_test::RunPendingEvents();
    };
    const auto clickAt = [&](int row, int column) {
        moveTo(row, column);
        mouse.MouseClick();
        gui_test::RunPendingEvents();
    };
    const auto editorOf = [&](int row, int column) {
        return table.CellAt(row, column)->GetEditor();
    };

    clickAt(0, 1);
    ASSERT_TRUE(gui_test::WaitFor([&] { return Current(table) == std::make_pair(0, 1); }))
        << "the click selected nothing";
    EXPECT_EQ(Selected(grid), std::make_pair(0, 1));
    EXPECT_EQ(editorOf(0, 1), nullptr);
    // Let the two clicks not make a double click.
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(600));
    clickAt(0, 1);
    ASSERT_TRUE(gui_test::WaitFor([&] { return editorOf(0, 1) != nullptr; }))
        << "the second click opened no editor";
    ASSERT_TRUE(gui_test::WaitForFocus(*editorOf(0, 1)));

    // The open editor takes the click on another cell: it commits and nothing is selected.
    clickAt(1, 2);
    ASSERT_TRUE(gui_test::WaitFor([&] { return editorOf(0, 1) == nullptr; }))
        << "the editor stayed open";
    // The text was not edited, yet "1" is written: a click outside commits whatever the box holds.
    EXPECT_EQ(displays[0]->state.sets, std::vector<std::string>{"1"});
    EXPECT_EQ(table.CurrentCell(), nullptr);
    EXPECT_EQ(Selected(grid), std::make_pair(-1, -1));
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(600));
    // The earlier click on this cell was used up in closing the editor, so this one counts as the
    // first: it selects the cell and opens nothing.
    clickAt(1, 2);
    ASSERT_TRUE(gui_test::WaitFor([&] { return Current(table) == std::make_pair(1, 2); }));
    EXPECT_EQ(editorOf(1, 2), nullptr);

    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(600));
    moveTo(1, 1);
    mouse.MouseDblClick();
    ASSERT_TRUE(gui_test::WaitFor([&] { return editorOf(1, 1) != nullptr; }))
        << "the double click opened no editor";
    EXPECT_EQ(Current(table), std::make_pair(1, 1));
    Shown(*frame);
    gui_test::SaveScreenshot(*frame, "Table-DoubleClicked");
    table.CellAt(1, 1)->Deactivate();
}

// The table is deleted with its editor open and events still queued for that editor. The typed "5"
// must not be written, the window must go, and neither event may reach the cell or the layout.
TEST_F(Tables, DeletingATableClosesItsOpenEditorAndNoEventReachesTheGoneCell) {
    Table& table = AddTable("Going", kThreeColumns, {10, 10});
    table.SelectCell(1, 2);
    Char(*table.Grid(), '5');
    // A weak reference becomes null when the window is destroyed, which is how the checks below
    // can tell that it is gone; a plain pointer would dangle.
    wxWeakRef<wxWindow> editor = table.CellAt(1, 2)->GetEditor();
    ASSERT_TRUE(editor);
    gui_test::WaitForFocus(*editor);
    // An Enter and a click already on their way to the editor when the view is rebuilt.
    auto* enter = new wxKeyEvent(wxEVT_KEY_DOWN);
    enter->m_keyCode = WXK_RETURN;
    wxQueueEvent(editor, enter);
    wxQueueEvent(editor, new wxMouseEvent(wxEVT_LEFT_DOWN));

    layout.Take();
    tables.clear();
    // The window need not be destroyed at the moment its table is, so the test handles events
    // until the reference is null, for at most 5 seconds.
    gui_test::WaitFor([&] { return !editor; }, std::chrono::seconds(5));
    gui_test::RunPendingEvents();
    EXPECT_FALSE(editor) << "the editor's window outlived its table";
    EXPECT_TRUE(displays[3]->state.sets.empty()) << "the closing editor wrote its text";
    EXPECT_TRUE(layout.Take().empty()) << "the gone table still told its layout";
}

} // namespace table_test
