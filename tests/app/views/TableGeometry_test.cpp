#include "views/TableGeometry.h"

#include "views/Table.h"
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include <gtest/gtest.h>

namespace {

// Columns 240 and 360 wide, rows 20 high below a header row 24 high, three rows.
TableGeometry ThreeRows() {
    return TableGeometry({240, 360, 360}, 20, 24, 3);
}

TEST(TableGeometry, CellsShareTheGridLinesAboveAndLeftOfThem) {
    const TableGeometry geometry = ThreeRows();
    struct Case {
        int row;
        int column;
        wxRect cell;  // left, top, width, height; right and bottom exclusive
        wxRect click; // one pixel narrower from column 1 on
    } const cases[] = {
        {0, 0, {0, 24, 239, 20}, {0, 24, 239, 20}},
        {0, 1, {239, 24, 361, 20}, {239, 24, 360, 20}},
        {1, 0, {0, 43, 239, 21}, {0, 43, 239, 21}},
        {1, 1, {239, 43, 361, 21}, {239, 43, 360, 21}},
        {2, 2, {599, 63, 361, 21}, {599, 63, 360, 21}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geometry.CellRect(c.row, c.column), c.cell)
            << "cell " << c.row << "," << c.column;
        EXPECT_EQ(geometry.ClickRect(c.row, c.column), c.click)
            << "cell " << c.row << "," << c.column;
    }
    EXPECT_EQ(geometry.LineRightOf(0), 239);
    EXPECT_EQ(geometry.LineRightOf(2), 959);
    EXPECT_EQ(geometry.LineBelow(0), 43);
}

TEST(TableGeometry, AClickBesideTheCellsTakesTheRowsFirstColumn) {
    const TableGeometry geometry = ThreeRows();
    struct Case {
        wxPoint point;
        int row;
        int column;
    } const cases[] = {
        {{0, 24}, 0, 0},    {{239, 43}, 0, 0}, // the last pixel of row 0, column 0
        {{240, 44}, 1, 1},  {{959, 83}, 2, 2}, {{960, 50}, 1, 0}, // right of the last column
        {{2000, 83}, 2, 0}, {{-3, 64}, 2, 0},                     // left of column 0
        {{500, 84}, 2, 0},                                        // below the rows: the last row
        {{500, 10}, 0, 0},                                        // on the header row
    };
    for (const Case& c : cases) {
        const TableGeometry::Place place = geometry.PlaceAt(c.point);
        EXPECT_EQ(place.row, c.row) << "at " << c.point.x << "," << c.point.y;
        EXPECT_EQ(place.column, c.column) << "at " << c.point.x << "," << c.point.y;
    }
}

// A paint draws only the rows its band crosses: a row cut at either edge is drawn whole, one
// outside is not.
TEST(TableGeometry, ABandCrossesTheRowsItTouches) {
    const TableGeometry geometry = ThreeRows(); // rows at 24, 44 and 64, to 84
    struct Case {
        int top;
        int bottom; // not included
        TableGeometry::RowSpan rows;
    } const cases[] = {
        {0, 200, {0, 3}}, {0, 24, {0, 0}},                      // the header row alone
        {0, 25, {0, 1}},  {43, 44, {0, 1}},                     // row 0's last pixel, its grid line
        {43, 45, {0, 2}}, {44, 64, {1, 2}},                     // row 1 exactly
        {50, 70, {1, 3}}, {83, 84, {2, 3}},  {84, 300, {0, 0}}, // below the rows
        {60, 60, {0, 0}}, {-40, 30, {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geometry.RowsCrossing(c.top, c.bottom), c.rows)
            << "from " << c.top << " to " << c.bottom;
    }
    EXPECT_EQ(TableGeometry({240}, 20, 0, 0).RowsCrossing(0, 100), TableGeometry::RowSpan{})
        << "no rows";
}

TEST(TableColumns, WidthsByViewAndColumnCount) {
    using Widths = std::vector<int>;
    EXPECT_EQ(TableColumns::ProgramViewWidths(1), Widths({960}));
    EXPECT_EQ(TableColumns::ProgramViewWidths(2), Widths({240, 720}));
    EXPECT_EQ(TableColumns::ProgramViewWidths(3), Widths({240, 360, 360}));
    EXPECT_EQ(TableColumns::ProgramViewWidths(6), Widths({240, 144, 144, 144, 144, 144}));
    EXPECT_EQ(TableColumns::ProgramViewWidths(7), Widths({240, 120, 120, 120, 120, 120, 120}));
    EXPECT_EQ(TableColumns::ProgramViewWidths(8), Widths({240, 120, 120, 120, 120, 120, 120, 120}));
    EXPECT_EQ(TableColumns(std::vector<std::unique_ptr<ViewableElement>>(8),
                           TableColumns::ProgramViewWidths(8))
                  .TotalWidth(),
              1080);
    EXPECT_EQ(TableColumns::DiagnosticsViewWidths(1), Widths({480}));
    EXPECT_EQ(TableColumns::DiagnosticsViewWidths(2), Widths({240, 240}));
    EXPECT_EQ(TableColumns::DiagnosticsViewWidths(3), Widths({240, 240, 240}));
}

TEST(ModuleHeaderTbl, TheTitleIsDarkerBy30FlooredAtZero) {
    EXPECT_EQ(ModuleHeaderTbl::Darker(wxColour(0x99, 0x33, 0x66)), wxColour(0x7B, 0x15, 0x48));
    EXPECT_EQ(ModuleHeaderTbl::Darker(wxColour(0x00, 0x80, 0x80)), wxColour(0x00, 0x62, 0x62));
    EXPECT_EQ(ModuleHeaderTbl::Darker(wxColour(29, 30, 31)), wxColour(0, 0, 1));
}

} // namespace
