/*
 * Holds a table's columns: starting widths, header cells and header colours, plus the header
 * window that AttachTo builds from them. Before AttachTo, a column's width comes from the stored
 * list and the header height is 0; afterwards the header window answers for both. The colours are
 * kept here too, so they can be set before or after the header exists.
 */
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include <numeric>
#include <utility>

namespace {

constexpr int kProgramViewWidth = 960;
constexpr int kNameColumnWidth = 240;
constexpr int kWideTableValueWidth = 120;
constexpr int kDiagnosticsWidth = 240;

} // namespace

std::vector<int> TableColumns::ProgramViewWidths(std::size_t columns) {
    if (columns <= 1) {
        return {kProgramViewWidth};
    }
    // Two to seven columns share the 720 left beside the name column, so three give 240, 360 and
    // 360. Eight or more take 120 each and run past 960: eight make 1080.
    const int others = columns >= 8
                           ? kWideTableValueWidth
                           : (kProgramViewWidth - kNameColumnWidth) / static_cast<int>(columns - 1);
    std::vector<int> widths(columns, others);
    widths.front() = kNameColumnWidth;
    return widths;
}

std::vector<int> TableColumns::DiagnosticsViewWidths(std::size_t columns) {
    if (columns <= 1) {
        return {2 * kDiagnosticsWidth};
    }
    return std::vector<int>(columns, kDiagnosticsWidth);
}

TableColumns::TableColumns(std::vector<std::unique_ptr<ViewableElement>> headerCells,
                           std::vector<int> widths)
    : m_headerCells(std::move(headerCells)), m_widths(std::move(widths)) {}

TableColumns::~TableColumns() = default;

int TableColumns::Width(int column) const {
    if (const TableWindowHeader* header = m_header.get()) {
        return header->ColumnWidth(column);
    }
    // A column outside the list, a negative one included, throws std::out_of_range here.
    return m_widths.at(static_cast<std::size_t>(column));
}

int TableColumns::TotalWidth() const {
    return std::accumulate(m_widths.begin(), m_widths.end(), 0);
}

int TableColumns::HeaderHeight() const {
    if (const TableWindowHeader* header = m_header.get()) {
        return header->GetSize().y;
    }
    return 0;
}

wxString TableColumns::Title(int column) const {
    const std::size_t index = static_cast<std::size_t>(column);
    // A negative column turns into a huge index, so it too yields an empty title.
    if (index >= m_headerCells.size() || !m_headerCells[index]) {
        return {};
    }
    return m_headerCells[index]->GetText();
}

void TableColumns::AttachTo(TableWindow& grid, int headerHeight) {
    std::vector<wxString> titles;
    for (int column = 0; column < Count(); ++column) {
        titles.push_back(Title(column));
    }
    m_header = std::make_unique<TableWindowHeader>(grid, m_widths, titles, headerHeight);
    m_header->SetColours(m_headerBackground, m_headerText);
}

void TableColumns::SetHeaderColours(const wxColour& background, const wxColour& text) {
    m_headerBackground = background;
    m_headerText = text;
    if (TableWindowHeader* header = m_header.get()) {
        header->SetColours(background, text);
    }
}
