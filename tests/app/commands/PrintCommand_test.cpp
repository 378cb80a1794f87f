// The Print command over the real facade: which report it asks the printer for, and that nothing
// is printed (no dialog either) while no program is loaded.
#include "commands/PrintCommand.h"

#include "RecordingView.h"

#include "facade/KI_OrvProg.h"
#include "support/SampleDatabaseScope.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace print_command_test {
namespace {

constexpr std::uint16_t kQvMaster = 0x0800;

// Keeps each request's title and report kind in call order, so an empty list proves that the
// printer was not asked at all.
class RecordingPrinting : public ReportPrinting {
public:
    void PrintReport(const wxString& title, int kind) override {
        reports.emplace_back(title, kind);
    }
    std::vector<std::pair<wxString, int>> reports;
};

class PrintCommandTest : public testing::Test {
protected:
    void Load() {
        facade.ResetProgram();
        ASSERT_TRUE(facade.AddModule(kQvMaster, 15));
    }
    // Builds a new command for each run, so only the fixture's members carry anything from one run
    // to the next.
    void Run() { PrintCommand(facade, document, view, printing).Run(); }

    SampleDatabaseScope database;
    KI_OrvProg facade;
    DocumentInfo document{facade};
    RecordingView view;
    RecordingPrinting printing;
};

TEST_F(PrintCommandTest, NothingLoadedShowsNoDialog) {
    // The document has a title and takes each kind in turn, so the missing program is the only
    // reason left for not printing.
    for (const eDOCKIND kind : {eDocProgram, eDocDiagnostics, eDocNone}) {
        document.kind = kind;
        document.title = "chair.opr";
        facade.ResetProgram();
        Run();
    }
    EXPECT_TRUE(printing.reports.empty());
    // Each of the three runs is logged, although none of them prints.
    EXPECT_EQ(view.log, std::vector<std::string>(3, "File print"));
}

TEST_F(PrintCommandTest, ReportOfTheViewsKindUnderItsTitle) {
    struct Case {
        eDOCKIND kind;
        // A program is printed under the document's title as kind 0, and diagnostics under a fixed
        // title as kind 1. With eDocNone nothing is printed even though a program is loaded.
        std::vector<std::pair<wxString, int>> reports;
    } const cases[] = {
        {eDocProgram, {{"chair.opr", 0}}},
        {eDocDiagnostics, {{"Diagnostics Report", 1}}},
        {eDocNone, {}},
    };
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        document.kind = c.kind;
        document.title = "chair.opr";
        printing.reports.clear();
        Run();
        EXPECT_EQ(printing.reports, c.reports);
    }
}

} // namespace
} // namespace print_command_test
