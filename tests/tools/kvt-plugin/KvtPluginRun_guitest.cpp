// kvt-plugin run on a test plug-in whose dialog holds one control of each kind: every step and
// reader through the driver library as the plug-ins' window tests call it, and the tool's exits.
#include "KvtPluginTool.h"
#include "plugins/support/PluginRun.h"

#include <filesystem>
#include <sstream>

namespace kvt_plugin_test {
namespace {

// kPlugins is an inline variable defined in the header above, so it is initialised before this
// constant and the path is built from a finished string.
const std::string kControls = kPlugins + "/controls.o6p";

std::string ScreensDir() {
    return KVT_TEST_SCREENS_DIR;
}

// The transcript without the lines that begin with the text.
std::string LinesWithout(const std::string& transcript, const std::string& start) {
    // Splits the transcript at newlines and joins the kept lines again, each with its newline.
    // getline drops the line end, so it has to be put back for the result to compare equal to a
    // transcript.
    std::string kept;
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can only match at the very start, which makes it a prefix test; a
        // line that holds the text further on is kept.
        if (line.rfind(start, 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

TEST(KvtPluginRun, EveryStepAndReaderOnOneControlOfEachKind) {
    // The raw string hands backslashes to the step parser untouched: set 1004 "12\"3" puts 12"3
    // into the field. Steps that change something print no line of their own, so each effect is
    // seen through a reader after it, mostly text 1010, where the dialog reports what it heard.
    // The order matters, since later readers see what earlier steps left: gauge 1012 reads 50 at
    // first and 150 once the until has seen "counted 3".
    const std::string steps = R"(# readers on the dialog as it opens
text 1010
state 1003
state 1005
state 1015
align 1010
align 1011
align 1004
colours 1010
gauge 1012
gauge 1013
items 1009
text 1008
# changes, each heard by the dialog
set 1004 "12\"3"
text 1010
text 1004
check 1005 on
state 1005
text 1010
check 1005 on
check 1007 on
text 1010
state 1006
select 1008 2
text 1010
text 1008
select 1009 2
text 1009
dclick 1009
box OK
click 1001
box Retry
text 1010
click 1001
text 1010
help
text 1010
click 1017
until 1010 "counted 3" 5
gauge 1012
# a dialog inside the dialog: the steps act on the innermost
click 1002
until 2001 "inner"
set 2001 "x"
text 2001
shot kvt-plugin-nested
close
text 1010
shot kvt-plugin-controls
click 1016
box Cancel
)";
    // The second click 1001 and the help step have no box step after them. Their boxes therefore
    // take the default answer, which the transcript marks with (default), while the first click
    // 1001 is answered by box Retry.
    const PluginRunResult run = RunPlugin(kControls, "COM7", steps, ScreensDir());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    // The transcript is compared whole, so a surplus or missing line fails too. In this raw string
    // \x0A is four characters, the way the transcript writes a newline inside a quoted text. The
    // "Finished" box comes after the line that ends "Controls", so the last box step answers it
    // when the dialog is already gone.
    EXPECT_EQ(run.transcript, R"(pre-execute 0
dialog "Controls"
text 1010 "ready"
state 1003 disabled shown
state 1005 enabled shown unchecked
state 1015 enabled hidden
align 1010 centre
align 1011 right
align 1004 left
colours 1010 #C00000 #FFFF80
gauge 1012 50 0-200 #008000
gauge 1013 3 1-10 #FF8000
items 1009 3
  "COM1"
  "COM2"
  "Café \"port\""
text 1008 ""
text 1010 "typed 12\"3 modified"
text 1004 "12\"3"
state 1005 enabled shown checked
text 1010 "check on"
text 1010 "radio second"
state 1006 enabled shown unchecked
text 1010 "choice Fast"
text 1008 "Fast"
text 1009 "Café \"port\""
box "" "Chosen Café \"port\"" warning "OK" -> "OK"
box "Controls" "Keep the setting?" question "Abort" "Retry" "Ignore" -> "Retry"
text 1010 "retry"
box "Controls" "Keep the setting?" question "Abort" "Retry" "Ignore" -> "Abort" (default)
text 1010 "abort"
box "Controls" "Help for\x0Athe controls" none "OK" -> "OK" (default)
text 1010 "help"
gauge 1012 150 0-200 #008000
dialog "Nested"
text 2001 "x"
ended "Nested" cancel
text 1010 "nested cancel"
ended "Controls" 7
box "Controls" "Finished" information "OK" "Cancel" -> "Cancel"
execute done
)");
    // The shot steps leave no line in the transcript, so only the files tell that they ran. A file
    // is named after the word of its step with .png added.
    for (const char* shot : {"kvt-plugin-nested.png", "kvt-plugin-controls.png"}) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(ScreensDir()) / shot)) << shot;
    }
}

// Keys go to the control that has the focus, as typed on the keyboard; they arrive through the
// X server, so the steps wait for what they do.
TEST(KvtPluginRun, KeysAreTypedIntoTheFocusedControl) {
    // Without the until, the readers could run before the typed keys have arrived. The parser
    // turns \x1B into the Escape character, and that key ends the dialog with cancel, so the
    // following box step meets the "Finished" box.
    const PluginRunResult run = RunPlugin(kControls, "COM7", R"(key "ab"
until 1004 "ab" 10
text 1004
text 1010
key "\x1B"
box OK
)",
                                          ScreensDir());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.transcript, R"(pre-execute 0
dialog "Controls"
text 1004 "ab"
text 1010 "typed ab modified"
ended "Controls" cancel
box "Controls" "Finished" information "OK" "Cancel" -> "OK"
execute done
)");
}

TEST(KvtPluginRun, TheToolPrintsTheRunAndSavesShots) {
    TempFolder shots;
    // The test does not create the folder "new" itself, so finding start.png in it later shows
    // that the tool made the folder. The word - after --steps makes the tool read its steps from
    // standard input.
    const ToolResult run =
        RunTool({"run", kControls, "--port", "COM7", "--shots", shots / "new", "--steps", "-"},
                "shot start\nclick 1016\nbox OK\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "pre-execute 0\ndialog \"Controls\"\nended \"Controls\" 7\n"
                       "box \"Controls\" \"Finished\" information \"OK\" \"Cancel\" -> \"OK\"\n"
                       "execute done\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(shots / "new") / "start.png"));
}

// A failing step stops the steps and closes the plug-in's windows, so that Execute returns; its
// boxes then get their defaults.
TEST(KvtPluginRun, AFailingStepEndsTheRunWithOne) {
    struct Case {
        const char* steps;
        const char* error;
    };
    const Case cases[] = {
        {"# a comment first\nselect 1008 5\n",
         "step 2 failed: select 1008 5: control 1008 has no item 5\n"},
        {"click 1003\n", "step 1 failed: click 1003: control 1003 is disabled\n"},
        {"click 1015\n", "step 1 failed: click 1015: control 1015 is hidden\n"},
        {"set 1010 \"x\"\n", "step 1 failed: set 1010 \"x\": control 1010 is not a text field\n"},
        {"check 1004 on\n",
         "step 1 failed: check 1004 on: control 1004 is neither a check box nor a radio button\n"},
        {"check 1007 off\n", "step 1 failed: check 1007 off: control 1007 a radio button is "
                             "turned off by choosing another\n"},
        {"select 1004 0\n", "step 1 failed: select 1004 0: control 1004 has no items\n"},
        {"items 1004\n", "step 1 failed: items 1004: control 1004 has no items\n"},
        {"gauge 1004\n", "step 1 failed: gauge 1004: control 1004 is not a bar\n"},
        {"until 1010 \"never\" 0\n",
         "step 1 failed: until 1010 \"never\" 0: control 1010 shows \"ready\"\n"},
        {"click 1001\nbox Maybe\n", "step 2 failed: box Maybe: the box has no button \"Maybe\"\n"},
    };
    // Every case is a run of its own from pre-execute to execute, so the changes of one case do
    // not reach the next.
    for (const Case& c : cases) {
        const PluginRunResult run = RunPlugin(kControls, "COM7", c.steps, ScreensDir());
        EXPECT_EQ(run.exitCode, 1) << c.steps;
        EXPECT_EQ(run.errors, c.error) << c.steps;
        // Only the last case opens the "Keep the setting?" box. Dropping its line lets all cases
        // share one expected transcript; the line itself is checked in
        // ABoxWithoutTheLabelFailsItsStep.
        EXPECT_EQ(LinesWithout(run.transcript, "box \"Controls\" \"Keep"),
                  "pre-execute 0\ndialog \"Controls\"\nended \"Controls\" cancel\n"
                  "box \"Controls\" \"Finished\" information \"OK\" \"Cancel\" -> "
                  "\"Cancel\" (default)\nexecute done\n")
            << c.steps;
    }
}

TEST(KvtPluginRun, ABoxWithoutTheLabelFailsItsStep) {
    // Pins the order in which a failed run winds down: the open box gets its default "Abort"
    // first, then the dialog ends with cancel, and last the "Finished" box gets its default
    // "Cancel".
    const PluginRunResult run =
        RunPlugin(kControls, "COM7", "click 1001\nbox Maybe\n", ScreensDir());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "step 2 failed: box Maybe: the box has no button \"Maybe\"\n");
    EXPECT_EQ(run.transcript,
              "pre-execute 0\ndialog \"Controls\"\n"
              "box \"Controls\" \"Keep the setting?\" question \"Abort\" \"Retry\" \"Ignore\" -> "
              "\"Abort\" (default)\n"
              "ended \"Controls\" cancel\n"
              "box \"Controls\" \"Finished\" information \"OK\" \"Cancel\" -> \"Cancel\" "
              "(default)\nexecute done\n");
}

TEST(KvtPluginRun, ATimeOutClosesTheWindowsAndEndsWithThree) {
    // The last argument is the time limit, in seconds as the error text shows. With no steps
    // nothing else would end the dialog, so the run can only finish through the limit.
    const PluginRunResult run = RunPlugin(kControls, "COM7", "", ScreensDir(), 0, false, 1);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.errors, "time-out after 1 s\n");
    EXPECT_EQ(run.transcript, "pre-execute 0\ndialog \"Controls\"\nended \"Controls\" cancel\n"
                              "box \"Controls\" \"Finished\" information \"OK\" \"Cancel\" -> "
                              "\"Cancel\" (default)\nexecute done\n");
}

// The tool's own exits, as a script sees them.
TEST(KvtPluginRun, TheToolExitsWithTheRunsResult) {
    struct Case {
        std::vector<std::string> words;
        std::string input;
        int exitCode;
        const char* err;
    };
    // Steps left over are reported on standard error but do not count as a failure, so the third
    // case expects a message together with exit 0. Its first box OK answers the "Finished" box and
    // the second finds nothing left to answer.
    const Case cases[] = {
        {{"--steps", "-"},
         "click 1003\n",
         1,
         "step 1 failed: click 1003: control 1003 is disabled\n"},
        {{"--timeout", "1"}, "", 3, "time-out after 1 s\n"},
        {{"--steps", "-"}, "click 1016\nbox OK\nbox OK\n", 0, "steps left 1\n"},
    };
    for (const Case& c : cases) {
        // The words shared by all cases come first and the options of the case follow them.
        std::vector<std::string> words{"run", kControls, "--port", "COM7"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ToolResult run = RunTool(words, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(KvtPluginRun, ARefusalOfPreExecuteEndsWithFour) {
    struct Case {
        std::vector<std::string> words;
        const char* out;
    };
    // A refusal prints the number PreExecute returned, 2 for the mode and 3 for the version, and
    // leaves standard error empty. The exit stays 4 even when --execute-anyway goes on to Execute.
    const Case cases[] = {
        {{"--mode", "1"}, "pre-execute 2\n"},
        {{"--version", "5.3"}, "pre-execute 3\n"},
        // Execute of a plug-in not armed does nothing.
        {{"--mode", "1", "--execute-anyway"}, "pre-execute 2\nexecute done\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"run", kControls, "--port", "COM7"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ToolResult run = RunTool(words);
        EXPECT_EQ(run.exitCode, 4) << c.out;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST(KvtPluginRun, StepsLeftWhenExecuteReturnsAreCountedNotFailed) {
    // Of the four steps, click 1016 ends the dialog and the first box OK answers the "Finished"
    // box. Execute then returns with two steps unread, hence "steps left 2" and exit 0.
    const PluginRunResult run =
        RunPlugin(kControls, "COM7", "click 1016\nbox OK\nbox OK\ntext 1010\n", ScreensDir());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "steps left 2\n");
}

TEST(KvtPluginRun, ARefusedLibraryIsNotRun) {
    // An empty output shows that the run never got as far as the pre-execute line. The error is
    // searched for within the text, so other lines may stand around it.
    const ToolResult run = RunTool({"run", kPlugins + "/version9.o6p", "--port", "COM7"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Library OVP version failed\n"), std::string::npos) << run.err;
}

} // namespace
} // namespace kvt_plugin_test
