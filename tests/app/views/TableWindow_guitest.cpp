#include "views/TableWindow.h"

#include "views/TableTestSupport.h"

#include <wx/dcmemory.h>
#include <wx/uiaction.h>

#include <cstring>
#include <functional>

namespace table_test {

// Four columns: a full row, a value followed by two empty text cells, a name alone, and an empty
// text cell between two values.
const std::vector<std::vector<std::string>> kFourRows = {
    {"Alpha", "1", "2", "3"},
    {"Beta", "4", "", ""},
    {"Gamma", "", "", ""},
    {"Delta", "5", "", "6"},
};

class TableGrid : public TableWindowTest {
protected:
    void Key(int keyCode, bool shift = false) { TableWindowTest::Key(*grid, keyCode, shift); }
    void Char(int keyCode) { TableWindowTest::Char(*grid, keyCode); }
    void Press(const wxPoint& point, wxEventType type = wxEVT_LEFT_DOWN) {
        TableWindowTest::Press(*grid, point, type);
    }
    wxPoint Middle(int row, int column) const {
        return TableWindowTest::Middle(*grid, row, column);
    }
    std::pair<int, int> Selected() const { return TableWindowTest::Selected(*grid); }
    std::pair<int, int> Current() const { return TableWindowTest::Current(*table); }

    Table* table = nullptr;
    TableWindow* grid = nullptr;
};

TEST_F(TableGrid, GridLinesAreLeftOutBesideEmptyTextCellsAndTheFrameIsTwoPixelsOfTheCell) {
    table = &AddTable("Grid lines", kFourRows, {10, 10});
    grid = table->Grid();
    displays[3]->state.indicator = PARAM_CHANGED_BY_USER; // "4" in row 1
    table->SelectCell(0, 2);
    const wxImage shown = Shown(*grid);
    gui_test::SaveScreenshot(*frame, "TableGrid-LinesAndFrame");
    ASSERT_TRUE(shown.IsOk());
    const TableGeometry& geometry = grid->Geometry();
    const auto colourAt = [&](int x, int y) {
        return Hex(wxColour(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)));
    };
    const auto middleOf = [&](int row) { return geometry.RowTop(row) + geometry.RowHeight() / 2; };

    // The vertical line right of each column, row by row: a gap shows the cell's background.
    struct Line {
        int column;
        int row;
        wxColour expected;
    } const lines[] = {
        {0, 0, kGrid},       {0, 1, kGrid},       {0, 2, kNameColumn},  {0, 3, kGrid},
        {1, 1, kChanged},    {1, 2, kNameColumn}, {1, 3, kValueColumn}, {2, 1, kChanged},
        {2, 2, kNameColumn}, {2, 3, kGrid},       {3, 0, kGrid},        {3, 1, kGrid},
        {3, 2, kGrid},       {3, 3, kGrid},
    };
    for (const Line& line : lines) {
        EXPECT_EQ(colourAt(geometry.LineRightOf(line.column), middleOf(line.row)),
                  Hex(line.expected))
            << "right of column " << line.column << " in row " << line.row;
    }
    EXPECT_EQ(colourAt(0, middleOf(2)), Hex(kGrid)) << "the left edge";
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(colourAt(120, geometry.LineBelow(row)), Hex(kGrid)) << "below row " << row;
        EXPECT_EQ(colourAt(900, geometry.LineBelow(row)), Hex(kGrid)) << "below row " << row;
    }
    // A changed value runs over the two empty text cells after it; a name alone over the row.
    EXPECT_EQ(colourAt(850, middleOf(1)), Hex(kChanged));
    EXPECT_EQ(colourAt(850, middleOf(2)), Hex(kNameColumn));
    EXPECT_EQ(colourAt(600, middleOf(3)), Hex(kValueColumn));

    // The frame: the outer two pixels of the cell (479 to 719, row 0), nothing inside them.
    const wxRect cell = grid->CellRect(0, 2);
    ASSERT_EQ(cell.GetLeft(), 479);
    ASSERT_EQ(cell.GetRight(), 719);
    const int middle = middleOf(0);
    for (const int x : {cell.GetLeft(), cell.GetLeft() + 1, cell.GetRight() - 1, cell.GetRight()}) {
        EXPECT_EQ(colourAt(x, middle), Hex(*wxBLACK)) << "x " << x;
    }
    for (const int y : {cell.GetTop(), cell.GetTop() + 1, cell.GetBottom() - 1, cell.GetBottom()}) {
        EXPECT_EQ(colourAt(600, y), Hex(*wxBLACK)) << "y " << y;
    }
    EXPECT_EQ(colourAt(cell.GetLeft() + 2, middle), Hex(kValueColumn));
    EXPECT_EQ(colourAt(cell.GetRight() - 2, middle), Hex(kValueColumn));
    EXPECT_EQ(colourAt(600, cell.GetTop() + 2), Hex(kValueColumn));
    EXPECT_EQ(colourAt(600, cell.GetBottom() - 2), Hex(kValueColumn));
    EXPECT_EQ(colourAt(cell.GetLeft() - 1, middle), Hex(kValueColumn))
        << "the frame stays in its cell";
}

TEST_F(TableGrid, ArrowsMoveWithinTheTableAndLeaveItAtItsEdgesTabAlwaysLeaves) {
    table = &AddTable("Keys", kFourRows, {10, 10});
    grid = table->Grid();

    // Without a selected cell the arrows do nothing; Tab and Shift+Tab still leave.
    for (const int arrow : {WXK_LEFT, WXK_RIGHT, WXK_UP, WXK_DOWN}) {
        Key(arrow);
    }
    EXPECT_TRUE(layout.Take().empty());
    EXPECT_EQ(Selected(), std::make_pair(-1, -1));
    Key(WXK_TAB);
    ASSERT_EQ(layout.Take(), std::vector<std::string>{"GoToNextTable"});
    EXPECT_TRUE(layout.last[0].byTab);
    Key(WXK_TAB, true);
    ASSERT_EQ(layout.Take(), std::vector<std::string>{"GoToPreviousTable"});
    EXPECT_TRUE(layout.last[0].byTab);

    struct Step {
        int key;
        std::pair<int, int> selected;
        const char* why;
    } const steps[] = {
        {WXK_RIGHT, {3, 1}, "Right stops before an empty text cell"},
        {WXK_UP, {2, 0}, "up onto an empty text cell: the nearest cell left of it"},
        {WXK_LEFT, {2, 0}, "Left in column 0"},
        {WXK_UP, {1, 0}, "up"},
        {WXK_RIGHT, {1, 1}, "right"},
        {WXK_RIGHT, {1, 1}, "Right stops before two empty text cells"},
        {WXK_UP, {0, 1}, "up"},
        {WXK_RIGHT, {0, 2}, "right"},
        {WXK_RIGHT, {0, 3}, "right"},
        {WXK_RIGHT, {0, 3}, "Right in the last column"},
    };
    table->SelectCell(3, 1);
    layout.Take();
    for (const Step& step : steps) {
        Key(step.key);
        EXPECT_EQ(Selected(), step.selected) << step.why;
        EXPECT_EQ(Current(), step.selected) << step.why;
    }
    // Every move told the layout the cell with its place on the screen, to scroll it into view.
    const std::vector<std::string> moves = layout.Take();
    EXPECT_EQ(moves, std::vector<std::string>(std::size(steps) - 2, "OnCellFocused"));
    for (const Told& told : layout.last) {
        EXPECT_FALSE(told.rect.IsEmpty());
    }
    EXPECT_EQ(layout.last.back().rect, table->CellScreenRect(0, 3));

    // Left passes over an empty text cell.
    table->SelectCell(3, 3);
    Key(WXK_LEFT);
    EXPECT_EQ(Selected(), std::make_pair(3, 1));

    // Up in row 0 and Down in the last row leave by arrow key with the column; Tab leaves from
    // any row. The cell left behind stays current, the grid shows no selection.
    struct Leave {
        std::pair<int, int> from;
        int key;
        bool shift;
        const char* told;
        bool byTab;
    } const leaves[] = {
        {{0, 2}, WXK_UP, false, "GoToPreviousTable", false},
        {{3, 1}, WXK_DOWN, false, "GoToNextTable", false},
        {{1, 1}, WXK_TAB, false, "GoToNextTable", true},
        {{2, 0}, WXK_TAB, true, "GoToPreviousTable", true},
    };
    for (const Leave& leave : leaves) {
        table->SelectCell(leave.from.first, leave.from.second);
        layout.Take();
        Key(leave.key, leave.shift);
        ASSERT_EQ(layout.Take(), std::vector<std::string>{leave.told}) << leave.told;
        EXPECT_EQ(layout.last[0].table, table);
        EXPECT_EQ(layout.last[0].column, leave.from.second);
        EXPECT_EQ(layout.last[0].byTab, leave.byTab);
        EXPECT_EQ(Selected(), std::make_pair(-1, -1));
        EXPECT_EQ(Current(), leave.from);
        EXPECT_TRUE(grid->FocusNotifications());
    }

    // The scrolling keys go to the layout; other keys and characters without a cell do nothing.
    for (const int key : {WXK_HOME, WXK_END, WXK_PAGEUP, WXK_PAGEDOWN}) {
        Key(key);
        ASSERT_EQ(layout.Take(), std::vector<std::string>{"OnScrollKey"});
        EXPECT_EQ(layout.last[0].key, key);
    }
    Key(WXK_F5);
    Char('7');
    EXPECT_TRUE(layout.Take().empty());
}

TEST_F(TableGrid, ClicksFindTheirCellBesideTheColumnsAndOnEmptyTextCells) {
    table = &AddTable("Clicks", kFourRows, {10, 10});
    grid = table->Grid();
    const int right = grid->Geometry().TotalWidth();

    struct Click {
        wxPoint point;
        std::pair<int, int> cell;
        ClickKind kind;
        const char* why;
    } const clicks[] = {
        {Middle(1, 1), {1, 1}, ClickKind::NothingSelected, "the first click in the table"},
        {Middle(1, 1), {1, 1}, ClickKind::SelectedCell, "again on the selected cell"},
        {Middle(1, 3), {1, 1}, ClickKind::OtherCell, "an empty text cell: moved left to the value"},
        {Middle(3, 2), {3, 1}, ClickKind::OtherCell, "between two values: the one on the left"},
        {{right + 5, Middle(2, 0).y}, {2, 0}, ClickKind::OtherCell, "right of the last column"},
        {Middle(2, 3), {2, 0}, ClickKind::OtherCell, "a row of empty text cells: its name, moved"},
        {Middle(2, 0), {2, 0}, ClickKind::SelectedCell, "the name itself"},
    };
    for (const Click& click : clicks) {
        const TableWindow::Hit hit = grid->HitTest(click.point);
        EXPECT_EQ(std::make_pair(hit.row, hit.column), click.cell) << click.why;
        EXPECT_EQ(hit.kind, click.kind) << click.why;
        EXPECT_EQ(hit.rect, grid->Geometry().ClickRect(hit.row, hit.column)) << click.why;
        if (click.kind == ClickKind::SelectedCell) {
            continue; // that opens the editor
        }
        Press(click.point,
              click.kind == ClickKind::NothingSelected ? wxEVT_LEFT_DOWN : wxEVT_RIGHT_DOWN);
        EXPECT_EQ(Selected(), click.cell) << click.why;
        EXPECT_EQ(Current(), click.cell) << click.why;
    }

    // The first click showed the cell without scrolling and made the table the active one.
    table->ClearSelectedCell();
    layout.Take();
    Press(Middle(0, 2), wxEVT_MIDDLE_DOWN);
    EXPECT_EQ(layout.Take(), (std::vector<std::string>{"OnCellFocused", "OnTableActivated"}));
    EXPECT_EQ(layout.last[0].cell, table->CellAt(0, 2));
    EXPECT_TRUE(layout.last[0].rect.IsEmpty());
    Press(Middle(0, 1));
    EXPECT_EQ(layout.Take(), std::vector<std::string>{"OnCellFocused"})
        << "another cell of the active table";
    EXPECT_EQ(Selected(), std::make_pair(0, 1));

    // The wheel scrolls the view: it goes through the surface up to the frame.
    int wheels = 0;
    frame->Bind(wxEVT_MOUSEWHEEL, [&wheels](wxMouseEvent&) { ++wheels; });
    Press(Middle(1, 1), wxEVT_MOUSEWHEEL);
    EXPECT_EQ(wheels, 1);
    EXPECT_EQ(Selected(), std::make_pair(0, 1));
}

// A paint of part of the grid (a page shows part of a long table) draws within that part what
// a paint of the whole grid draws there: no row at its edges left out.
TEST_F(TableGrid, APaintOfABandShowsThereWhatTheWholeGridShows) {
    table = &AddTable("Band", kFourRows, {10, 10});
    grid = table->Grid();
    displays[3]->state.indicator = PARAM_CHANGED_BY_USER;
    table->SelectCell(1, 1);
    const wxSize size = grid->GetClientSize();
    const auto drawn = [&](const std::function<void(wxDC&)>& draw) {
        wxBitmap bitmap(size);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxRED_BRUSH);
        dc.Clear();
        draw(dc);
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    };
    const wxImage whole = drawn([&](wxDC& dc) { grid->Draw(dc); });
    const TableGeometry& geometry = grid->Geometry();
    const int row1 = geometry.RowTop(1);
    struct Band {
        int top;
        int bottom;
    } const bands[] = {
        {0, size.y},
        {row1 - 1, row1 + 1}, // row 0's grid line and row 1's first pixel
        {row1 + 3, row1 + 5}, // inside row 1, through its text
        {geometry.RowBottom(3) - 1, size.y},
        {0, geometry.RowsTop()},
    };
    for (const Band& band : bands) {
        const wxRect area(0, band.top, size.x, band.bottom - band.top);
        const wxImage part = drawn([&](wxDC& dc) {
            wxDCClipper clip(dc, area);
            grid->Draw(dc, band.top, band.bottom);
        });
        int differing = 0;
        for (int y = band.top; y < band.bottom; ++y) {
            for (int x = 0; x < size.x; ++x) {
                differing += part.GetRed(x, y) != whole.GetRed(x, y) ||
                             part.GetGreen(x, y) != whole.GetGreen(x, y) ||
                             part.GetBlue(x, y) != whole.GetBlue(x, y);
            }
        }
        EXPECT_EQ(differing, 0) << "pixels in the band from " << band.top << " to " << band.bottom;
    }
}

// A text too long for its cell ends where its cell's text place ends: the indent before the grid
// line and the next cell's indent after it keep their backgrounds, whichever is drawn first.
TEST_F(TableGrid, ATextTooLongForItsCellStaysWithinItsTextPlace) {
    table = &AddTable("Long", {{std::string(80, 'W'), std::string(200, 'M')}, {"Short", "1"}},
                      {10, 10});
    grid = table->Grid();
    const wxImage shown = Shown(*grid);
    gui_test::SaveScreenshot(*frame, "TableGrid-LongText");
    ASSERT_TRUE(shown.IsOk());
    const TableGeometry& geometry = grid->Geometry();
    const int line = geometry.LineRightOf(0);
    const int end = geometry.LineRightOf(1);
    struct Gap {
        int from;
        int to; // not included
        wxColour expected;
    } const gaps[] = {
        {line - TableWindow::kTextIndent + 1, line, kNameColumn},
        {line + 1, line + 1 + TableWindow::kTextIndent, kValueColumn},
        {end - TableWindow::kTextIndent + 1, end, kValueColumn},
    };
    int inked = 0;
    for (int x = TableWindow::kTextIndent; x < line - TableWindow::kTextIndent; ++x) {
        for (int y = geometry.RowTop(0); y < geometry.LineBelow(0); ++y) {
            inked += wxColour(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)) !=
                     kNameColumn;
        }
    }
    ASSERT_GT(inked, 0) << "the long name is drawn";
    for (const Gap& gap : gaps) {
        for (int x = gap.from; x < gap.to; ++x) {
            for (int y = geometry.RowTop(0); y < geometry.LineBelow(0); ++y) {
                ASSERT_EQ(
                    Hex(wxColour(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y))),
                    Hex(gap.expected))
                    << "x " << x << ", y " << y;
            }
        }
    }
}

TEST_F(TableGrid, DraggingAColumnDividerChangesNoWidth) {
    table = &AddTable("Header", kFourRows, {10, 10});
    grid = table->Grid();
    TableWindowHeader* header = table->Columns().Header();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->IsShown());
    EXPECT_EQ(header->BackgroundColour(), kTitle);
    EXPECT_EQ(header->TextColour(), *wxWHITE);
    const std::vector<int> before = {240, 240, 240, 240};
    const wxImage shownBefore = Shown(*grid);

    wxUIActionSimulator mouse;
    // The header row lies at the grid's top.
    const wxPoint divider = grid->ClientToScreen(wxPoint(239, header->GetSize().y / 2));
    mouse.MouseMove(divider);
    gui_test::RunPendingEvents();
    mouse.MouseDown();
    for (int step = 1; step <= 6; ++step) {
        mouse.MouseMove(divider + wxPoint(15 * step, 0));
        gui_test::RunPendingEvents();
    }
    mouse.MouseUp();
    gui_test::RunPendingEvents();

    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(table->Columns().Width(column), before[static_cast<std::size_t>(column)]);
        EXPECT_EQ(grid->Geometry().Width(column), before[static_cast<std::size_t>(column)]);
    }
    EXPECT_EQ(Selected(), std::make_pair(-1, -1)) << "a click on the header selects nothing";
    EXPECT_TRUE(layout.Take().empty());
    const wxImage shownAfter = Shown(*grid);
    gui_test::SaveScreenshot(*frame, "TableGrid-HeaderDragged");
    ASSERT_TRUE(shownBefore.IsOk() && shownAfter.IsOk());
    EXPECT_EQ(
        0, memcmp(shownBefore.GetData(), shownAfter.GetData(),
                  static_cast<std::size_t>(shownBefore.GetWidth() * shownBefore.GetHeight() * 3)))
        << "the grid looks different after the drag";
}

// The header row is drawn by the grid: a click, a double click or a right click on it reaches
// no cell under it.
TEST_F(TableGrid, NoClickOnTheHeaderRowReachesACell) {
    table = &AddTable("Header", kFourRows, {10, 10});
    grid = table->Grid();
    ASSERT_GT(grid->Geometry().RowsTop(), 0);
    wxUIActionSimulator mouse;
    mouse.MouseMove(grid->ClientToScreen(wxPoint(100, grid->Geometry().RowsTop() / 2)));
    gui_test::RunPendingEvents();
    mouse.MouseClick();
    gui_test::RunPendingEvents();
    mouse.MouseDblClick();
    gui_test::RunPendingEvents();
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    gui_test::RunPendingEvents();

    EXPECT_EQ(Selected(), std::make_pair(-1, -1));
    EXPECT_EQ(Current(), std::make_pair(-1, -1));
    EXPECT_TRUE(layout.Take().empty());
}

} // namespace table_test
