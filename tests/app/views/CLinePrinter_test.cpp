// The line printer on a recorder at 300 dpi: margins, the page header and where pages break.
// The recorder's font of height h is h + h/5 high with a leading of h/5 and characters 3h/5 wide,
// so the 10-point font (42 pixels) gives lines of 42 + 8 + 8 = 58 pixels and characters of 25.
#include "views/CLinePrinter.h"

#include "views/ReportRecorder.h"

#include "FixedReportDate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace line_printer_test {
namespace {

constexpr int kLine = 58;
constexpr int kMargin = 150;
const ReportFont kNormal{42, false};

using report_test::CTimeLocale;
using report_test::TheThirteenth;

std::vector<wxString> Texts(const RecordedPage& page) {
    std::vector<wxString> texts;
    for (const RecordedDraw& draw : page.draws) {
        if (draw.kind == RecordedDraw::Kind::Text) {
            texts.push_back(draw.text);
        }
    }
    return texts;
}

class LinePrinterTest : public testing::Test {
protected:
    // Prints the lines in the normal font on a page of the height.
    void PrintLines(int count, int pageHeight = 3508) {
        recorder =
            std::make_unique<ReportRecorder>(RecorderMeasures{{300, 300}, {2480, pageHeight}});
        CLinePrinter printer(*recorder, "chair.opr", TheThirteenth);
        ASSERT_TRUE(printer.StartDocument());
        printer.SetFont(kNormal);
        for (int line = 1; line <= count; ++line) {
            printer.PrintLine(wxString::Format("line %d", line));
        }
        printer.EndDocument();
    }

    CTimeLocale locale;
    std::unique_ptr<ReportRecorder> recorder;
};

TEST_F(LinePrinterTest, HeaderSitsInTheTopMarginAboveTheFirstLine) {
    PrintLines(2);
    ASSERT_EQ(recorder->Pages().size(), 1U);
    const std::vector<RecordedDraw>& draws = recorder->Pages()[0].draws;
    ASSERT_EQ(draws.size(), 5U);
    const int headerLine = kMargin - (3 * kLine) / 2;
    const wxString right = "13 Dec 2026 Page 1";

    EXPECT_EQ(draws[0].text, "chair.opr");
    EXPECT_EQ(draws[0].from, wxPoint(kMargin, headerLine));
    EXPECT_EQ(draws[0].font, (ReportFont{42, false}));
    EXPECT_EQ(draws[0].colour, *wxBLACK);
    EXPECT_EQ(draws[1].text, right);
    EXPECT_EQ(draws[1].from,
              wxPoint(2480 - static_cast<int>(right.length()) * 25 - kMargin, headerLine))
        << "ends at the right margin";

    EXPECT_EQ(draws[2].kind, RecordedDraw::Kind::Line);
    EXPECT_EQ(draws[2].from, wxPoint(kMargin, kMargin - kLine / 2));
    EXPECT_EQ(draws[2].to, wxPoint(2480 - kMargin, kMargin - kLine / 2));
    EXPECT_EQ(draws[2].colour, wxColour(255, 0, 0));
    EXPECT_EQ(draws[2].width, 3);

    EXPECT_EQ(draws[3].text, "line 1");
    EXPECT_EQ(draws[3].from, wxPoint(kMargin, kMargin));
    EXPECT_EQ(draws[4].from, wxPoint(kMargin, kMargin + kLine));
    EXPECT_EQ(recorder->DocumentTitle(), "chair.opr");
    EXPECT_EQ(recorder->DrawsOutsidePages(), 0);
}

// 21 lines start at 150, 208, ... 1310: on a page 1460 high the last one starts exactly at the
// bottom margin and is printed; one pixel less and it goes to the next page.
TEST_F(LinePrinterTest, ALineStartingOnTheBottomMarginIsStillPrinted) {
    struct Case {
        int pageHeight;
        std::size_t linesOnFirstPage;
    } const cases[] = {
        {kMargin + 20 * kLine + kMargin, 21},
        {kMargin + 20 * kLine + kMargin - 1, 20},
        {kMargin + 20 * kLine + kMargin + kLine - 1, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageHeight);
        PrintLines(22, c.pageHeight);
        ASSERT_EQ(recorder->Pages().size(), 2U);
        const std::vector<wxString> first = Texts(recorder->Pages()[0]);
        const std::vector<wxString> second = Texts(recorder->Pages()[1]);
        ASSERT_EQ(first.size(), 2 + c.linesOnFirstPage);
        EXPECT_EQ(first.back(), wxString::Format("line %zu", c.linesOnFirstPage));
        // The next page starts with its header, then the next line at the top margin.
        ASSERT_EQ(second.size(), 2 + 22 - c.linesOnFirstPage);
        EXPECT_EQ(second[0], "chair.opr");
        EXPECT_EQ(second[1], "13 Dec 2026 Page 2");
        EXPECT_EQ(second[2], wxString::Format("line %zu", c.linesOnFirstPage + 1));
        EXPECT_EQ(recorder->Pages()[1].draws[3].from, wxPoint(kMargin, kMargin));
        EXPECT_TRUE(recorder->Pages()[0].ended);
        EXPECT_TRUE(recorder->Pages()[1].ended);
    }
}

// The header keeps its distance from the first line in whatever font the body prints; it is
// drawn in its own font, and the body's font is back for the line after it.
TEST_F(LinePrinterTest, HeaderFollowsTheBodysLineHeightInItsOwnFont) {
    ReportRecorder recorder;
    CLinePrinter printer(recorder, "big", TheThirteenth);
    ASSERT_TRUE(printer.StartDocument());
    const ReportFont big{60, true};
    printer.SetFont(big);
    printer.PrintLine("x");
    printer.EndDocument();
    const std::vector<RecordedDraw>& draws = recorder.Pages().at(0).draws;
    ASSERT_EQ(draws.size(), 4U);
    const int line = 60 + 12 + 12;
    EXPECT_EQ(draws[0].from.y, kMargin - (3 * line) / 2);
    EXPECT_EQ(draws[0].font, kNormal);
    EXPECT_EQ(draws[2].from.y, kMargin - line / 2);
    EXPECT_EQ(draws[3].font, big);
}

TEST_F(LinePrinterTest, ARefusedDocumentPrintsNothing) {
    ReportRecorder recorder;
    recorder.RefuseDocument();
    {
        CLinePrinter printer(recorder, "t", TheThirteenth);
        EXPECT_FALSE(printer.StartDocument());
    }
    EXPECT_TRUE(recorder.Pages().empty());
    EXPECT_EQ(recorder.DocumentsStarted(), 0);
    EXPECT_EQ(recorder.DocumentsEnded(), 0);
}

TEST_F(LinePrinterTest, ADocumentLeftStartedIsEndedWithThePrinter) {
    ReportRecorder recorder;
    {
        CLinePrinter printer(recorder, "t", TheThirteenth);
        ASSERT_TRUE(printer.StartDocument());
        printer.PrintLine("x");
    }
    EXPECT_EQ(recorder.DocumentsEnded(), 1);
    ASSERT_EQ(recorder.Pages().size(), 1U);
    EXPECT_TRUE(recorder.Pages()[0].ended);
}

TEST_F(LinePrinterTest, DateAndPageText) {
    EXPECT_EQ(CLinePrinter::DateAndPage(TheThirteenth(), 2), "13 Dec 2026 Page 2");
    EXPECT_EQ(CLinePrinter::DateAndPage(TheThirteenth() + 24 * 3600 * 20, 12),
              "02 Jan 2027 Page 12");
}

} // namespace
} // namespace line_printer_test
