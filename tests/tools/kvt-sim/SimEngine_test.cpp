// Each system's own console commands and faults reach that system alone: another system answers
// such a command with the help line and refuses such a fault as unknown, and the help line lists
// the system's own commands and no other's.
#include "tools/kvt-sim/SimClient.h"

namespace sim_engine_test {
namespace {

struct SystemCase {
    const char* name;
    bool tq;
    bool vj;
    std::vector<std::string> ownCommands; // as the help line lists them
    std::vector<std::string> otherCommands; // lines of the other systems' commands
    bool takesVjFaults;
};

void PrintTo(const SystemCase& system, std::ostream* out) { *out << system.name; }

const std::vector<std::string> kQvCommands = {"power-cycle", "tpn", "remote", "motor 1|2 TEXT",
                                              "gyro [state N"};
const std::vector<std::string> kVjCommands = {"power-cycle", "joystick full|partial"};

const SystemCase kSystems[] = {
    {"qv", false, false, kQvCommands, {"joystick partial"}, false},
    {"tq",
     true,
     false,
     {},
     {"power-cycle", "tpn", "remote", "motor 1 0800 1000", "gyro", "joystick partial"},
     false},
    {"vj", false, true, kVjCommands, {"tpn", "remote", "motor 1 0800 1000", "gyro"}, true},
};

class OwnRoad : public testing::TestWithParam<SystemCase> {
protected:
    static kvt_sim::SimOptions Options() {
        kvt_sim::SimOptions options = SampleOptions(GetParam().tq);
        options.vj = GetParam().vj;
        return options;
    }
    std::string Console(const std::string& line) {
        bool quit = false;
        return running.sim.Command(line, quit);
    }
    RunningSim running{Options()};
};

bool IsHelp(const std::string& answer) { return answer.rfind("commands: ", 0) == 0; }

TEST_P(OwnRoad, TheHelpListsTheSystemsOwnCommandsAndTheOthersGetIt) {
    const std::string help = Console("help");
    ASSERT_TRUE(IsHelp(help)) << help;
    for (const auto& command : GetParam().ownCommands) {
        EXPECT_NE(help.find(", " + command), std::string::npos) << command << " in " << help;
    }
    for (const auto& line : GetParam().otherCommands) {
        const std::string verb = line.substr(0, line.find(' '));
        EXPECT_EQ(help.find(verb), std::string::npos) << verb << " in " << help;
        EXPECT_TRUE(IsHelp(Console(line))) << line << ": " << Console(line);
    }
}

TEST_P(OwnRoad, OnlyTheVjControllerTakesItsFaults) {
    for (const char* spec :
         {"short-read 3", "calibration-error", "reset-drift 101 130", "no-calibration-mode"}) {
        std::string error;
        EXPECT_EQ(running.sim.AddFault(spec, error), GetParam().takesVjFaults) << spec;
        EXPECT_EQ(error.empty(), GetParam().takesVjFaults) << spec << ": " << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, OwnRoad, testing::ValuesIn(kSystems),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sim_engine_test
