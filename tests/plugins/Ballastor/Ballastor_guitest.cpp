// Ballastor end to end: the plug-in run by the driver against the simulated power module, the
// readings of both motors with their bars, a changed motor, a lost connection, and a master the
// plug-in does not accept.
#include "plugins/support/PowerModuleSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using plugin_test::LinesOf;
using plugin_test::PowerModuleSystem;
using testing::HasSubstr;

// The quotation marks are part of the text, because the transcript prints titles in quotes.
const std::string kCaption = "\"Load Compensation (v1.0)\"";

// 1008, 1014 and 1020 belong to motor 1, as the next test shows, and 1009, 1017 and 1023 to motor
// 2. There 2 V over 32 A is 0.0625 ohm: printed as 0.062, drawn as 6 on the bar of 100, and kept
// as 62.
TEST(BallastorWindow, BothDefaultMotorsWithTheirBars) {
    PowerModuleSystem system({});
    // Both until lines come first, so that each motor has been read before its values are queried.
    // The double clicks on 1008 and 1009 together show 1012, and the single click on 1009 hides it
    // again.
    const PluginRunResult run = system.Run("Ballastor", "until 1008 \"1.000\"\n"
                                                        "until 1009 \"0.062\"\n"
                                                        "text 1004\ntext 1006\ntext 1008\n"
                                                        "text 1005\ntext 1007\ntext 1009\n"
                                                        "text 1014\ntext 1017\n"
                                                        "gauge 1018\ngauge 1019\ngauge 1020\n"
                                                        "gauge 1021\ngauge 1022\ngauge 1023\n"
                                                        "state 1012\n"
                                                        "shot plugin-ballastor\n"
                                                        "dclick 1008\ndclick 1009\n"
                                                        "state 1012\n"
                                                        "state 1028\n"
                                                        "shot plugin-ballastor-log\n"
                                                        "click 1009\n"
                                                        "state 1012\n"
                                                        "click 8\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The whole list is compared, so an extra or reordered line fails too. until, shot, dclick and
    // click have no line of their own here; click 8 shows as the dialog's end with cancel.
    EXPECT_EQ(LinesOf(run.transcript), (std::vector<std::string>{"pre-execute 0",
                                                                 "dialog " + kCaption,
                                                                 "text 1004 \"4.000\"",
                                                                 "text 1006 \"4.000\"",
                                                                 "text 1008 \"1.000\"",
                                                                 "text 1005 \"2.000\"",
                                                                 "text 1007 \"32.000\"",
                                                                 "text 1009 \"0.062\"",
                                                                 "text 1014 \"1000\"",
                                                                 "text 1017 \"62\"",
                                                                 "gauge 1018 4 0-25 #46FF32",
                                                                 "gauge 1019 4 0-50 #FF323C",
                                                                 "gauge 1020 100 0-100 #FF323C",
                                                                 "gauge 1021 2 0-25 #46FF32",
                                                                 "gauge 1022 32 0-50 #46FF32",
                                                                 "gauge 1023 6 0-100 #46FF32",
                                                                 "state 1012 enabled hidden",
                                                                 "state 1012 enabled shown",
                                                                 "state 1028 enabled hidden",
                                                                 "state 1012 enabled hidden",
                                                                 "ended " + kCaption + " cancel",
                                                                 "execute done"}))
        << run.transcript;
    // Asked after the run, this tells that the plug-in's end left the module logged off.
    EXPECT_THAT(system.Console("status"), HasSubstr("logged off"));
}

TEST(BallastorWindow, AChangedMotorGivesItsResistance) {
    PowerModuleSystem system({});
    // Set before the run, so that the first reading of motor 1 has it. 0x0800 is 4 V and 0x1000 is
    // 32 A, which gives 0.125 ohm, 125 in 1014 and 12.5, cut to 12, on the bar.
    system.Console("motor 1 0800 1000");
    const PluginRunResult run = system.Run("Ballastor", "until 1014 \"125\"\n"
                                                        "text 1008\n"
                                                        "gauge 1020\n"
                                                        "click 8\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.transcript, HasSubstr("text 1008 \"0.125\"\ngauge 1020 12 0-100 #46FF32\n"));
}

// The simulator falls silent once both motors were read; it speaks again when the question is
// up, so that the way back to the master after Abort does not wait out its time-outs.
TEST(BallastorWindow, ASilentModuleAsksAfterFiveFailures) {
    PowerModuleSystem system({});
    // Shared with the thread and therefore atomic; it ends both waits there when the run is over
    // early, so that join does not hang.
    std::atomic<bool> done{false};
    std::thread silencer([&] {
        const auto readAll = [&](const std::string& text) {
            const std::vector<std::uint8_t> out = system.Sim().BytesOut();
            return std::string(out.begin(), out.end()).find(text) != std::string::npos;
        };
        // This is motor 1's answer. Motor 2 is asked first, so by then both have been read, and
        // the script's wait for 1.000 in 1008 can end.
        while (!done && !readAll("0800 0200")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::string error;
        system.Sim().AddFault("silent", error);
        // The count starts after the fault is set, so that earlier requests, which were answered,
        // are left out.
        const std::size_t silentFrom = system.Sim().BytesIn().size();
        // Five readings of two bytes each go unanswered.
        while (!done && system.Sim().BytesIn().size() < silentFrom + 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        system.Sim().ClearFaults();
    });
    // The script has no click to close the window, since the answer Abort itself ends the dialog.
    const PluginRunResult run = system.Run("Ballastor", "until 1008 \"1.000\"\nbox Abort\n");
    // The flag comes before join, and join before the locals that the thread refers to are
    // destroyed.
    done = true;
    silencer.join();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The doubled backslash matches the transcript, which writes the line feed of the message as
    // the characters \x0A.
    EXPECT_THAT(run.transcript,
                HasSubstr("box \"QV2 Power Module Load Compensation\" \"Connection Lost.\\x0A"
                          "[Retry] - login again, [Ignore] - continue\""));
    EXPECT_THAT(run.transcript, HasSubstr("-> \"Abort\"\nended " + kCaption + " cancel\n"));
}

TEST(BallastorWindow, AMasterOfAnotherVersionIsRefused) {
    PowerModuleSystem system({false, 13});
    // The script is empty because no dialog opens. The refusal is a message in the transcript and
    // not a failure of the driver, so the exit code is still 0.
    const PluginRunResult run = system.Run("Ballastor", "");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.transcript,
                HasSubstr("\"Plug-in Error: Connected system is not compatible/usable with "
                          "plug-in. Wrong module version.\""));
    EXPECT_THAT(run.transcript, testing::Not(HasSubstr("dialog ")));
}

} // namespace
