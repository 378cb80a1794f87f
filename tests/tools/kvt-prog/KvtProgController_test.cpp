// kvt-prog's controller commands against the controller simulator: the QV system on a
// pseudo-terminal that port 7 is pointed at, the TQ system on an emulator socket of the test's
// own.
#include "tools/kvt-prog/KvtProg.h"
#include "tools/kvt-prog/KvtProgSim.h"

#include <gtest/gtest.h>

#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace kvt_prog_test {
namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The "event CODE ARG" lines of a run, in order.
std::vector<std::pair<int, long>> Events(const ToolRun& run) {
    std::vector<std::pair<int, long>> events;
    for (const std::string& line : run.ErrLines()) {
        int code = 0;
        long argument = 0;
        if (std::sscanf(line.c_str(), "event %d %ld", &code, &argument) == 2) {
            events.emplace_back(code, argument);
        }
    }
    return events;
}

TEST_F(ControllerCommandsTest, ReadSavesWhatShowAndDiffRead) {
    Start(false);
    const std::string read = folder / "read.opr";
    const ToolRun run = Run({"read", "--events", read});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = run.OutLines();
    ASSERT_EQ(lines.size(), 3U) << run.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("system \"[^\"]*\" modules [1-9]")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("read program [1-9][0-9]* bytes")))
        << lines[1];
    EXPECT_EQ(lines[2], "saved " + read);

    // 13, then only progress, then 14; the progress adds up to 13's count.
    const std::vector<std::pair<int, long>> events = Events(run);
    const auto start = std::find_if(events.begin(), events.end(),
                                    [](const auto& event) { return event.first == 13; });
    ASSERT_NE(start, events.end());
    ASSERT_EQ(events.back().first, 14);
    long progress = 0;
    for (auto event = start + 1; event + 1 != events.end(); ++event) {
        EXPECT_EQ(event->first, 8);
        progress += event->second;
    }
    EXPECT_EQ(progress, start->second);
    EXPECT_EQ(lines[1], "read program " + std::to_string(start->second) + " bytes");

    const ToolRun show = RunKvtProg({"show", read});
    ASSERT_EQ(show.status, 0) << show.err;
    // The master, and the modules its system backup lists.
    const std::vector<std::string> shown = show.OutLines();
    std::vector<std::string> modules;
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(modules),
                 [](const std::string& line) { return line.rfind("module ", 0) == 0; });
    EXPECT_EQ(modules, (std::vector<std::string>{
                           "module 0x0800 version 15 type 1 \"QV PKE Master\"",
                           "module 0x0100 version 12 type 1 \"QV2 Power Module\"",
                           "module 0x0A00 version 3 type 1 \"QV Seating Module\"",
                       }));
    const std::string again = folder / "again.opr";
    ASSERT_EQ(RunKvtProg({"set", read, again}).status, 0);
    const ToolRun diff = RunKvtProg({"diff", read, again});
    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
    EXPECT_EQ(diff.out, "");
}

// Once the background scan has found the power module (as the command waits for, like the
// program's Diagnose), the diagnostic read types every module from the blocks it read: each
// module's diagnostics carry the block of its type parameter.
TEST_F(ControllerCommandsTest, DiagnosticsAreReadAndShown) {
    Start(false);
    const std::string diagnostics = folder / "read.odg";
    const ToolRun run = Run({"read", "--diag", diagnostics});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        std::regex_match(run.OutLines().at(1), std::regex("read diagnostics [1-9][0-9]* bytes")));
    const ToolRun show = RunKvtProg({"show", "--diag", diagnostics});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_TRUE(HasLine(show.OutLines(), "header 0x0800 \"QV PKE Master\"")) << show.out;
}

TEST_F(ControllerCommandsTest, EraseEmptiesTheEventLogs) {
    Start(false);
    const ToolRun run = Run({"erase"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.OutLines().back(), "erased");
    EXPECT_NE(Status().find("erased 1 times"), std::string::npos) << Status();
}

TEST_F(ControllerCommandsTest, TqEraseDependsOnTheControllersVersion) {
    struct Case {
        const char* module;
        int status;
        const char* outcome; // how the last line of stdout, or stderr's first, begins
        const char* erased;
    };
    const std::vector<Case> cases = {
        {"ff21:3", 1, "error 17: ", "erased 0 times"},
        {"ff21:4", 0, "erased", "erased 1 times"},
    };
    for (const Case& c : cases) {
        Start(true, {c.module});
        const ToolRun run = Run({"erase"});
        EXPECT_EQ(run.status, c.status) << c.module << run.err;
        const std::vector<std::string> told = c.status == 0 ? run.OutLines() : run.ErrLines();
        ASSERT_FALSE(told.empty()) << c.module;
        EXPECT_EQ((c.status == 0 ? told.back() : told.front()).rfind(c.outcome, 0), 0U)
            << c.module << ": " << run.out << run.err;
        EXPECT_NE(Status().find(c.erased), std::string::npos) << c.module << Status();
        m_sim->Stop();
        m_sim.reset();
    }
}

TEST_F(ControllerCommandsTest, NoSystemWithinTheTimeOut) {
    Start(false, {}, {"silent"});
    const ToolRun run =
        RunKvtProg({"read", "--port", "COM7", "--timeout", "2", folder / "never.opr"},
                   {"ORVANE_PORT_7=" + m_sim->SlavePath()});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder / "never.opr"));
}

TEST_F(ControllerCommandsTest, APortThatIsNotOffered) {
    const ToolRun run = RunKvtProg({"erase", "--port", "COM250", "--timeout", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is not offered"), std::string::npos) << run.err;
}

} // namespace
} // namespace kvt_prog_test
