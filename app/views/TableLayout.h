// The program view as tables: one per display group of the loaded program (or of its
// diagnostics), stacked on the drawing surface in runs, each run in a window of the surface (a
// SurfaceGroup). The layout places them, keeps their places when one folds, moves the selection
// between them, scrolls the selected cell into view, shows it in the information pane, finds a
// parameter by name and checks every value before a write.
#pragma once

#include "views/LayoutManager.h"
#include "views/Table.h"
#include "views/TableLayoutRules.h"

#include <wx/weakref.h>

#include <memory>
#include <vector>

struct TablePlan;
struct TableTheme;

class TableLayout : public LayoutManager {
public:
    TableLayout(Surface& view, InfoPane& info);
    // The tables go first, each closing its open editor before its cells.
    ~TableLayout() override;

    // A run of tables in one window starts at each title bar alone (a module's bar) and holds
    // at most this many, so that the windows of the surface and of each run stay few however
    // long the program.
    static constexpr std::size_t kTablesPerGroup = 16;

    void Build(KI_OrvProg& facade, int viewKind) override;
    void Redraw() override;
    // False when a value lies outside its limits (that cell is then selected and shown) or
    // when there is no table.
    bool CheckValues() override;
    std::vector<bool> TableExpandedStates() const override;
    void CollapseTableAt(std::size_t index) override;
    // The first cell whose text is the name exactly (letter case, every blank), in the order of
    // the view; its table unfolds, and the cell right of it is selected, or the named cell itself
    // in a table's last column.
    bool FindParameter(const std::string& name) override;

    void CollapseTable(Table& table);

    // In build order, which is the order on the view.
    const std::vector<std::unique_ptr<Table>>& Tables() const { return m_tables; }
    Table* ActiveTable() const { return m_active; }
    // Where the table at index lies with the view unscrolled.
    wxPoint ContentPosition(std::size_t index) const { return m_stack.Position(index); }
    // How many windows hold the tables, and which holds the table at index, for tests.
    std::size_t GroupCount() const { return m_groups.size(); }
    std::size_t GroupOf(std::size_t index) const;
    int ViewKind() const { return m_viewKind; }

private:
    class TObserver;
    friend class TObserver;

    // A run of tables, first up to (not including) end, in one window of the view.
    struct Group {
        wxWeakRef<wxWindow> window;
        std::size_t first = 0;
        std::size_t end = 0;
    };

    // The position is in the holder's coordinates.
    std::unique_ptr<Table> CreateTable(const TablePlan& plan, const TableTheme& theme,
                                       const wxFont& font, wxWindow& holder,
                                       const wxPoint& position);
    // The group's window takes the size of its tables as they are now.
    void FitGroup(const Group& group);
    // Folds or unfolds the table and moves the tables after it by the change of its height.
    void Resize(Table& table, bool expand);
    std::size_t IndexOf(const Table& table) const;
    std::vector<bool> RowsShown() const;
    void ShowCurrentCell(Table& table);
    // Scrolls the view so that the rectangle (on the screen) lies inside it.
    void ShowInView(const wxRect& screenRect);

    void GoToNextTable(Table& table, int column, bool byTab);
    void GoToPreviousTable(Table& table, int column, bool byTab);
    void OnScrollKey(int keyCode);

    std::vector<std::unique_ptr<Table>> m_tables;
    std::vector<Group> m_groups;
    table_layout_rules::TableStack m_stack;
    Table* m_active = nullptr;
    int m_viewKind = table_layout_rules::kProgramView;
    std::unique_ptr<TObserver> m_observer;
};
