// Caretrack end to end: the plug-in run by the driver against the simulated power module: the
// service data read, edited and written as the module then holds it, a refused write, a block
// with a wrong sum, the debug mode, and the masters it accepts and refuses.
#include "plugins/support/PowerModuleSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using plugin_test::LinesOf;
using testing::HasSubstr;

// The quotes belong to the value, because the transcript prints captions in quotes and the steps
// are compared with it word for word.
const std::string kCaption = "\"PM Service Data Manager - v1.1\"";
// Block 0E before any write. 0F 06 18 is 15 June 2024, 01 F4 is 500 hours due, 00 05 7E 40 is
// 360000 s or 100.00 h, and 00 15 F9 00 is 1440000 s or 400.00 h. The last two bytes are the
// checksum.
const char* const kStart0E = "01 01 0F 06 18 12 34 01 F4 00 05 7E 40 00 15 F9 00 00 54 6E";
// Put before other steps, this holds the script back until the status line reports a finished
// read; steps run earlier could meet empty fields.
const char* const kRead = "until 1025 \"Data Successfully Received.\"\n";

// The sample QV system, its master changed or dropped, on the port COM7 names.
class ServiceSystem {
public:
    // Without an argument the sample system stays as it is. Otherwise the text names a module and
    // what becomes of it, as in "0800:13" for another version or "0800:none" to drop it.
    explicit ServiceSystem(const char* master = nullptr) {
        kvt_sim::SimOptions options;
        options.mdbFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
        if (master != nullptr) {
            kvt_sim::ModuleChoice choice;
            EXPECT_TRUE(kvt_sim::ParseModuleChoice(master, choice)) << master;
            options.changes.push_back(choice);
        }
        m_sim =
            std::make_unique<StartedSimulator>(options, StartedSimulator::Line::PseudoTerminal(7));
    }

    std::string Console(const std::string& line) { return m_sim->Console(line); }
    // The block's bytes as "dump" lists them, one blank between.
    std::string Held(const std::string& block) {
        const std::string dump = Console("dump 0100 " + block);
        std::string bytes;
        for (std::size_t at = dump.find(':') + 1; at < dump.size(); ++at) {
            const char c = dump[at];
            if (c == '\n' || (c == ' ' && !bytes.empty() && bytes.back() == ' '))
                continue;
            if (c == ' ' && bytes.empty())
                continue;
            bytes += c;
        }
        return bytes;
    }
    PluginRunResult Run(const std::string& steps) {
        return RunPlugin(plugin_test::BuiltPluginFile("Caretrack"),
                         plugin_test::PowerModuleSystem::kPort, steps, KVT_TEST_SCREENS_DIR);
    }

private:
    std::unique_ptr<StartedSimulator> m_sim;
};

TEST(CaretrackWindow, ReadEditAndWriteAsTheModuleThenHoldsIt) {
    // The fields are read out first, then two are edited and the block is written. The 500.00 in
    // field 1008 appears before the click on 1006, so the edit alone recalculates it: 600 hours
    // due less the 100 already driven.
    ServiceSystem system;
    const PluginRunResult run =
        system.Run(std::string(kRead) + "text 1029\ntext 1026\ntext 1027\ntext 1028\n"
                                        "text 1002\ntext 1031\ntext 1003\ntext 1008\n"
                                        "text 1005\ntext 1024\ntext 1019\ntext 1017\n"
                                        "state 1004\nstate 1008\n"
                                        "shot plugin-caretrack-read\n"
                                        "set 1005 \"6.5\"\n"
                                        "set 1002 \"600\"\n"
                                        "text 1008\n"
                                        "click 1006\n"
                                        "until 1025 \"Data Successfully Written.\"\n"
                                        "shot plugin-caretrack-written\n"
                                        "click 1007\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(
        LinesOf(run.transcript),
        (std::vector<std::string>{
            "pre-execute 0", "dialog " + kCaption, "text 1029 \"Drive Time\"", "text 1026 \"15\"",
            "text 1027 \"June\"", "text 1028 \"2024\"", "text 1002 \"500\"", "text 1031 \"Hours\"",
            "text 1003 \"100.00\"", "text 1008 \"400.00\"", "text 1005 \"10.00\"",
            "text 1024 \"0.50\"", "text 1019 \"150\"", "text 1017 \"1234\"",
            "state 1004 disabled hidden", "state 1008 disabled shown", "text 1008 \"500.00\"",
            "ended " + kCaption + " cancel", "execute done"}))
        << run.transcript;
    // Against kStart0E only the due value, the time to service and the checksum differ: 02 58 is
    // 600, and 00 1B 77 40 is 1800000 s, the 500.00 h shown.
    EXPECT_EQ(system.Held("0E"), "01 01 0F 06 18 12 34 02 58 00 05 7E 40 00 1B 77 40 00 AA EF");
    const std::string counters = system.Held("0F");
    // Five bytes with their blanks take 14 characters. After the format byte, 00 00 5B 68 is 23400
    // s, which is the 6.5 h typed.
    EXPECT_EQ(counters.substr(0, 14), "01 00 00 5B 68");
    // The tail has 04 D2, the 1234 shown in field 1017, which this edit must not touch, and ends
    // with the new checksum.
    EXPECT_EQ(counters.substr(counters.size() - 14), "04 D2 00 54 54");
    EXPECT_THAT(system.Console("status"), HasSubstr("logged off"));
}

TEST(CaretrackWindow, ARefusedWriteLeavesTheBlocksAsTheyWere) {
    ServiceSystem system;
    system.Console("fault refuse-write");
    // Taken before the run, since block 0F has no constant here to compare with.
    const std::string counters = system.Held("0F");
    const PluginRunResult run =
        system.Run(std::string(kRead) + "set 1005 \"7\"\n"
                                        "click 1006\n"
                                        "until 1025 \"An error occur while trying to write "
                                        "the data to the module\"\n"
                                        "shot plugin-caretrack-refused\n"
                                        "click 1007\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcript;
    EXPECT_EQ(system.Held("0E"), kStart0E);
    EXPECT_EQ(system.Held("0F"), counters);
}

TEST(CaretrackWindow, AWrongSumIsAReadErrorAndNothingIsWritten) {
    ServiceSystem system;
    system.Console("fault bad-checksum 0100 0F");
    // The click on 1006 after the failed read is the point of the script: it must change the
    // status text and leave block 0E alone.
    const PluginRunResult run =
        system.Run("until 1025 \"An Error occur while reading the data from the module\"\n"
                   "click 1006\n"
                   "text 1025\n"
                   "shot plugin-caretrack-read-error\n"
                   "click 1007\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcript;
    EXPECT_THAT(run.transcript,
                HasSubstr("text 1025 \"Nothing written: read the data from the module first.\""));
    EXPECT_EQ(system.Held("0E"), kStart0E);
}

struct MasterCase {
    const char* master;
    const char* expected;
};

TEST(CaretrackWindow, AnyVersionOfTheMasterButNoOtherModule) {
    // The first row gives the master another version and the window still opens. The second drops
    // the master, and the run ends in an error box instead of a dialog.
    const MasterCase cases[] = {
        {"0800:13", "dialog \"PM Service Data Manager - v1.1\""},
        {"0800:none", "\"Plug-in Error: Connected system is not compatible/usable with plug-in. "
                      "Wrong module ID.\""},
    };
    for (const MasterCase& row : cases) {
        ServiceSystem system(row.master);
        // The steps must fit what opens: a dialog is closed with its button 1007, while the
        // refusal is a message box that waits for OK.
        const PluginRunResult run =
            system.Run(std::string(row.master) == "0800:13" ? std::string(kRead) + "click 1007\n"
                                                            : "box OK\n");
        EXPECT_EQ(run.exitCode, 0) << row.master << run.errors;
        EXPECT_THAT(run.transcript, HasSubstr(row.expected)) << row.master;
    }
}

// Last of the suite: the debug mode lasts as long as the library stays loaded.
TEST(CaretrackWindow, ADoubleClickOnTheStatusLineShowsSeconds) {
    ServiceSystem system;
    // Waiting for "36000" in field 1005 shows that the switch reads the blocks again: the 10.00 h
    // of a normal read are 36000 s.
    const PluginRunResult run = system.Run(std::string(kRead) + "dclick 1025\n"
                                                                "box OK\n"
                                                                "until 1005 \"36000\"\n"
                                                                "text 1003\ntext 1008\ntext 1002\n"
                                                                "shot plugin-caretrack-seconds\n"
                                                                "click 1007\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.transcript,
                HasSubstr("box \"Switch to debug mode\" \"Switch battery and chair time units to "
                          "seconds.\\x0AOnly if you are ABSOLUTELY sure!!!\\x0ATo return to normal "
                          "mode you will need to exit Orvane completely.\" warning \"OK\" "
                          "\"Cancel\" -> \"OK\""));
    // The scaled fields turn into seconds, 100.00 h into 360000 and 400.00 h into 1440000, while
    // the due value in field 1002 has no divisor to lose and stays 500.
    EXPECT_THAT(run.transcript,
                HasSubstr("text 1003 \"360000\"\ntext 1008 \"1440000\"\ntext 1002 \"500\"\n"));
}

} // namespace
