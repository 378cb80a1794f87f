/*
 * Lays a flat list of cells out as lines of text and prints them below the table's name. Rows
 * walks the cells once, brings each to its column's width with FitToColumn and ends a line when
 * the column count is reached.
 */
#include "views/ReportTable.h"

#include "views/CLinePrinter.h"
#include "views/ViewableElement.h"

#include <utility>

// At width 5, "abc" gets two blanks, "abcde" stays whole and "abcdef" becomes "abcd" and a blank.
wxString FitToColumn(const wxString& text, std::size_t width) {
    if (text.length() <= width) {
        return text + wxString(' ', width - text.length());
    }
    // Tested before the cut below, where width - 1 would wrap around.
    if (width == 0) {
        return wxString();
    }
    return text.Left(width - 1) + ' ';
}

// The rows are as many as the cells fill.
ReportTable::ReportTable(const wxString& name, std::vector<std::unique_ptr<ViewableElement>> cells,
                         unsigned int /*rows*/, unsigned int columns, bool diagnostics)
    : m_name(name), m_cells(std::move(cells)), m_columns(columns),
      m_nameWidth(diagnostics ? kDiagnosticsNameWidth : kNameWidth) {}

ReportTable::~ReportTable() = default;

std::size_t ReportTable::ValueWidth() const {
    // Three columns with a name width of 30 give (84 - 30) / 2 = 27. The test avoids dividing by
    // zero for a single column.
    return m_columns > 1 ? (kLineWidth - m_nameWidth) / (m_columns - 1) : kLineWidth;
}

std::vector<wxString> ReportTable::Rows() const {
    const std::size_t columns = m_columns == 0 ? 1 : m_columns;
    const std::size_t valueWidth = ValueWidth();
    std::vector<wxString> rows;
    wxString row;
    std::size_t column = 0;
    for (const std::unique_ptr<ViewableElement>& cell : m_cells) {
        // A null cell counts as empty text, so the cells after it keep their columns.
        const wxString text = cell != nullptr ? cell->GetText() : wxString();
        row += FitToColumn(text, column == 0 ? m_nameWidth : valueWidth);
        if (++column == columns) {
            rows.push_back(row);
            row.clear();
            column = 0;
        }
    }
    return rows;
}

void ReportTable::Print(CLinePrinter& printer) {
    printer.SetFont(PointFont(printer.GetDC(), kReportPoints, true));
    printer.PrintLine(m_name);
    printer.SetFont(PointFont(printer.GetDC(), kReportPoints, false));
    for (const wxString& row : Rows()) {
        printer.PrintLine(row);
    }
}
