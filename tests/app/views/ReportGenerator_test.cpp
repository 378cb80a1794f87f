// The report of a program the facade holds, printed on a recorder at 300 dpi: its heading, one
// table per display group in the view's order, and what reaches the pages.
#include "views/ReportGenerator.h"

#include "views/ReportRecorder.h"
#include "views/ViewableElement.h"

#include "facade/KI_OrvProg.h"
#include "support/SampleDatabaseScope.h"
#include "support/SampleDatabaseWith.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace report_generator_test {
namespace {

// SetUp asserts that this module can be added with version 1, so the fixture database must offer
// that pair.
constexpr std::uint16_t kViewMaster = 0x0F40;
// The 42 pixels hold for the recorder's default resolution only; measured at another dpi, the
// lines would carry other heights and no longer equal these fonts.
const ReportFont kBold{42, true};
const ReportFont kNormal{42, false};

// Equality covers the font as well as the text, so a title printed in the normal font fails a
// comparison even when its words are right.
struct BodyLine {
    wxString text;
    ReportFont font;
    bool operator==(const BodyLine&) const = default;
};

// The texts below each page's header (its title, date and rule), page after page.
std::vector<BodyLine> BodyLines(const ReportRecorder& recorder) {
    std::vector<BodyLine> lines;
    for (const RecordedPage& page : recorder.Pages()) {
        // Draws 0 to 2 are the header. A page with three draws or fewer adds nothing, and a header
        // with one draw more or less would shift the lines the tests expect.
        for (std::size_t index = 3; index < page.draws.size(); ++index) {
            lines.push_back({page.draws[index].text, page.draws[index].font});
        }
    }
    return lines;
}

ConversionInfoStruct Info(const std::string& module, const std::string& current) {
    ConversionInfoStruct info;
    info.moduleName = module;
    info.currentName = current;
    return info;
}

// Types are matched by module name and not by position: Joystick is second among the versions and
// first among the types, yet gets its own type. The version list decides which lines exist and
// their order, so a type without a version gives no line.
TEST(ConversionHeadingTest, TypeFromTheRecordOfTheSameModule) {
    struct Case {
        const char* what;
        std::vector<ConversionInfoStruct> versions;
        std::vector<ConversionInfoStruct> types;
        std::vector<wxString> lines;
    } const cases[] = {
        {"lists in another order",
         {Info("Master", "V15"), Info("Joystick", "V12")},
         {Info("Joystick", "Proportional"), Info("Master", "Indoor")},
         {"Master[V15] - Indoor", "Joystick[V12] - Proportional"}},
        {"a module the type list lacks ends at ]",
         {Info("Master", "V15"), Info("Seat", "V3")},
         {Info("Master", "Indoor")},
         {"Master[V15] - Indoor", "Seat[V3]"}},
        {"no types at all", {Info("Master", "V15")}, {}, {"Master[V15]"}},
        {"types only", {}, {Info("Master", "Indoor")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConversionHeading(c.versions, c.types), c.lines);
    }
}

class ReportOfViewFixture : public testing::Test {
protected:
    // The database is registered before a module is looked up in it. A failed ASSERT here makes
    // GoogleTest skip the test body, while TearDown still runs.
    void SetUp() override {
        m_database.Register();
        facade.ResetProgram();
        ASSERT_TRUE(facade.AddModule(kViewMaster, 1));
    }
    void TearDown() override { facade.ResetProgram(); }

    // Keeps the order of the report, so comparing the result checks the tables' sequence along
    // with their names and row counts.
    static std::vector<std::pair<wxString, std::size_t>>
    TableShapes(const ReportGenerator& report) {
        std::vector<std::pair<wxString, std::size_t>> shapes;
        for (const std::unique_ptr<ReportTable>& table : report.Tables()) {
            shapes.emplace_back(table->Name(), table->Rows().size());
        }
        return shapes;
    }

    // Declared before the facade, so it is constructed first and destroyed last, and the facade
    // never outlives the database it was filled from.
    SampleDatabaseWith m_database{std::string(KVT_TEST_FIXTURES_DIR "/views/mdb")};
    KI_OrvProg facade;
    ReportRecorder recorder;
};

// Every place of a group is a cell, its header row's too, so the report shows the titles as a
// first row; a module header prints its title alone.
TEST_F(ReportOfViewFixture, ProgramReportHasATableOfEachGroup) {
    // The constructor alone builds the heading and the tables; Print is not called here, and the
    // report can therefore be const.
    const ReportGenerator report(recorder, &facade, "fixture.opr", ReportGenerator::kProgram);
    EXPECT_TRUE(report.HeadingLines().empty()) << "the fixture offers no other version";
    const std::vector<std::pair<wxString, std::size_t>> shapes{{"View fixture master", 0},
                                                               {"DGDrive", 4},
                                                               {"DGLimits", 2},
                                                               {"DGTitled", 3},
                                                               {"DGMixed", 2},
                                                               {"DGHeaderOnly", 1},
                                                               {"DGWide", 2}};
    EXPECT_EQ(TableShapes(report), shapes);
    // Index 3 is DGTitled in the list above. Three columns share the line as 30 for the name and
    // (84 - 30) / 2 = 27 for each value.
    const std::vector<wxString> titled = report.Tables()[3]->Rows();
    EXPECT_EQ(titled[0],
              FitToColumn("Setting", 30) + FitToColumn("Low", 27) + FitToColumn("High", 27));
    // Only the name column is pinned, so the values in the fixture can change without failing this
    // line.
    EXPECT_TRUE(titled[1].StartsWith(FitToColumn("Ramp", 30)));
    for (const std::unique_ptr<ReportTable>& table : report.Tables()) {
        for (const wxString& row : table->Rows()) {
            EXPECT_LE(row.length(), ReportTable::kLineWidth) << table->Name();
        }
    }
    // Two columns of names and values: 30 + 54.
    EXPECT_EQ(report.Tables()[1]->Rows()[0].length(), 84U);
    EXPECT_EQ(report.Tables()[1]->ValueWidth(), 54U);
}

TEST_F(ReportOfViewFixture, PrintedTitlesInBoldEachTableFollowedByABlankLine) {
    ReportGenerator report(recorder, &facade, "fixture.opr", ReportGenerator::kProgram);
    // Module title and group titles take the same bold font. The module header has no rows, so its
    // blank line follows at once and DGDrive is already the third line.
    report.Print();
    ASSERT_EQ(recorder.Pages().size(), 1U);
    EXPECT_EQ(recorder.DocumentTitle(), "fixture.opr");
    EXPECT_EQ(recorder.DocumentsEnded(), 1);
    const std::vector<BodyLine> lines = BodyLines(recorder);
    const std::vector<BodyLine> start{
        {"View fixture master", kBold}, {" ", kNormal}, {"DGDrive", kBold}};
    // Guards the iterator range below: taking begin() + 3 from a shorter vector would be
    // undefined.
    ASSERT_GT(lines.size(), start.size());
    EXPECT_EQ(std::vector<BodyLine>(lines.begin(), lines.begin() + 3), start);
    EXPECT_EQ(lines.back(), (BodyLine{" ", kNormal}));
    // 7 titles, 14 rows, 7 blank lines.
    EXPECT_EQ(lines.size(), 28U);
}

TEST_F(ReportOfViewFixture, DiagnosticsReportHasWiderNames) {
    // The kind selects the groups as well as the widths: of the view's groups only DGCounters
    // appears here, beside the module title. The name column grows from 30 to 35 and the value
    // column shrinks to 84 - 35 = 49, so the line keeps its length.
    ReportGenerator report(recorder, &facade, "Diagnostics Report", ReportGenerator::kDiagnostics);
    const std::vector<std::pair<wxString, std::size_t>> shapes{{"View fixture master", 0},
                                                               {"DGCounters", 2}};
    EXPECT_EQ(TableShapes(report), shapes);
    EXPECT_EQ(report.Tables()[1]->NameWidth(), 35U);
    EXPECT_EQ(report.Tables()[1]->ValueWidth(), 49U);
    EXPECT_EQ(report.Tables()[1]->Rows()[0].length(), 84U);
}

TEST_F(ReportOfViewFixture, RefusedDocumentPrintsNothing) {
    // Must come before Print, which asks the device to start the document. After a refusal no page
    // is opened, and a document that never started must not be ended either.
    recorder.RefuseDocument();
    ReportGenerator report(recorder, &facade, "fixture.opr", ReportGenerator::kProgram);
    report.Print();
    EXPECT_TRUE(recorder.Pages().empty());
    EXPECT_EQ(recorder.DocumentsEnded(), 0);
}

TEST(ReportWithoutProgramTest, NoFacadeOrNoProgramGivesNoTablesAndNoPage) {
    KI_OrvProg empty;
    empty.ResetProgram();
    // The cast gives both list entries one pointer type, without which the loop's list type could
    // not be deduced.
    for (KI_OrvProg* facade : {static_cast<KI_OrvProg*>(nullptr), &empty}) {
        // A new recorder for each case, so the counts below belong to one report. Unlike a refused
        // document, an empty report starts and ends its document, but without a page.
        ReportRecorder recorder;
        ReportGenerator report(recorder, facade, "t", ReportGenerator::kProgram);
        EXPECT_TRUE(report.HeadingLines().empty());
        EXPECT_TRUE(report.Tables().empty());
        report.Print();
        EXPECT_TRUE(recorder.Pages().empty());
        EXPECT_EQ(recorder.DocumentsStarted(), 1);
        EXPECT_EQ(recorder.DocumentsEnded(), 1);
    }
}

// The sample system's modules offer other versions and types: a heading line per module of the
// version list, before the tables and a blank line.
TEST(ReportHeadingTest, SampleProgramHeadingPrintsFirst) {
    SampleDatabaseScope database;
    KI_OrvProg facade;
    facade.ResetProgram();
    // The order of these calls is the order of the heading lines expected below.
    ASSERT_TRUE(facade.AddModule(0x0800, 15));
    ASSERT_TRUE(facade.AddModule(0x0100, 12));
    ASSERT_TRUE(facade.AddModule(0x0A00, 3));
    ReportRecorder recorder;
    ReportGenerator report(recorder, &facade, "chair.opr", ReportGenerator::kProgram);
    // The seating module has no other type: the type list is one record shorter.
    const std::vector<wxString> heading{"QV PKE Master[DBG Ver 15] - DBG Type 1",
                                        "QV2 Power Module[DBG Ver 12] - DBG Type 1",
                                        "QV Seating Module[DBG Ver 3]"};
    EXPECT_EQ(report.HeadingLines(), heading);
    report.Print();
    const std::vector<BodyLine> lines = BodyLines(recorder);
    // Leaves room for the heading, its blank line and at least one table line, so the indexing
    // below stays in range.
    ASSERT_GT(lines.size(), heading.size() + 1);
    for (std::size_t index = 0; index < heading.size(); ++index) {
        EXPECT_EQ(lines[index], (BodyLine{heading[index], kBold}));
    }
    // This blank line is bold like the heading, whereas the one after a table is in the normal
    // font.
    EXPECT_EQ(lines[heading.size()], (BodyLine{" ", kBold}));
    // No fixture does this here; it runs while the sample database is still in scope.
    facade.ResetProgram();
}

} // namespace
} // namespace report_generator_test
