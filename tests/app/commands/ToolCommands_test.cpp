// The program tools' commands on the real facade and the sample module database, under a
// recording stand-in for the window and its dialogs.
#include "commands/ToolCommands.h"

#include "RecordingView.h"
#include "commands/FileCommands.h"

#include "facade/KI_OrvProg.h"
#include "support/SampleDatabaseScope.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tool_commands_test {
namespace {

// Module ids passed to AddModule. The ZEMA test needs both: with the first one loaded the command
// succeeds, with only the second loaded it fails with error 18.
constexpr std::uint16_t kQvMaster = 0x0800;
constexpr std::uint16_t kPower = 0x0100;

// The frame's dialogs as the test answers them, recording what was asked.
class StandInWindows : public ToolWindows {
public:
    bool HasTableLayout() const override { return tableLayout; }
    // An empty chosenName plays a cancelled dialog. The call is counted either way, so a test can
    // tell a cancelled dialog from one that never opened.
    std::optional<std::string> AskParameterName() override {
        ++findDialogs;
        return chosenName;
    }
    // Only the exact name "Speed" is found, so "speed" and "Nothing" both take the failed search's
    // path. The name is recorded before it is compared, so failed searches are listed too.
    bool FindParameter(const std::string& name) override {
        searched.push_back(name);
        return name == "Speed";
    }
    void PassKeysTypedAfterFind(bool found) override { keysPassedOn.push_back(found); }
    bool EditDescription() override {
        ++descriptionDialogs;
        return descriptionOk;
    }
    // Returns the result the test has set, whichever kind is asked for. The recorded kind is what
    // shows that the right command ran the dialog.
    int RunConversionDialog(ConversionKind kind) override {
        conversionDialogs.push_back(kind);
        return conversionResult;
    }
    bool IsReportShown() const override { return reportShown; }
    void RaiseReport(ConversionKind kind) override { raised.push_back(kind); }
    void ShowReport(ConversionKind kind) override { shown.push_back(kind); }
    void ShowErrorBox(const wxString& text, const wxString& caption) override {
        errorBoxes.emplace_back(text, caption);
    }

    // The defaults describe a table layout, a cancelled find dialog, a confirmed description, a
    // conversion dialog that was just closed and no open report. Assigning a new StandInWindows
    // brings them back and empties the records.
    bool tableLayout = true;
    std::optional<std::string> chosenName;
    bool descriptionOk = true;
    int conversionResult = conversion_rules::kClosed;
    bool reportShown = false;
    int findDialogs = 0;
    int descriptionDialogs = 0;
    std::vector<std::string> searched;
    std::vector<bool> keysPassedOn;
    std::vector<ConversionKind> conversionDialogs;
    std::vector<ConversionKind> raised;
    std::vector<ConversionKind> shown;
    std::vector<std::pair<wxString, wxString>> errorBoxes;
};

class ToolCommandsTest : public testing::Test {
protected:
    // Resets the program first, so a test may call this again to swap modules, as the ZEMA test
    // does. The ASSERT macros need a void function, and a failing one leaves only this helper, not
    // the calling test.
    void LoadProgram(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> modules) {
        facade.ResetProgram();
        for (const auto& [module, version] : modules) {
            ASSERT_TRUE(facade.AddModule(module, version));
        }
        ASSERT_TRUE(facade.HasProgLoaded());
    }

    // Members are built in this order and destroyed in reverse, so the sample database is in place
    // for the facade's whole life. The commands come last because they are built from the three
    // objects above them.
    SampleDatabaseScope database;
    KI_OrvProg facade;
    RecordingView view;
    StandInWindows windows;
    ToolCommands tools{facade, view, windows};
};

// Every dialog result of both conversions, with what the window then shows.
TEST_F(ToolCommandsTest, EachConversionResultGivesItsPageBoxOrReport) {
    // Without a loaded program the conversion commands never open their dialog, and none of the
    // cases below would be reached.
    LoadProgram({{kQvMaster, 15}});
    // An error the facade recorded stands for the failed type conversion's.
    ASSERT_FALSE(facade.Open("/no/such/folder/chair.opr"));
    // Read once before the loop. The failed type conversion must show this same text on the error
    // page, and the check that it isn't empty keeps that case from passing on a blank text.
    const wxString lastError = LastErrorText(facade);
    ASSERT_FALSE(lastError.empty());

    struct Case {
        ConversionKind kind;
        int result;
        int refreshes;
        // Texts expected through the view's Ask, in order. ShowBox records into another list that
        // this test doesn't read.
        std::vector<wxString> boxes;
        RecordingView::Page page;
        wxString pageText;
        bool reportShown;
    };
    const auto blank = RecordingView::Page::Blank;
    const auto error = RecordingView::Page::Error;
    const ConversionKind type = ConversionKind::kType;
    const ConversionKind version = ConversionKind::kVersion;
    // Result 2 differs by kind: the type conversion shows the last error on the page, the version
    // conversion asks a box and leaves the page blank. Result 7, which has no meaning of its own
    // here, must end like 3: no box, no refresh, no report. Only result 0 rebuilds the view.
    const std::vector<Case> cases = {
        {type, 0, 1, {"_Type conversion successful"}, blank, "", false},
        {type, 1, 0, {"_No type conversions available"}, blank, "", false},
        {type, 2, 0, {}, error, lastError, false},
        {type, 3, 0, {}, blank, "", false},
        {type, 4, 0, {}, blank, "", true},
        {type, 7, 0, {}, blank, "", false},
        {version, 0, 1, {"_Version conversion successful"}, blank, "", false},
        {version, 1, 0, {"_No version conversion available"}, blank, "", false},
        {version, 2, 0, {"_version conversion fail, check type compatibility"}, blank, "", false},
        {version, 3, 0, {}, blank, "", false},
        {version, 4, 0, {}, blank, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.kind == type ? "type " : "version ") << c.result);
        // Assigned in place instead of created anew, because the commands were built on these very
        // objects and must keep seeing them.
        view = RecordingView();
        // An error page is left standing so that a blank page afterwards proves the command
        // cleared it.
        view.ShowError("left from before");
        windows = StandInWindows();
        windows.conversionResult = c.result;
        // One OK for each expected box. A surplus question finds the queue empty and fails the
        // test inside Ask; for {type, 4} the queue is empty from the start, so any question fails.
        view.answers.assign(c.boxes.size(), wxID_OK);
        c.kind == type ? tools.ChangeType() : tools.ChangeVersion();
        EXPECT_EQ(windows.conversionDialogs, std::vector<ConversionKind>{c.kind});
        EXPECT_EQ(view.refreshes, c.refreshes);
        EXPECT_EQ(view.questions, c.boxes);
        EXPECT_EQ(view.page, c.page);
        EXPECT_EQ(view.pageText, c.pageText);
        EXPECT_EQ(windows.shown, c.reportShown ? std::vector<ConversionKind>{c.kind}
                                               : std::vector<ConversionKind>{});
        EXPECT_EQ(view.log, std::vector<std::string>{c.kind == type ? "Change module type"
                                                                    : "Change module version"});
    }
}

// One flag for both reports: while either is open, either command only brings its own report
// to the top.
TEST_F(ToolCommandsTest, WhileAReportIsShownTheCommandsOnlyRaiseTheirReport) {
    LoadProgram({{kQvMaster, 15}});
    // This page has to survive both commands, which shows that raising a report doesn't blank the
    // pane.
    view.ShowInfo("kept");
    windows.reportShown = true;
    tools.ChangeType();
    tools.ChangeVersion();
    EXPECT_TRUE(windows.conversionDialogs.empty());
    EXPECT_EQ(windows.raised,
              (std::vector<ConversionKind>{ConversionKind::kType, ConversionKind::kVersion}));
    EXPECT_EQ(view.page, RecordingView::Page::Info);

    windows.reportShown = false;
    tools.ChangeType();
    // Exactly one entry: the two calls made while the report was shown added none, and the cleared
    // flag lets the dialog run again.
    EXPECT_EQ(windows.conversionDialogs, std::vector<ConversionKind>{ConversionKind::kType});
}

TEST_F(ToolCommandsTest, WithoutAProgramNoToolDialogRuns) {
    tools.ChangeType();
    tools.ChangeVersion();
    tools.Description();
    EXPECT_TRUE(windows.conversionDialogs.empty());
    EXPECT_EQ(windows.descriptionDialogs, 0);
    EXPECT_EQ(view.reportsHidden, 0);
    // The commands are logged even though nothing else happens, so the log line must not depend on
    // a program being loaded.
    EXPECT_EQ(view.log, (std::vector<std::string>{"Change module type", "Change module version",
                                                  "Tools View Program Description Comments"}));
}

TEST_F(ToolCommandsTest, FindRunsOnlyOverTablesAndSaysWhenNothingMatches) {
    struct Case {
        bool tables;
        std::optional<std::string> chosen;
        int dialogs;
        std::vector<std::string> searched;
        std::vector<wxString> boxes;
        // The keys typed after the dialog's Enter reach the found cell, never the one chosen
        // before a failed search.
        std::vector<bool> keysPassedOn;
    };
    // The first case offers a name that would be found, so only the missing tables can stop the
    // search. A cancelled dialog counts as one dialog but leads to no search, no box and no keys
    // passed on.
    const std::vector<Case> cases = {
        {false, "Speed", 0, {}, {}, {}},
        {true, std::nullopt, 1, {}, {}, {}},
        {true, "Speed", 1, {"Speed"}, {}, {true}},
        // Letter case counts.
        {true, "speed", 1, {"speed"}, {"No Param found"}, {false}},
        {true, "Nothing", 1, {"Nothing"}, {"No Param found"}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("(cancelled)"));
        view = RecordingView();
        windows = StandInWindows();
        windows.tableLayout = c.tables;
        windows.chosenName = c.chosen;
        view.answers.assign(c.boxes.size(), wxID_OK);
        tools.FindParameter();
        EXPECT_EQ(windows.findDialogs, c.dialogs);
        EXPECT_EQ(windows.searched, c.searched);
        EXPECT_EQ(windows.keysPassedOn, c.keysPassedOn);
        EXPECT_EQ(view.questions, c.boxes);
        // Runs only for the cases that asked something; the others leave the list empty.
        for (long style : view.questionStyles) {
            EXPECT_EQ(style, wxOK);
        }
    }
}

TEST_F(ToolCommandsTest, DescriptionHidesTheReportsAndRebuildsTheViewOnlyAfterOk) {
    LoadProgram({{kQvMaster, 15}});
    view.ShowInfo("something");
    windows.descriptionOk = false;
    tools.Description();
    EXPECT_EQ(windows.descriptionDialogs, 1);
    EXPECT_EQ(view.reportsHidden, 1);
    EXPECT_EQ(view.page, RecordingView::Page::Blank);
    EXPECT_EQ(view.refreshes, 0);

    windows.descriptionOk = true;
    tools.Description();
    // The counter runs on over both calls, so 1 means that the cancelled one added nothing.
    EXPECT_EQ(view.refreshes, 1);
}

TEST_F(ToolCommandsTest, ZemaIsAddedThenRemovedAndOutsideAQvSystemItsErrorIsShownTwice) {
    LoadProgram({{kQvMaster, 15}});
    tools.AddRemoveZema();
    EXPECT_EQ(view.page, RecordingView::Page::Info);
    EXPECT_EQ(view.pageText, "_ZEMA successfully added");
    EXPECT_EQ(view.refreshes, 1);
    // The same command toggles: the first call has added ZEMA to the program, so this one removes
    // it.
    tools.AddRemoveZema();
    EXPECT_EQ(view.pageText, "_ZEMA successfully removed");
    EXPECT_EQ(view.refreshes, 2);
    // Each lock adds one and each unlock takes one away, so zero means that every lock was
    // released.
    EXPECT_EQ(view.lockDepth, 0);
    EXPECT_TRUE(windows.errorBoxes.empty());

    // Only the program is replaced. The view keeps its counters, which is why the failed attempt
    // below brings the refreshes from 2 to 3.
    LoadProgram({{kPower, 12}});
    tools.AddRemoveZema();
    const wxString error = LastErrorText(facade);
    EXPECT_EQ(facade.GetLastError(), 18);
    EXPECT_EQ(view.page, RecordingView::Page::Error);
    EXPECT_EQ(view.pageText, error);
    // The box comes after the rebuild, captioned by the menu text without its "&".
    EXPECT_EQ(view.refreshes, 3);
    // Must be an ASSERT, since the next lines index the first box.
    ASSERT_EQ(windows.errorBoxes.size(), 1U);
    EXPECT_EQ(windows.errorBoxes[0].first, error);
    EXPECT_EQ(windows.errorBoxes[0].second, "_Add/Remove ZEMA");
    EXPECT_EQ(view.lockDepth, 0);
}

} // namespace
} // namespace tool_commands_test
