// One table of the program view: a title bar over a grid of cells, each cell bound to one
// displayed parameter. The table owns its cells and windows, chooses every cell's colours, opens
// a cell's editor and tells the layout about selection, focus and editing (TableObserver). A
// module header is a ModuleHeaderTbl: a title bar only.
#pragma once

#include "views/TableTitleBar.h"
#include "views/TableWindow.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

class Surface;
class Table;
class ViewableElement;

// What a table tells its layout.
class TableObserver {
public:
    virtual ~TableObserver() = default;
    // The cell became current; screenRect empty: show it in the information pane only, else
    // also scroll the rectangle into view.
    virtual void OnCellFocused(ViewableElement* cell, const wxRect& screenRect) = 0;
    virtual void OnTableActivated(Table& table) = 0;
    virtual void OnTableLeft(Table& table) = 0;
    // A cell of the table committed a value: other tables may show values that changed with it.
    virtual void RefreshOtherTables(Table& table) = 0;
    virtual void GoToNextTable(Table& table, int column, bool byTab) = 0;
    virtual void GoToPreviousTable(Table& table, int column, bool byTab) = 0;
    virtual void ToggleCollapse(Table& table) = 0;
    // Home, End, Page Up and Page Down in a grid.
    virtual void OnScrollKey(int keyCode) = 0;
};

class Table {
public:
    // Every column's background until the layout sets it.
    static const wxColour kDefaultColumnColour;

    // cells in row order; as many rows as cells / columns.
    Table(Surface& surface, const wxString& title, std::unique_ptr<TableColumns> columns,
          std::vector<std::unique_ptr<ViewableElement>> cells);
    // Closes an open editor before its cell goes, so no event reaches a deleted cell.
    virtual ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // The window the table's windows are made on: the surface unless set, before Create.
    void SetHolder(wxWindow& holder) { m_holder = &holder; }
    // Makes the windows at the position (in the holder's coordinates).
    virtual void Create(const wxPoint& position, bool headerRowShown);
    // Moves the windows within their holder; nothing is repainted (the layout repaints).
    virtual void MoveTo(const wxPoint& position);
    virtual void Collapse();
    virtual void Expand();
    // (0, 0, width, title bar height + grid height).
    virtual wxRect GetRect() const;
    virtual void SetColumnColour(int column, const wxColour& colour);
    virtual void SetVerticalLines(bool on);
    virtual void SetHorizontalLines(bool on);
    virtual void SetGridColour(const wxColour& colour);

    bool IsExpanded() const { return !m_collapsed; }
    // The title bar plus, when expanded, the grid.
    int GetHeight() const;
    // A column beyond the last becomes the last; the grid takes the focus.
    void SelectCell(int row, int column);
    // False after selecting the first cell outside its limits and reporting it.
    bool CheckValues();
    // Selects the cell right of the first cell whose text is exactly the name (the named cell
    // itself in the last column), unfolding the table first, and reports it; false when no text
    // is.
    bool FindElement(const wxString& name);

    ViewableElement* CurrentCell() const { return m_current; }
    int RowCount() const;
    int ColumnCount() const { return m_columns->Count(); }
    ViewableElement* CellAt(int row, int column) const;
    // Where the cell is on the screen; empty when there is no grid.
    wxRect CellScreenRect(int row, int column) const;
    // The whole table, title bar to the grid's bottom, on the screen.
    wxRect ScreenRect() const;

    // None: the table tells nobody.
    void SetObserver(TableObserver* observer);
    void SetTitleColours(const wxColour& background, const wxColour& text);
    void SetStateColours(const wxColour& changed, const wxColour& readOnly,
                         const wxColour& outOfLimits);
    void SetFont(const wxFont& font);
    const wxFont& Font() const { return m_font; }

    // No cell selected in the grid (the current cell stays), repainted.
    void ClearSelectedCell();
    // The grid selects the current cell again, repainted.
    void MarkCurrentCell();
    // Writes again the text of every cell whose display changed since it was last looked at;
    // whether any did.
    bool RefreshChangedCells();

    // The windows, for the layout's and tests' eyes.
    TableTitleBar* TitleBar() const { return m_titleBar; }
    TableWindow* Grid() const { return m_grid; }
    TableColumns& Columns() const { return *m_columns; }
    const wxString& Title() const { return m_title; }

    // The colours the grid draws the cell in.
    CellColours ColoursOf(int row, int column) const;

protected:
    // A module header: no grid, counted as collapsed.
    Table(Surface& surface, const wxString& title, std::unique_ptr<TableColumns> columns,
          bool moduleHeader);

    void CreateTitleBar(const wxRect& rect, const wxColour& background, TitleBarObserver* observer);

    // Where the table's windows are read, they are first given the place a scroll owes them.
    void PlaceOnSurface() const;

    Surface& m_surface;
    wxWindow* m_holder;
    TableObserver* m_observer;
    bool m_collapsed = false;
    wxString m_title;
    std::unique_ptr<TableColumns> m_columns;
    wxWeakRef<TableTitleBar> m_titleBar;
    wxWeakRef<TableWindow> m_grid;
    wxFont m_font;
    wxColour m_titleBackground = wxColour(0x80, 0x80, 0x00);
    wxColour m_titleText = *wxWHITE;

private:
    class GridListener;
    class CellListener;
    class TitleListener;
    friend class GridListener;
    friend class CellListener;
    friend class TitleListener;

    // The grid shown or hidden, with the title bar's picture to match.
    void ShowRows(bool shown);
    // When the grid, about to be hidden, has the keys, the view takes them.
    void GiveKeysToTheView();
    int IndexOf(const ViewableElement* cell) const;
    bool IsEmptyTextCell(int row, int column) const;
    wxColour BackgroundOf(int row, int column) const;
    // The selection step: moves left over empty text cells; none selected left of column 0.
    void SelectStep(int row, int column, bool repaint);
    // Before another cell becomes current: the current cell's editor closes and its text is
    // written into the grid.
    void EndEdit();
    // Down (Tab, Down in the last row) or up (Shift+Tab, Up in row 0) to another table: the
    // editor closes, the cell stays current and the grid shows no selection.
    void Leave(int column, bool byArrowKey, bool down);
    void WriteText(ViewableElement& cell);
    void OpenEditor(const wxRect& clientRect, int firstCharacter);
    void MakeCurrent(int row, int column);
    void Repaint();
    void Report(ViewableElement* cell, const wxRect& screenRect);

    std::vector<std::unique_ptr<ViewableElement>> m_cells;
    ViewableElement* m_current = nullptr;
    std::vector<wxColour> m_columnColours;
    wxColour m_changedColour = wxColour(0xA6, 0xCA, 0xF0);
    wxColour m_readOnlyColour = wxColour(0xEB, 0xEB, 0xEB);
    wxColour m_outOfLimitsColour = wxColour(0xFF, 0x50, 0x50);
    std::unique_ptr<GridListener> m_gridListener;
    std::unique_ptr<CellListener> m_cellListener;
    std::unique_ptr<TitleListener> m_titleListener;
};

// A module header: a title bar 30 pixels high in a darker title colour, whose picture shows one
// flag shared by every module header of the process.
class ModuleHeaderTbl : public Table {
public:
    static constexpr int kHeight = 30;
    // The flag; set when the program starts.
    static bool ModuleHeaderFlag();
    static void SetModuleHeaderFlag(bool set);
    // The title colour made darker by 30 in each channel, a channel below 30 becoming 0.
    static wxColour Darker(const wxColour& colour);

    ModuleHeaderTbl(Surface& surface, const wxString& title, std::unique_ptr<TableColumns> columns);
    ~ModuleHeaderTbl() override;

    void Create(const wxPoint& position, bool headerRowShown) override;
    void MoveTo(const wxPoint& position) override;
    // Both only show the picture of the flag.
    void Collapse() override;
    void Expand() override;
    wxRect GetRect() const override;
    void SetColumnColour(int column, const wxColour& colour) override;
    void SetVerticalLines(bool on) override;
    void SetHorizontalLines(bool on) override;
    void SetGridColour(const wxColour& colour) override;

private:
    class HeaderTitleListener;
    void ShowFlag();
    std::unique_ptr<HeaderTitleListener> m_headerTitleListener;
};
