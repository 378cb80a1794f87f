// kvt-prog's commands that change a program's modules, run as a user would over program files
// the facade saved from the sample QV system.
#include "core/facade/FacadeTest.h"
#include "tools/kvt-prog/KvtProg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvt_prog_test {
namespace {

using facade_test::AnyType;
using facade_test::FacadeTest;
using facade_test::kPower;
using facade_test::kQvMaster;
using program_methods_test::Info;
using program_methods_test::Param;
using program_methods_test::SetValue;
using program_methods_test::Value;

// Gives each test a folder of its own with the sample QV system saved as system.opr. Tests run the
// tool on that file and write to other names, so system stays the unchanged starting point, even
// after a test installs another program in the facade.
class KvtProgChangesTest : public FacadeTest {
protected:
    void SetUp() override {
        // The base class has to be set up first, since Install and Save work on its facade. If the
        // save fails, the fatal assertion here keeps the test body from running without its input
        // file.
        FacadeTest::SetUp();
        Install(AnyType(facade_test::QvSystem()));
        ASSERT_TRUE(facade.Save(system.c_str()));
    }
    // The module lines "show" prints of the file.
    std::vector<std::string> ModuleLines(const std::string& path) {
        // Reads the saved file back through the tool, so a change is judged by what reached the
        // disk. EXPECT is used because gtest's fatal ASSERT macros do not compile in a function
        // that returns a value.
        const ToolRun show = RunKvtProg({"show", path});
        EXPECT_EQ(show.status, 0) << show.err;
        return LinesStartingWith(show.OutLines(), "module ");
    }

    // Must stay ahead of the two paths: members are initialised in the order they are declared,
    // and both paths are built from the folder.
    TempFolder folder;
    const std::string system = folder / "system.opr";
    const std::string out = folder / "out.opr";
};

TEST_F(KvtProgChangesTest, NewBuildsAProgramOfTheModulesInOrder) {
    // A module word is a hex id, with or without 0x, then a colon and a decimal version: "0100:11"
    // means module 0x0100 in version 11. The output follows the order of the words, not the order
    // of the ids.
    const ToolRun run = RunKvtProg({"new", out, "0x0800:15", "0100:11"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.OutLines(),
              (std::vector<std::string>{"added 0x0800 version 15", "added 0x0100 version 11"}));
    EXPECT_EQ(ModuleLines(out),
              (std::vector<std::string>{"module 0x0800 version 15 type 1 \"QV PKE Master\"",
                                        "module 0x0100 version 11 type 1 \"QV2 Power Module\""}));
}

TEST_F(KvtProgChangesTest, OffersListTypesThenVersions) {
    // Each line gives the present type or version before the arrow and the other choices after it.
    // A module with nothing to offer has no line, which is why the seating module appears among
    // the versions but not among the types.
    const ToolRun run = RunKvtProg({"offers", system});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.OutLines(),
              (std::vector<std::string>{
                  "type \"QV PKE Master\" \"DBG Type 1\" -> \"DBG Type 2\" \"DBG Type 3\"",
                  "type \"QV2 Power Module\" \"DBG Type 1\" -> \"DBG Type 2\" \"DBG Type 3\"",
                  "version \"QV PKE Master\" \"DBG Ver 15\" -> \"DBG Ver 13\" \"DBG Ver 14\"",
                  "version \"QV2 Power Module\" \"DBG Ver 12\" -> \"DBG Ver 11\"",
                  "version \"QV Seating Module\" \"DBG Ver 3\" -> \"DBG Ver 2\""}));
}

TEST_F(KvtProgChangesTest, ConvertSavesOnlyAConvertedProgram) {
    const ToolRun type =
        RunKvtProg({"convert", "--type", "QV PKE Master", "DBG Type 2", system, out});
    ASSERT_EQ(type.status, 0) << type.err;
    EXPECT_EQ(type.OutLines(), (std::vector<std::string>{"result 0"}));
    EXPECT_EQ(ModuleLines(out),
              (std::vector<std::string>{"module 0x0800 version 15 type 2 \"QV PKE Master\"",
                                        "module 0x0100 version 12 type 1 \"QV2 Power Module\"",
                                        "module 0x0A00 version 3 type 2 \"QV Seating Module\""}));

    // Converts the untouched system file again, not the result above, so this output tests the
    // version change alone: the power module goes from version 12 to 11.
    const std::string older = folder / "older.opr";
    const ToolRun version =
        RunKvtProg({"convert", "--version", "QV2 Power Module", "DBG Ver 11", system, older});
    ASSERT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(
        HasLine(ModuleLines(older), "module 0x0100 version 11 type 1 \"QV2 Power Module\""));

    struct Case {
        const char* what;
        std::vector<std::string> words;
        int status;
        std::string firstLine;
    };
    const std::string never = folder / "never.opr";
    // Status 1 means the words were understood but the conversion was refused, with the result
    // printed. Status 2 means the words themselves are wrong, here because --type and --version
    // are given together or not at all; the empty firstLine then leaves the output unchecked.
    const std::vector<Case> cases = {
        {"a version offered as a type",
         {"--type", "QV2 Power Module", "DBG Ver 11"},
         1,
         "result 1"},
        {"no such module", {"--version", "Nothing", "DBG Ver 11"}, 1, "result 1"},
        {"both kinds", {"--type", "--version", "QV2 Power Module", "DBG Ver 11"}, 2, ""},
        {"no kind", {"QV2 Power Module", "DBG Ver 11"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"convert"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.insert(words.end(), {system, never});
        const ToolRun run = RunKvtProg(words);
        EXPECT_EQ(run.status, c.status) << c.what;
        if (!c.firstLine.empty()) {
            EXPECT_EQ(run.OutLines(), std::vector<std::string>{c.firstLine}) << c.what;
        }
        // All cases share the name never.opr, so the check comes after each run and points at the
        // case that wrote a file.
        EXPECT_FALSE(std::filesystem::exists(never)) << c.what;
    }
}

TEST_F(KvtProgChangesTest, ConvertListsValuesToApproveAndTakesThemWithForce) {
    // Info takes the version and then the type, so the power module starts as version 12, type 2.
    // A CurrentLimit of 100 does not survive the change to type 1, where it ends as 90, and that
    // makes the tool ask for approval.
    Install(AnyType({{kQvMaster, Info(15, 1)}, {kPower, Info(12, 2)}}));
    SetValue(&Module(kPower), "CurrentLimit", 100);
    const std::string rated = folder / "rated.opr";
    ASSERT_TRUE(facade.Save(rated.c_str()));

    const std::vector<std::string> words{"convert", "--type", "QV2 Power Module", "DBG Type 1"};
    std::vector<std::string> plain = words;
    plain.insert(plain.end(), {rated, out});
    const ToolRun refused = RunKvtProg(plain);
    EXPECT_EQ(refused.status, 1);
    const std::vector<std::string> lines = refused.OutLines();
    ASSERT_EQ(lines.size(), 2u) << refused.out;
    EXPECT_EQ(lines[0], "result 2");
    // The line starts with the index 0 and a quoted text, and further on holds the old value "100"
    // followed by another quoted text. Only these parts are pinned, not the wording of the name or
    // of the new value.
    EXPECT_EQ(lines[1].rfind("  0 \"", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" \"100\" \""), std::string::npos) << lines[1];
    EXPECT_FALSE(std::filesystem::exists(out));

    // The same conversion with --force succeeds with result 0 and writes the file that the plain
    // run withheld.
    std::vector<std::string> forced = words;
    forced.insert(forced.end(), {"--force", rated, out});
    const ToolRun converted = RunKvtProg(forced);
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.OutLines(), std::vector<std::string>{"result 0"});
    // The module lines of "show" hold no parameter values, so the saved file is opened with the
    // program reader to see both the new type and the limit lowered from 100 to 90.
    KI_OrvProg reader;
    ASSERT_TRUE(reader.Open(out.c_str()));
    KM_Module* power = program_methods_test::ModuleOf(*reader.GetCurrentProgram(), kPower);
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->GetType(), 1);
    EXPECT_EQ(Value(power, "CurrentLimit"), 90u);
}

TEST_F(KvtProgChangesTest, CopySetsAreListedAndCopiedBetweenSavedPrograms) {
    const ToolRun sets = RunKvtProg({"copysets", system});
    ASSERT_EQ(sets.status, 0) << sets.err;
    const std::vector<std::string> lines = sets.OutLines();
    EXPECT_EQ(LinesStartingWith(lines, "module "),
              (std::vector<std::string>{"module 0x0800 \"QV PKE Master\"",
                                        "module 0x0100 \"QV2 Power Module\"",
                                        "module 0x0A00 \"QV Seating Module\""}));
    // The id is taken from the installed program, so the test need not hold a number of its own.
    // Eight characters are enough: 0x, four digits for a 16-bit id and the closing zero take
    // seven.
    const std::uint16_t gain = Param(&Module(kPower), "MotorGain1")->GetID();
    char gainText[8];
    std::snprintf(gainText, sizeof gainText, "0x%04X", static_cast<unsigned>(gain));
    const std::vector<std::string> motor = LinesStartingWith(lines, "  CSMotor \"");
    // The size is asserted before motor[0] is read, and it also shows that only one module lists a
    // CSMotor set.
    ASSERT_EQ(motor.size(), 1u) << sets.out;
    EXPECT_NE(motor[0].find(gainText), std::string::npos) << motor[0];

    // FROM differs from INTO in a motor value and a drive value; only the motor set is copied.
    SetValue(&Module(kPower), "MotorGain1", 7);
    SetValue(&Module(kPower), "RampUp", 12);
    const std::string from = folder / "from.opr";
    ASSERT_TRUE(facade.Save(from.c_str()));
    // The words are the source of the values, the program that receives them, the output file and
    // then the sets as module:name.
    const ToolRun copy = RunKvtProg({"copy", from, system, out, "0x0100:CSMotor"});
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(copy.OutLines(), std::vector<std::string>{"copied 0x0100 CSMotor"});
    KI_OrvProg reader;
    ASSERT_TRUE(reader.Open(out.c_str()));
    KM_Module* power = program_methods_test::ModuleOf(*reader.GetCurrentProgram(), kPower);
    EXPECT_EQ(Value(power, "MotorGain1"), 7u);
    // The source had RampUp at 12, so any other value here shows that parameters outside the named
    // set were not carried over.
    EXPECT_NE(Value(power, "RampUp"), 12u);

    struct Case {
        const char* what;
        std::vector<std::string> words;
        int status;
    };
    const std::string never = folder / "never.opr";
    // A set or a source file that cannot be found gives status 1. Leaving out the set, or naming
    // it without its module, is a mistake in the words and gives 2.
    const std::vector<Case> cases = {
        {"no such copy set", {"copy", from, system, never, "0x0100:CSNothing"}, 1},
        {"unreadable source", {"copy", system + ".missing", system, never, "0x0100:CSMotor"}, 1},
        {"no copy set named", {"copy", from, system, never}, 2},
        {"no module", {"copy", from, system, never, "CSMotor"}, 2},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunKvtProg(c.words);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_FALSE(std::filesystem::exists(never)) << c.what;
    }
    const ToolRun unreadable =
        RunKvtProg({"copy", system + ".missing", system, never, "0x0100:CSMotor"});
    // at(0) throws when there are no error lines, so an empty output fails the test instead of
    // reading past the end. Only the start is compared, leaving the text after the error number
    // free.
    EXPECT_EQ(unreadable.ErrLines().at(0).rfind("error 13: ", 0), 0u) << unreadable.err;
}

TEST_F(KvtProgChangesTest, AddRemoveAndZemaChangeTheModulesAndSave) {
    const std::string removed = folder / "removed.opr";
    const ToolRun remove = RunKvtProg({"remove", system, removed, "0x0100"});
    ASSERT_EQ(remove.status, 0) << remove.err;
    EXPECT_EQ(remove.OutLines(), std::vector<std::string>{"removed 0x0100"});
    EXPECT_EQ(ModuleLines(removed).size(), 2u);

    // Continues from the file the remove step saved, since adding a module that is already present
    // is refused. Version 11 differs from the 12 in the system file, so the check cannot pass on
    // the old module.
    const ToolRun add = RunKvtProg({"add", removed, out, "0x0100", "11"});
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(add.OutLines(), std::vector<std::string>{"added 0x0100 version 11"});
    EXPECT_TRUE(HasLine(ModuleLines(out), "module 0x0100 version 11 type 1 \"QV2 Power Module\""));

    const std::string withZema = folder / "zema.opr";
    // The same command adds the ZEMA module when it is absent and removes it when it is present,
    // so the second run takes the first run's output as its input.
    const ToolRun added = RunKvtProg({"zema", system, withZema});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.OutLines(), std::vector<std::string>{"zema added"});
    EXPECT_TRUE(HasLine(ModuleLines(withZema), "module 0xA000 version 0 type 0 \"ZEMA Add-On\""));
    const std::string withoutZema = folder / "nozema.opr";
    const ToolRun dropped = RunKvtProg({"zema", withZema, withoutZema});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_EQ(dropped.OutLines(), std::vector<std::string>{"zema removed"});
    // Adding and then removing must give back the same modules in the same order, with their
    // versions and types.
    EXPECT_EQ(ModuleLines(withoutZema), ModuleLines(system));
}

TEST_F(KvtProgChangesTest, ChangesThatFailTellWhyAndSaveNothing) {
    // Replaces the program in the facade only; system.opr was saved in SetUp and still holds the
    // QV system. The new program has the single module 0xFF21 and serves the case of zema outside
    // a QV system.
    Install({{0xFF21, Info(4, 1)}});
    const std::string other = folder / "other.opr";
    ASSERT_TRUE(facade.Save(other.c_str()));
    const std::string never = folder / "never.opr";
    struct Case {
        const char* what;
        std::vector<std::string> words;
        int status;
        std::string errStart;
    };
    // Status 1 covers changes that were understood but refused or failed, and 2 covers words that
    // do not read. In the case of the missing file never.opr is both input and output, so the
    // check after the run also shows that opening it did not create it.
    const std::vector<Case> cases = {
        {"remove an absent module", {"remove", system, never, "0x0C20"}, 1, "refused 0x0C20"},
        {"add a module already there",
         {"add", system, never, "0x0100", "12"},
         1,
         "refused 0x0100 version 12"},
        {"add an unknown module", {"new", never, "0x1234:1"}, 1, "refused 0x1234 version 1"},
        {"zema outside a QV system", {"zema", other, never}, 1, "error 18: "},
        {"zema of a missing file", {"zema", never, never}, 1, "error 13: "},
        {"a version that is no number", {"add", system, never, "0x0100", "x1"}, 2, "usage: "},
        {"a module word without version", {"new", never, "0x0800"}, 2, "kvt-prog: "},
        {"remove without module", {"remove", system, never}, 2, "usage: "},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunKvtProg(c.words);
        EXPECT_EQ(run.status, c.status) << c.what;
        // Only the beginning of the message is compared; the whole text is printed when the check
        // fails.
        EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << c.what << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(never)) << c.what;
    }
}

} // namespace
} // namespace kvt_prog_test
