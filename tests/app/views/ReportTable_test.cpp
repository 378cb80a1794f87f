// A printed table's columns: cut and filled texts, the widths per column count, and what the
// recorder receives.
#include "views/ReportTable.h"

#include "views/CLinePrinter.h"
#include "views/ReportRecorder.h"
#include "views/ViewableElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace report_table_test {
namespace {

// Makes one element per text in the same order, which a table reads row by row. The vector holds
// unique pointers, so each table needs a call of its own.
std::vector<std::unique_ptr<ViewableElement>> Cells(const std::vector<wxString>& texts) {
    std::vector<std::unique_ptr<ViewableElement>> cells;
    for (const wxString& text : texts) {
        cells.push_back(std::make_unique<StringElement>(text));
    }
    return cells;
}

// wxString takes the character first and the count second, the reverse of std::string.
wxString Repeat(char c, std::size_t count) {
    return wxString(c, count);
}

// A text up to the width is padded with blanks; a longer one keeps width - 1 characters and ends
// in a blank, so it can't run into the next column. The width counts characters and not UTF-8
// bytes: the accented case keeps 9 characters, which are 10 bytes, plus the blank.
TEST(FitToColumnTest, FillsOrCutsToExactlyTheWidth) {
    struct Case {
        wxString text;
        std::size_t width;
        wxString fitted;
    } const cases[] = {
        {"abc", 5, "abc  "},
        {"", 3, "   "},
        // Exactly as wide: whole, no separating blank.
        {Repeat('n', 30), 30, Repeat('n', 30)},
        // One longer: cut to width - 1 and a blank.
        {Repeat('n', 31), 30, Repeat('n', 29) + " "},
        {"Maximum Forward Speed", 7, "Maximu "},
        {wxString::FromUTF8("Vitesse \xC3\xA9lev\xC3\xA9"
                            "e"),
         10, wxString::FromUTF8("Vitesse \xC3\xA9 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FitToColumn(c.text, c.width), c.fitted);
        EXPECT_EQ(FitToColumn(c.text, c.width).length(), c.width);
    }
}

// Every row is the name column and equal value columns, at most 84 characters.
TEST(ReportTableTest, ColumnWidthsByColumnCountAndKind) {
    // The name takes 30 characters, or 35 for diagnostics, and the value columns split the rest in
    // whole characters. Eight columns give (84 - 30) / 7 = 7 each, so that row is 30 + 49 = 79
    // long and the remainder stays unused. A single column keeps the name's width.
    struct Case {
        unsigned int columns;
        bool diagnostics;
        std::vector<std::size_t> widths;
    } const cases[] = {
        {2, false, {30, 54}},     {2, true, {35, 49}},
        {3, false, {30, 27, 27}}, {8, false, {30, 7, 7, 7, 7, 7, 7, 7}},
        {1, false, {30}},         {1, true, {35}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, diagnostics " << c.diagnostics);
        std::vector<wxString> texts;
        for (std::size_t column = 0; column < c.widths.size(); ++column) {
            // Sixty letters are more than the widest column, 54, so each cell is cut. A different
            // letter per column shows in a failure where one column ends and the next begins.
            texts.push_back(Repeat(static_cast<char>('a' + column), 60));
        }
        const ReportTable table("T", Cells(texts), 1, c.columns, c.diagnostics);
        const std::vector<wxString> rows = table.Rows();
        ASSERT_EQ(rows.size(), 1U);
        wxString expected;
        for (std::size_t column = 0; column < c.widths.size(); ++column) {
            expected += Repeat(static_cast<char>('a' + column), c.widths[column] - 1) + " ";
        }
        EXPECT_EQ(rows[0], expected);
        EXPECT_LE(rows[0].length(), ReportTable::kLineWidth);
    }
}

TEST(ReportTableTest, RowsFromTheCells) {
    struct Case {
        const char* what;
        unsigned int columns;
        std::vector<wxString> cells;
        std::vector<wxString> rows;
    } const cases[] = {
        {"two columns",
         2,
         {"Speed", "35", "Mode", "Fast"},
         {FitToColumn("Speed", 30) + FitToColumn("35", 54),
          FitToColumn("Mode", 30) + FitToColumn("Fast", 54)}},
        {"cells after the last full row are dropped",
         2,
         {"Speed", "35", "Mode"},
         {FitToColumn("Speed", 30) + FitToColumn("35", 54)}},
        {"one column: one cell a line",
         1,
         {"Speed", "35"},
         {FitToColumn("Speed", 30), FitToColumn("35", 30)}},
        {"no columns: one cell a line",
         0,
         {"Speed", "35"},
         {FitToColumn("Speed", 30), FitToColumn("35", 30)}},
        {"no cells", 2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The third argument is 2 in each case, yet the rows follow from the cells: three cells in
        // two columns give one row, and no cells give none. Zero columns behave as one.
        const ReportTable table("T", Cells(c.cells), 2, c.columns, false);
        EXPECT_EQ(table.Rows(), c.rows);
    }
}

TEST(ReportTableTest, PrintsItsNameInBoldThenTheRows) {
    ReportRecorder recorder;
    CLinePrinter printer(recorder, "t");
    // The document must be started before the table prints into it.
    ASSERT_TRUE(printer.StartDocument());
    ReportTable table("DGDrive", Cells({"Speed", "35"}), 1, 2, false);
    table.Print(printer);
    printer.EndDocument();
    const std::vector<RecordedDraw>& draws = recorder.Pages().at(0).draws;
    // Three header draws, the name and one row. The blank line that follows a table in a full
    // report is therefore not printed by the table itself.
    ASSERT_EQ(draws.size(), 5U);
    EXPECT_EQ(draws[3].text, "DGDrive");
    EXPECT_EQ(draws[3].font, (ReportFont{42, true}));
    EXPECT_EQ(draws[4].text, FitToColumn("Speed", 30) + FitToColumn("35", 54));
    EXPECT_EQ(draws[4].font, (ReportFont{42, false}));
}

} // namespace
} // namespace report_table_test
