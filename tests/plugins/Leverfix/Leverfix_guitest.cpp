// The joystick calibration plug-in end to end: the built Leverfix.o6p run by the plug-in driver
// as the program runs it, against the simulator on a pseudo-terminal reached as COM7, its boxes
// answered by steps; what the controller holds afterwards read from the simulator.
#include "BuiltPlugins.h"
#include "Leverfix/Calibration.h"
#include "Simulator.h"
#include "common/ConnectController.h"
#include "plugins/support/PluginRun.h"
#include "shared/ProgramText.h"
#include "support/SimSystem.h"
#include "support/StartedSimulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace leverfix;

// Looks the plug-in up by name in the table of built plug-ins. A missing entry is a non-fatal
// failure with an empty path returned, so the test goes on and the report names the missing build.
std::string LeverfixFile() {
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        if (plugin.name == "Leverfix")
            return plugin.file;
    }
    ADD_FAILURE() << "Leverfix is not built";
    return {};
}

// Builds one box line of the expected transcript. The labels come with their own quotes, because a
// box may have several buttons, while the text is quoted here and the icon stays a bare word.
std::string BoxLine(const std::string& text, const std::string& icon, const std::string& labels,
                    const std::string& answer) {
    return "box \"VJ Joystick Calibration\" " + QuoteText(text) + " " + icon + " " + labels +
           " -> \"" + answer + "\"\n";
}
std::string Instruction(const std::string& answer) {
    return BoxLine(kInstruction, "information", "\"OK\" \"Cancel\"", answer);
}
std::string Warning(const char* reason) {
    return BoxLine(std::string(kFailureLead) + reason, "warning", "\"OK\"", "OK");
}
std::string ConnectionFailure(const char* text) {
    return BoxLine(text, "none", "\"OK\"", "OK");
}

// A golden file that can't be opened reads as empty text, and the expectation reports that here
// instead of leaving a puzzling transcript mismatch.
std::string Golden() {
    std::ifstream file(std::string(KVT_TEST_FIXTURES_DIR) + "/plugins/leverfix-calibration.golden");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << "no golden transcript";
    return text.str();
}

// The bytes 45, 101 to 104 and 106 of the controller's memory; empty for no VJ controller.
std::vector<int> CalibrationBytes(kvt_sim::Simulator& sim) {
    const std::vector<std::uint8_t> memory = sim_system::HeldFrame(sim, 0xFF01, 0x10, 0);
    // Checking for the full 256 bytes first keeps the indices up to 106 in range and turns a
    // missing controller into an empty list.
    if (memory.size() != 256)
        return {};
    return {memory[45], memory[101], memory[102], memory[103], memory[104], memory[106]};
}

// Two fields use empty as a signal: an empty transcript stands for the golden file and empty bytes
// switch the memory check off, so a row can't expect an empty transcript.
struct RunCase {
    const char* name;
    bool vj; // the VJ controller, else the QV system
    std::vector<kvt_sim::ModuleChoice> modules;
    std::vector<std::string> commands; // console commands and faults before the run
    std::string port;
    int mode;
    std::string steps;
    int exitCode;
    std::string transcript; // empty: the golden one
    std::vector<int> bytes; // 45, 101-104, 106 afterwards; empty: not checked
    bool untouched;         // not a byte reached the simulator
};

// Byte 45 differs from kResetOnly by the single bit 0x08 (0xB7 | 0x08 = 0xBF), and the next four
// hold calibrated values instead of 0x80. Both lists must stay above kRuns, which copies them
// while the file's globals are initialised in order.
const std::vector<int> kSaved = {0xBF, 0x21, 0xDF, 0x1F, 0xE1, 0x00};
// What a run leaves when it has reset the four values to 0x80 and stops before saving: the
// cancelled and the short-read rows end here.
const std::vector<int> kResetOnly = {0xB7, 0x80, 0x80, 0x80, 0x80, 0x00};

// One run a row, its fields in the order of RunCase.
// clang-format off
const RunCase kRuns[] = {
    {"calibrated", true, {}, {}, "COM7", 0, "box OK\nbox OK\n", 0, "", kSaved, false},
    {"joystick_partly_turned", true, {}, {"joystick partial"}, "COM7", 0, "box OK\nbox OK\n", 0,
     "pre-execute 0\n" + Instruction("OK") + Warning(kNotRotated) + "execute done\n",
     {0xBF, 0x80, 0x80, 0x80, 0x80, 0x01}, false},
    {"previous_calibration_error", true, {}, {"fault calibration-error"}, "COM7", 0, "box OK\n", 0,
     "pre-execute 0\n" + Warning(kPreviousError) + "execute done\n",
     {0xB7, 0x80, 0x80, 0x80, 0x80, 0x01}, false},
    {"first_value_drifts", true, {}, {"fault reset-drift 101 130"}, "COM7", 0, "box OK\n", 0,
     "pre-execute 0\n" + Warning(kNotReset) + "execute done\n",
     {0xB7, 130, 0x80, 0x80, 0x80, 0x00}, false},
    {"cancelled", true, {}, {}, "COM7", 0, "box Cancel\nbox OK\n", 0,
     "pre-execute 0\n" + Instruction("Cancel") + Warning(kUserExited) + "execute done\n",
     kResetOnly, false},
    {"short_read", true, {}, {"fault short-read 255"}, "COM7", 0, "box OK\n", 0,
     "pre-execute 0\n" + Warning(kReadFailed) + "execute done\n", kResetOnly, false},
    {"qv_system", false, {}, {}, "COM7", 0, "box OK\n", 0,
     "pre-execute 0\n" + ConnectionFailure(connect_texts::kWrongId) + "execute done\n", {}, false},
    {"older_controller", true, {{0xFF01, 5, 1, false}}, {}, "COM7", 0, "box OK\n", 0,
     "pre-execute 0\n" + ConnectionFailure(connect_texts::kWrongVersion) + "execute done\n",
     {0x00, 0x7A, 0x86, 0x79, 0x84, 0x00}, false},
    {"silent_controller", true, {}, {"fault silent"}, "COM7", 0, "box OK\n", 0,
     "pre-execute 0\n" + ConnectionFailure(connect_texts::kLogOn) + "execute done\n", {}, false},
    {"second_mode", true, {}, {}, "COM7", 1, "", 4, "pre-execute 2\n", {}, true},
    {"port_number_too_large", true, {}, {}, "COM65543", 0, "box OK\n", 0,
     "pre-execute 0\n" + ConnectionFailure(connect_texts::kOpenPort) + "execute done\n", {}, true},
};
// clang-format on

class LeverfixRuns : public testing::TestWithParam<RunCase> {
protected:
    // Static, because the member initialiser of sim calls it; googletest has set the row by the
    // time the fixture is built.
    static kvt_sim::SimOptions Options() {
        kvt_sim::SimOptions options;
        options.mdbFolder = sim_system::SampleDatabaseFolder();
        options.vj = GetParam().vj;
        options.changes = GetParam().modules;
        return options;
    }
    StartedSimulator sim{Options(), StartedSimulator::Line::PseudoTerminal(7)};
};

TEST_P(LeverfixRuns, ShowTheBoxesAndLeaveTheController) {
    const RunCase& row = GetParam();
    for (const std::string& command : row.commands) {
        sim.Console(command);
    }
    const PluginRunResult run =
        RunPlugin(LeverfixFile(), row.port, row.steps, KVT_TEST_SCREENS_DIR, row.mode);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.errors;
    EXPECT_EQ(run.transcript, row.transcript.empty() ? Golden() : row.transcript);
    // The memory tells how far a failed run got: with the drift fault on byte 101 the row expects
    // 130 there and 0x80 in the three values after it.
    if (!row.bytes.empty()) {
        EXPECT_EQ(CalibrationBytes(sim.Sim()), row.bytes);
    }
    // COM65543 is 65536 + 7, so a port number cut to 16 bits would reach the simulator on port 7;
    // an empty input shows that it did not.
    if (row.untouched) {
        EXPECT_TRUE(sim.Sim().BytesIn().empty());
    } else {
        // Whatever happened, the plug-in logged off before it let the port go.
        EXPECT_NE(sim.Console("status").find("logged off"), std::string::npos)
            << sim.Console("status");
        EXPECT_FALSE(sim.Sim().BytesIn().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LeverfixRuns, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<RunCase>& info) {
                             // googletest accepts letters, digits and underscores in a case name
                             // and wants no duplicates, so the name field has to keep to that.
                             return std::string(info.param.name);
                         });

} // namespace
