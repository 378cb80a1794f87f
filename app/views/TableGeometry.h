// Where the rows, cells and grid lines of a table's grid lie, in the grid window's client
// coordinates: plain arithmetic, so the rules are tested without a display.
#pragma once

#include <wx/gdicmn.h>

#include <vector>

class TableGeometry {
public:
    // widths: the configured column widths; rowsTop: where row 0 begins (below the column
    // header when it is shown).
    TableGeometry(std::vector<int> widths, int rowHeight, int rowsTop, int rows);

    int Columns() const { return static_cast<int>(m_widths.size()); }
    int Rows() const { return m_rows; }
    int Width(int column) const { return m_widths.at(static_cast<std::size_t>(column)); }
    int TotalWidth() const;
    int RowHeight() const { return m_rowHeight; }
    int RowsTop() const { return m_rowsTop; }
    // The row item: from its top up to, not including, its bottom.
    int RowTop(int row) const { return m_rowsTop + row * m_rowHeight; }
    int RowBottom(int row) const { return RowTop(row) + m_rowHeight; }
    // The sum of the widths of the columns before the column.
    int ColumnLeft(int column) const;

    // The cell as the selection frame and the editors see it: it takes in the grid line above it
    // (from row 1 on) and the one left of it (from column 1 on), so neighbouring cells share
    // their lines.
    wxRect CellRect(int row, int column) const;
    // The cell as a click reports it: as CellRect, but its right edge one pixel in.
    wxRect ClickRect(int row, int column) const;

    // Where a point lies for a click: the cell under it; right of the last column (or left of
    // column 0) the row under it, or the last row below the rows, in column 0; anywhere else
    // (above the rows) row 0, column 0.
    struct Place {
        int row = 0;
        int column = 0;
    };
    Place PlaceAt(const wxPoint& point) const;

    // The rows a band of the window from top up to, not including, bottom crosses: from first
    // up to, not including, end; first == end when it crosses none.
    struct RowSpan {
        int first = 0;
        int end = 0;
        bool operator==(const RowSpan&) const = default;
    };
    RowSpan RowsCrossing(int top, int bottom) const;

    // x of the vertical grid line right of the column.
    int LineRightOf(int column) const { return ColumnLeft(column) + Width(column) - 1; }
    // y of the horizontal grid line at the row's bottom.
    int LineBelow(int row) const { return RowBottom(row) - 1; }

private:
    std::vector<int> m_widths;
    int m_rowHeight;
    int m_rowsTop;
    int m_rows;
};
