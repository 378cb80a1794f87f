// The report of a program and of diagnostics read from the controller simulator, written as a PDF
// without any dialog and read back with poppler's tools: its pages, its text and a picture of its
// first page in <build>/screens.
#include "views/PdfReportDevice.h"
#include "views/ReportGenerator.h"
#include "views/ReportRecorder.h"
#include "views/ViewableElement.h"

#include "FixedReportDate.h"

#include "Simulator.h"
#include "facade/KI_OrvProg.h"
#include "model/items/KM_DisplayGroup.h"
#include "support/SampleDatabaseScope.h"
#include "support/StartedSimulator.h"
#include "support/TempFolder.h"
#include "tools/kvt-prog/KvtProg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace report_pdf_test {

namespace fs = std::filesystem;
using kvt_prog_test::RunKvtProg;
using kvt_prog_test::ToolRun;
using report_test::TheThirteenth;

constexpr int kDpi = 300;
const wxString kFace = "DejaVu Sans Mono";

// What the command prints on its standard output; its exit status must be 0.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        output.append(buffer, got);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

int PdfPages(const fs::path& pdf) {
    std::smatch match;
    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    return std::regex_search(info, match, std::regex("Pages:\\s+([0-9]+)")) ? std::stoi(match[1])
                                                                            : -1;
}

std::string PdfText(const fs::path& pdf) {
    return Output("pdftotext -layout '" + pdf.string() + "' -");
}

// The first page as <build>/screens/<name>.png, for the developer to look at.
void SaveFirstPage(const fs::path& pdf, const std::string& name) {
    const fs::path screens = KVT_TEST_SCREENS_DIR;
    fs::create_directories(screens);
    Output("pdftoppm -r 100 -f 1 -l 1 -png -singlefile '" + pdf.string() + "' '" +
           (screens / name).string() + "'");
    EXPECT_TRUE(fs::exists(screens / (name + ".png")));
}

// The first name with a value beside it, in the first row that has both, as the view's cells
// show them.
std::pair<wxString, wxString> FirstNameAndValue(const KI_OrvProg& facade, bool diagnostics) {
    std::vector<KM_DisplayGroup*> groups;
    EXPECT_TRUE(facade.GetDisplayGroups(groups, diagnostics));
    for (KM_DisplayGroup* group : groups) {
        std::vector<KM_ParamDisplayABC*> displays;
        int rows = 0;
        int columns = 0;
        if (!facade.GetDisplayParams(group, displays, rows, columns) || columns < 2) {
            continue;
        }
        for (std::size_t row = 0; row < displays.size(); row += static_cast<std::size_t>(columns)) {
            if (displays[row] != nullptr && displays[row + 1] != nullptr) {
                return {CreateElement(displays[row])->GetText(),
                        CreateElement(displays[row + 1])->GetText()};
            }
        }
    }
    ADD_FAILURE() << "no name with a value beside it";
    return {};
}

// The text as a regular expression that matches it alone.
std::string Literal(const wxString& text) {
    return std::regex_replace(text.ToStdString(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The name and its value on one line of the text, blanks between them.
bool HasRow(const std::string& text, const std::pair<wxString, wxString>& row) {
    return std::regex_search(text, std::regex(Literal(row.first) + " +" + Literal(row.second)));
}

class ReportPdf : public testing::Test {
protected:
    void SetUp() override {
        kvt_sim::SimOptions options;
        options.mdbFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
        m_sim =
            std::make_unique<StartedSimulator>(options, StartedSimulator::Line::PseudoTerminal(7));
    }
    void TearDown() override {
        m_sim.reset();
        facade.ResetProgram();
    }

    // kvt-prog reads the simulated system into the file (its diagnostics with --diag).
    fs::path ReadFromSimulator(const std::string& name, bool diagnostics) {
        const fs::path file = folder.Path() / name;
        std::vector<std::string> words{"read", "--port", "COM7", "--timeout", "60"};
        if (diagnostics) {
            words.push_back("--diag");
        }
        words.push_back(file.string());
        const ToolRun run = RunKvtProg(words, {m_sim->Variable()});
        EXPECT_EQ(run.status, 0) << run.err;
        return file;
    }

    // Prints the report into the PDF; the pages a recorder measuring the same page counts.
    std::size_t PrintPdf(const fs::path& pdf, const wxString& title, int kind) {
        const wxRealPoint a4(PdfReportDevice::kA4WidthInches, PdfReportDevice::kA4HeightInches);
        PdfReportDevice device(pdf, a4, kDpi, kFace);
        ReportRecorder recorder(device);
        ReportGenerator(recorder, &facade, title, kind, TheThirteenth).Print();
        ReportGenerator(device, &facade, title, kind, TheThirteenth).Print();
        return recorder.Pages().size();
    }

    // Every table's title is in the text, in the report's order.
    void ExpectTitlesInOrder(const std::string& text, const wxString& title, int kind) {
        ReportRecorder unused;
        const ReportGenerator report(unused, &facade, title, kind);
        ASSERT_FALSE(report.Tables().empty());
        std::size_t from = 0;
        for (const std::unique_ptr<ReportTable>& table : report.Tables()) {
            const std::size_t at = text.find(table->Name().ToStdString(), from);
            EXPECT_NE(at, std::string::npos) << table->Name();
            from = at == std::string::npos ? from : at;
        }
    }

    SampleDatabaseScope database;
    TempFolder folder;
    KI_OrvProg facade;
    std::unique_ptr<StartedSimulator> m_sim;
    report_test::CTimeLocale locale;
};

TEST_F(ReportPdf, ProgramReadFromTheSimulator) {
    const fs::path program = ReadFromSimulator("chair.opr", false);
    ASSERT_TRUE(facade.Open(program.c_str()));
    const fs::path pdf = folder.Path() / "chair.pdf";
    const std::size_t pages = PrintPdf(pdf, "chair.opr", ReportGenerator::kProgram);
    ASSERT_GE(pages, 1U);
    EXPECT_EQ(PdfPages(pdf), static_cast<int>(pages));

    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("chair.opr"), std::string::npos);
    EXPECT_NE(text.find("13 Dec 2026 Page 1"), std::string::npos);
    EXPECT_NE(text.find("QV PKE Master[DBG Ver 15] - DBG Type 1"), std::string::npos) << text;
    ExpectTitlesInOrder(text, "chair.opr", ReportGenerator::kProgram);
    // A row's name and value, as the view shows them, on one line.
    const std::pair<wxString, wxString> row = FirstNameAndValue(facade, false);
    EXPECT_TRUE(HasRow(text, row)) << row.first << " / " << row.second << "\n" << text;
    SaveFirstPage(pdf, "report-program-page1");
}

TEST_F(ReportPdf, DiagnosticsReadFromTheSimulator) {
    const fs::path diagnostics = ReadFromSimulator("chair.odg", true);
    ASSERT_TRUE(facade.OpenDiagnostic(diagnostics.c_str()));
    const fs::path pdf = folder.Path() / "chair-diagnostics.pdf";
    const std::size_t pages = PrintPdf(pdf, "Diagnostics Report", ReportGenerator::kDiagnostics);
    ASSERT_GE(pages, 1U);
    EXPECT_EQ(PdfPages(pdf), static_cast<int>(pages));

    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Diagnostics Report"), std::string::npos);
    EXPECT_NE(text.find("Page 1"), std::string::npos);
    ExpectTitlesInOrder(text, "Diagnostics Report", ReportGenerator::kDiagnostics);
    const std::pair<wxString, wxString> row = FirstNameAndValue(facade, true);
    EXPECT_TRUE(HasRow(text, row)) << row.first << " / " << row.second << "\n" << text;

    // Names take 35 characters in a diagnostics report.
    ReportRecorder unused;
    const ReportGenerator report(unused, &facade, "Diagnostics Report", 1);
    bool found = false;
    for (const std::unique_ptr<ReportTable>& table : report.Tables()) {
        EXPECT_EQ(table->NameWidth(), 35U);
        for (const wxString& line : table->Rows()) {
            found = found || line.StartsWith(FitToColumn(row.first, 35) + row.second);
        }
    }
    EXPECT_TRUE(found) << row.first;
    SaveFirstPage(pdf, "report-diagnostics-page1");
}

} // namespace report_pdf_test
