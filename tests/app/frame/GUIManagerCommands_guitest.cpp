// The main window's file and controller commands through the window itself: its menus, its file
// dialogs and boxes answered as a user would, a drop, the file-open message and closing.
#include "frame/GUIManager.h"

#include "base/VeskUserPrefs.h"
#include "commands/FileCommands.h"
#include "frame/GUIMode.h"
#include "ui/CommandIds.h"
#include "ui/WindowMessages.h"
#include "views/InfoPane.h"
#include "views/LayoutManager.h"

#include "facade/KI_OrvProg.h"
#include "services/KS_Log.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <wx/dnd.h>
#include <wx/filedlg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gui_manager_commands_test {

namespace fs = std::filesystem;

constexpr std::uint16_t kQvMaster = 0x0800;

// A layout whose check before a write refuses, as one holding a value outside its limits does.
class RefusingLayout : public LayoutManager {
public:
    RefusingLayout(Surface& view, InfoPane& info, int& checks)
        : LayoutManager(view, info), m_checks(checks) {}
    bool CheckValues() override {
        ++m_checks;
        return false;
    }

private:
    int& m_checks;
};

class RefusingMode : public ModeStandard {
public:
    explicit RefusingMode(int& checks) : m_checks(checks) {}
    std::unique_ptr<LayoutManager> CreateLayout(Surface& view, InfoPane& info) override {
        return std::make_unique<RefusingLayout>(view, info, m_checks);
    }

private:
    int& m_checks;
};

int WxId(std::uint32_t commandId) {
    return *command_ids::WxIdOf(commandId);
}

bool LoggedLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() >= text.size() + 3 &&
               line.substr(line.size() - text.size() - 3) == " : " + text;
    });
}

class GUIManagerCommandsTest : public testing::Test {
protected:
    void SetUp() override {
        VeskUserPrefs::Instance()->sharedFilesPath = folder.Path().string();
        frame = new GUIManager(facade, [this] { return std::make_unique<RefusingMode>(checks); });
        gui_test::ShowAndWait(*frame);
    }
    void TearDown() override {
        // No box may be left to ask when the test's window goes.
        facade.ResetProgram();
        gui_test::DeleteTestWindow(frame);
    }
    fs::path WriteProgram(const std::string& name) {
        KI_OrvProg writer;
        writer.ResetProgram();
        EXPECT_TRUE(writer.AddModule(kQvMaster, 15));
        const fs::path path = folder.Path() / name;
        EXPECT_TRUE(writer.Save(path.c_str()));
        return path;
    }
    wxString Page() const { return frame->InformationPane()->Page(); }

    SampleDatabaseScope database;
    TempFolder folder;
    KI_OrvProg facade;
    int checks = 0;
    GUIManager* frame = nullptr;
};

TEST_F(GUIManagerCommandsTest, OpenFromTheMenuShowsTheProgramAndACorruptFileItsError) {
    const fs::path chair = WriteProgram("chair.opr");
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, WxId(57601)),
                  wxExpectModal<wxFileDialog>(wxString(chair.string())));
    EXPECT_TRUE(facade.HasProgLoaded()) << Page();
    EXPECT_EQ(frame->Document().title, "chair.opr");
    EXPECT_TRUE(frame->GetTitle().EndsWith(" - chair.opr")) << frame->GetTitle();
    EXPECT_EQ(VeskUserPrefs::Instance()->sharedFilesPath, folder.Path().string());
    EXPECT_TRUE(frame->IsCommandEnabled(57603));
    gui_test::RepaintAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "GUIManager-opened");

    const fs::path corrupt = folder.Path() / "corrupt.opr";
    std::ofstream(corrupt) << "no program here\n";
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, WxId(57601)),
                  wxExpectModal<wxFileDialog>(wxString(corrupt.string())));
    std::string error;
    facade.GetLastError(error);
    EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_OPEN_FILE);
    EXPECT_TRUE(Page().Contains(error)) << Page();
    EXPECT_EQ(frame->Document().title, "chair.opr");
    gui_test::RepaintAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "GUIManager-open-failed");
}

TEST_F(GUIManagerCommandsTest, TheFileOpenMessageAndADropOpenTheirFile) {
    const fs::path posted = WriteProgram("posted.opr");
    ASSERT_TRUE(PostFileOpen(frame->MessageHandle(), posted.string()));
    EXPECT_TRUE(gui_test::WaitFor([&] { return frame->Document().title == "posted.opr"; }));
    EXPECT_TRUE(frame->Document().hasFile);

    const fs::path first = WriteProgram("first.xpr");
    const fs::path second = WriteProgram("second.opr");
    auto* target = dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(target, nullptr) << "the window takes no dropped files";
    wxArrayString dropped;
    dropped.Add(first.string());
    dropped.Add(second.string());
    EXPECT_TRUE(target->OnDropFiles(10, 10, dropped));
    EXPECT_EQ(frame->Document().path, first.string());
    EXPECT_EQ(frame->Document().title, "first.xpr");
    EXPECT_EQ(frame->Document().kind, eDocProgram);
}

// Cancel in the prompt keeps the window and the changes; the close is logged all the same.
TEST_F(GUIManagerCommandsTest, CancelAtCloseKeepsTheWindowAndLogsAppClosed) {
    LogCapture log(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
    PostFileOpen(frame->MessageHandle(), WriteProgram("chair.opr").string());
    ASSERT_TRUE(gui_test::WaitFor([&] { return facade.HasProgLoaded(); }));
    ASSERT_TRUE(facade.SetStdProgDescription("a change"));
    wxTEST_DIALOG(
        EXPECT_FALSE(frame->Close()),
        gui_test::ExpectBox("_Do you want to save the changes to chair.opr?", wxID_CANCEL));
    gui_test::RunPendingEvents();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(facade.IsChanged());
    // Exit asks the same.
    wxTEST_DIALOG(
        gui_test::SendMenuCommand(*frame, WxId(32771)),
        gui_test::ExpectBox("_Do you want to save the changes to chair.opr?", wxID_CANCEL));
    gui_test::RunPendingEvents();
    EXPECT_TRUE(frame->IsShown());
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find(" : App closed") != std::string::npos;
                            }),
              2)
        << testing::PrintToString(lines);
    EXPECT_TRUE(LoggedLine(lines, "File open from commandline"));
}

// Close empties the view; the title keeps only the product and mode while nothing is loaded.
TEST_F(GUIManagerCommandsTest, CloseKeepsTheDocumentsTitleAndKind) {
    PostFileOpen(frame->MessageHandle(), WriteProgram("chair.opr").string());
    ASSERT_TRUE(gui_test::WaitFor([&] { return facade.HasProgLoaded(); }));
    gui_test::SendMenuCommand(*frame, WxId(32801));
    EXPECT_FALSE(facade.HasProgLoaded());
    EXPECT_EQ(frame->Document().title, "chair.opr");
    EXPECT_EQ(frame->Document().kind, eDocProgram);
    EXPECT_FALSE(frame->GetTitle().Contains("chair.opr")) << frame->GetTitle();
    EXPECT_FALSE(frame->IsCommandEnabled(57603));
    gui_test::RepaintAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "GUIManager-closed");
}

// The check reaches the frame's layout through its base: a refusal opens no dialog and leaves
// the page as it was.
TEST_F(GUIManagerCommandsTest, WriteAsksTheLayoutFirstAndStopsWhenItRefuses) {
    PostFileOpen(frame->MessageHandle(), WriteProgram("chair.opr").string());
    ASSERT_TRUE(gui_test::WaitFor([&] { return facade.HasProgLoaded(); }));
    int dialogs = 0;
    frame->Controller().SetProgressRunner([&](KI_ControllerCommand command) {
        ++dialogs;
        KI_CommandOutcome outcome;
        outcome.command = command;
        outcome.end = KI_OperationOutcome::Done;
        return outcome;
    });
    frame->InformationPane()->ShowInfo("before the write");
    frame->Controller().Write();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(Page().Contains("before the write"));
    EXPECT_FALSE(facade.IsChanged());
}

// A command of the table that nothing runs would stay greyed for good: once the window is built,
// each has something to run, and runs in a state where every rule holds.
TEST_F(GUIManagerCommandsTest, EveryCommandOfTheTableHasSomethingToRun) {
    const CommandState everyRuleHolds{true, eDocProgram, true, true, false};
    for (const CommandRow& row : CommandTable::Rows()) {
        for (const std::uint32_t id : {row.first, row.last}) {
            EXPECT_EQ(frame->Commands().IsEnabled(id, everyRuleHolds), true)
                << "command " << id << " has nothing to run";
        }
    }
}

// Print is bound and follows the program: greyed with nothing loaded (so no dialog can open),
// enabled once a program is shown.
TEST_F(GUIManagerCommandsTest, PrintIsEnabledOnlyWithAProgram) {
    EXPECT_FALSE(frame->IsCommandEnabled(32798));
    gui_test::SendMenuCommand(*frame, WxId(32798));
    PostFileOpen(frame->MessageHandle(), WriteProgram("chair.opr").string());
    ASSERT_TRUE(gui_test::WaitFor([&] { return facade.HasProgLoaded(); }));
    EXPECT_TRUE(frame->IsCommandEnabled(32798));
}

} // namespace gui_manager_commands_test
