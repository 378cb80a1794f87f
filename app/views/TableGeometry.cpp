/*
 * Works out where a grid's cells lie, and maps points and vertical bands back to rows and columns.
 * It is plain arithmetic over the column widths, one shared row height and the y where the rows
 * start.
 */
#include "views/TableGeometry.h"

#include <algorithm>
#include <numeric>
#include <utility>

TableGeometry::TableGeometry(std::vector<int> widths, int rowHeight, int rowsTop, int rows)
    : m_widths(std::move(widths)), m_rowHeight(rowHeight), m_rowsTop(rowsTop), m_rows(rows) {}

int TableGeometry::TotalWidth() const {
    return std::accumulate(m_widths.begin(), m_widths.end(), 0);
}

int TableGeometry::ColumnLeft(int column) const {
    return std::accumulate(m_widths.begin(), m_widths.begin() + column, 0);
}

wxRect TableGeometry::CellRect(int row, int column) const {
    const int top = RowTop(row) - (row > 0 ? 1 : 0);
    const int bottom = RowBottom(row);
    // Later columns start on the last pixel of the column before: widths 100 and 50 give x 0 to 98
    // and 99 to 149.
    const int left = column == 0 ? 0 : ColumnLeft(column) - 1;
    const int right = column == 0 ? Width(0) - 1 : ColumnLeft(column) + Width(column);
    return {left, top, right - left, bottom - top};
}

wxRect TableGeometry::ClickRect(int row, int column) const {
    wxRect rect = CellRect(row, column);
    if (column > 0) {
        // Dropping the last pixel keeps an x from belonging to two columns.
        rect.width -= 1;
    }
    return rect;
}

TableGeometry::Place TableGeometry::PlaceAt(const wxPoint& point) const {
    if (m_rows <= 0 || point.y < m_rowsTop) {
        return {};
    }
    const int row = (point.y - m_rowsTop) / m_rowHeight;
    if (point.x >= 0) {
        for (int column = 0; column < Columns(); ++column) {
            if (point.x < ColumnLeft(column) + Width(column)) {
                if (row < m_rows) {
                    return {row, column};
                }
                // Below the last row the column found is dropped, and the result is column 0 of
                // the last row.
                break;
            }
        }
    }
    // Beside the cells: the row under the point, or the last row below them.
    return {row < m_rows ? row : m_rows - 1, 0};
}

TableGeometry::RowSpan TableGeometry::RowsCrossing(int top, int bottom) const {
    if (m_rows <= 0 || m_rowHeight <= 0 || bottom <= m_rowsTop || top >= RowTop(m_rows) ||
        bottom <= top) {
        return {};
    }
    const int first = top <= m_rowsTop ? 0 : (top - m_rowsTop) / m_rowHeight;
    // Rounds up, as the end row is exclusive: with rows 20 high from y 20, the band 45 to 81 gives
    // rows 1 to 3, returned as {1, 4}.
    const int end = std::min(m_rows, (bottom - m_rowsTop + m_rowHeight - 1) / m_rowHeight);
    return {first, end};
}
