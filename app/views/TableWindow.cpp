#include "views/TableWindow.h"

#include "views/Surface.h"

#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/graphics.h>

#include <algorithm>
#include <numeric>

namespace {

// The selection frame's width.
constexpr int kFrameWidth = 2;

int TextHeightOf(const wxFont& font) {
    // Measured once per font: a layout asks it of every table, and a screen DC with a font set
    // costs more than the rest of a table's geometry. Kept for the process, never freed.
    struct Measured {
        wxFont font;
        int height = 0;
    };
    static Measured* const last = new Measured;
    // The same font object is known at once; an equal one made apart is compared field by field
    // (which measures both), then kept, so that the tables that share it find it at once.
    if (!last->font.IsSameAs(font)) {
        if (!last->font.IsOk() || last->font != font) {
            wxScreenDC dc;
            dc.SetFont(font);
            last->height = dc.GetCharHeight();
        }
        last->font = font;
    }
    return last->height;
}

} // namespace

// ---- TableWindowHeader -----------------------------------------------------------------------

TableWindowHeader::TableWindowHeader(wxWindow& grid, const std::vector<int>& widths,
                                     const std::vector<wxString>& titles, int height)
    : m_grid(&grid), m_widths(widths), m_titles(titles),
      m_size(std::max(1, std::accumulate(widths.begin(), widths.end(), 0)), std::max(1, height)),
      m_font(grid.GetFont()), m_titleHeights(titles.size(), kUnmeasured),
      m_background(0x80, 0x80, 0x80), m_text(*wxWHITE) {}

void TableWindowHeader::SetColours(const wxColour& background, const wxColour& text) {
    m_background = background;
    m_text = text;
    if (wxWindow* grid = m_grid) {
        grid->RefreshRect(wxRect(m_size));
    }
}

int TableWindowHeader::ColumnWidth(int column) const {
    return m_widths.at(static_cast<std::size_t>(column));
}

void TableWindowHeader::Draw(wxDC& dc) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_background));
    dc.DrawRectangle(wxRect(m_size));
    dc.SetFont(m_font);
    dc.SetTextForeground(m_text);
    dc.SetPen(wxPen(m_text.ChangeLightness(60)));
    const int height = m_size.y;
    int left = 0;
    for (std::size_t column = 0; column < m_widths.size(); ++column) {
        const int width = m_widths[column];
        const wxRect place(left, 0, width, height);
        const wxRect textPlace = place.Deflate(TableWindow::kTextIndent, 0);
        const wxString& title = m_titles.at(column);
        if (!title.empty()) {
            wxDCClipper clip(dc, textPlace);
            if (title.find('\n') != wxString::npos) {
                dc.DrawLabel(title, textPlace, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
            } else {
                // One line where a label left and centred vertically puts it, measured once.
                int& titleHeight = m_titleHeights.at(column);
                if (titleHeight == kUnmeasured) {
                    dc.GetTextExtent(title, nullptr, &titleHeight);
                }
                TableWindow::DrawLine(
                    dc, title, textPlace.GetLeft(),
                    (textPlace.GetTop() + textPlace.GetBottom() + 1 - titleHeight) / 2);
            }
        }
        left += width;
        dc.DrawLine(left - 1, 2, left - 1, height - 2);
    }
}

// ---- TableWindow -----------------------------------------------------------------------------

const wxColour TableWindow::kDefaultGridColour(0xA0, 0xA0, 0xA0);

int TableWindow::RowHeightFor(const wxFont& font) {
    // Room for the text, the grid line and the two-pixel selection frame.
    return TextHeightOf(font) + 4;
}

int TableWindow::HeaderHeightFor(const wxFont& font) {
    return TextHeightOf(font) + 6;
}

TableWindow::TableWindow(Surface& surface, TableColumns& columns, TableWindowObserver& observer)
    : m_surface(surface), m_columns(columns), m_observer(&observer),
      m_geometry(columns.Widths(), 1, 0, 0) {}

TableWindow::~TableWindow() {
    m_observer = nullptr;
}

void TableWindow::CreateWindow(wxWindow& parent, const wxRect& rect, int rows, const wxFont& font) {
    // Painting covers every pixel; wxWANTS_CHARS keeps Tab, Enter and the arrows for the grid.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(&parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxWANTS_CHARS | wxBORDER_NONE);
    SetFont(font);
    m_headerHeight = HeaderHeightFor(font);
    m_texts.assign(static_cast<std::size_t>(rows),
                   std::vector<ShownText>(static_cast<std::size_t>(m_columns.Count())));
    UpdateGeometry(rows);
    m_columns.AttachTo(*this, m_headerHeight);

    Bind(wxEVT_PAINT, &TableWindow::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &TableWindow::OnKeyDown, this);
    Bind(wxEVT_CHAR, &TableWindow::OnChar, this);
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN}) {
        Bind(type, &TableWindow::OnButtonDown, this);
    }
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DCLICK}) {
        Bind(type, &TableWindow::OnDoubleClick, this);
    }
    Bind(wxEVT_MOUSEWHEEL, &TableWindow::OnMouseWheel, this);
    Bind(wxEVT_SET_FOCUS, &TableWindow::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &TableWindow::OnKillFocus, this);
}

void TableWindow::ShowHeaderRow(bool shown) {
    m_headerShown = shown;
    if (TableWindowHeader* header = m_columns.Header()) {
        header->Show(shown);
    }
    UpdateGeometry(m_geometry.Rows());
    Refresh();
}

int TableWindow::ContentHeight() const {
    return m_geometry.RowsTop() + m_geometry.Rows() * m_geometry.RowHeight();
}

void TableWindow::UpdateGeometry(int rows) {
    m_geometry = TableGeometry(m_columns.Widths(), RowHeightFor(GetFont()),
                               m_headerShown ? m_headerHeight : 0, rows);
}

void TableWindow::SetCellText(int row, int column, const wxString& text) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= m_columns.Count()) {
        return;
    }
    m_texts[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = ShownText{text};
}

wxString TableWindow::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= m_columns.Count()) {
        return {};
    }
    return m_texts[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].text;
}

bool TableWindow::SetFont(const wxFont& font) {
    for (std::vector<ShownText>& row : m_texts) {
        for (ShownText& cell : row) {
            cell.height = ShownText::kUnmeasured;
        }
    }
    m_plainLineHeight = ShownText::kUnmeasured;
    return wxWindowBase::SetFont(font);
}

void TableWindow::RegisterKey(int keyCode) {
    m_registeredKeys.insert(keyCode);
}

bool TableWindow::SetSelectedCell(int row, int column) {
    if (IsEmptyTextCell(row, column)) {
        return false;
    }
    m_selectedRow = row;
    m_selectedColumn = column;
    return true;
}

void TableWindow::ClearSelectedCell() {
    m_selectedRow = -1;
    m_selectedColumn = -1;
}

bool TableWindow::IsEmptyTextCell(int row, int column) const {
    return m_observer != nullptr && m_observer->IsEmptyTextCell(row, column);
}

TableWindow::Hit TableWindow::HitTest(const wxPoint& point) const {
    const TableGeometry::Place place = m_geometry.PlaceAt(point);
    Hit hit;
    hit.row = place.row;
    hit.column = place.column;
    while (hit.column > 0 && IsEmptyTextCell(hit.row, hit.column)) {
        --hit.column;
        hit.moved = true;
    }
    hit.rect = m_geometry.ClickRect(hit.row, hit.column);
    if (!HasSelectedCell()) {
        hit.kind = ClickKind::NothingSelected;
    } else if (hit.row == m_selectedRow && hit.column == m_selectedColumn && !hit.moved) {
        hit.kind = ClickKind::SelectedCell;
    } else {
        hit.kind = ClickKind::OtherCell;
    }
    return hit;
}

void TableWindow::SetVerticalLines(bool on) {
    m_verticalLines = on;
    Refresh();
}

void TableWindow::SetHorizontalLines(bool on) {
    m_horizontalLines = on;
    Refresh();
}

void TableWindow::SetGridColour(const wxColour& colour) {
    m_gridColour = colour;
    Refresh();
}

// ---- Drawing ---------------------------------------------------------------------------------

void TableWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Only the rows the toolkit asks for: a page shows a part of a long table, and each cell's
    // text is most of what a paint costs. Drawing outside the asked area would be clipped away.
    const wxRect asked = GetUpdateRegion().GetBox();
    Draw(dc, asked.GetTop(), asked.GetTop() + asked.GetHeight());
}

void TableWindow::Draw(wxDC& dc) {
    DrawRows(dc, {0, m_geometry.Rows()}, true);
}

void TableWindow::Draw(wxDC& dc, int top, int bottom) {
    DrawRows(dc, m_geometry.RowsCrossing(top, bottom), top < m_geometry.RowsTop());
}

void TableWindow::DrawRows(wxDC& dc, TableGeometry::RowSpan rows, bool headerRow) {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    TableWindowHeader* header = m_columns.Header();
    if (headerRow && header != nullptr && header->IsShown()) {
        header->Draw(dc);
    }
    DrawCells(dc, rows);
    DrawGridLines(dc, rows);
    DrawSelectionFrame(dc);
}

void TableWindow::DrawCells(wxDC& dc, TableGeometry::RowSpan rows) {
    dc.SetFont(GetFont());
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The backgrounds first, then the texts column by column under one clip each: a clip costs
    // about as much as the text it guards, and a text's place lies within its cell, so no text
    // falls on a background drawn after it.
    std::vector<CellColours> colours(static_cast<std::size_t>(m_geometry.Columns()) *
                                     static_cast<std::size_t>(std::max(rows.end - rows.first, 0)));
    wxColour brush;
    for (int row = rows.first; row < rows.end; ++row) {
        for (int column = 0; column < m_geometry.Columns(); ++column) {
            const wxRect place = CellPlace(row, column);
            CellColours& cell = colours[ColourIndex(rows, row, column)];
            if (m_observer != nullptr) {
                m_observer->GetCellColours(row, column, place, cell);
            }
            if (cell.background != brush || !brush.IsOk()) {
                brush = cell.background;
                dc.SetBrush(wxBrush(brush));
            }
            dc.DrawRectangle(place);
        }
    }
    for (int column = 0; column < m_geometry.Columns(); ++column) {
        DrawColumnTexts(dc, rows, column, colours);
    }
}

wxRect TableWindow::CellPlace(int row, int column) const {
    return wxRect(m_geometry.ColumnLeft(column), m_geometry.RowTop(row), m_geometry.Width(column),
                  m_geometry.RowHeight());
}

std::size_t TableWindow::ColourIndex(TableGeometry::RowSpan rows, int row, int column) const {
    return static_cast<std::size_t>(row - rows.first) *
               static_cast<std::size_t>(m_geometry.Columns()) +
           static_cast<std::size_t>(column);
}

void TableWindow::DrawColumnTexts(wxDC& dc, TableGeometry::RowSpan rows, int column,
                                  const std::vector<CellColours>& colours) {
    if (rows.first >= rows.end) {
        return;
    }
    // The column's text places one above the other: each cell's place, from its row's top to its
    // bottom, the cell's width less the indent on either side.
    const wxRect band = wxRect(m_geometry.ColumnLeft(column), m_geometry.RowTop(rows.first),
                               m_geometry.Width(column),
                               m_geometry.RowTop(rows.end) - m_geometry.RowTop(rows.first))
                            .Deflate(kTextIndent, 0);
    wxDCClipper clip(dc, band);
    wxColour text;
    for (int row = rows.first; row < rows.end; ++row) {
        ShownText& cell = m_texts[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        if (cell.text.empty()) {
            continue;
        }
        const wxColour& colour = colours[ColourIndex(rows, row, column)].text;
        if (colour != text || !text.IsOk()) {
            text = colour;
            dc.SetTextForeground(text);
        }
        const wxRect textPlace = CellPlace(row, column).Deflate(kTextIndent, 0);
        if (cell.text.find('\n') != wxString::npos) {
            wxDCClipper own(dc, textPlace);
            dc.DrawLabel(cell.text, textPlace, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
            continue;
        }
        // A line of text where a label left and centred vertically puts it.
        if (cell.height == ShownText::kUnmeasured) {
            cell.height = HeightOf(dc, cell.text);
        }
        DrawLine(dc, cell.text, textPlace.GetLeft(),
                 (textPlace.GetTop() + textPlace.GetBottom() + 1 - cell.height) / 2);
    }
}

int TableWindow::HeightOf(wxDC& dc, const wxString& text) {
    // A line of printable ASCII is drawn in the font's own face and takes that face's line
    // height whatever its letters: measured once per font, where measuring each cell's text on
    // its first paint was an eighth of a grid's paint. Other letters may come from another face.
    const bool plain = std::all_of(text.begin(), text.end(), [](wxUniChar letter) {
        return letter >= 0x20 && letter <= 0x7e;
    });
    if (!plain) {
        int height = 0;
        dc.GetTextExtent(text, nullptr, &height);
        return height;
    }
    if (m_plainLineHeight == ShownText::kUnmeasured) {
        dc.GetTextExtent("0", nullptr, &m_plainLineHeight);
    }
    return m_plainLineHeight;
}

void TableWindow::DrawLine(wxDC& dc, const wxString& text, int x, int y) {
    // The DC would measure the text again for a bounding box nothing here reads: on a DC that
    // draws through a graphics context (a window's and a memory DC's on GTK 3), the text goes
    // straight to it, in the DC's font and colour, as the DC itself would draw it.
    wxGraphicsContext* context = dc.GetGraphicsContext();
    if (context != nullptr && dc.GetBackgroundMode() == wxBRUSHSTYLE_TRANSPARENT) {
        context->DrawText(text, x, y);
    } else {
        dc.DrawText(text, x, y);
    }
}

void TableWindow::DrawGridLines(wxDC& dc, TableGeometry::RowSpan rows) {
    if (m_geometry.Rows() == 0 || (!m_verticalLines && !m_horizontalLines)) {
        return;
    }
    // Lines are one pixel wide filled rectangles: a stroked line may spread over two pixels.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_gridColour));
    const int top = m_geometry.RowsTop();
    const int bottom = m_geometry.RowBottom(m_geometry.Rows() - 1);
    if (m_verticalLines) {
        dc.DrawRectangle(0, top, 1, bottom - top);
        const int last = m_geometry.Columns() - 1;
        for (int column = 0; column < last; ++column) {
            const int x = m_geometry.LineRightOf(column);
            // Beside an empty text cell the line is left out: the run reads as one wide cell.
            // The rows between such cells take one rectangle.
            int from = rows.first;
            for (int row = rows.first; row <= rows.end; ++row) {
                if (row == rows.end || IsEmptyTextCell(row, column + 1)) {
                    if (row > from) {
                        dc.DrawRectangle(x, m_geometry.RowTop(from), 1,
                                         m_geometry.RowTop(row) - m_geometry.RowTop(from));
                    }
                    from = row + 1;
                }
            }
        }
        if (last >= 0) {
            dc.DrawRectangle(m_geometry.LineRightOf(last), top, 1, bottom - top);
        }
    }
    if (m_horizontalLines) {
        for (int row = rows.first; row < rows.end; ++row) {
            dc.DrawRectangle(0, m_geometry.LineBelow(row), m_geometry.TotalWidth(), 1);
        }
    }
}

void TableWindow::DrawSelectionFrame(wxDC& dc) {
    if (!HasSelectedCell() || m_selectedRow >= m_geometry.Rows() ||
        m_selectedColumn >= m_geometry.Columns()) {
        return;
    }
    // The cell's outer two pixels all round, drawn as four bands so no pen rounding moves them.
    const wxRect cell = CellRect(m_selectedRow, m_selectedColumn);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(cell.x, cell.y, cell.width, kFrameWidth);
    dc.DrawRectangle(cell.x, cell.GetBottom() - kFrameWidth + 1, cell.width, kFrameWidth);
    dc.DrawRectangle(cell.x, cell.y, kFrameWidth, cell.height);
    dc.DrawRectangle(cell.GetRight() - kFrameWidth + 1, cell.y, kFrameWidth, cell.height);
}

// ---- Input -----------------------------------------------------------------------------------

void TableWindow::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (m_observer == nullptr) {
        return;
    }
    if (key == WXK_TAB) {
        const int column = std::max(m_selectedColumn, 0);
        if (event.ShiftDown()) {
            m_observer->LeaveUp(column, false);
        } else {
            m_observer->LeaveDown(column, false);
        }
        return;
    }
    if (HandleArrow(key)) {
        return;
    }
    if (m_registeredKeys.count(key) != 0) {
        m_observer->OnKey(key);
        return;
    }
    // Characters (Enter among them) arrive as character events.
    event.Skip();
}

bool TableWindow::HandleArrow(int keyCode) {
    if (keyCode != WXK_LEFT && keyCode != WXK_RIGHT && keyCode != WXK_UP && keyCode != WXK_DOWN) {
        return false;
    }
    if (!HasSelectedCell()) {
        return true;
    }
    const int row = m_selectedRow;
    const int column = m_selectedColumn;
    switch (keyCode) {
    case WXK_LEFT:
        if (column == 0) {
            return true;
        }
        m_observer->MoveSelection(row, column - 1);
        break;
    case WXK_RIGHT:
        if (column >= m_geometry.Columns() - 1) {
            return true;
        }
        m_observer->MoveSelection(row, column + 1);
        break;
    case WXK_UP:
        if (row == 0) {
            m_observer->LeaveUp(column, true);
            return true;
        }
        m_observer->MoveSelection(row - 1, column);
        break;
    default:
        if (row >= m_geometry.Rows() - 1) {
            m_observer->LeaveDown(column, true);
            return true;
        }
        m_observer->MoveSelection(row + 1, column);
        break;
    }
    SetFocus();
    return true;
}

void TableWindow::OnChar(wxKeyEvent& event) {
    // Alt combinations (the menus' mnemonics), F10 and every other key no cell takes go on to
    // the window, whose menu bar answers them.
    if (event.AltDown() || event.MetaDown()) {
        event.Skip();
        return;
    }
    int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        key = 0;
    } else if (key < 32 || key > 127) {
        event.Skip();
        return;
    }
    if (m_observer != nullptr && HasSelectedCell()) {
        m_observer->OnChar(m_selectedColumn, key, CellRect(m_selectedRow, m_selectedColumn));
    }
}

bool TableWindow::InHeaderRow(const wxPoint& point) const {
    return point.y < m_geometry.RowsTop();
}

void TableWindow::OnButtonDown(wxMouseEvent& event) {
    // A click on the header row goes nowhere: the row only shows the titles.
    if (m_observer == nullptr || m_geometry.Rows() == 0 || InHeaderRow(event.GetPosition())) {
        return;
    }
    const Hit hit = HitTest(event.GetPosition());
    m_observer->OnClick(hit.row, hit.column, hit.rect, hit.kind);
}

void TableWindow::OnDoubleClick(wxMouseEvent& event) {
    if (m_observer == nullptr || m_geometry.Rows() == 0 || InHeaderRow(event.GetPosition())) {
        return;
    }
    const Hit hit = HitTest(event.GetPosition());
    m_observer->OnDoubleClick(hit.row, hit.column, hit.rect, hit.kind);
}

void TableWindow::OnMouseWheel(wxMouseEvent& event) {
    m_surface.GetEventHandler()->ProcessEvent(event);
}

void TableWindow::OnSetFocus(wxFocusEvent& event) {
    if (m_focusNotifications && m_observer != nullptr) {
        m_observer->OnSetFocus();
    }
    event.Skip();
}

void TableWindow::OnKillFocus(wxFocusEvent& event) {
    if (m_focusNotifications && m_observer != nullptr) {
        m_observer->OnKillFocus();
    }
    event.Skip();
}
