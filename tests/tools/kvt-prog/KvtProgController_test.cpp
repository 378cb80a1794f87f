// kvt-prog's controller commands against the controller simulator: the QV system on a
// pseudo-terminal that port 7 is pointed at, the TQ system on an emulator socket of the test's
// own.
#include "tools/kvt-prog/KvtProg.h"
#include "tools/kvt-prog/KvtProgSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kvt_prog_test {
namespace {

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

// The codes of the events from the first of the code on, progress left out.
std::vector<int> CodesFrom(const std::vector<std::pair<int, long>>& events, int first) {
    std::vector<int> codes;
    bool started = false;
    for (const auto& [code, argument] : events) {
        started = started || code == first;
        if (started && code != 8) {
            codes.push_back(code);
        }
    }
    return codes;
}

// The progress after the first event of the code, and that event's own count.
std::pair<long, long> ProgressFrom(const std::vector<std::pair<int, long>>& events, int first) {
    const auto start = std::find_if(events.begin(), events.end(),
                                    [&](const auto& event) { return event.first == first; });
    if (start == events.end()) {
        return {-1, -1};
    }
    long progress = 0;
    for (auto event = start + 1; event != events.end(); ++event) {
        progress += event->first == 8 ? event->second : 0;
    }
    return {start->second, progress};
}

class ControllerWriteTest : public ControllerCommandsTest {
protected:
    // Every sub-block of the module as the simulator holds it now.
    std::string Memory(const std::string& module) {
        std::istringstream blocks(m_sim->Console("dump " + module));
        std::string memory;
        for (std::string line; std::getline(blocks, line);) {
            unsigned block = 0;
            unsigned count = 0;
            unsigned first = 0;
            char name[64];
            if (std::sscanf(line.c_str(), "block 0x%x %63[^:]: %u sub-block(s) from 0x%x", &block,
                            name, &count, &first) != 4) {
                continue;
            }
            for (unsigned sub = first; sub < first + count; ++sub) {
                char command[64];
                std::snprintf(command, sizeof(command), "dump %s %X %X", module.c_str(), block,
                              sub);
                memory += m_sim->Console(command);
            }
        }
        return memory;
    }
    std::string SystemMemory() { return Memory("800") + Memory("100") + Memory("a00"); }
    // A new program of the sample system's modules at their versions, with its defaults.
    std::string NewProgram() {
        const std::string made = folder / "made.opr";
        const ToolRun run = RunKvtProg({"new", made, "0x0800:15", "0x0100:12", "0x0A00:3"});
        EXPECT_EQ(run.status, 0) << run.err;
        return made;
    }
    // The program in the file with the master's sleep timer at 35.
    std::string WithSleepTimer35(const std::string& file) {
        const std::string changed = folder / "changed.opr";
        const ToolRun run = RunKvtProg({"set", file, changed, "0x0800:0x8017=35"});
        EXPECT_EQ(run.out, "set 0x0800 0x8017 \"35\" 2\n") << run.err;
        return changed;
    }
};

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
    EXPECT_TRUE(LinesStartingWith(run.ErrLines(), "warning: ").empty()) << run.err;

    // The log-on counts the modules found so far: the master, and none the system lacks.
    const std::vector<std::pair<int, long>> events = Events(run);
    const auto logon = std::find_if(events.begin(), events.end(),
                                    [](const auto& event) { return event.first == 2; });
    ASSERT_NE(logon, events.end());
    const long connected = std::stol(lines[0].substr(lines[0].rfind(' ') + 1));
    EXPECT_GE(logon->second, 1);
    EXPECT_LE(logon->second, connected);

    // 13, then only progress, then 14; the progress adds up to 13's count.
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
    // Whether a TQ erase request (start byte, command 0x59) reached the system.
    const auto eraseRequested = [this] {
        const std::vector<std::uint8_t> bytes = m_sim->Sim().BytesIn();
        const std::vector<std::uint8_t> request = {0x02, 0x59};
        return std::search(bytes.begin(), bytes.end(), request.begin(), request.end()) !=
               bytes.end();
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
        EXPECT_EQ(eraseRequested(), c.status == 0) << c.module;
        m_sim->Stop();
        m_sim.reset();
    }
}

// A block that is not critical and fails its checksum at every read is left out: the read
// succeeds and names the block it could not bring in.
TEST_F(ControllerCommandsTest, ABlockLeftOutOfAReadIsWarnedOf) {
    Start(false, {}, {"bad-checksum 800 16"});
    const std::string read = folder / "read.opr";
    const ToolRun run = Run({"read", read});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.OutLines().back(), "saved " + read);
    EXPECT_EQ(LinesStartingWith(run.ErrLines(), "warning: "),
              std::vector<std::string>{"warning: module 0x0800 block 22 sub-block 0 not in sync"});
}

// One value changed in a file goes to the system: 16, progress adding up to its count, 17; the
// system's memory changes, and a new read differs from the first in that value only.
TEST_F(ControllerWriteTest, AValueSetInAFileIsWrittenAndReadBackAlone) {
    Start(false);
    const std::string read = folder / "read.opr";
    ASSERT_EQ(Run({"read", read}).status, 0);
    const std::string changed = WithSleepTimer35(read);
    const std::string before = SystemMemory();

    const ToolRun write = Run({"write", "--events", changed});
    ASSERT_EQ(write.status, 0) << write.err;
    const std::vector<std::string> lines = write.OutLines();
    ASSERT_EQ(lines.size(), 3U) << write.out;
    const std::vector<std::pair<int, long>> events = Events(write);
    EXPECT_EQ(CodesFrom(events, 16), (std::vector<int>{16, 17}));
    const auto [announced, moved] = ProgressFrom(events, 16);
    EXPECT_EQ(moved, announced);
    EXPECT_EQ(lines[1], "wrote " + std::to_string(announced) + " bytes");
    EXPECT_EQ(lines[2], "power cycle none");
    EXPECT_NE(SystemMemory(), before);

    const std::string again = folder / "again.opr";
    ASSERT_EQ(Run({"read", again}).status, 0);
    const ToolRun diff = RunKvtProg({"diff", read, again});
    EXPECT_EQ(diff.status, 1);
    std::vector<std::string> differences;
    for (const std::string& line : diff.OutLines()) {
        if (line.find(" program \"") == std::string::npos) { // the names differ
            differences.push_back(line);
        }
    }
    EXPECT_EQ(differences,
              std::vector<std::string>{"~ 0x0800 0x8017 \"SleepTimer\" \"30\" -> \"35\""})
        << diff.out;
}

// A program opened from a file counts as changed in every module, so a write that asks for a
// power cycle gets one: 21 when written, then 17 and 22 once the system is back.
TEST_F(ControllerWriteTest, AWriteWithAPowerCycleWaitsForTheSystemToComeBack) {
    Start(false);
    const std::string read = folder / "read.opr";
    ASSERT_EQ(Run({"read", read}).status, 0);
    const ToolRun write = Run({"write", "--power-cycle", "--events", read});
    ASSERT_EQ(write.status, 0) << write.err;
    const std::vector<std::string> lines = write.OutLines();
    ASSERT_EQ(lines.size(), 4U) << write.out;
    EXPECT_EQ(lines[1].rfind("wrote ", 0), 0U) << lines[1];
    EXPECT_EQ(lines[2], "power cycle started");
    EXPECT_EQ(lines[3], "power cycle completed");
    EXPECT_EQ(CodesFrom(Events(write), 16), (std::vector<int>{16, 21, 17, 22}));
}

// The master answers at version 13, which does not take the program's 15: a copy converted to
// what the system accepts is written, and read back as a version-13 master with the value set.
TEST_F(ControllerWriteTest, AProgramForANewerMasterIsWrittenConverted) {
    Start(false, {"0800:13"});
    const std::string changed = WithSleepTimer35(NewProgram());
    const ToolRun write = Run({"write", changed});
    ASSERT_EQ(write.status, 0) << write.err;
    const std::string again = folder / "again.opr";
    ASSERT_EQ(Run({"read", again}).status, 0);
    const ToolRun show = RunKvtProg({"show", again});
    ASSERT_EQ(show.status, 0) << show.err;
    const std::vector<std::string> shown = show.OutLines();
    EXPECT_EQ(LinesStartingWith(shown, "module 0x0800 "),
              std::vector<std::string>{"module 0x0800 version 13 type 1 \"QV PKE Master\""});
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& line) {
        return line.find("\"SleepTimer\" \"35\"") != std::string::npos;
    })) << show.out;
}

// A module of the program that the system lacks: the write ends in its error and exit 1, also
// when the rest of the program was written.
TEST_F(ControllerWriteTest, AModuleMissingFromTheSystemEndsTheWriteInItsError) {
    struct Case {
        const char* what;
        std::vector<std::string> modules;
        bool withZema;
        const char* error;
        const char* detail; // a line of the error's frames; empty: none looked for
        bool written;
    };
    const std::vector<Case> cases = {
        {"the seating module missing",
         {"0a00:none"},
         false,
         "error 11: ",
         "    Module ID: 0x0A00",
         false},
        {"missing from a converted write",
         {"0800:13", "0a00:none"},
         false,
         "error 7: ",
         "    Missing Module: 0x0A00",
         false},
        {"an add-on module the system lacks", {}, true, "error 11: ", "", true},
    };
    const std::string made = NewProgram();
    const std::string withZema = folder / "zema.opr";
    ASSERT_EQ(RunKvtProg({"zema", made, withZema}).status, 0);
    for (const Case& c : cases) {
        Start(false, c.modules);
        const ToolRun write = Run({"write", c.withZema ? withZema : made});
        EXPECT_EQ(write.status, 1) << c.what;
        const std::vector<std::string> told = write.ErrLines();
        ASSERT_FALSE(told.empty()) << c.what;
        EXPECT_EQ(told.front().rfind(c.error, 0), 0U) << c.what << ": " << write.err;
        if (*c.detail != '\0') {
            EXPECT_NE(std::find(told.begin(), told.end(), c.detail), told.end())
                << c.what << ": " << write.err;
        }
        EXPECT_EQ(LinesStartingWith(write.OutLines(), "wrote ").size(), c.written ? 1U : 0U)
            << c.what << ": " << write.out;
        m_sim->Stop();
        m_sim.reset();
    }
}

// The power fails during the first block written: the transfer fails with 18, nothing is stored.
TEST_F(ControllerWriteTest, PowerLostMidWriteLeavesTheMemoryAsItWas) {
    Start(false, {}, {"power-loss 10"});
    const std::string before = SystemMemory();
    const ToolRun write = Run({"write", WithSleepTimer35(NewProgram())});
    EXPECT_EQ(write.status, 1);
    EXPECT_TRUE(HasLine(write.ErrLines(), "transfer failed 18")) << write.err;
    EXPECT_TRUE(LinesStartingWith(write.OutLines(), "wrote ").empty()) << write.out;
    EXPECT_EQ(SystemMemory(), before);
}

TEST_F(ControllerCommandsTest, NoSystemWithinTheTimeOut) {
    Start(false, {}, {"silent"});
    const ToolRun run = RunKvtProg(
        {"read", "--port", "COM7", "--timeout", "2", folder / "never.opr"}, {m_sim->Variable()});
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
