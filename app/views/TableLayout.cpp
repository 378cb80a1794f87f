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
    explicit TObserver(TableLayout& layout) : m_layout(layout) {}

    void OnCellFocused(ViewableElement* cell, const wxRect& screenRect) override {
        m_layout.m_info.ShowParameterInfo(cell != nullptr ? cell->GetDisplay() : nullptr);
        if (!screenRect.IsEmpty()) {
            m_layout.ShowInView(screenRect);
        }
    }
    void OnTableActivated(Table& table) override {
        if (m_layout.m_active != nullptr && m_layout.m_active != &table) {
            m_layout.m_active->ClearSelectedCell();
        }
        m_layout.m_active = &table;
    }
    void OnTableLeft(Table&) override {}
    void RefreshOtherTables(Table& table) override {
        for (const std::unique_ptr<Table>& other : m_layout.m_tables) {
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
    m_tables.clear();
}

void TableLayout::Build(KI_OrvProg& facade, int viewKind) {
    m_viewKind = viewKind;
    {
        wxWindowUpdateLocker locked(&m_view);
        for (const TablePlan& plan : PlanTables(facade, viewKind)) {
            std::unique_ptr<Table> table = CreateTable(plan, m_stack.Next());
            m_stack.Append(table->GetRect().GetSize());
            m_tables.push_back(std::move(table));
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

std::unique_ptr<Table> TableLayout::CreateTable(const TablePlan& plan, const wxPoint& position) {
    auto columns = std::make_unique<TableColumns>(HeaderCells(plan), plan.widths);
    std::unique_ptr<Table> table;
    if (plan.TitleBarOnly()) {
        table = std::make_unique<ModuleHeaderTbl>(m_view, plan.title, std::move(columns));
    } else {
        table = std::make_unique<Table>(m_view, plan.title, std::move(columns), Cells(plan));
    }
    const TableTheme theme = TableTheme::OfCurrentMode();
    table->SetTitleColours(ColourFromColorRef(theme.title), ColourFromColorRef(theme.titleText));
    for (int column = 0; column < plan.Columns(); ++column) {
        table->SetColumnColour(column, ColourFromColorRef(column == 0 ? theme.name : theme.value));
    }
    table->SetStateColours(ColourFromColorRef(theme.changed), ColourFromColorRef(theme.readOnly),
                           ColourFromColorRef(theme.outOfLimits));
    table->SetFont(TableTheme::Font());
    // The grid starts with both kinds of lines; the layout asks for them as the view wants.
    table->SetVerticalLines(true);
    if (m_viewKind == table_layout_rules::kProgramView && plan.Columns() > 1) {
        table->SetHorizontalLines(true);
    }
    table->SetGridColour(ColourFromColorRef(theme.grid));
    table->SetObserver(m_observer.get());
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
    if (m_tables.empty()) {
        return false;
    }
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
    if (index < m_tables.size()) {
        CollapseTable(*m_tables[index]);
    }
}

bool TableLayout::FindParameter(const std::string& name) {
    const wxString text = FromCoreText(name);
    return std::any_of(m_tables.begin(), m_tables.end(), [&](const std::unique_ptr<Table>& table) {
        return table->FindElement(text);
    });
}

void TableLayout::ExpandAll() {
    for (const std::unique_ptr<Table>& table : m_tables) {
        ExpandTable(*table);
    }
}

void TableLayout::CollapseAll() {
    for (const std::unique_ptr<Table>& table : m_tables) {
        CollapseTable(*table);
    }
}

void TableLayout::ExpandTable(Table& table) {
    Resize(table, true);
}

void TableLayout::CollapseTable(Table& table) {
    Resize(table, false);
}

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
    // The view may be scrolled: the tables go where their content places are on the screen now.
    int x = 0;
    int y = 0;
    m_view.GetScrollPosition(x, y);
    for (std::size_t after = index + 1; after < m_tables.size(); ++after) {
        m_tables[after]->MoveTo(m_stack.Position(after) - wxPoint(x, y));
    }
    m_view.SetContentRect(m_stack.ContentAfterResize());
    Redraw();
}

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
    m_info.ShowParameterInfo(table.CurrentCell() != nullptr ? table.CurrentCell()->GetDisplay()
                                                            : nullptr);
}

void TableLayout::GoToNextTable(Table& table, int column, bool byTab) {
    const std::optional<std::size_t> next =
        table_layout_rules::NextShownTable(RowsShown(), IndexOf(table));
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
        shown = target.ScreenRect();
        shown.y -= table_layout_rules::kTableMargin;
        shown.height += table_layout_rules::kTableMargin;
    } else {
        const int lastRow = target.RowCount() - 1;
        target.SelectCell(lastRow, entered);
        shown = target.CellScreenRect(lastRow, entered);
    }
    ShowCurrentCell(target);
    ShowInView(shown);
}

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

void TableLayout::ShowInView(const wxRect& screenRect) {
    const wxPoint change = table_layout_rules::ScrollToShow(screenRect, m_view.GetScreenRect());
    m_view.SetScrollPosition(change.x, change.y);
}
