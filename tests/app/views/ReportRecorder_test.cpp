// The recorder hands its pages on as they were drawn: the printout draws each page of a report
// laid out once, so fonts, colours and places must arrive unchanged.
#include "views/ReportRecorder.h"

#include "views/CLinePrinter.h"

#include <gtest/gtest.h>

#include <ctime>
#include <tuple>
#include <vector>

namespace report_recorder_test {
namespace {

std::vector<std::tuple<int, wxString, wxPoint, wxPoint, int, wxColour, int, bool>>
Draws(const RecordedPage& page) {
    std::vector<std::tuple<int, wxString, wxPoint, wxPoint, int, wxColour, int, bool>> draws;
    for (const RecordedDraw& draw : page.draws) {
        draws.emplace_back(static_cast<int>(draw.kind), draw.text, draw.from, draw.to, draw.width,
                           draw.colour, draw.font.pixelHeight, draw.font.bold);
    }
    return draws;
}

TEST(ReportRecorderTest, ReplayDrawsAPageAsRecorded) {
    ReportRecorder laidOut;
    {
        CLinePrinter printer(laidOut, "chair.opr", [] { return std::time_t{0}; });
        ASSERT_TRUE(printer.StartDocument());
        printer.SetFont(ReportFont{42, true});
        printer.PrintLine("DGDrive");
        printer.SetFont(ReportFont{42, false});
        for (int line = 0; line < 80; ++line) {
            printer.PrintLine("Speed");
        }
        printer.EndDocument();
    }
    ASSERT_EQ(laidOut.Pages().size(), 2U);
    for (std::size_t page = 0; page < laidOut.Pages().size(); ++page) {
        SCOPED_TRACE(page);
        ReportRecorder printed;
        printed.StartPage();
        printed.SetTextColour(*wxBLUE);
        laidOut.Replay(page, printed);
        printed.EndPage();
        EXPECT_EQ(Draws(printed.Pages().at(0)), Draws(laidOut.Pages()[page]));
    }
}

// Measuring on another device: its resolution, page and fonts lay the report out.
TEST(ReportRecorderTest, MeasuresOnTheDeviceItIsGiven) {
    ReportRecorder device(RecorderMeasures{{600, 600}, {4960, 7016}});
    ReportRecorder recorder(device);
    EXPECT_EQ(recorder.Dpi(), wxSize(600, 600));
    EXPECT_EQ(recorder.PrintableSize(), wxSize(4960, 7016));
    recorder.SetFont(PointFont(recorder, kReportPoints, false));
    EXPECT_EQ(recorder.FontMetrics().height, 83 + 16);
    EXPECT_EQ(recorder.TextWidth("abc"), 3 * 49);
    recorder.DrawText("nowhere", wxPoint(0, 0));
    EXPECT_EQ(recorder.DrawsOutsidePages(), 1);
    EXPECT_EQ(device.DrawsOutsidePages(), 0) << "the measuring device draws nothing";
}

} // namespace
} // namespace report_recorder_test
