// The grid of one table: a window that draws its cells, grid lines and selection frame itself
// and hands every key, character, click and focus change that means something to its table
// through TableWindowObserver. TableColumns is the table's column set with its header row,
// TableWindowHeader the header row the grid draws at its top.
#pragma once

#include "views/TableGeometry.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <memory>
#include <set>
#include <vector>

class Surface;
class TableWindow;
class ViewableElement;

// What a click found: 0 when no cell of the table was selected, 1 when the click is on the
// selected cell, 2 when it is on another cell.
enum class ClickKind { NothingSelected = 0, SelectedCell = 1, OtherCell = 2 };

// The colours of one cell, filled by the table for each cell the grid draws.
struct CellColours {
    wxColour text = *wxBLACK;
    wxColour background = *wxWHITE;
};

// What the grid tells its table. Rectangles are in the grid window's client coordinates.
class TableWindowObserver {
public:
    virtual ~TableWindowObserver() = default;
    virtual void OnClick(int row, int column, const wxRect& rect, ClickKind kind) = 0;
    virtual void OnDoubleClick(int row, int column, const wxRect& rect, ClickKind kind) = 0;
    // Down in the last row (byArrowKey) or Tab (not byArrowKey).
    virtual void LeaveDown(int column, bool byArrowKey) = 0;
    // Up in row 0 (byArrowKey) or Shift+Tab (not byArrowKey).
    virtual void LeaveUp(int column, bool byArrowKey) = 0;
    virtual void MoveSelection(int row, int column) = 0;
    // character: 0 for Enter, else 32 to 127.
    virtual void OnChar(int column, int character, const wxRect& rect) = 0;
    // A key registered with the grid (RegisterKey).
    virtual void OnKey(int keyCode) = 0;
    virtual void GetCellColours(int row, int column, const wxRect& rect, CellColours& colours) = 0;
    virtual void OnKillFocus() = 0;
    virtual void OnSetFocus() = 0;
    // A cell that exists, has no display and shows an empty text: never selected, and the grid
    // line before it is left out so that it reads as part of the cell on its left.
    virtual bool IsEmptyTextCell(int row, int column) const = 0;
};

// The header row: the column titles in the table's title colours over the grid's rows, widths
// fixed (no divider can be dragged), a click on it going nowhere. The grid draws it at its top in
// its own paint: a window of its own per table cost more to make than the rest of the table.
class TableWindowHeader {
public:
    TableWindowHeader(wxWindow& grid, const std::vector<int>& widths,
                      const std::vector<wxString>& titles, int height);
    // The row's part of the grid is repainted.
    void SetColours(const wxColour& background, const wxColour& text);
    int ColumnWidth(int column) const;
    const wxColour& BackgroundColour() const { return m_background; }
    const wxColour& TextColour() const { return m_text; }
    const wxFont& GetFont() const { return m_font; }
    // The row's place at the grid's top, shown or not.
    wxSize GetSize() const { return m_size; }
    bool IsShown() const { return m_shown; }
    void Show(bool shown) { m_shown = shown; }
    // Draws the row at the top of the grid's DC.
    void Draw(wxDC& dc);

private:
    static constexpr int kUnmeasured = -1;

    wxWeakRef<wxWindow> m_grid;
    std::vector<int> m_widths;
    std::vector<wxString> m_titles;
    wxSize m_size;
    wxFont m_font;
    bool m_shown = true;
    // Each title's height in the row's font, measured when first drawn.
    std::vector<int> m_titleHeights;
    wxColour m_background;
    wxColour m_text;
};

// The column set of one table: its header cells (owned; their texts are the column titles), the
// column widths and the header row.
class TableColumns {
public:
    // The widths a program-view table of so many columns gets: one column 960; 2 to 7 the first
    // 240 and each other 720 / (n - 1); 8 or more the first 240 and each other 120.
    static std::vector<int> ProgramViewWidths(std::size_t columns);
    // Every column 240, a single one 480.
    static std::vector<int> DiagnosticsViewWidths(std::size_t columns);

    // One column per header cell; widths has as many entries.
    TableColumns(std::vector<std::unique_ptr<ViewableElement>> headerCells,
                 std::vector<int> widths);
    ~TableColumns();
    TableColumns(const TableColumns&) = delete;
    TableColumns& operator=(const TableColumns&) = delete;

    int Count() const { return static_cast<int>(m_widths.size()); }
    // Asked of the header row once it exists: it keeps the widths as configured.
    int Width(int column) const;
    const std::vector<int>& Widths() const { return m_widths; }
    int TotalWidth() const;
    // The height of the header row's window (0 before the grid exists).
    int HeaderHeight() const;
    wxString Title(int column) const;
    // Makes the header row the grid draws, in the grid's font.
    void AttachTo(TableWindow& grid, int headerHeight);
    void SetHeaderColours(const wxColour& background, const wxColour& text);
    TableWindowHeader* Header() const { return m_header.get(); }

private:
    std::vector<std::unique_ptr<ViewableElement>> m_headerCells;
    std::vector<int> m_widths;
    std::unique_ptr<TableWindowHeader> m_header;
    wxColour m_headerBackground = wxColour(0x80, 0x80, 0x80);
    wxColour m_headerText = *wxWHITE;
};

class TableWindow : public wxWindow {
public:
    // The grid pen's colour until the table sets one.
    static const wxColour kDefaultGridColour;
    // Room between a cell's left edge and its text.
    static constexpr int kTextIndent = 4;

    // The height of a row and of the header row for a font.
    static int RowHeightFor(const wxFont& font);
    static int HeaderHeightFor(const wxFont& font);

    // The window itself is made by CreateWindow.
    TableWindow(Surface& surface, TableColumns& columns, TableWindowObserver& observer);
    ~TableWindow() override;

    // Creates the window on the parent (the surface or one of its groups) at the rectangle with
    // the rows given and the font, and the column set's header row on it.
    void CreateWindow(wxWindow& parent, const wxRect& rect, int rows, const wxFont& font);
    // Hides the header row; the rows then start at the top.
    void ShowHeaderRow(bool shown);
    // The height the rows and the header row (when shown) take.
    int ContentHeight() const;

    // The texts the grid shows; the table writes them.
    void SetCellText(int row, int column, const wxString& text);
    wxString CellText(int row, int column) const;
    int RowCount() const { return m_geometry.Rows(); }
    const TableGeometry& Geometry() const { return m_geometry; }

    // A key the grid passes to OnKey.
    void RegisterKey(int keyCode);
    // Refused (false) for an empty text cell.
    bool SetSelectedCell(int row, int column);
    void ClearSelectedCell();
    int SelectedRow() const { return m_selectedRow; }
    int SelectedColumn() const { return m_selectedColumn; }
    bool HasSelectedCell() const { return m_selectedRow >= 0; }

    wxRect CellRect(int row, int column) const { return m_geometry.CellRect(row, column); }
    // The cell a click at the point means, moved left over empty text cells.
    struct Hit {
        int row = 0;
        int column = 0;
        bool moved = false;
        wxRect rect;
        ClickKind kind = ClickKind::NothingSelected;
    };
    Hit HitTest(const wxPoint& point) const;
    using wxWindow::HitTest;

    // Off while the table opens an editor or moves to another table, so that the editor or the
    // other table taking the focus does not count as the grid losing it.
    void SetFocusNotifications(bool on) { m_focusNotifications = on; }
    bool FocusNotifications() const { return m_focusNotifications; }
    void SetVerticalLines(bool on);
    void SetHorizontalLines(bool on);
    void SetGridColour(const wxColour& colour);
    bool VerticalLines() const { return m_verticalLines; }
    bool HorizontalLines() const { return m_horizontalLines; }
    const wxColour& GridColour() const { return m_gridColour; }
    // The table stops hearing from the grid (it is being deleted).
    void Detach() { m_observer = nullptr; }

    bool AcceptsFocus() const override { return true; }
    // The texts are measured again in the new font. The grid draws every text itself: the font
    // is kept for that, and no toolkit style is made for it (that style costs about as much as
    // the rest of making the grid's window).
    bool SetFont(const wxFont& font) override;

    // Draws one line of text at the point in the DC's font and colour, as DrawText does.
    static void DrawLine(wxDC& dc, const wxString& text, int x, int y);

    // Draws the cells, lines and frame as painting does, for tests and painting alike: every
    // row, or those a band of the window from top up to, not including, bottom crosses (the
    // rest of the window left as it was).
    void Draw(wxDC& dc);
    void Draw(wxDC& dc, int top, int bottom);

private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnButtonDown(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    // An arrow key with a selected cell; false for any other key.
    bool HandleArrow(int keyCode);
    // Above the rows: on the header row when it is shown.
    bool InHeaderRow(const wxPoint& point) const;
    // headerRow: the header row too, when it is shown.
    void DrawRows(wxDC& dc, TableGeometry::RowSpan rows, bool headerRow);
    void DrawCells(wxDC& dc, TableGeometry::RowSpan rows);
    void DrawColumnTexts(wxDC& dc, TableGeometry::RowSpan rows, int column,
                         const std::vector<CellColours>& colours);
    // The height of a line of the text in the DC's font, as the DC measures it.
    int HeightOf(wxDC& dc, const wxString& text);
    wxRect CellPlace(int row, int column) const;
    // Where the cell's colours stand in the colours of the rows drawn.
    std::size_t ColourIndex(TableGeometry::RowSpan rows, int row, int column) const;
    void DrawGridLines(wxDC& dc, TableGeometry::RowSpan rows);
    void DrawSelectionFrame(wxDC& dc);
    bool IsEmptyTextCell(int row, int column) const;
    void UpdateGeometry(int rows);

    Surface& m_surface;
    TableColumns& m_columns;
    TableWindowObserver* m_observer;
    TableGeometry m_geometry;
    // A cell's text and its height in the grid's font, measured when it is first drawn: a page
    // draws the same texts again, and measuring a text costs more than drawing it.
    struct ShownText {
        static constexpr int kUnmeasured = -1;
        wxString text;
        int height = kUnmeasured;
    };
    std::vector<std::vector<ShownText>> m_texts;
    // The height of a line of printable ASCII in the grid's font, measured on the first paint.
    int m_plainLineHeight = ShownText::kUnmeasured;
    std::set<int> m_registeredKeys;
    wxColour m_gridColour = kDefaultGridColour;
    bool m_verticalLines = true;
    bool m_horizontalLines = true;
    bool m_focusNotifications = true;
    bool m_headerShown = true;
    int m_headerHeight = 0;
    int m_selectedRow = -1;
    int m_selectedColumn = -1;
};
