// Every road of a program from the command line, end to end against the simulated systems: read,
// saved, offered and converted by type and version, written and read back; new programs, one
// with a copy set taken from another, written and read back; ZEMA added, removed and written, and
// a system without it told so; failures on the way ending in their error; a block that neither
// the system nor the master's backup brings warned of, shown unreadable and not written.
#include "tools/kvt-prog/KvtProgSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kvt_prog_test {
namespace {

// The diff lines without the program line, which names the file the program was last saved as.
std::vector<std::string> WithoutProgramLines(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept), [](const std::string& line) {
        return line.rfind("< program ", 0) != 0 && line.rfind("> program ", 0) != 0;
    });
    return kept;
}

class EndToEndTest : public ControllerCommandsTest {
protected:
    // Reads the connected system's program into the path.
    void ReadInto(const std::string& path) {
        const ToolRun read = Run({"read", path});
        ASSERT_EQ(read.status, 0) << read.err;
    }
    // Writes the file; the run, for what it printed on standard error.
    ToolRun WriteFile(const std::string& path) {
        const ToolRun write = Run({"write", path});
        EXPECT_EQ(write.status, 0) << write.err;
        EXPECT_EQ(LinesStartingWith(write.OutLines(), "wrote ").size(), 1u) << write.out;
        return write;
    }
    std::vector<std::string> Modules(const std::string& path) {
        const ToolRun show = RunKvtProg({"show", path});
        EXPECT_EQ(show.status, 0) << show.err;
        return LinesStartingWith(show.OutLines(), "module ");
    }
    // What differs between the two files, as diff prints it.
    ToolRun Diff(const std::string& a, const std::string& b) { return RunKvtProg({"diff", a, b}); }
    // What differs in the programs' modules and values, leaving out the file names.
    std::vector<std::string> Changes(const std::string& a, const std::string& b) {
        return WithoutProgramLines(Diff(a, b).OutLines());
    }
    ToolRun Convert(const std::string& kind, const std::string& module, const std::string& target,
                    const std::string& from, const std::string& into) {
        const ToolRun run = RunKvtProg({"convert", kind, module, target, from, into});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.OutLines(), std::vector<std::string>{"result 0"});
        return run;
    }
};

// One read serves the offers, both conversions and the comparison after the write.
TEST_F(EndToEndTest, AQvProgramConvertedByTypeAndVersionIsWrittenAndReadBackAsConverted) {
    Start(false);
    const std::string read = folder / "read.opr";
    ReadInto(read);
    const ToolRun offers = RunKvtProg({"offers", read});
    ASSERT_EQ(offers.status, 0) << offers.err;
    const std::vector<std::string> offered = offers.OutLines();
    for (const char* line :
         {"type \"QV PKE Master\" \"DBG Type 1\" -> \"DBG Type 2\" \"DBG Type 3\"",
          "version \"QV Seating Module\" \"DBG Ver 3\" -> \"DBG Ver 2\""}) {
        EXPECT_NE(std::find(offered.begin(), offered.end(), line), offered.end()) << offers.out;
    }

    const std::string typed = folder / "typed.opr";
    Convert("--type", "QV PKE Master", "DBG Type 2", read, typed);
    const std::vector<std::string> typeChanges = Changes(read, typed);
    for (const char* line : {"< module 0x0800 version 15 type 1 \"QV PKE Master\"",
                             "> module 0x0800 version 15 type 2 \"QV PKE Master\"",
                             "> module 0x0A00 version 3 type 2 \"QV Seating Module\""}) {
        EXPECT_NE(std::find(typeChanges.begin(), typeChanges.end(), line), typeChanges.end())
            << line;
    }
    const std::string converted = folder / "converted.opr";
    Convert("--version", "QV Seating Module", "DBG Ver 2", typed, converted);
    EXPECT_EQ(Modules(converted),
              (std::vector<std::string>{"module 0x0800 version 15 type 2 \"QV PKE Master\"",
                                        "module 0x0100 version 12 type 1 \"QV2 Power Module\"",
                                        "module 0x0A00 version 2 type 2 \"QV Seating Module\""}));

    const ToolRun write = WriteFile(converted);
    EXPECT_TRUE(write.err.empty()) << write.err;
    const std::string back = folder / "back.opr";
    ReadInto(back);
    // The system holds the converted program: it differs from the first read exactly as the
    // converted file does.
    EXPECT_EQ(Changes(converted, back), std::vector<std::string>{});
    EXPECT_EQ(Changes(read, back), Changes(read, converted));
    EXPECT_FALSE(Changes(read, back).empty());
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

// The power module's motor gain, which its motor copy set carries, and its ramp, which it does
// not: the displays' item IDs in the sample database.
constexpr const char* kMotorGain = "0x0100:0x8011";
constexpr const char* kRampUp = "0x0100:0x801C";

class NewQvProgramTest : public EndToEndTest {
protected:
    // A new program of the sample QV system's modules, and the same with the power module's
    // motor copy set taken from a program whose motor gain and ramp differ.
    void MakePrograms() {
        const ToolRun created = RunKvtProg({"new", made, "0x0800:15", "0x0100:12", "0x0A00:3"});
        ASSERT_EQ(created.status, 0) << created.err;
        EXPECT_EQ(created.OutLines(),
                  (std::vector<std::string>{"added 0x0800 version 15", "added 0x0100 version 12",
                                            "added 0x0A00 version 3"}));
        const ToolRun set = RunKvtProg(
            {"set", made, from, std::string(kMotorGain) + "=7", std::string(kRampUp) + "=12"});
        ASSERT_EQ(set.status, 0) << set.out << set.err;
        const ToolRun copy = RunKvtProg({"copy", from, made, copied, "0x0100:CSMotor"});
        ASSERT_EQ(copy.status, 0) << copy.err;
        EXPECT_EQ(copy.OutLines(), std::vector<std::string>{"copied 0x0100 CSMotor"});
        EXPECT_EQ(Changes(made, copied),
                  std::vector<std::string>{"~ 0x0100 0x8011 \"MotorGain1\" \"0\" -> \"7\""});
    }

    const std::string made = folder / "new.opr";
    const std::string from = folder / "from.opr";
    const std::string copied = folder / "copied.opr";
    const std::string back = folder / "back.opr";
};

TEST_F(NewQvProgramTest, ANewProgramWithACopySetFromAnotherIsWrittenAndReadBack) {
    Start(false);
    MakePrograms();
    const ToolRun write = WriteFile(copied);
    EXPECT_TRUE(write.err.empty()) << write.err;
    ReadInto(back);
    EXPECT_EQ(Modules(back), Modules(copied));
    const std::vector<std::string> changes = Changes(copied, back);
    // The master and the copied gain came back as written (every other value is the next test's).
    EXPECT_EQ(LinesStartingWith(changes, "~ 0x0800 "), std::vector<std::string>{});
    EXPECT_EQ(LinesStartingWith(changes, "~ 0x0100 0x8011 "), std::vector<std::string>{});
    EXPECT_EQ(LinesStartingWith(changes, "< "), std::vector<std::string>{});
    EXPECT_EQ(LinesStartingWith(changes, "> "), std::vector<std::string>{});
}

// The first read after connecting (every read of kvt-prog is one) takes the QV modules other than
// the master from the master's system backup only: every block the write stored (the power
// module's drive block, the seating module's channels, positions and label too) must be in it.
TEST_F(NewQvProgramTest, ANewProgramIsReadBackWithEveryValueOfEveryModule) {
    Start(false);
    MakePrograms();
    WriteFile(copied);
    ReadInto(back);
    EXPECT_EQ(Changes(copied, back), std::vector<std::string>{});
}

TEST_F(EndToEndTest, ZemaIsToggledAndWrittenAndASystemWithoutItIsTold) {
    Start(false, {"a000:none"});
    const std::string read = folder / "read.opr";
    ReadInto(read);
    const std::string withZema = folder / "zema.opr";
    const ToolRun added = RunKvtProg({"zema", read, withZema});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.OutLines(), std::vector<std::string>{"zema added"});
    EXPECT_EQ(LinesStartingWith(Changes(read, withZema), "> module "),
              std::vector<std::string>{"> module 0xA000 version 0 type 0 \"ZEMA Add-On\""});
    // The system has no ZEMA module: the write tells so with its error.
    const ToolRun missing = Run({"write", withZema});
    EXPECT_FALSE(LinesStartingWith(missing.ErrLines(), "error 11: ").empty()) << missing.err;

    const std::string withoutZema = folder / "nozema.opr";
    const ToolRun removed = RunKvtProg({"zema", withZema, withoutZema});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.OutLines(), std::vector<std::string>{"zema removed"});
    EXPECT_EQ(Changes(read, withoutZema), std::vector<std::string>{});
    const ToolRun write = WriteFile(withoutZema);
    EXPECT_TRUE(write.err.empty()) << write.err;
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
        {"a file that is no program", {"offers", m_socket}},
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

// The lines that show prints under the module's header, up to the next header.
std::vector<std::string> LinesUnder(const std::vector<std::string>& lines,
                                    const std::string& module) {
    std::vector<std::string> under;
    bool inside = false;
    for (const std::string& line : lines) {
        if (line.rfind("header ", 0) == 0) {
            inside = line.rfind("header " + module + " ", 0) == 0;
        } else if (inside) {
            under.push_back(line);
        }
    }
    return under;
}

// The fixture module 0x0120 is the sample power module whose backup block leaves the drive block
// (block 5) out; the read takes it from the master's backup alone. The read warns of the block;
// the file keeps none of its values, so show has none of the drive group's places to print (a
// parameter without data is never shown), while the sample's own module shows them all; and the
// program written back leaves the system's block as it was.
TEST_F(EndToEndTest, ABlockOutsideTheBackupIsWarnedOfLeftOutOfShowAndNotWritten) {
    m_data.emplace(std::string(KVT_TEST_FIXTURES_DIR) + "/backup-gap");
    Start(false, {"120:12:1"});
    const std::string held = m_sim->Console("dump 120 5 0");
    const std::string read = folder / "read.opr";
    const ToolRun run = Run({"read", read});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.ErrLines(),
              std::vector<std::string>{"warning: module 0x0120 block 5 sub-block 0 not in sync"});

    const ToolRun show = RunKvtProg(WithData({"show", read}));
    ASSERT_EQ(show.status, 0) << show.err;
    const std::string driveGroup = "group \"DGDrive\" rows ";
    EXPECT_EQ(LinesStartingWith(LinesUnder(show.OutLines(), "0x0100"), driveGroup),
              std::vector<std::string>{driveGroup + "10 columns 2"});
    EXPECT_EQ(LinesStartingWith(LinesUnder(show.OutLines(), "0x0120"), driveGroup),
              std::vector<std::string>{driveGroup + "0 columns 2"});

    WriteFile(read);
    EXPECT_EQ(m_sim->Console("dump 120 5 0"), held);
}

} // namespace
} // namespace kvt_prog_test
