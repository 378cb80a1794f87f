/*
 * Turns the plans of a program's display groups into tables stacked on a scrolling surface, then
 * keeps places, selection and scrolling in step. Build must run first: it creates the tables,
 * enters each in m_stack and gathers neighbours into runs that share one window. m_tables, m_stack
 * and the states from TableExpandedStates share one index, and the groups are ranges over it.
 * Tables report back through the observer, which forwards folding and moves between tables to the
 * layout. Folding changes the stack first, and the windows then follow from its positions.
 */
#include "views/TableLayout.h"

#include "ui/CoreText.h"
#include "ui/TableTheme.h"
#include "views/InfoPane.h"
#include "views/Surface.h"
#include "views/TablePlan.h"
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include <wx/wupdlock.h>

#include <algorithm>

namespace {

// The column titles of a plan as the column set's header cells.
std::vector<std::unique_ptr<ViewableElement>> HeaderCells(const TablePlan& plan) {
    // A title cell is made for every column, so the index of a header cell is its column number.
    std::vector<std::unique_ptr<ViewableElement>> cells;
    for (int column = 0; column < plan.Columns(); ++column) {
        if (plan.header == TablePlan::Header::FromDisplays) {
            cells.push_back(CreateElement(plan.headerDisplays[static_cast<std::size_t>(column)]));
        } else {
            cells.push_back(
                std::make_unique<StringElement>(DefaultColumnTitle(plan.header, column)));
        }
    }
    return cells;
}

// A display of another kind makes no cell.
std::vector<std::unique_ptr<ViewableElement>> Cells(const TablePlan& plan) {
    std::vector<std::unique_ptr<ViewableElement>> cells;
    for (KM_ParamDisplayABC* display : plan.cells) {
        if (std::unique_ptr<ViewableElement> cell = CreateElement(display)) {
            cells.push_back(std::move(cell));
        }
    }
    return cells;
}

} // namespace

// Every table reports here.
class TableLayout::TObserver : public TableObserver {
public:
    // Holds a plain reference, so the layout must outlive it; the layout owns it and meets that.
    explicit TObserver(TableLayout& layout) : m_layout(layout) {}

    void OnCellFocused(ViewableElement* cell, const wxRect& screenRect) override {
        m_layout.m_info.ShowParameterInfo(cell != nullptr ? cell->GetDisplay() : nullptr);
        // An empty rectangle updates the information pane but leaves the view where it is
        // scrolled.
        if (!screenRect.IsEmpty()) {
            m_layout.ShowInView(screenRect);
        }
    }
    void OnTableActivated(Table& table) override {
        // One table at a time keeps a selection: the former one is cleared before the new one
        // takes its place. The same table activated again keeps its selected cell.
        if (m_layout.m_active != nullptr && m_layout.m_active != &table) {
            m_layout.m_active->ClearSelectedCell();
        }
        m_layout.m_active = &table;
    }
    void OnTableLeft(Table&) override {}
    void RefreshOtherTables(Table& table) override {
        for (const std::unique_ptr<Table>& other : m_layout.m_tables) {
            // RefreshChangedCells stands before the grid test, so a table without a grid still
            // brings its cells up to date; a repaint follows when something changed and there is a
            // grid to paint.
            if (other.get() != &table && other->RefreshChangedCells() && other->Grid() != nullptr) {
                other->Grid()->Refresh();
            }
        }
    }
    void GoToNextTable(Table& table, int column, bool byTab) override {
        m_layout.GoToNextTable(table, column, byTab);
    }
    void GoToPreviousTable(Table& table, int column, bool byTab) override {
        m_layout.GoToPreviousTable(table, column, byTab);
    }
    // Goes through Resize rather than folding the table directly, since the tables below have to
    // move as well.
    void ToggleCollapse(Table& table) override { m_layout.Resize(table, !table.IsExpanded()); }
    void OnScrollKey(int keyCode) override { m_layout.OnScrollKey(keyCode); }

private:
    TableLayout& m_layout;
};

TableLayout::TableLayout(Surface& view, InfoPane& info)
    : LayoutManager(view, info), m_observer(std::make_unique<TObserver>(*this)) {
    m_view.ResetScrolling();
}

TableLayout::~TableLayout() {
    // Before the observer they report to.
    m_active = nullptr;
    // m_observer is declared last and would be destroyed before m_tables if this were left to the
    // members' own order, leaving the tables with a dangling observer while they close.
    m_tables.clear();
    // Emptied by the tables; gone already when the view went first.
    for (const Group& group : m_groups) {
        // The weak reference reads null once its window is destroyed, and deleting null does
        // nothing, so a window is not deleted twice.
        delete group.window.get();
    }
}

// Works in one pass over the plans: choose the place, open a new group if needed, create the
// table, then append its real size, from which the next place is computed.
void TableLayout::Build(KI_OrvProg& facade, int viewKind) {
    m_viewKind = viewKind;
    // One theme and one font for every table: tables that share a font share its measures,
    // where fonts made apart are compared (and measured) field by field.
    const TableTheme theme = TableTheme::OfCurrentMode();
    const wxFont font = TableTheme::Font();
    {
        // Holds back repainting while the windows are made; the block ends before the final Redraw
        // so that this one takes effect.
        wxWindowUpdateLocker locked(&m_view);
        // The view is unscrolled (a new layout resets it): content places are places on it.
        for (const TablePlan& plan : PlanTables(facade, viewKind)) {
            const wxPoint place = m_stack.Next();
            // For example, a title bar followed by 20 tables gives two groups: the first holds the
            // bar and 15 tables, which makes 16, and the second holds the other 5.
            if (m_groups.empty() || plan.TitleBarOnly() ||
                m_groups.back().end - m_groups.back().first >= kTablesPerGroup) {
                // No further table joins the previous group once a new one starts, so its size can
                // be settled now.
                if (!m_groups.empty()) {
                    FitGroup(m_groups.back());
                }
                // Sized once its tables are in it.
                // Shown once it comes into view: the windows of tables out of view are not
                // realized before they are seen.
                m_groups.push_back({new SurfaceGroup(m_view, wxRect(place, wxSize(1, 1)),
                                                     SurfaceGroup::Shown::WhenInView),
                                    m_tables.size(), m_tables.size()});
            }
            Group& group = m_groups.back();
            // The first table of a group is not in the stack yet, and Position would give (0, 0)
            // for it, so its own place is the origin. With an origin of (10, 10) and a first table
            // 100 high, the second has place (10, 120) and lies at (0, 110) in the group's window.
            const wxPoint origin =
                group.first == m_tables.size() ? place : m_stack.Position(group.first);
            std::unique_ptr<Table> table =
                CreateTable(plan, theme, font, *group.window, place - origin);
            // Nothing was appended since Next was called, so the stack records the table at the
            // same place it was created at.
            m_stack.Append(table->GetRect().GetSize());
            m_tables.push_back(std::move(table));
            group.end = m_tables.size();
        }
        // The loop fits a group when the next one starts, which leaves the last one to be fitted
        // here.
        if (!m_groups.empty()) {
            FitGroup(m_groups.back());
        }
        m_view.ResetScrolling();
        m_view.SetContentRect(m_stack.BuiltContent());
        // With a single table (a module on its own) nothing is chosen for the user.
        if (m_tables.size() >= 2) {
            m_active = m_tables[1].get();
            m_active->SelectCell(0, 1);
            ShowCurrentCell(*m_active);
        }
    }
    Redraw();
}

// Measures from the top of the first table to the bottom of the last, so the gaps between them are
// included. With tops at 10 and 230 and a last table 90 high, the height is 230 + 90 - 10 = 310.
// The positions come from m_stack, which must already hold the new heights. Width and height are
// at least 1.
void TableLayout::FitGroup(const Group& group) {
    wxWindow* window = group.window;
    if (window == nullptr || group.first >= group.end) {
        return;
    }
    int width = 1;
    for (std::size_t index = group.first; index < group.end; ++index) {
        width = std::max(width, m_tables[index]->GetRect().GetWidth());
    }
    const std::size_t last = group.end - 1;
    const int height =
        m_stack.Position(last).y + m_tables[last]->GetHeight() - m_stack.Position(group.first).y;
    window->SetSize(wxSize(width, std::max(height, 1)));
}

// Finds the first group that starts after the index and steps back one. With groups starting at 0,
// 16 and 21, index 18 finds the third and gives 1. Without groups the result is 0.
std::size_t TableLayout::GroupOf(std::size_t index) const {
    const auto after = std::upper_bound(
        m_groups.begin(), m_groups.end(), index,
        [](std::size_t wanted, const Group& group) { return wanted < group.first; });
    return after == m_groups.begin() ? 0 : static_cast<std::size_t>(after - m_groups.begin()) - 1;
}

std::unique_ptr<Table> TableLayout::CreateTable(const TablePlan& plan, const TableTheme& theme,
                                                const wxFont& font, wxWindow& holder,
                                                const wxPoint& position) {
    auto columns = std::make_unique<TableColumns>(HeaderCells(plan), plan.widths);
    std::unique_ptr<Table> table;
    // The choice rests on the plan having no cells, the same test by which Build starts a new
    // group.
    if (plan.TitleBarOnly()) {
        table = std::make_unique<ModuleHeaderTbl>(m_view, plan.title, std::move(columns));
    } else {
        table = std::make_unique<Table>(m_view, plan.title, std::move(columns), Cells(plan));
    }
    table->SetTitleColours(ColourFromColorRef(theme.title), ColourFromColorRef(theme.titleText));
    // Column 0 takes the name colour, every further column the value colour.
    for (int column = 0; column < plan.Columns(); ++column) {
        table->SetColumnColour(column, ColourFromColorRef(column == 0 ? theme.name : theme.value));
    }
    table->SetStateColours(ColourFromColorRef(theme.changed), ColourFromColorRef(theme.readOnly),
                           ColourFromColorRef(theme.outOfLimits));
    table->SetFont(font);
    // The grid starts with both kinds of lines; the layout asks for them as the view wants.
    table->SetVerticalLines(true);
    if (m_viewKind == table_layout_rules::kProgramView && plan.Columns() > 1) {
        table->SetHorizontalLines(true);
    }
    table->SetGridColour(ColourFromColorRef(theme.grid));
    // Colours, font, lines, observer and holder are all set before Create, which comes last and
    // takes the position within the holder.
    table->SetObserver(m_observer.get());
    table->SetHolder(holder);
    table->Create(position, plan.groupHasHeaderRow);
    return table;
}

void TableLayout::Redraw() {
    if (m_active != nullptr) {
        m_active->MarkCurrentCell();
    }
    m_view.InvalidateChildren();
}

bool TableLayout::CheckValues() {
    // all_of is true for an empty range, so without this test a view with no tables would pass.
    if (m_tables.empty()) {
        return false;
    }
    // Stops at the first table that fails; the tables after it are not checked in that call.
    return std::all_of(m_tables.begin(), m_tables.end(),
                       [](const std::unique_ptr<Table>& table) { return table->CheckValues(); });
}

std::vector<bool> TableLayout::TableExpandedStates() const {
    std::vector<bool> states;
    for (const std::unique_ptr<Table>& table : m_tables) {
        states.push_back(table->IsExpanded());
    }
    return states;
}

void TableLayout::CollapseTableAt(std::size_t index) {
    // An index past the last table is ignored.
    if (index < m_tables.size()) {
        CollapseTable(*m_tables[index]);
    }
}

bool TableLayout::FindParameter(const std::string& name) {
    const wxString text = FromCoreText(name);
    // Tables are asked in build order and the search ends at the first hit, so a name that occurs
    // in two tables leads to the earlier one.
    return std::any_of(m_tables.begin(), m_tables.end(), [&](const std::unique_ptr<Table>& table) {
        return table->FindElement(text);
    });
}

void TableLayout::CollapseTable(Table& table) {
    Resize(table, false);
}

// Order matters here: the table changes height, the stack takes that height, and only then are
// positions read for the tables, the group windows and the content size.
void TableLayout::Resize(Table& table, bool expand) {
    // The moves below give places on the screen as it is now: every table first goes there.
    m_view.PlaceAll();
    if (expand) {
        table.Expand();
    } else {
        table.Collapse();
    }
    const std::size_t index = IndexOf(table);
    m_stack.Resize(index, table.GetHeight());
    // The tables after it in its group move within the group, which takes their new height; the
    // later groups go where their content places are on the screen now (the view may be
    // scrolled).
    const std::size_t held = GroupOf(index);
    const Group& group = m_groups.at(held);
    const wxPoint origin = m_stack.Position(group.first);
    // Positions are relative to the group's window, whose own top does not move, so the tables
    // before this one stay untouched.
    for (std::size_t after = index + 1; after < group.end; ++after) {
        m_tables[after]->MoveTo(m_stack.Position(after) - origin);
    }
    FitGroup(group);
    int x = 0;
    int y = 0;
    m_view.GetScrollPosition(x, y);
    // Later groups move as whole windows and their tables need no move of their own. A group at
    // content y 500 with the view scrolled by 120 goes to y 380.
    for (std::size_t later = held + 1; later < m_groups.size(); ++later) {
        if (wxWindow* window = m_groups[later].window) {
            // A place of -1 is a place here, not "as it was".
            window->SetSize(
                wxRect(m_stack.Position(m_groups[later].first) - wxPoint(x, y), window->GetSize()),
                wxSIZE_ALLOW_MINUS_ONE);
        }
    }
    m_view.SetContentRect(m_stack.ContentAfterResize());
    Redraw();
}

// Gives the number of tables when the table is not among them, so the result is a valid index just
// for a table of this layout.
std::size_t TableLayout::IndexOf(const Table& table) const {
    const auto found =
        std::find_if(m_tables.begin(), m_tables.end(),
                     [&](const std::unique_ptr<Table>& each) { return each.get() == &table; });
    return static_cast<std::size_t>(found - m_tables.begin());
}

// Module headers count as collapsed: no table of them takes the selection.
std::vector<bool> TableLayout::RowsShown() const {
    return TableExpandedStates();
}

void TableLayout::ShowCurrentCell(Table& table) {
    // Without a current cell the pane is given null.
    m_info.ShowParameterInfo(table.CurrentCell() != nullptr ? table.CurrentCell()->GetDisplay()
                                                            : nullptr);
}

void TableLayout::GoToNextTable(Table& table, int column, bool byTab) {
    const std::optional<std::size_t> next =
        table_layout_rules::NextShownTable(RowsShown(), IndexOf(table));
    // With no unfolded table further down, the selection stays in this table, on its last row and
    // in the same column, and the view goes to its end.
    if (!next) {
        m_active = &table;
        table.SelectCell(table.RowCount() - 1, column);
        m_view.ScrollToEnd();
        return;
    }
    Table& target = *m_tables[*next];
    m_active = &target;
    const int entered = table_layout_rules::ColumnOnEntry(target.ColumnCount(), column, byTab);
    target.SelectCell(0, entered);
    ShowCurrentCell(target);
    ShowInView(target.CellScreenRect(0, entered));
}

void TableLayout::GoToPreviousTable(Table& table, int column, bool byTab) {
    const std::optional<std::size_t> previous =
        table_layout_rules::PreviousShownTable(RowsShown(), IndexOf(table));
    // The counterpart at the top: the selection goes to row 0 of the same table and the view to
    // its top.
    if (!previous) {
        m_active = &table;
        table.SelectCell(0, column);
        m_view.ScrollToTop();
        return;
    }
    Table& target = *m_tables[*previous];
    m_active = &target;
    const int entered = table_layout_rules::ColumnOnEntry(target.ColumnCount(), column, byTab);
    wxRect shown;
    if (byTab) {
        // The whole table from its title bar, with the gap above it.
        target.SelectCell(0, entered);
        // Moving the top up by the margin and adding it to the height leaves the bottom where it
        // was: y 300 and height 80 become 290 and 90, both ending at 380.
        shown = target.ScreenRect();
        shown.y -= table_layout_rules::kTableMargin;
        shown.height += table_layout_rules::kTableMargin;
    } else {
        // An arrow key going up continues from below, so it enters at the last row, whereas Tab
        // enters at row 0.
        const int lastRow = target.RowCount() - 1;
        target.SelectCell(lastRow, entered);
        shown = target.CellScreenRect(lastRow, entered);
    }
    ShowCurrentCell(target);
    ShowInView(shown);
}

// Keys other than these four do nothing.
void TableLayout::OnScrollKey(int keyCode) {
    switch (keyCode) {
    case WXK_PAGEUP:
        m_view.PageUp();
        break;
    case WXK_PAGEDOWN:
        m_view.PageDown();
        break;
    case WXK_END:
        m_view.ScrollToEnd();
        break;
    case WXK_HOME:
        m_view.ScrollToTop();
        break;
    default:
        break;
    }
}

// Both rectangles are in screen coordinates, so their difference does not depend on how far the
// view is scrolled.
void TableLayout::ShowInView(const wxRect& screenRect) {
    const wxPoint change = table_layout_rules::ScrollToShow(screenRect, m_view.GetScreenRect());
    m_view.SetScrollPosition(change.x, change.y);
}
