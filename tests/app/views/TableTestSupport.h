// What the table and grid window tests share: a layout that writes down what its tables tell
// it, and a surface in a frame with tables built as the layout builds them.
#pragma once

#include "app/views/StandInDisplays.h"
#include "support/GuiTest.h"
#include "views/Surface.h"
#include "views/Table.h"
#include "views/ViewableElement.h"

#include <wx/frame.h>

#include <memory>
#include <string>
#include <vector>

namespace table_test {

// One thing a table told its layout.
struct Told {
    std::string what;
    Table* table = nullptr;
    ViewableElement* cell = nullptr;
    wxRect rect;
    int column = -1;
    bool byTab = false;
    int key = 0;
};

class RecordingLayout : public TableObserver {
public:
    void OnCellFocused(ViewableElement* cell, const wxRect& screenRect) override {
        Add("OnCellFocused", nullptr, cell, screenRect);
    }
    void OnTableActivated(Table& table) override { Add("OnTableActivated", &table); }
    void OnTableLeft(Table& table) override { Add("OnTableLeft", &table); }
    void RefreshOtherTables(Table& table) override { Add("RefreshOtherTables", &table); }
    void GoToNextTable(Table& table, int column, bool byTab) override {
        Add("GoToNextTable", &table, nullptr, {}, column, byTab);
    }
    void GoToPreviousTable(Table& table, int column, bool byTab) override {
        Add("GoToPreviousTable", &table, nullptr, {}, column, byTab);
    }
    void ToggleCollapse(Table& table) override { Add("ToggleCollapse", &table); }
    void OnScrollKey(int keyCode) override {
        Add("OnScrollKey", nullptr, nullptr, {}, -1, false, keyCode);
    }

    // The names of what was told, in order; forgets them.
    std::vector<std::string> Take() {
        std::vector<std::string> names;
        for (const Told& each : told) {
            names.push_back(each.what);
        }
        last = told;
        told.clear();
        return names;
    }

    std::vector<Told> told;
    std::vector<Told> last;

private:
    void Add(const char* what, Table* table, ViewableElement* cell = nullptr,
             const wxRect& rect = {}, int column = -1, bool byTab = false, int key = 0) {
        told.push_back(Told{what, table, cell, rect, column, byTab, key});
    }
};

// The colours the layout gives a table in mode 1, as wx colours.
inline const wxColour kNameColumn(0xF5, 0xF5, 0xF5);
inline const wxColour kValueColumn(0xFF, 0xFF, 0xFF);
inline const wxColour kTitle(0x99, 0x33, 0x66);
inline const wxColour kChanged(0xA6, 0xCA, 0xF0);
inline const wxColour kReadOnly(0xEB, 0xEB, 0xEB);
inline const wxColour kOutOfLimits(0xFF, 0x50, 0x50);
inline const wxColour kGrid(0xB2, 0xB2, 0xB2);

// A colour as "#RRGGBB", so that a failed comparison says which.
inline std::string Hex(const wxColour& colour) {
    return colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
}

// A frame with a surface on which tests build tables. Cells are written as texts: column 0 a
// constant name, "" an empty text cell, anything else a value display showing the text.
class TableWindowTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "Tables", wxDefaultPosition, wxSize(1100, 700));
        surface = new Surface(frame);
        gui_test::ShowAndWait(*frame);
    }
    void TearDown() override {
        tables.clear();
        gui_test::DeleteTestWindow(frame);
    }

    stand_in::Display& AddDisplay(const std::string& text) {
        displays.push_back(std::make_unique<stand_in::Display>(ITEM_TYPE_VALUE_DISPLAY, text));
        return *displays.back();
    }

    std::vector<std::unique_ptr<ViewableElement>>
    Cells(const std::vector<std::vector<std::string>>& rows) {
        std::vector<std::unique_ptr<ViewableElement>> cells;
        for (const std::vector<std::string>& row : rows) {
            for (std::size_t column = 0; column < row.size(); ++column) {
                if (column == 0 || row[column].empty()) {
                    cells.push_back(std::make_unique<StringElement>(wxString(row[column])));
                } else {
                    cells.push_back(std::make_unique<NumberElement>(&AddDisplay(row[column])));
                }
            }
        }
        return cells;
    }

    // A table at the position, set up as the layout sets up a program view table.
    Table& AddTable(const wxString& title, const std::vector<std::vector<std::string>>& rows,
                    wxPoint position, bool headerRowShown = true) {
        return AddTable(title, Cells(rows), rows.front().size(), position, headerRowShown);
    }

    // The same with cells made by the test, row after row.
    Table& AddTable(const wxString& title, std::vector<std::unique_ptr<ViewableElement>> cells,
                    std::size_t columns, wxPoint position, bool headerRowShown = true) {
        std::vector<std::unique_ptr<ViewableElement>> headers;
        for (std::size_t column = 0; column < columns; ++column) {
            headers.push_back(std::make_unique<StringElement>(column == 0 ? wxString("Name")
                                                                          : wxString("Value")));
        }
        auto set = std::make_unique<TableColumns>(std::move(headers),
                                                  TableColumns::ProgramViewWidths(columns));
        tables.push_back(
            std::make_unique<Table>(*surface, title, std::move(set), std::move(cells)));
        Table& table = *tables.back();
        Dress(table);
        table.SetVerticalLines(true);
        table.SetHorizontalLines(true);
        table.SetGridColour(kGrid);
        table.Create(position, headerRowShown);
        table.SetObserver(&layout);
        return table;
    }

    Table& AddModuleHeader(const wxString& title, std::vector<int> widths, wxPoint position) {
        std::vector<std::unique_ptr<ViewableElement>> headers(widths.size());
        auto set = std::make_unique<TableColumns>(std::move(headers), std::move(widths));
        tables.push_back(std::make_unique<ModuleHeaderTbl>(*surface, title, std::move(set)));
        Table& table = *tables.back();
        Dress(table);
        table.Create(position, false);
        table.SetObserver(&layout);
        return table;
    }

    void Dress(Table& table) {
        table.SetTitleColours(kTitle, *wxWHITE);
        for (int column = 0; column < table.ColumnCount(); ++column) {
            table.SetColumnColour(column, column == 0 ? kNameColumn : kValueColumn);
        }
        table.SetStateColours(kChanged, kReadOnly, kOutOfLimits);
        wxFont font = *wxNORMAL_FONT;
        font.SetPointSize(8);
        table.SetFont(font);
    }

    // Input as it reaches a window.
    static void Key(wxWindow& target, int keyCode, bool shift = false) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = keyCode;
        key.SetShiftDown(shift);
        key.SetEventObject(&target);
        target.ProcessWindowEvent(key);
    }
    static void Char(wxWindow& target, int keyCode) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = keyCode;
        key.SetEventObject(&target);
        target.ProcessWindowEvent(key);
    }
    static void Press(wxWindow& target, const wxPoint& point, wxEventType type = wxEVT_LEFT_DOWN) {
        wxMouseEvent press(type);
        press.SetPosition(point);
        press.SetEventObject(&target);
        target.ProcessWindowEvent(press);
    }
    // The middle of a cell in the grid's client coordinates.
    static wxPoint Middle(const TableWindow& grid, int row, int column) {
        const TableGeometry& geometry = grid.Geometry();
        return {geometry.ColumnLeft(column) + geometry.Width(column) / 2,
                geometry.RowTop(row) + geometry.RowHeight() / 2};
    }
    static std::pair<int, int> Selected(const TableWindow& grid) {
        return {grid.SelectedRow(), grid.SelectedColumn()};
    }
    static std::pair<int, int> Current(const Table& table) {
        for (int row = 0; row < table.RowCount(); ++row) {
            for (int column = 0; column < table.ColumnCount(); ++column) {
                if (table.CurrentCell() != nullptr &&
                    table.CellAt(row, column) == table.CurrentCell()) {
                    return {row, column};
                }
            }
        }
        return {-1, -1};
    }

    // What the window shows on the screen now, once it has painted.
    wxImage Shown(wxWindow& window) {
        gui_test::RepaintAndWait(*frame);
        gui_test::RepaintAndWait(window);
        return gui_test::ShownPicture(window);
    }

    wxFrame* frame = nullptr;
    Surface* surface = nullptr;
    RecordingLayout layout;
    std::vector<std::unique_ptr<stand_in::Display>> displays;
    std::vector<std::unique_ptr<Table>> tables;
};

} // namespace table_test
