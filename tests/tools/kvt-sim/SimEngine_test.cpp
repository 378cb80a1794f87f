// Each system's own console commands and faults reach that system alone: one table says, for
// every command and fault, which systems take it; every other system answers such a command
// with the help line and refuses such a fault as unknown. The help line, the usage text and the
// fault table of docs/simulator.md name what the system takes and no other's.
#include "tools/kvt-sim/SimClient.h"

#include "QvEngine.h"
#include "TqEngine.h"
#include "VjEngine.h"

#include <fstream>
#include <map>
#include <set>
#include <string>

namespace sim_engine_test {
namespace {

enum System : unsigned { kQv = 1, kTq = 2, kVj = 4 };
constexpr unsigned kEvery = kQv | kTq | kVj;

struct SystemCase {
    const char* name;
    System system;
    kvt_sim::HelpLines (*commands)();
    std::vector<kvt_sim::HelpLine> (*faults)();
    // The common faults its engine plays.
    kvt_sim::FaultNames commonFaults;
};

void PrintTo(const SystemCase& system, std::ostream* out) {
    *out << system.name;
}

kvt_sim::HelpLines NoCommands() {
    return {};
}

const SystemCase kSystems[] = {
    {"qv", kQv, kvt_sim::QvEngine::Commands, kvt_sim::QvEngine::Faults,
     kvt_sim::QvEngine::kCommonFaults},
    {"tq", kTq, NoCommands, kvt_sim::TqEngine::Faults, kvt_sim::TqEngine::kCommonFaults},
    {"vj", kVj, kvt_sim::VjEngine::Commands, kvt_sim::VjEngine::Faults,
     kvt_sim::VjEngine::kCommonFaults},
};

// A console line of a system's own, or a fault with a value it takes, and the systems that take
// it.
struct Offer {
    const char* line;
    unsigned takenBy;
};

const Offer kCommands[] = {
    {"power-cycle", kQv | kVj}, {"tpn", kQv},  {"remote", kQv},
    {"motor 1 0800 1000", kQv}, {"gyro", kQv}, {"joystick partial", kVj},
};

const Offer kFaults[] = {
    {"no-echo 3", kQv | kVj},     {"silent 10", kEvery},         {"busy 2", kQv | kVj},
    {"busy forever", kQv | kVj},  {"busy-program 2", kQv | kVj}, {"refuse-erase 0800", kQv | kTq},
    {"refuse-write", kQv | kTq},  {"store-other", kQv | kTq},    {"link-lost 6", kQv | kTq},
    {"power-loss 6", kQv | kTq},  {"corrupt-read", kQv},         {"bad-checksum", kQv},
    {"bad-checksum a00 24", kQv}, {"stall-on-power-up 1", kQv},  {"wake", kQv},
    {"tpn-fault", kQv},           {"tpn-refresh", kQv},          {"tpn-garble 2", kQv},
    {"service-not-ready", kQv},   {"service-fail", kQv},         {"service-busy", kQv},
    {"display-silent", kQv},      {"display-blank", kQv},        {"display-stale", kQv},
    {"bad-check-byte", kTq},      {"reject 150", kTq},           {"reject 151 forever", kTq},
    {"calibration-error", kVj},   {"short-read 3", kVj},         {"reset-drift 101 130", kVj},
    {"no-calibration-mode", kVj},
};

std::string FirstWord(const std::string& text) {
    return text.substr(0, text.find(' '));
}

// The names a help table gives.
std::set<std::string> Names(kvt_sim::HelpLines lines) {
    std::set<std::string> names;
    for (const auto& line : lines)
        names.insert(FirstWord(line.form));
    return names;
}

// The names of the offers the system takes.
template <std::size_t N> std::set<std::string> NamesTaken(const Offer (&offers)[N], System system) {
    std::set<std::string> names;
    for (const Offer& offer : offers) {
        if ((offer.takenBy & system) != 0)
            names.insert(FirstWord(offer.line));
    }
    return names;
}

// The fault table of the simulator's page: each fault's name (the first word of its first SPEC)
// and the systems its column names. Its rows follow the header "| SPEC | systems | fault |" up to
// the first line that is not a row.
std::map<std::string, unsigned> FaultTableOfThePage(std::istream& page) {
    std::map<std::string, unsigned> table;
    bool inTable = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind("| SPEC | systems |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) {
            continue;
        }
        if (line.rfind("| `", 0) != 0) {
            break;
        }
        const std::size_t specEnd = line.find('`', 3);
        const std::size_t systemsBegin = line.find('|', 1);
        const std::size_t systemsEnd = line.find('|', systemsBegin + 1);
        if (specEnd == std::string::npos || systemsEnd == std::string::npos) {
            ADD_FAILURE() << "not a row of the fault table: " << line;
            continue;
        }
        const std::string systems = line.substr(systemsBegin, systemsEnd - systemsBegin);
        unsigned takenBy = 0;
        for (const auto& [word, system] :
             {std::pair{"QV", kQv}, std::pair{"TQ", kTq}, std::pair{"VJ", kVj}}) {
            if (systems.find(word) != std::string::npos) {
                takenBy |= system;
            }
        }
        table[FirstWord(line.substr(3, specEnd - 3))] = takenBy;
    }
    return table;
}

class OwnRoad : public testing::TestWithParam<SystemCase> {
protected:
    static kvt_sim::SimOptions Options() {
        kvt_sim::SimOptions options = SampleOptions(GetParam().system == kTq);
        options.vj = GetParam().system == kVj;
        return options;
    }
    std::string Console(const std::string& line) {
        bool quit = false;
        return running.sim.Command(line, quit);
    }
    bool Takes(const Offer& offer) const { return (offer.takenBy & GetParam().system) != 0; }
    RunningSim running{Options()};
};

bool IsHelp(const std::string& answer) {
    return answer.rfind("commands: ", 0) == 0;
}

TEST_P(OwnRoad, TakesItsOwnCommandsAndAnswersTheOthersWithTheHelp) {
    for (const Offer& command : kCommands) {
        const std::string answer = Console(command.line);
        EXPECT_EQ(IsHelp(answer), !Takes(command)) << command.line << ": " << answer;
    }
}

// Through the console, with blanks more than one: the fault text is its words.
TEST_P(OwnRoad, TakesItsOwnFaultsAndRefusesTheOthersAsUnknown) {
    for (const Offer& fault : kFaults) {
        const std::string answer = Console(std::string("fault  ") + fault.line + " ");
        EXPECT_EQ(answer, Takes(fault) ? "fault armed: " + std::string(fault.line) + "\n"
                                       : "unknown fault \"" + std::string(fault.line) + "\"\n");
    }
}

TEST_P(OwnRoad, TheHelpLineNamesTheCommandsItTakesAndNoOther) {
    const std::string help = Console("help");
    ASSERT_TRUE(IsHelp(help)) << help;
    EXPECT_NE(help.find(", poke MODULE BLOCK OFFSET BYTES, "), std::string::npos) << help;
    for (const Offer& command : kCommands) {
        const std::string name = FirstWord(command.line);
        EXPECT_EQ(help.find(", " + name) != std::string::npos, Takes(command))
            << name << " in " << help;
    }
}

TEST_P(OwnRoad, TheUsageTextNamesTheCommandsAndFaultsItTakes) {
    EXPECT_EQ(Names(GetParam().commands()), NamesTaken(kCommands, GetParam().system));
    EXPECT_EQ(Names(GetParam().faults()), NamesTaken(kFaults, GetParam().system));
    const std::string usage = kvt_sim::CommandsAndFaultsHelp();
    EXPECT_NE(usage.find(kvt_sim::HelpTable(GetParam().faults())), std::string::npos) << usage;
    EXPECT_NE(usage.find("  poke MODULE BLOCK OFFSET BYTES"), std::string::npos) << usage;
}

// A common fault the engine plays has its line in the common faults' help, or the usage text
// leaves out a fault the system takes, whether or not kFaults above names it.
TEST_P(OwnRoad, TheUsageTextNamesEveryCommonFaultItPlays) {
    const std::set<std::string> help = Names(GetParam().faults());
    for (const char* name : GetParam().commonFaults) {
        EXPECT_TRUE(help.contains(name)) << name;
    }
}

// The page a technician reads lists each fault with the systems that take it: a fault added
// without its row, or a row whose systems changed, shows here.
TEST_P(OwnRoad, TheSimulatorsPageNamesTheFaultsItTakes) {
    std::ifstream page(KVT_TEST_SIMULATOR_PAGE);
    ASSERT_TRUE(page) << KVT_TEST_SIMULATOR_PAGE;
    std::set<std::string> onThePage;
    for (const auto& [name, takenBy] : FaultTableOfThePage(page)) {
        if ((takenBy & GetParam().system) != 0) {
            onThePage.insert(name);
        }
    }
    EXPECT_EQ(onThePage, Names(GetParam().faults()));
}

INSTANTIATE_TEST_SUITE_P(Systems, OwnRoad, testing::ValuesIn(kSystems),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sim_engine_test
