// One display group as a printed table: its name in bold, then its cells as rows of fixed-width
// columns, each row at most 84 characters.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <memory>
#include <vector>

class CLinePrinter;
class ViewableElement;

// The text cut or filled with blanks to exactly the width: a longer text keeps its first
// width - 1 characters and a blank, so neighbouring columns never touch.
wxString FitToColumn(const wxString& text, std::size_t width);

class ReportTable {
public:
    static constexpr std::size_t kLineWidth = 84;
    static constexpr std::size_t kNameWidth = 30;
    static constexpr std::size_t kDiagnosticsNameWidth = 35;

    // The cells row after row, as the facade placed them; rows are kept for the record, the
    // columns decide the rows.
    ReportTable(const wxString& name, std::vector<std::unique_ptr<ViewableElement>> cells,
                unsigned int rows, unsigned int columns, bool diagnostics);
    virtual ~ReportTable();
    ReportTable(const ReportTable&) = delete;
    ReportTable& operator=(const ReportTable&) = delete;

    void Print(CLinePrinter& printer);

    const wxString& Name() const { return m_name; }
    std::size_t NameWidth() const { return m_nameWidth; }
    // The width of every column but the first.
    std::size_t ValueWidth() const;
    // The lines the cells make (cells after the last complete row are left out). A table whose
    // column count is 0 prints one cell a line, as a table of one column does.
    std::vector<wxString> Rows() const;

private:
    wxString m_name;
    std::vector<std::unique_ptr<ViewableElement>> m_cells;
    unsigned int m_columns;
    std::size_t m_nameWidth;
};
