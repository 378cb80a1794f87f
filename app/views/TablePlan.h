// What the program view's tables will hold, read from the facade before any window exists: per
// display group its title, its column titles and widths, and the displays of its cells row by
// row. The table layout makes its windows from these plans.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

class KI_OrvProg;
class KM_DisplayGroup;
class KM_ParamDisplayABC;

struct TablePlan {
    // How the column titles are made.
    enum class Header {
        // The diagnostics view: every title empty.
        Empty,
        // "Name" over the first column, "Value" over every other.
        NameAndValue,
        // The group's first displays, one per column, whose texts are the titles.
        FromDisplays,
    };

    KM_DisplayGroup* group = nullptr;
    wxString title;
    // Whether the group asks for its header row to be shown.
    bool groupHasHeaderRow = false;
    Header header = Header::NameAndValue;
    // The displays standing as titles, with Header::FromDisplays.
    std::vector<KM_ParamDisplayABC*> headerDisplays;
    std::vector<int> widths;
    // Row by row, as many per row as there are widths; a place may hold no display.
    std::vector<KM_ParamDisplayABC*> cells;

    int Columns() const { return static_cast<int>(widths.size()); }
    int Width() const;
    // A table without cells shows its title bar alone.
    bool TitleBarOnly() const { return cells.empty(); }
};

// The interface texts of the default column titles.

// One plan per display group the facade gives for the view (0 program, 1 diagnostics), in its
// order; a group whose places the facade cannot give gets none, unless it is a module header.
std::vector<TablePlan> PlanTables(const KI_OrvProg& facade, int viewKind);

// The plan of one group; false when the group gets no table.
bool PlanTable(const KI_OrvProg& facade, KM_DisplayGroup* group, int viewKind, TablePlan& plan);

// The title a column shows when no display gives it (empty in the diagnostics view).
wxString DefaultColumnTitle(TablePlan::Header header, int column);
