// kvt-prog's file commands run as a user would, over program files the facade saved from the
// sample QV system.
#include "core/facade/FacadeTest.h"
#include "tools/kvt-prog/KvtProg.h"

#include "model/items/KM_DisplayGroup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace kvt_prog_test {
namespace {

using facade_test::FacadeTest;
using facade_test::kQvMaster;

// Gives an id the form the tool prints and accepts, for example 0x0800: four upper-case digits
// with leading zeros. The longest result, 0xFFFF, takes seven characters with its terminator, so
// the buffer of eight holds any 16-bit number.
std::string Hex4(std::uint16_t number) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(number));
    return text;
}

std::string NameOf(const KM_ParamDisplayABC& display) {
    std::string name;
    display.GetName(name);
    return name;
}

// The display is not const because GetValue is called on it. The change indicator is dropped here.
// A failed GetValue is recorded but does not end the test, so the caller then compares whatever
// text was left in the string.
std::string ValueOf(KM_ParamDisplayABC& display) {
    std::string value;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    EXPECT_TRUE(display.GetValue(value, indicator));
    return value;
}

// Every test starts from its own freshly saved system.opr. The tests run the tool on that file and
// open the same file with a KI_OrvProg of their own, so that ids, names and values are looked up
// through the model and need not be written into the expectations.
class KvtProgFilesTest : public FacadeTest {
protected:
    // The base set-up has to run first, since the program is installed into the facade it
    // prepares. The fatal assertion on the save keeps the test body from running without its input
    // file.
    void SetUp() override {
        FacadeTest::SetUp();
        Install(facade_test::QvSystem());
        ASSERT_TRUE(facade.Save(system.c_str()));
    }

    // The master's display of the parameter as the tables show it, in the facade's program.
    KM_ParamDisplayABC* MasterDisplay(KI_OrvProg& reader, const std::string& parameter) {
        // The name is resolved to a parameter id first and the displays are then compared by that
        // id, because a display has an item ID of its own (GetID) next to the id of its parameter
        // (GetParamID). The first display with the parameter wins. The pointer comes out of the
        // reader's program, so a caller keeps the reader in scope while using it.
        std::uint16_t paramId = 0;
        KM_Module* master = program_methods_test::ModuleOf(*reader.GetCurrentProgram(), kQvMaster);
        EXPECT_TRUE(KM_ModuleBuilder::ResolveItemId(master, parameter, paramId));
        for (KM_ParamDisplayABC* display : facade_test::DisplaysOf(*master)) {
            if (display->GetParamID() == paramId) {
                return display;
            }
        }
        // ASSERT macros cannot be used in a function that returns a value, so the failure is added
        // by hand and null goes back to the caller.
        ADD_FAILURE() << parameter;
        return nullptr;
    }

    // The folder must stay declared before the path: members are initialised in the order of
    // declaration, and the path is built from the folder.
    TempFolder folder;
    const std::string system = folder / "system.opr";
};

TEST_F(KvtProgFilesTest, ShowPrintsTheProgramThenItsTables) {
    const ToolRun run = RunKvtProg({"show", system});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = run.OutLines();
    // The head is cut out with begin() + 9, which is only valid when at least nine lines were
    // printed.
    ASSERT_GE(lines.size(), 9U);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 9);
    // The order counts as well as the text: one program line, the five descriptions, then the
    // modules with the master first. The program is named without its folder, so the temporary
    // path does not show up here.
    EXPECT_EQ(head, (std::vector<std::string>{
                        "program \"system.opr\" standard false template false modules 3",
                        "description lite \"\"",
                        "description std \"\"",
                        "description adv \"\"",
                        "description designer \"\"",
                        "description id \"\"",
                        "module 0x0800 version 15 type 1 \"QV PKE Master\"",
                        "module 0x0100 version 12 type 1 \"QV2 Power Module\"",
                        "module 0x0A00 version 3 type 1 \"QV Seating Module\"",
                    }));
    // rfind with position 0 can only match at the very start, so this is a test for a prefix.
    EXPECT_EQ(lines[9].rfind("header 0x0800 ", 0), 0U) << lines[9];
    EXPECT_EQ(lines[10].rfind("group \"", 0), 0U) << lines[10];

    // Every place line has its shape; the speed's line holds the value its display shows.
    const std::regex place("  [0-9]+\\.[0-9]+ 0x[0-9A-F]{4} \"[^\"]*\" (\"[^\"]*\" [2-5]|\\? 0)");
    // Counted because the shape check below passes trivially when no line begins with two spaces.
    int places = 0;
    for (const std::string& line : lines) {
        if (line.rfind("  ", 0) == 0) {
            EXPECT_TRUE(std::regex_match(line, place)) << line;
            ++places;
        }
    }
    EXPECT_GT(places, 10);
    KI_OrvProg reader;
    ASSERT_TRUE(reader.Open(system.c_str()));
    KM_ParamDisplayABC* timer = MasterDisplay(reader, "SleepTimer");
    ASSERT_NE(timer, nullptr);
    // Only the end of the place line is built: id, name, value and the indicator 2. The numbers at
    // its start depend on where the table puts the parameter, and the test leaves them open. The
    // leading space makes the id match as a whole word.
    const std::string timerPlace =
        " " + Hex4(timer->GetID()) + " \"" + NameOf(*timer) + "\" \"" + ValueOf(*timer) + "\" 2";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                // The length is compared first because the subtraction is
                                // unsigned: for a line shorter than the ending it would wrap to a
                                // huge position, and compare would throw.
                                return line.size() > timerPlace.size() &&
                                       line.compare(line.size() - timerPlace.size(),
                                                    timerPlace.size(), timerPlace) == 0;
                            }),
              1)
        << timerPlace;
}

TEST_F(KvtProgFilesTest, SetChangesAValueAsACellWouldAndDiffShowsIt) {
    KI_OrvProg reader;
    ASSERT_TRUE(reader.Open(system.c_str()));
    KM_ParamDisplayABC* speed = MasterDisplay(reader, "SleepTimer");
    ASSERT_NE(speed, nullptr);
    const std::string name = NameOf(*speed);
    // Read before the loop below changes the display. Those changes stay in the reader's memory
    // and are never saved, so system.opr still holds this value when the tool opens it.
    const std::string before = ValueOf(*speed);
    std::string after;
    std::string entered;
    // Looks for an entry that is accepted and also shows as something new. With the timer at 30 in
    // 5-minute steps, 31 is accepted but still shows as 30, so the loop goes on to 40, which shows
    // as 40 and is used. The assignment inside the condition leaves the shown text in after for
    // the expectations.
    for (const char* candidate : {"31", "40", "45", "60"}) {
        if (speed->SetValue(candidate) && (after = ValueOf(*speed)) != before) {
            entered = candidate;
            break;
        }
    }
    ASSERT_FALSE(entered.empty()) << "no other value accepted";
    const std::string changed = folder / "changed.opr";
    const std::string assignment = "0x0800:" + Hex4(speed->GetID()) + "=" + entered;

    const ToolRun set = RunKvtProg({"set", system, changed, assignment});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.OutLines(), (std::vector<std::string>{"set 0x0800 " + Hex4(speed->GetID()) +
                                                        " \"" + after + "\" 2"}));

    const ToolRun diff = RunKvtProg({"diff", system, changed});
    // The exit status of diff carries its result: 0 for no difference, 1 for differences found, 2
    // for trouble such as a file that cannot be opened.
    EXPECT_EQ(diff.status, 1) << diff.err;
    EXPECT_EQ(diff.OutLines(),
              (std::vector<std::string>{"~ 0x0800 " + Hex4(speed->GetID()) + " \"" + name +
                                        "\" \"" + before + "\" -> \"" + after + "\""}));
    const ToolRun same = RunKvtProg({"diff", system, system});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "");
}

TEST_F(KvtProgFilesTest, DescriptionsAreSetAndShownEscaped) {
    const std::string changed = folder / "described.opr";
    // No assignment is given, so set only changes the descriptions and saves. The text holds the
    // three kinds of character that need escaping: a quote, a backslash and a control byte.
    const ToolRun set =
        RunKvtProg({"set", "--std", "say \"hi\" \\ \x01", "--id", "ID-7", system, changed});
    ASSERT_EQ(set.status, 0) << set.err;
    const ToolRun show = RunKvtProg({"show", changed});
    ASSERT_EQ(show.status, 0) << show.err;
    // Read through the C++ escapes, the expected line has a backslash before each quote, two
    // backslashes for the one entered, and the four characters \x01 in place of the control byte.
    EXPECT_TRUE(HasLine(show.OutLines(), "description std \"say \\\"hi\\\" \\\\ \\x01\""))
        << show.out;
    EXPECT_TRUE(HasLine(show.OutLines(), "description id \"ID-7\"")) << show.out;

    const ToolRun diff = RunKvtProg({"diff", system, changed});
    EXPECT_EQ(diff.status, 1);
    // Each changed description gives a pair of lines, the old text and then the new one. The three
    // that were not set do not appear.
    EXPECT_EQ(diff.OutLines(), (std::vector<std::string>{
                                   "< description std \"\"",
                                   "> description std \"say \\\"hi\\\" \\\\ \\x01\"",
                                   "< description id \"\"",
                                   "> description id \"ID-7\"",
                               }));
}

// The sleep timer's display shows 5-minute steps: an entry between two steps is taken as the
// nearest, so an entry that shows as the current 30 changes nothing ("diff" finds nothing); one
// that shows as 35 is a change, and -2 lies nearer to the step 0 than to -5. The save clears the
// change marks and the file keeps none, so "set" prints the value unchanged (2) either way, as
// "show" prints it from the saved file.
TEST_F(KvtProgFilesTest, AValueBetweenStepsIsTakenAsTheNearestStep) {
    KI_OrvProg reader;
    ASSERT_TRUE(reader.Open(system.c_str()));
    KM_ParamDisplayABC* timer = MasterDisplay(reader, "SleepTimer");
    ASSERT_NE(timer, nullptr);
    // The cases below are worked out from a start at 30, so another value in the sample must stop
    // the test here.
    ASSERT_EQ(ValueOf(*timer), "30");
    const std::string id = Hex4(timer->GetID());
    struct Case {
        const char* entered;
        const char* taken;
        bool changed;
    };
    // The distances decide: 32.4 is 2.4 from 30 and 2.6 from 35, so it becomes 30, while 33 is 3
    // from 30 and 2 from 35, so it becomes 35. Likewise 28 goes up to 30.
    const Case cases[] = {
        {"31", "30", false}, {"28", "30", false}, {"32.4", "30", false},
        {"33", "35", true},  {"-2", "0", true},
    };
    const std::string changed = folder / "stepped.opr";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        // All cases save to the same path. Removing the last result keeps a set that saved nothing
        // from passing on the file of the case before; on the first round there is nothing to
        // remove, which is no error.
        std::filesystem::remove(changed);
        const ToolRun set = RunKvtProg({"set", system, changed, "0x0800:" + id + "=" + c.entered});
        ASSERT_EQ(set.status, 0) << set.err;
        const std::string valueAndIndicator = "\"" + std::string(c.taken) + "\" 2";
        EXPECT_EQ(set.OutLines(),
                  (std::vector<std::string>{"set 0x0800 " + id + " " + valueAndIndicator}));
        const ToolRun show = RunKvtProg({"show", changed});
        ASSERT_EQ(show.status, 0) << show.err;
        const std::vector<std::string> shown = show.OutLines();
        // The id, the digits and the quotes have no special meaning in a regular expression, so
        // they are inserted without escaping.
        const std::regex shownPlace("  [0-9]+\\.[0-9]+ " + id + " \"[^\"]*\" " + valueAndIndicator);
        EXPECT_EQ(std::count_if(
                      shown.begin(), shown.end(),
                      [&](const std::string& line) { return std::regex_match(line, shownPlace); }),
                  1)
            << show.out;
        const ToolRun diff = RunKvtProg({"diff", system, changed});
        EXPECT_EQ(diff.status, c.changed ? 1 : 0) << diff.out;
    }
}

// Each refusal says why, as the table cell would: no such place in the tables, a cell that
// may not be edited in the GUI mode, a text the display does not take, or a value outside the
// parameter's limits (0 to 600 minutes for the sleep timer).
TEST_F(KvtProgFilesTest, ARefusedChangeSaysWhyAndSavesNothing) {
    KI_OrvProg reader;
    ASSERT_TRUE(reader.Open(system.c_str()));
    const std::string timer = Hex4(MasterDisplay(reader, "SleepTimer")->GetID());
    // Placed in the master's root group itself, which is no table of its own.
    const std::string rootOnly = Hex4(MasterDisplay(reader, "MaxForwardSpeed")->GetID());
    // Shown in every mode, edited in no dealer's mode.
    const std::string latched = Hex4(MasterDisplay(reader, "LatchedDrive")->GetID());
    const std::string throwForward = Hex4(MasterDisplay(reader, "ThrowForward")->GetID());
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string assignment;
        std::string refusal;
    };
    // The same display is used for different refusals to tell the checks apart. LatchedDrive
    // refuses "Sideways" for its text in the default mode, but refuses the valid "On" only under
    // mode 4. For the timer, -5 is itself a step and lies below the minimum of 0, whereas -2 in
    // the test above is first taken as 0 and so accepted.
    const std::vector<Case> cases = {
        {"no such item",
         {},
         "0x0800:0x7FFF=1",
         "refused 0x0800 0x7FFF \"1\": not shown in the tables"},
        {"a display the tables do not show",
         {},
         "0x0800:" + rootOnly + "=50",
         "refused 0x0800 " + rootOnly + " \"50\": not shown in the tables"},
        {"no such module",
         {},
         "0x0999:" + timer + "=1",
         "refused 0x0999 " + timer + " \"1\": not shown in the tables"},
        {"not a number",
         {},
         "0x0800:" + timer + "=fast",
         "refused 0x0800 " + timer + " \"fast\": not a value the display takes"},
        {"no option of that text",
         {},
         "0x0800:" + latched + "=Sideways",
         "refused 0x0800 " + latched + " \"Sideways\": not a value the display takes"},
        {"above the maximum",
         {},
         "0x0800:" + timer + "=99999",
         "refused 0x0800 " + timer + " \"99999\": outside its limits 0 to 600"},
        // 603 shows as the step 605, which the limits do not allow.
        {"a step above the maximum",
         {},
         "0x0800:" + timer + "=603",
         "refused 0x0800 " + timer + " \"603\": outside its limits 0 to 600"},
        {"below the minimum",
         {},
         "0x0800:" + throwForward + "=10",
         "refused 0x0800 " + throwForward + " \"10\": outside its limits 50 to 100"},
        // However far below: no number is taken as the lowest value the parameter holds.
        {"a negative number below a minimum of 0",
         {},
         "0x0800:" + timer + "=-5",
         "refused 0x0800 " + timer + " \"-5\": outside its limits 0 to 600"},
        {"far below a minimum of 0",
         {},
         "0x0800:" + timer + "=-1000000",
         "refused 0x0800 " + timer + " \"-1000000\": outside its limits 0 to 600"},
        {"far below a minimum of 50",
         {},
         "0x0800:" + throwForward + "=-1000000",
         "refused 0x0800 " + throwForward + " \"-1000000\": outside its limits 50 to 100"},
        {"not editable in the dealer's mode",
         {"--mode", "4"},
         "0x0800:" + latched + "=On",
         "refused 0x0800 " + latched + " \"On\": not changeable in this mode"},
    };
    const std::string changed = folder / "refused.opr";
    for (const Case& c : cases) {
        std::vector<std::string> words = c.options;
        // The options go before the command word, where --mode belongs.
        words.insert(words.end(), {"set", system, changed, c.assignment});
        const ToolRun run = RunKvtProg(words);
        EXPECT_EQ(run.status, 1) << c.what;
        // The whole of standard error is compared, so a refusal is exactly one line, with no usage
        // text after it.
        EXPECT_EQ(run.ErrLines(), std::vector<std::string>{c.refusal}) << c.what;
        EXPECT_FALSE(std::filesystem::exists(changed)) << c.what;
    }
    // A change taken before the refused one is not reported as set: nothing was saved.
    const ToolRun run =
        RunKvtProg({"set", system, changed, "0x0800:" + timer + "=35", "0x0800:0x7FFF=1"});
    // 35 is a value the timer takes, so the run can only have failed on the second assignment. One
    // refusal therefore throws away the whole set of changes.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(changed));
}

TEST_F(KvtProgFilesTest, FailuresTellTheErrorAndItsFrames) {
    const std::string missing = folder / "missing.opr";
    const ToolRun show = RunKvtProg({"show", missing});
    EXPECT_EQ(show.status, 1);
    // The layout of a failure: the error's number and text, then each frame indented by two spaces
    // and its details by four.
    EXPECT_EQ(show.ErrLines(), (std::vector<std::string>{
                                   "error 13: _Cannot open file - either the program is corrupt "
                                   "or it's database is not present",
                                   "  KI_OrvProg::OpenProgramOrDiag",
                                   "    File: " + missing,
                               }));
    // The folder in this path is never created, so the program opens normally and only the save
    // fails.
    const std::string nowhere = folder / "no-folder/out.opr";
    const ToolRun set = RunKvtProg({"set", system, nowhere});
    EXPECT_EQ(set.status, 1);
    ASSERT_FALSE(set.ErrLines().empty());
    EXPECT_EQ(set.ErrLines()[0], "error 14: _Cannot save file - the target may be read only");
    EXPECT_TRUE(HasLine(set.ErrLines(), "    File: " + nowhere)) << set.err;
    // A file that cannot be read is trouble, not wrong words: no usage.
    const ToolRun diff = RunKvtProg({"diff", system, missing});
    // show and set end in 1 when a file fails them, but diff needs 2, because 1 already means that
    // the files differ.
    EXPECT_EQ(diff.status, 2);
    ASSERT_FALSE(diff.ErrLines().empty());
    EXPECT_EQ(diff.ErrLines()[0].rfind("error 13: ", 0), 0U) << diff.err;
    EXPECT_EQ(diff.err.find("usage:"), std::string::npos) << diff.err;
}

TEST(KvtProgWords, WrongWordsGiveTheUsage) {
    // The cases cover a missing or unknown command, too few or too many operands, an unknown
    // option, an option with nothing after it, a mode that is not accepted, and an assignment with
    // a dash where the colon belongs. No file named a exists here, yet usage is expected for that
    // assignment, so malformed words must be reported ahead of a file that cannot be opened.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frob"},
        {"show"},
        {"show", "a", "b"},
        {"show", "--bogus", "a"},
        {"set", "a"},
        {"set", "a", "b", "0x0800-0x0001=1"},
        {"set", "--lite"},
        {"diff", "a"},
        {"ports", "extra"},
        {"--mode", "9", "ports"},
        {"--data"},
    };
    for (const std::vector<std::string>& words : cases) {
        const ToolRun run = RunKvtProg(words);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(words);
        EXPECT_NE(run.err.find("usage: kvt-prog"), std::string::npos)
            << testing::PrintToString(words);
    }
}

TEST(KvtProgWords, PortsFollowTheGuiMode) {
    const ToolRun engineering = RunKvtProg({"ports"});
    ASSERT_EQ(engineering.status, 0) << engineering.err;
    const std::vector<std::string> offered = engineering.OutLines();
    // Two entries at least, so that the first and the last checked below are different lines. What
    // stands between them depends on the machine's ports and is not checked.
    ASSERT_GE(offered.size(), 2U);
    EXPECT_EQ(offered.front(), "--------");
    EXPECT_EQ(offered.back(), "SIM");
    // Mode 3 must leave out the simulator entry that the run without --mode offers last.
    const ToolRun standard = RunKvtProg({"--mode", "3", "ports"});
    ASSERT_EQ(standard.status, 0) << standard.err;
    EXPECT_FALSE(HasLine(standard.OutLines(), "SIM"));
}

} // namespace
} // namespace kvt_prog_test
