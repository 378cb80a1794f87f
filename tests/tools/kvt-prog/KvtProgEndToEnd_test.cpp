// Every road of a program from the command line, end to end against the simulated systems: read,
// saved, offered and converted; a converted TQ program and a new one written and read back; a
// converted or ZEMA program that does not fit the QV system refused with its error.
#include "tools/kvt-prog/KvtProgSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kvt_prog_test {
namespace {

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& start) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    return found;
}

class EndToEndTest : public ControllerCommandsTest {
protected:
    // Reads the connected system's program into the path.
    void ReadInto(const std::string& path) {
        const ToolRun read = Run({"read", path});
        ASSERT_EQ(read.status, 0) << read.err;
    }
    void WriteFile(const std::string& path) {
        const ToolRun write = Run({"write", path});
        ASSERT_EQ(write.status, 0) << write.err;
        EXPECT_EQ(LinesStartingWith(write.OutLines(), "wrote ").size(), 1u) << write.out;
    }
    std::vector<std::string> Modules(const std::string& path) {
        const ToolRun show = RunKvtProg({"show", path});
        EXPECT_EQ(show.status, 0) << show.err;
        return LinesStartingWith(show.OutLines(), "module ");
    }
    // What differs between the two files, as diff prints it.
    ToolRun Diff(const std::string& a, const std::string& b) { return RunKvtProg({"diff", a, b}); }
};

TEST_F(EndToEndTest, AQvProgramReadFromTheSystemIsOfferedAndConvertedByTypeAndVersion) {
    Start(false);
    const std::string read = folder / "read.opr";
    ReadInto(read);
    const ToolRun offers = RunKvtProg({"offers", read});
    ASSERT_EQ(offers.status, 0) << offers.err;
    EXPECT_FALSE(LinesStartingWith(offers.OutLines(), "type \"QV PKE Master\" ").empty())
        << offers.out;

    const std::string typed = folder / "typed.opr";
    const ToolRun type =
        RunKvtProg({"convert", "--type", "QV PKE Master", "DBG Type 2", read, typed});
    ASSERT_EQ(type.status, 0) << type.out << type.err;
    EXPECT_EQ(Modules(typed),
              (std::vector<std::string>{"module 0x0800 version 15 type 2 \"QV PKE Master\"",
                                        "module 0x0100 version 12 type 1 \"QV2 Power Module\"",
                                        "module 0x0A00 version 3 type 2 \"QV Seating Module\""}));
    const ToolRun changed = Diff(read, typed);
    EXPECT_EQ(changed.status, 1);
    const std::vector<std::string> lines = changed.OutLines();
    for (const char* line : {"< module 0x0800 version 15 type 1 \"QV PKE Master\"",
                             "> module 0x0800 version 15 type 2 \"QV PKE Master\"",
                             "> module 0x0A00 version 3 type 2 \"QV Seating Module\""}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }

    const std::string older = folder / "older.opr";
    const ToolRun version =
        RunKvtProg({"convert", "--version", "QV Seating Module", "DBG Ver 2", read, older});
    ASSERT_EQ(version.status, 0) << version.out << version.err;
    EXPECT_EQ(LinesStartingWith(Modules(older), "module 0x0A00 "),
              std::vector<std::string>{"module 0x0A00 version 2 type 1 \"QV Seating Module\""});
}

TEST_F(EndToEndTest, ATqProgramConvertedByTypeIsWrittenAndReadBack) {
    Start(true);
    const std::string read = folder / "read.opr";
    ReadInto(read);
    const std::string typed = folder / "typed.opr";
    const ToolRun type =
        RunKvtProg({"convert", "--type", "TQ Controller", "DBG Type 2", read, typed});
    ASSERT_EQ(type.status, 0) << type.out << type.err;
    m_sim->Stop();
    Start(true, {"ff21:4:2"});
    WriteFile(typed);
    const std::string again = folder / "again.opr";
    ReadInto(again);
    EXPECT_EQ(Modules(again), Modules(typed));
    const ToolRun same = Diff(typed, again);
    EXPECT_EQ(same.status, 0) << same.out;
}

TEST_F(EndToEndTest, ANewProgramOfASampleModuleIsWrittenAndReadBack) {
    Start(true);
    const std::string made = folder / "new.opr";
    const ToolRun created = RunKvtProg({"new", made, "0xFF21:4"});
    ASSERT_EQ(created.status, 0) << created.err;
    WriteFile(made);
    const std::string again = folder / "again.opr";
    ReadInto(again);
    EXPECT_EQ(Modules(again), Modules(made));
    const ToolRun same = Diff(made, again);
    EXPECT_EQ(same.status, 0) << same.out;
}

TEST_F(EndToEndTest, ZemaIsToggledAndAProgramWithItNeedsASystemWithIt) {
    Start(false);
    const std::string read = folder / "read.opr";
    ReadInto(read);
    const std::string withZema = folder / "zema.opr";
    const ToolRun added = RunKvtProg({"zema", read, withZema});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.OutLines(), std::vector<std::string>{"zema added"});
    // The system has no ZEMA module: the write ends in its error, never in success.
    const ToolRun refused = Run({"write", withZema});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.ErrLines().at(0).rfind("error 11: ", 0), 0u) << refused.err;

    const std::string withoutZema = folder / "nozema.opr";
    const ToolRun removed = RunKvtProg({"zema", withZema, withoutZema});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.OutLines(), std::vector<std::string>{"zema removed"});
    EXPECT_EQ(Modules(withoutZema), Modules(read));
}

TEST_F(EndToEndTest, FailuresOnTheWayEndInTheirErrorAndANonZeroExit) {
    Start(false);
    const std::string read = folder / "read.opr";
    ReadInto(read);
    const std::string never = folder / "never.opr";
    struct Case {
        const char* what;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"an offer that does not exist",
         {"convert", "--type", "QV PKE Master", "DBG Type 9", read, never}},
        {"a file that is no program", {"offers", folder / "emulator.sock"}},
        {"a copy from a missing file", {"copy", never, read, never, "0x0100:CSMotor"}},
        {"zema of a TQ-less missing file", {"zema", never, never}},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunKvtProg(c.words);
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_FALSE(std::filesystem::exists(never)) << c.what;
    }
    const ToolRun missing = Run({"write", never});
    EXPECT_NE(missing.status, 0);
    EXPECT_FALSE(LinesStartingWith(missing.ErrLines(), "error 13: ").empty()) << missing.err;
}

} // namespace
} // namespace kvt_prog_test
