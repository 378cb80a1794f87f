/*
 * Reads display groups from the facade and turns each into a plan of title, column titles, widths
 * and cells, without touching a window. PlanTables fetches the groups and hands them one by one to
 * PlanTable, whose result decides whether a group appears. The plans hold plain pointers to the
 * facade's groups and displays and do not own them.
 */
#include "views/TablePlan.h"

#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "views/TableLayoutRules.h"
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include "facade/KI_OrvProg.h"
#include "model/items/KM_DisplayGroup.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <algorithm>
#include <numeric>

int TablePlan::Width() const {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

std::vector<TablePlan> PlanTables(const KI_OrvProg& facade, int viewKind) {
    std::vector<KM_DisplayGroup*> groups;
    std::vector<TablePlan> plans;
    if (!facade.GetDisplayGroups(groups, viewKind == table_layout_rules::kDiagnosticsView)) {
        return plans;
    }
    for (KM_DisplayGroup* group : groups) {
        TablePlan plan;
        // A group that gets no plan is left out, so positions in the result can differ from those
        // in groups.
        if (PlanTable(facade, group, viewKind, plan)) {
            plans.push_back(std::move(plan));
        }
    }
    return plans;
}

bool PlanTable(const KI_OrvProg& facade, KM_DisplayGroup* group, int viewKind, TablePlan& plan) {
    if (group == nullptr) {
        return false;
    }
    std::vector<KM_ParamDisplayABC*> displays;
    int rows = 0;
    int columns = 1;
    if (!facade.GetDisplayParams(group, displays, rows, columns)) {
        // A module header without displays still gets a plan, with no cells, and so shows as a
        // title bar alone.
        if (dynamic_cast<KM_ModuleHeader*>(group) == nullptr) {
            return false;
        }
        displays.clear();
    }
    // At least one column, so that the widths are not empty.
    columns = std::max(columns, 1);
    // Clears whatever the caller's plan held before, since not every field is set on each path
    // below.
    plan = TablePlan();
    plan.group = group;
    std::string title;
    group->GetName(title);
    plan.title = FromCoreText(title);
    plan.groupHasHeaderRow = group->HasHeaderRow();
    const auto count = static_cast<std::size_t>(columns);
    plan.widths = viewKind == table_layout_rules::kDiagnosticsView
                      ? TableColumns::DiagnosticsViewWidths(count)
                      : TableColumns::ProgramViewWidths(count);

    auto firstCell = displays.begin();
    // Tested first, so in the diagnostics view the leading displays stay ordinary cells even when
    // the group asks for a header row.
    if (viewKind == table_layout_rules::kDiagnosticsView) {
        plan.header = TablePlan::Header::Empty;
    } else if (table_layout_rules::HeaderRowUsable(plan.groupHasHeaderRow, columns, displays)) {
        plan.header = TablePlan::Header::FromDisplays;
        plan.headerDisplays.assign(displays.begin(), displays.begin() + columns);
        // Displays used as titles are not repeated as cells: with 2 columns and 8 displays, 2
        // become titles and 6 fill three rows.
        firstCell += columns;
    } else {
        plan.header = TablePlan::Header::NameAndValue;
    }
    plan.cells.assign(firstCell, displays.end());
    return true;
}

wxString DefaultColumnTitle(TablePlan::Header header, int column) {
    if (header != TablePlan::Header::NameAndValue) {
        return wxString();
    }
    return InterfaceText(column == 0 ? text_ids::kNameColumn : text_ids::kValue);
}
