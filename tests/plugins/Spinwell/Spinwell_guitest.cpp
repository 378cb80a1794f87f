// Spinwell end to end: the plug-in run by the driver against the simulated power module, a
// whole tuning, a failed one, no gyro at all, and each way out leaving the module's tuning.
#include "plugins/support/PowerModuleSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using plugin_test::LinesOf;
using plugin_test::PowerModuleSystem;
using testing::HasSubstr;

// Runs the plug-in through scripted window steps against a simulated power module, then checks the
// driver's transcript for what the window showed and, where a tuning ran, the simulator's console
// for the state the module was left in. In the steps, 1004 is the text, 1003 Start, 1002 Stop and
// 8 Exit. An until step waits for a text, which paces the script, as the window changes its text
// on timer polls. Exit ends the window with ok, the close box and Escape with cancel.
const char* const kCaption = "\"Gyro Tuning Tool (v0.5)\"";
// State 0 means the module is out of its tuning; outcome 6 is the state a tuning ends in unless a
// test sets another, and result 42 is the number shown on success.
const std::string kIdleGyro = "gyro state 0 result 42 outcome 6 driving off\n";

TEST(SpinwellWindow, AWholeTuningEndsWithTheResultAndExitLeavesIt) {
    PowerModuleSystem system({true});
    const PluginRunResult run =
        system.Run("Spinwell", "until 1004 \"To begin tuning press start\"\n"
                               "state 1003\n"
                               "state 1002\n"
                               "align 1004\n"
                               "shot plugin-spinwell-ready\n"
                               "click 1003\n"
                               "state 1003\n"
                               "state 1002\n"
                               "until 1004 \"Tunning Successfully Completed\\x0A"
                               "tuning result: 42\"\n"
                               "state 1003\n"
                               "state 1002\n"
                               "shot plugin-spinwell-tuned\n"
                               "click 8\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // Compared whole, so an extra or missing line fails. The three pairs of button states are
    // those before Start, during the tuning and after it; the until, click and shot steps leave no
    // line.
    EXPECT_EQ(LinesOf(run.transcript),
              (std::vector<std::string>{"pre-execute 0", std::string("dialog ") + kCaption,
                                        "state 1003 enabled shown", "state 1002 disabled shown",
                                        "align 1004 centre", "state 1003 disabled shown",
                                        "state 1002 enabled shown", "state 1003 enabled shown",
                                        "state 1002 disabled shown",
                                        std::string("ended ") + kCaption + " ok", "execute done"}))
        << run.transcript;
    EXPECT_EQ(system.Console("gyro"), kIdleGyro);
    EXPECT_THAT(system.Console("status"), HasSubstr("logged off"));
}

// The close box used to end the window without a word to the module: it stayed in its tuning.
TEST(SpinwellWindow, AFailedTuningAndTheCloseBoxLeavingIt) {
    PowerModuleSystem system({true});
    // Makes the tuning end in state 8, which the window shows as Gyro/Motor Inverted.
    system.Console("gyro outcome 8");
    const PluginRunResult run =
        system.Run("Spinwell", "click 1003\n"
                               "until 1004 \"Tuning Failed\\x0AGyro/Motor Inverted\"\n"
                               "shot plugin-spinwell-failed\n"
                               "close\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.transcript, HasSubstr(std::string("ended ") + kCaption + " cancel\n"));
    EXPECT_EQ(system.Console("gyro"), "gyro state 0 result 42 outcome 8 driving off\n");
}

TEST(SpinwellWindow, EscapeDuringATuningLeavesIt) {
    PowerModuleSystem system({true});
    const PluginRunResult run = system.Run("Spinwell", "click 1003\n"
                                                       "until 1004 \"Drive in Circles\"\n"
                                                       "key \"\\x1B\"\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.transcript, HasSubstr(std::string("ended ") + kCaption + " cancel\n"));
    // Escape came while the window still asked for circles, so state 0 here shows that the tuning
    // was left midway.
    EXPECT_EQ(system.Console("gyro"), kIdleGyro);
}

// Without a gyro nothing answers the gyro commands; the module of any version is connected to.
TEST(SpinwellWindow, WithoutAGyroOnlyExitIsLeft) {
    PowerModuleSystem system({false, 13});
    // No click on Start is needed: a status poll without an answer is enough to bring the error
    // text and disable both buttons.
    const PluginRunResult run = system.Run(
        "Spinwell", "until 1004 \"Communication Error...\\x0APlease exit & check connection\"\n"
                    "state 1003\n"
                    "state 1002\n"
                    "state 8\n"
                    "shot plugin-spinwell-no-gyro\n"
                    "close\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.transcript, HasSubstr("state 1003 disabled shown\nstate 1002 disabled shown\n"
                                          "state 8 enabled shown\n"));
    EXPECT_THAT(run.transcript, HasSubstr(std::string("ended ") + kCaption + " cancel\n"));
}

} // namespace
