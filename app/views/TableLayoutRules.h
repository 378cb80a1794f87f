// The arithmetic of the table layout without a window: which column titles a group gives, the
// stack of tables on the view and how it moves when a table folds, which table the selection goes
// to next, and how far the view scrolls to show a rectangle.
#pragma once

#include <wx/gdicmn.h>

#include <cstddef>
#include <optional>
#include <vector>

class KM_ParamDisplayABC;

namespace table_layout_rules {

// Both views: 0 the program, 1 the diagnostics.
inline constexpr int kProgramView = 0;
inline constexpr int kDiagnosticsView = 1;

// The gap around and between the tables, in pixels.
inline constexpr int kTableMargin = 10;

// Whether the group's first displays, one per column, can stand as its column titles: the group
// asks for a header row, and each of those places holds a text display.
bool HeaderRowUsable(bool groupHasHeaderRow, int columns,
                     const std::vector<KM_ParamDisplayABC*>& displays);

// The tables stacked top to bottom, each at the left margin, in content coordinates (the view
// unscrolled).
class TableStack {
public:
    // Where the next table goes: below the last.
    wxPoint Next() const;
    // Puts a table of the size there.
    void Append(const wxSize& size);
    std::size_t Count() const { return m_tables.size(); }
    wxPoint Position(std::size_t index) const;
    // The content as built: the widest table and the margins around all tables.
    wxRect BuiltContent() const;
    // The content after a table changed height: down to the last table's bottom, no margin
    // below it.
    wxRect ContentAfterResize() const;
    // The table at index is now height high; every table after it moves by the change.
    void Resize(std::size_t index, int height);

private:
    struct Placed {
        wxPoint position;
        wxSize size;
    };
    std::vector<Placed> m_tables;
    int m_widest = 0;
};

// The nearest table after (or before) `from` whose rows are shown.
std::optional<std::size_t> NextShownTable(const std::vector<bool>& rowsShown, std::size_t from);
std::optional<std::size_t> PreviousShownTable(const std::vector<bool>& rowsShown, std::size_t from);

// The column a table entered from another selects: by Tab the first value column (column 1 when
// there is one), by an arrow key the column the selection left, at most the table's last.
int ColumnOnEntry(int columns, int leftColumn, bool byTab);

// How far the view scrolls (horizontally, vertically) so that the rectangle lies inside the
// window's, both on the screen: 10 pixels are kept above and left of it, 20 below and right.
wxPoint ScrollToShow(const wxRect& target, const wxRect& window);

} // namespace table_layout_rules
