/*
 * Keeps one titled grid of cells on the scrolling view and turns clicks, keys and finished edits
 * into selection, editing and reports to the layout. Three listeners take the events of the grid,
 * the cells and the title bar and pass them to the table, which remembers the current cell and
 * copies cell texts into the grid. The constructor only makes the grid object; Create gives it its
 * window and adds the title bar, so fonts and title colours must be set before. Screen positions
 * are asked of the surface after it has placed the windows. The module header at the end is a
 * table with a title bar alone, which shows a flag shared by the whole program.
 */
#include "views/Table.h"

#include "model/params/KM_ParamDisplayABC.h"
#include "views/Surface.h"
#include "views/ViewableElement.h"

#include <algorithm>
#include <utility>

namespace {

// The layout of a table that has none yet: it hears nothing.
class NoLayout final : public TableObserver {
public:
    void OnCellFocused(ViewableElement*, const wxRect&) override {}
    void OnTableActivated(Table&) override {}
    void OnTableLeft(Table&) override {}
    void RefreshOtherTables(Table&) override {}
    void GoToNextTable(Table&, int, bool) override {}
    void GoToPreviousTable(Table&, int, bool) override {}
    void ToggleCollapse(Table&) override {}
    void OnScrollKey(int) override {}
};

// One object serves all tables without a layout, as it has no state. Thanks to it m_observer is
// never null and is called without a check.
NoLayout g_noLayout;

// The grid window's first size, before it is fitted to its rows.
constexpr int kFirstHeaderHeight = 17;
constexpr int kFirstRowHeight = 14;

const wxColour kGreenText(0x00, 0xFF, 0x00);
const wxColour kRedText(0xFF, 0x00, 0x00);

} // namespace

// ---- What the grid, the cells and the title bar tell the table -------------------------------

class Table::GridListener : public TableWindowObserver {
public:
    explicit GridListener(Table& table) : m_table(table) {}

    // A click on the cell already selected opens its editor. Any other click first ends the
    // running edit, because EndEdit writes back the old current cell and then forgets it: after
    // MakeCurrent it would act on the new one.
    void OnClick(int row, int column, const wxRect& rect, ClickKind kind) override {
        if (kind == ClickKind::SelectedCell) {
            m_table.OpenEditor(rect, 0);
            return;
        }
        m_table.EndEdit();
        m_table.MakeCurrent(row, column);
        m_table.Report(m_table.m_current, wxRect());
        if (kind == ClickKind::NothingSelected) {
            m_table.m_observer->OnTableActivated(m_table);
        }
        // The focus is taken after the new cell is current, so that OnSetFocus, if it runs, marks
        // that cell and not the previous one.
        if (TableWindow* grid = m_table.m_grid) {
            grid->SetFocus();
        }
        m_table.Repaint();
    }

    // Opens the editor in every case; a cell that was not selected yet is made current first, as a
    // single click does, because OpenEditor works on the current cell.
    void OnDoubleClick(int row, int column, const wxRect& rect, ClickKind kind) override {
        if (kind != ClickKind::SelectedCell) {
            m_table.EndEdit();
            m_table.MakeCurrent(row, column);
            m_table.Repaint();
            m_table.Report(m_table.m_current, wxRect());
            if (kind == ClickKind::NothingSelected) {
                m_table.m_observer->OnTableActivated(m_table);
            }
        }
        m_table.OpenEditor(rect, 0);
    }

    void LeaveDown(int column, bool byArrowKey) override {
        m_table.Leave(column, byArrowKey, true);
    }
    void LeaveUp(int column, bool byArrowKey) override { m_table.Leave(column, byArrowKey, false); }

    void MoveSelection(int row, int column) override {
        m_table.SelectStep(row, column, true);
        if (TableWindow* grid = m_table.m_grid) {
            // The rectangle comes from the grid's own selection, not from row and column, since
            // SelectStep may have settled on a cell further left.
            m_table.Report(m_table.m_current,
                           m_table.CellScreenRect(grid->SelectedRow(), grid->SelectedColumn()));
        }
    }

    void OnChar(int /*column*/, int character, const wxRect& rect) override {
        // Keys typed while the current cell's editor is opening reach the grid: they are the
        // edit's, not the start of another.
        ViewableElement* cell = m_table.m_current;
        // Character 0 is handed to an opening editor as the Return key, while OpenEditor below
        // gets the 0 itself, which means no first character.
        if (cell != nullptr && cell->TypeInEditor(character == 0 ? WXK_RETURN : character)) {
            return;
        }
        m_table.OpenEditor(rect, character);
    }

    void OnKey(int keyCode) override { m_table.m_observer->OnScrollKey(keyCode); }

    void GetCellColours(int row, int column, const wxRect& /*rect*/,
                        CellColours& colours) override {
        colours = m_table.ColoursOf(row, column);
    }

    void OnKillFocus() override {
        // An open editor took the focus: it reports the end of its editing itself.
        if (m_table.m_current != nullptr) {
            if (m_table.m_current->GetEditor() != nullptr) {
                return;
            }
            m_table.m_current->Deactivate();
        }
        // Only the grid's mark goes; m_current stays, so that OnSetFocus can mark the same cell
        // again when the focus comes back.
        if (TableWindow* grid = m_table.m_grid) {
            grid->ClearSelectedCell();
        }
        m_table.Repaint();
        m_table.m_observer->OnTableLeft(m_table);
    }

    void OnSetFocus() override {
        if (m_table.m_current != nullptr) {
            m_table.MarkCurrentCell();
        }
        m_table.m_observer->OnTableActivated(m_table);
    }

    bool IsEmptyTextCell(int row, int column) const override {
        return m_table.IsEmptyTextCell(row, column);
    }

private:
    Table& m_table;
};

class Table::CellListener : public ElementObserver {
public:
    explicit CellListener(Table& table) : m_table(table) {}

    // The edit is over but the cell stays chosen. Its text goes to the grid first, then the texts
    // of other cells that are dirty, then the other tables refresh. SelectStep deactivates the
    // cell as it selects it again, and the grid gets the focus last.
    void OnElementDone(ViewableElement& cell) override {
        m_table.WriteText(cell);
        m_table.RefreshChangedCells();
        m_table.Repaint();
        m_table.m_observer->RefreshOtherTables(m_table);
        m_table.Report(&cell, wxRect());
        const int index = m_table.IndexOf(&cell);
        if (index >= 0) {
            m_table.SelectStep(index / m_table.ColumnCount(), index % m_table.ColumnCount(), true);
        }
        if (TableWindow* grid = m_table.m_grid) {
            grid->SetFocus();
        }
    }

    // The edit is over and the focus has gone elsewhere: unlike OnElementDone this drops the
    // current cell, so a later OnSetFocus has nothing to mark, and it tells the layout that the
    // table was left.
    void OnElementLeft(ViewableElement& cell) override {
        m_table.WriteText(cell);
        m_table.m_current = nullptr;
        if (TableWindow* grid = m_table.m_grid) {
            grid->ClearSelectedCell();
        }
        m_table.RefreshChangedCells();
        m_table.Repaint();
        m_table.m_observer->RefreshOtherTables(m_table);
        m_table.m_observer->OnTableLeft(m_table);
    }

private:
    Table& m_table;
};

class Table::TitleListener : public TitleBarObserver {
public:
    explicit TitleListener(Table& table) : m_table(table) {}
    // The click goes to the layout and folds nothing by itself; the rows change when Collapse or
    // Expand is called on the table.
    void OnClick() override { m_table.m_observer->ToggleCollapse(m_table); }
    bool IsExpanded() const override { return m_table.IsExpanded(); }

private:
    Table& m_table;
};

// ---- Table -----------------------------------------------------------------------------------

const wxColour Table::kDefaultColumnColour(0xE6, 0xE6, 0xE6);

// The cells come row by row, ColumnCount() to a row. The table owns them, and each reports to it
// through the cell listener.
Table::Table(Surface& surface, const wxString& title, std::unique_ptr<TableColumns> columns,
             std::vector<std::unique_ptr<ViewableElement>> cells)
    : Table(surface, title, std::move(columns), false) {
    m_cells = std::move(cells);
    for (const std::unique_ptr<ViewableElement>& cell : m_cells) {
        cell->SetObserver(m_cellListener.get());
    }
    m_grid = new TableWindow(surface, *m_columns, *m_gridListener);
    for (const int key : {WXK_HOME, WXK_END, WXK_PAGEUP, WXK_PAGEDOWN}) {
        m_grid->RegisterKey(key);
    }
}

// The part shared with the module header, which has no cells and no grid: it starts collapsed and
// m_grid stays null, so code using the grid checks it first. The class must declare m_columns
// before m_columnColours, whose size is read from it.
Table::Table(Surface& surface, const wxString& title, std::unique_ptr<TableColumns> columns,
             bool moduleHeader)
    : m_surface(surface), m_holder(&surface), m_observer(&g_noLayout), m_collapsed(moduleHeader),
      m_title(title), m_columns(std::move(columns)), m_font(*wxNORMAL_FONT),
      m_columnColours(static_cast<std::size_t>(m_columns->Count()), kDefaultColumnColour),
      m_gridListener(std::make_unique<GridListener>(*this)),
      m_cellListener(std::make_unique<CellListener>(*this)),
      m_titleListener(std::make_unique<TitleListener>(*this)) {}

Table::~Table() {
    // The grid stops hearing about focus before the editors close: the focus coming back from a
    // closing editor must not reach a table half gone.
    TableWindow* grid = m_grid;
    if (grid != nullptr) {
        grid->SetFocusNotifications(false);
        grid->Detach();
    }
    for (const std::unique_ptr<ViewableElement>& cell : m_cells) {
        // The observer goes before the cell is deactivated, so that an editor closing now cannot
        // call OnElementDone or OnElementLeft on this table.
        cell->SetObserver(nullptr);
        cell->Deactivate();
    }
    m_current = nullptr;
    // The grid was given references to the columns and the grid listener, which are destroyed
    // after this body. It is deleted here, while both still exist, and not left to its parent
    // window.
    delete grid;
    if (TableTitleBar* titleBar = m_titleBar) {
        titleBar->SetObserver(nullptr);
        delete titleBar;
    }
}

// Builds the windows in a fixed order: the cells get the font, the grid gets its window and texts,
// then the header height is read and divides the place between title bar and grid. A table without
// a grid gets no windows.
void Table::Create(const wxPoint& position, bool headerRowShown) {
    TableWindow* grid = m_grid;
    if (grid == nullptr) {
        return;
    }
    for (const std::unique_ptr<ViewableElement>& cell : m_cells) {
        cell->SetFont(m_font);
    }
    const int rows = RowCount();
    const int width = m_columns->TotalWidth();
    grid->CreateWindow(
        *m_holder,
        wxRect(position.x, position.y, width, kFirstHeaderHeight + kFirstRowHeight * rows), rows,
        m_font);
    m_columns->SetHeaderColours(m_titleBackground, m_titleText);
    for (const std::unique_ptr<ViewableElement>& cell : m_cells) {
        WriteText(*cell);
    }
    const int headerHeight = m_columns->HeaderHeight();
    if (!headerRowShown) {
        grid->ShowHeaderRow(false);
    }
    // The title bar takes the top headerHeight pixels and the grid starts below it. Its first
    // height was a guess, 17 + 14 * 10 = 157 pixels for ten rows; the content height replaces it,
    // read after the header row is hidden or kept.
    grid->SetSize(position.x, position.y + headerHeight, width, grid->ContentHeight());
    grid->Refresh();
    CreateTitleBar(wxRect(position.x, position.y, width, headerHeight), m_titleBackground,
                   m_titleListener.get());
}

// The bar is a child of the same holder as the grid. The background and observer are parameters
// because the module header passes a darker colour and its own listener.
void Table::CreateTitleBar(const wxRect& rect, const wxColour& background,
                           TitleBarObserver* observer) {
    auto* titleBar = new TableTitleBar(m_holder, rect, m_title);
    titleBar->SetFont(m_font);
    titleBar->SetColours(background, m_titleText);
    titleBar->SetObserver(observer);
    m_titleBar = titleBar;
}

// The grid follows directly under the title bar and takes its width, but keeps its own height:
// with a bar 20 pixels high, moving to (10, 100) puts the grid at (10, 120). Before Create there
// is no bar and nothing moves.
void Table::MoveTo(const wxPoint& position) {
    TableTitleBar* titleBar = m_titleBar;
    if (titleBar == nullptr) {
        return;
    }
    titleBar->Move(position);
    if (TableWindow* grid = m_grid) {
        grid->SetSize(position.x, position.y + titleBar->GetClientSize().y, titleBar->GetSize().x,
                      grid->GetClientSize().y);
    }
}

void Table::Collapse() {
    // The keys are handed over before the rows are hidden, while the focus can still be found in
    // the grid.
    GiveKeysToTheView();
    ShowRows(false);
}

// GTK leaves a hidden window the window's focus: every key, the shortcuts too, would then reach
// no one until an arrow key moved the focus on. The view takes the keys, as a click on its ground
// gives them: its arrow keys scroll it, and the shortcuts work at once.
void Table::GiveKeysToTheView() {
    TableWindow* grid = m_grid;
    wxWindow* focus = wxWindow::FindFocus();
    // A window inside the grid counts too, as it is hidden along with it.
    if (grid != nullptr && focus != nullptr && (focus == grid || grid->IsDescendant(focus))) {
        m_surface.SetFocus();
    }
}

void Table::Expand() {
    ShowRows(true);
}

// Changes this table alone. Other tables keep their places until they are moved, for which
// GetHeight gives the new height.
void Table::ShowRows(bool shown) {
    if (TableWindow* grid = m_grid) {
        grid->Show(shown);
    }
    if (TableTitleBar* titleBar = m_titleBar) {
        titleBar->SetStateImage(shown ? TableTitleBar::kExpanded : TableTitleBar::kCollapsed);
    }
    m_collapsed = !shown;
}

// The full size with its corner at (0, 0), the rows counted even when folded. With a bar of 20 and
// a grid of 140 pixels the height is 160 here, while GetHeight gives 20 for the folded table.
wxRect Table::GetRect() const {
    const TableTitleBar* titleBar = m_titleBar;
    const TableWindow* grid = m_grid;
    const wxSize bar = titleBar != nullptr ? titleBar->GetClientSize() : wxSize();
    const int gridHeight = grid != nullptr ? grid->GetClientSize().y : 0;
    return {0, 0, bar.x, bar.y + gridHeight};
}

int Table::GetHeight() const {
    const TableTitleBar* titleBar = m_titleBar;
    const TableWindow* grid = m_grid;
    int height = titleBar != nullptr ? titleBar->GetClientSize().y : 0;
    if (!m_collapsed && grid != nullptr) {
        height += grid->GetClientSize().y;
    }
    return height;
}

// A column outside the table is ignored. The colour shows at the next repaint, which is not
// started here.
void Table::SetColumnColour(int column, const wxColour& colour) {
    if (column >= 0 && column < static_cast<int>(m_columnColours.size())) {
        m_columnColours[static_cast<std::size_t>(column)] = colour;
    }
}

void Table::SetVerticalLines(bool on) {
    if (TableWindow* grid = m_grid) {
        grid->SetVerticalLines(on);
    }
}

void Table::SetHorizontalLines(bool on) {
    if (TableWindow* grid = m_grid) {
        grid->SetHorizontalLines(on);
    }
}

void Table::SetGridColour(const wxColour& colour) {
    if (TableWindow* grid = m_grid) {
        grid->SetGridColour(colour);
    }
}

// Counts full rows only: 14 cells in 4 columns make 3 rows. A table without columns has none,
// which also avoids a division by zero.
int Table::RowCount() const {
    const int columns = ColumnCount();
    return columns > 0 ? static_cast<int>(m_cells.size()) / columns : 0;
}

// With 3 columns, row 2 and column 1 give index 2 * 3 + 1 = 7. The column is checked on its own
// because row 0, column 3 would otherwise give index 3, the first cell of row 1. Null for a place
// without a cell.
ViewableElement* Table::CellAt(int row, int column) const {
    const int columns = ColumnCount();
    if (row < 0 || column < 0 || column >= columns) {
        return nullptr;
    }
    const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(column);
    return index < m_cells.size() ? m_cells[index].get() : nullptr;
}

// The reverse of CellAt: callers divide the index by the column count, so 7 in 3 columns is row 2,
// column 1. Gives -1 for null or a cell of another table, which callers must check before
// dividing.
int Table::IndexOf(const ViewableElement* cell) const {
    const auto found = std::find_if(
        m_cells.begin(), m_cells.end(),
        [cell](const std::unique_ptr<ViewableElement>& each) { return each.get() == cell; });
    return found == m_cells.end() ? -1 : static_cast<int>(found - m_cells.begin());
}

// Empty when there is no grid or when row or column is negative. The windows are placed first,
// since a scroll may have left the grid at an old position.
wxRect Table::CellScreenRect(int row, int column) const {
    const TableWindow* grid = m_grid;
    if (grid == nullptr || row < 0 || column < 0) {
        return {};
    }
    PlaceOnSurface();
    const wxRect rect = grid->CellRect(row, column);
    return {m_surface.ScreenPointOf(*grid, rect.GetTopLeft()), rect.GetSize()};
}

// Const for the table's own members, yet it can move and show its windows. The title bar and the
// grid are separate children, so each is placed for itself.
void Table::PlaceOnSurface() const {
    if (TableTitleBar* titleBar = m_titleBar) {
        m_surface.Place(*titleBar);
    }
    if (TableWindow* grid = m_grid) {
        m_surface.Place(*grid);
    }
}

// Covers what is visible of the table: GetHeight leaves out the rows of a folded one.
wxRect Table::ScreenRect() const {
    const TableTitleBar* titleBar = m_titleBar;
    if (titleBar == nullptr) {
        return {};
    }
    PlaceOnSurface();
    return {m_surface.ScreenPointOf(*titleBar, wxPoint(0, 0)),
            wxSize(titleBar->GetSize().x, GetHeight())};
}

// Only stored. Create hands the colours to the columns and the title bar, so a call after it does
// not change windows already made.
void Table::SetTitleColours(const wxColour& background, const wxColour& text) {
    m_titleBackground = background;
    m_titleText = text;
}

// Read afresh whenever the grid asks for a cell's colours, so new ones show at the next repaint.
void Table::SetStateColours(const wxColour& changed, const wxColour& readOnly,
                            const wxColour& outOfLimits) {
    m_changedColour = changed;
    m_readOnlyColour = readOnly;
    m_outOfLimitsColour = outOfLimits;
}

void Table::SetObserver(TableObserver* observer) {
    // Null puts the silent layout back, which keeps m_observer usable.
    m_observer = observer != nullptr ? observer : &g_noLayout;
}

void Table::SetFont(const wxFont& font) {
    m_font = font;
}

// ---- Selection and editing -------------------------------------------------------------------

void Table::SelectCell(int row, int column) {
    TableWindow* grid = m_grid;
    if (grid == nullptr) {
        return;
    }
    // A grid out of view may wait to be shown: it is shown before it takes the focus.
    PlaceOnSurface();
    grid->SetFocus();
    // A column past the last becomes the last. The selection follows the focus because taking the
    // focus can mark the former current cell through OnSetFocus; the cell asked for must win.
    SelectStep(row, std::min(column, ColumnCount() - 1), true);
}

// Tries the cell, then those on its left, until the grid accepts one: if columns 3 and 2 are
// refused, column 1 is chosen. If column 0 is refused too, the current cell stays as it was, which
// is why the old cell is deactivated only after the search.
void Table::SelectStep(int row, int column, bool repaint) {
    TableWindow* grid = m_grid;
    if (grid == nullptr) {
        return;
    }
    while (!grid->SetSelectedCell(row, column)) {
        if (--column < 0) {
            return;
        }
    }
    if (m_current != nullptr) {
        m_current->Deactivate();
    }
    m_current = CellAt(row, column);
    if (repaint) {
        Repaint();
    }
}

// Takes the place as given, without the search to the left and without deactivating the old cell:
// the click handlers call EndEdit before it. The current cell becomes null where the table has
// none.
void Table::MakeCurrent(int row, int column) {
    m_current = CellAt(row, column);
    if (TableWindow* grid = m_grid) {
        grid->SetSelectedCell(row, column);
    }
}

// The cell is deactivated before its text is read, so the grid gets the text it holds after the
// edit. Then any other dirty cells are written too. The other tables are not told here.
void Table::EndEdit() {
    if (m_current == nullptr) {
        return;
    }
    m_current->Deactivate();
    WriteText(*m_current);
    m_current = nullptr;
    RefreshChangedCells();
}

// Takes the selection out of this table and asks the layout for the next or previous one. The
// layout's last argument is true when the table was left by something other than an arrow key.
void Table::Leave(int column, bool byArrowKey, bool down) {
    if (m_current != nullptr) {
        m_current->Deactivate();
    }
    TableWindow* grid = m_grid;
    if (grid == nullptr) {
        return;
    }
    grid->ClearSelectedCell();
    Repaint();
    // While the layout moves the focus, this grid must not report losing it: OnKillFocus would
    // announce the table as left in the middle of the step.
    grid->SetFocusNotifications(false);
    if (down) {
        m_observer->GoToNextTable(*this, column, !byArrowKey);
    } else {
        m_observer->GoToPreviousTable(*this, column, !byArrowKey);
    }
    grid->SetFocusNotifications(true);
}

// Does nothing for a cell that is not in this table or while there is no grid.
void Table::WriteText(ViewableElement& cell) {
    const int index = IndexOf(&cell);
    TableWindow* grid = m_grid;
    if (index < 0 || grid == nullptr) {
        return;
    }
    grid->SetCellText(index / ColumnCount(), index % ColumnCount(), cell.GetText());
}

// Writes the dirty cells only and tells whether there was one. The caller repaints.
bool Table::RefreshChangedCells() {
    bool any = false;
    for (const std::unique_ptr<ViewableElement>& cell : m_cells) {
        if (cell->IsDirty()) {
            WriteText(*cell);
            any = true;
        }
    }
    return any;
}

// Opens the current cell's editor over the given rectangle of the grid, with the first character
// already typed or 0 for none. Does nothing without a current cell, or when the cell's top-left
// corner is outside the visible view.
void Table::OpenEditor(const wxRect& clientRect, int firstCharacter) {
    TableWindow* grid = m_grid;
    if (m_current == nullptr || grid == nullptr) {
        return;
    }
    PlaceOnSurface();
    wxRect screenRect(m_surface.ScreenPointOf(*grid, clientRect.GetTopLeft()),
                      clientRect.GetSize());
    const wxRect surfaceArea(m_surface.ClientToScreen(wxPoint(0, 0)), m_surface.GetClientSize());
    // GetRight is the last pixel inside, hence the + 1 below. In a view from x = 100, 800 pixels
    // wide, GetRight is 899; a cell at 850 that is 120 wide gets an editor of min(120, 900 - 850)
    // = 50 pixels.
    if (!surfaceArea.Contains(screenRect.GetTopLeft())) {
        return;
    }
    // The editor is a window of its own: it ends where the view does, not past the window's edge.
    screenRect.width = std::min(screenRect.width, surfaceArea.GetRight() + 1 - screenRect.x);
    // The focus going to the editor during Activate must not run OnKillFocus, which could find no
    // editor yet and deactivate the very cell being opened.
    grid->SetFocusNotifications(false);
    m_current->SetEditorTextColour(*wxBLACK);
    // The editor follows the grid, which moves when the view scrolls or a table folds.
    m_current->Activate(*grid, screenRect, static_cast<wxChar>(firstCharacter));
    grid->SetFocusNotifications(true);
}

// Removes the mark in the grid but keeps the current cell, so MarkCurrentCell can bring it back.
void Table::ClearSelectedCell() {
    if (TableWindow* grid = m_grid) {
        grid->ClearSelectedCell();
    }
    Repaint();
}

// Without a current cell IndexOf gives -1 and the grid's selection is left alone.
void Table::MarkCurrentCell() {
    TableWindow* grid = m_grid;
    const int index = IndexOf(m_current);
    if (grid == nullptr || index < 0) {
        return;
    }
    grid->SetSelectedCell(index / ColumnCount(), index % ColumnCount());
    Repaint();
}

void Table::Repaint() {
    if (TableWindow* grid = m_grid) {
        grid->Refresh();
    }
}

void Table::Report(ViewableElement* cell, const wxRect& screenRect) {
    m_observer->OnCellFocused(cell, screenRect);
}

// Stops at the first cell outside its limits, in row order, selects it and reports where it is.
// Later ones are found by calling again once it is corrected. True means that none is outside.
bool Table::CheckValues() {
    for (std::size_t index = 0; index < m_cells.size(); ++index) {
        if (m_cells[index]->GetState() != CellState::OutsideLimits) {
            continue;
        }
        const int row = static_cast<int>(index) / ColumnCount();
        const int column = static_cast<int>(index) % ColumnCount();
        SelectStep(row, column, true);
        Report(m_current, CellScreenRect(row, column));
        return false;
    }
    return true;
}

// Takes the first cell whose text equals the name exactly and selects the cell to its right: with
// 3 columns a name at index 3 is row 1, column 0, and its value is in column 1. Without a grid it
// still returns true for a match but selects nothing.
bool Table::FindElement(const wxString& name) {
    for (std::size_t index = 0; index < m_cells.size(); ++index) {
        if (m_cells[index]->GetText() != name) {
            continue;
        }
        const int row = static_cast<int>(index) / ColumnCount();
        const int nameColumn = static_cast<int>(index) % ColumnCount();
        // The value right of the name; a name in the last column has none, so it is itself chosen.
        const int column = std::min(nameColumn + 1, ColumnCount() - 1);
        TableWindow* grid = m_grid;
        if (grid == nullptr) {
            return true;
        }
        // A folded table unfolds, as a click on its title bar unfolds it: the technician sees
        // the cell that the keys typed next change.
        if (!IsExpanded()) {
            // The rows must be shown before the grid is placed and given the focus.
            m_observer->ToggleCollapse(*this);
        }
        // The keys a technician types next go to the cell found, not to the table that had the
        // focus before the find: the grid takes it quietly, as the found table is reported
        // below.
        PlaceOnSurface();
        grid->SetFocusNotifications(false);
        grid->SetFocus();
        grid->SetFocusNotifications(true);
        SelectStep(row, column, true);
        // Scrolled into view with its name, so the technician sees which value is chosen.
        const wxRect value = CellScreenRect(grid->SelectedRow(), grid->SelectedColumn());
        // The union spans both cells: a name at x = 10, 100 wide, and a value at x = 110, 60 wide,
        // are reported as one rectangle 170 wide. The name's own column is used even if SelectStep
        // fell back to it.
        Report(m_current, value.Union(CellScreenRect(row, nameColumn)));
        m_observer->OnTableActivated(*this);
        return true;
    }
    return false;
}

// ---- Colours ---------------------------------------------------------------------------------

bool Table::IsEmptyTextCell(int row, int column) const {
    const ViewableElement* cell = CellAt(row, column);
    return cell != nullptr && cell->IsEmptyText();
}

// The cell's state wins over the column's colour, which serves normal cells and places without a
// cell. A negative column without a cell counts as column 0; one past the last makes at() throw.
wxColour Table::BackgroundOf(int row, int column) const {
    ViewableElement* cell = CellAt(row, column);
    if (cell == nullptr) {
        return m_columnColours.at(static_cast<std::size_t>(std::max(column, 0)));
    }
    switch (cell->GetState()) {
    case CellState::Changed:
        return m_changedColour;
    case CellState::ReadOnly:
        return m_readOnlyColour;
    case CellState::OutsideLimits:
        return m_outOfLimitsColour;
    case CellState::Normal:
        break;
    }
    return m_columnColours.at(static_cast<std::size_t>(column));
}

CellColours Table::ColoursOf(int row, int column) const {
    CellColours colours;
    // A run of empty text cells reads as one wide cell with the cell on its left, looking no
    // further left than column 1, else the cell in column 0. An empty text cell in column 0 keeps
    // its own column's background.
    int source = column;
    // If columns 2 to 4 are empty and column 1 has text, column 4 walks over 3 and 2 and takes the
    // background of 1. If column 1 is empty as well, it takes that of column 0.
    if (column > 0 && IsEmptyTextCell(row, column)) {
        source = column - 1;
        while (source > 1 && IsEmptyTextCell(row, source)) {
            --source;
        }
        if (source >= 1 && IsEmptyTextCell(row, source)) {
            source = 0;
        }
    }
    // Only the background is borrowed, with the state colour of the cell it comes from. The text
    // colour is the cell's own.
    colours.background = BackgroundOf(row, source);
    ViewableElement* cell = CellAt(row, column);
    const KM_ParamDisplayABC* display = cell != nullptr ? cell->GetDisplay() : nullptr;
    // A cell without a display, or with a colour other than green and red, keeps the text colour
    // CellColours starts with.
    if (display != nullptr) {
        const PARAM_COLOUR colour = display->Colour();
        if (colour == PARAM_COLOUR_GREEN) {
            colours.text = kGreenText;
        } else if (colour == PARAM_COLOUR_RED) {
            colours.text = kRedText;
        }
    }
    return colours;
}

// ---- ModuleHeaderTbl -------------------------------------------------------------------------

namespace {

// Set when the program starts; every module header shows it.
bool g_moduleHeaderFlag = true;

constexpr int kDarkerBy = 30;

// Stops at 0: 230 becomes 200, while 20 would become -10 and wrap to 246, a lighter shade, in an
// unsigned char.
unsigned char DarkerChannel(unsigned char channel) {
    return static_cast<unsigned char>(channel < kDarkerBy ? 0 : channel - kDarkerBy);
}

} // namespace

class ModuleHeaderTbl::HeaderTitleListener : public TitleBarObserver {
public:
    explicit HeaderTitleListener(ModuleHeaderTbl& table) : m_table(table) {}
    // Flips the shared flag before the image is drawn again. Expand and Collapse both end in
    // ShowFlag, so either branch shows the new value and nothing folds.
    void OnClick() override {
        const bool wasSet = ModuleHeaderFlag();
        SetModuleHeaderFlag(!wasSet);
        if (wasSet) {
            m_table.Expand();
        } else {
            m_table.Collapse();
        }
    }
    // The base table counts a module header as collapsed from its constructor on, so the bar is
    // given a fixed answer instead of IsExpanded.
    bool IsExpanded() const override { return true; }

private:
    ModuleHeaderTbl& m_table;
};

bool ModuleHeaderTbl::ModuleHeaderFlag() {
    return g_moduleHeaderFlag;
}

void ModuleHeaderTbl::SetModuleHeaderFlag(bool set) {
    g_moduleHeaderFlag = set;
}

wxColour ModuleHeaderTbl::Darker(const wxColour& colour) {
    return {DarkerChannel(colour.Red()), DarkerChannel(colour.Green()),
            DarkerChannel(colour.Blue())};
}

// The base constructor with the flag true makes no grid. The listener is made after the base and
// replaces the base's title listener when Create passes it to the bar.
ModuleHeaderTbl::ModuleHeaderTbl(Surface& surface, const wxString& title,
                                 std::unique_ptr<TableColumns> columns)
    : Table(surface, title, std::move(columns), true),
      m_headerTitleListener(std::make_unique<HeaderTitleListener>(*this)) {}

// The header's listener is destroyed before the base destructor deletes the title bar, so the bar
// must let go of it here.
ModuleHeaderTbl::~ModuleHeaderTbl() {
    if (TableTitleBar* titleBar = m_titleBar) {
        titleBar->SetObserver(nullptr);
    }
}

// Makes only a title bar, of fixed height and in a darker shade of the title background. Expand
// then gives the bar the image of the flag.
void ModuleHeaderTbl::Create(const wxPoint& position, bool /*headerRowShown*/) {
    CreateTitleBar(wxRect(position.x, position.y, m_columns->TotalWidth(), kHeight),
                   Darker(m_titleBackground), m_headerTitleListener.get());
    Expand();
    m_titleBar->Refresh();
}

void ModuleHeaderTbl::MoveTo(const wxPoint& position) {
    if (TableTitleBar* titleBar = m_titleBar) {
        titleBar->Move(position);
    }
}

// There are no rows to hide: the image is set from the flag and the collapsed state of the base is
// left unchanged.
void ModuleHeaderTbl::Collapse() {
    ShowFlag();
}

void ModuleHeaderTbl::Expand() {
    ShowFlag();
}

void ModuleHeaderTbl::ShowFlag() {
    if (TableTitleBar* titleBar = m_titleBar) {
        titleBar->SetStateImage(ModuleHeaderFlag() ? TableTitleBar::kModuleHeaderSet
                                                   : TableTitleBar::kModuleHeaderClear);
    }
}

// The bar alone, or an empty rectangle before Create.
wxRect ModuleHeaderTbl::GetRect() const {
    const TableTitleBar* titleBar = m_titleBar;
    return titleBar != nullptr ? wxRect(wxPoint(0, 0), titleBar->GetClientSize()) : wxRect();
}

// These four settings concern rows and columns of a grid, which a module header does not have, so
// they are accepted and dropped.
void ModuleHeaderTbl::SetColumnColour(int /*column*/, const wxColour& /*colour*/) {}
void ModuleHeaderTbl::SetVerticalLines(bool /*on*/) {}
void ModuleHeaderTbl::SetHorizontalLines(bool /*on*/) {}
void ModuleHeaderTbl::SetGridColour(const wxColour& /*colour*/) {}
