// Without a log-on time-out, as a controller has none, a log-on stays however long the tool is
// silent. With one set, a log-on nobody keeps alive lapses; polls keep it, a silent link does
// not; and the console's power cycle leaves the system as a chair switched off and on.
#include "tools/kvt-sim/SimClient.h"

#include "QvEngine.h"
#include "VjEngine.h"
#include "VjSystem.h"

#include <memory>
#include <thread>

namespace logon_lapse_test {
namespace {

using namespace std::chrono_literals;

constexpr int kLogonTimeoutMs = 1500;

struct SystemCase {
    const char* name;
    bool vj;
    std::string logon;       // the reply to "I"
    std::string loggedOn;    // a poll's reply, logged on and ready
    std::string loggedOff;   // a poll's reply, logged off
    std::string programMode; // the reply to "P.." (the echo, busy, ready)
};

const SystemCase kSystems[] = {
    {"qv", false, "I\r\nID=0800 DFVN=0F\r\n", "?08", "#08", "P!08?08"},
    {"vj", true, "I\r\n$Release: VJ 6.0 EFVN=6\r\n", "?FF", "#FF", "P!FF?FF"},
};

kvt_sim::SimOptions OptionsOf(const SystemCase& system) {
    kvt_sim::SimOptions options = SampleOptions();
    options.vj = system.vj;
    options.knobs.logonTimeoutMs = kLogonTimeoutMs;
    options.knobs.powerOffTimeMs = 300;
    return options;
}

class LogOnLapse : public testing::TestWithParam<SystemCase> {
protected:
    LogOnLapse() : running(OptionsOf(GetParam())), client(running.sim.SlavePath()) {}

    void LogOnInProgramMode() {
        ASSERT_EQ(client.Exchange("I", GetParam().logon.size()), GetParam().logon);
        ASSERT_EQ(client.Exchange("P..", GetParam().programMode.size()), GetParam().programMode);
    }
    std::string Poll() { return client.Exchange(".", 3); }
    std::string Console(const std::string& line) {
        bool quit = false;
        return running.sim.Command(line, quit);
    }
    bool InProgramMode() { return Console("status").find("program mode") != std::string::npos; }

    RunningSim running;
    SimClient client;
};

TEST_P(LogOnLapse, PollsKeepTheLogOnAndProgramMode) {
    LogOnInProgramMode();
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kLogonTimeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(Poll(), GetParam().loggedOn);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(InProgramMode()) << Console("status");
}

TEST_P(LogOnLapse, ALogOnLeftAloneLapsesAndLeavesProgramMode) {
    LogOnInProgramMode();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kLogonTimeoutMs));
    EXPECT_FALSE(InProgramMode()) << Console("status");
    EXPECT_EQ(Poll(), GetParam().loggedOff);
}

// A silent link is a pulled cable: what the tool sends meanwhile is never heard.
TEST_P(LogOnLapse, PollsLostOnASilentLinkDoNotKeepTheLogOn) {
    LogOnInProgramMode();
    std::string error;
    ASSERT_TRUE(running.sim.AddFault("silent", error)) << error;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kLogonTimeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(client.Exchange(".", 0), "");
    }
    running.sim.ClearFaults();
    EXPECT_EQ(Poll(), GetParam().loggedOff);
    EXPECT_FALSE(InProgramMode()) << Console("status");
}

TEST_P(LogOnLapse, APowerCycleFromTheConsoleComesBackLoggedOff) {
    LogOnInProgramMode();
    EXPECT_EQ(Console("power-cycle"), "power cycled\n");
    EXPECT_EQ(client.Exchange(".", 0), "") << "switched off, the system hears nothing";
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(Poll(), GetParam().loggedOff);
    EXPECT_FALSE(InProgramMode()) << Console("status");
    ASSERT_EQ(client.Exchange("I", GetParam().logon.size()), GetParam().logon);
}

INSTANTIATE_TEST_SUITE_P(Systems, LogOnLapse, testing::ValuesIn(kSystems),
                         [](const testing::TestParamInfo<SystemCase>& info) {
                             return std::string(info.param.name);
                         });

// The system's engine with the knobs kvt-sim starts with when given none, driven byte by byte
// at moments the test names, so an hour of silence passes at once.
class DefaultLogOn : public testing::TestWithParam<SystemCase> {
protected:
    DefaultLogOn() {
        std::string error;
        const auto notify = [this](const std::string& line) { reports.push_back(line); };
        if (GetParam().vj) {
            EXPECT_TRUE(kvt_sim::MakeVjSystem({}, modules, error)) << error;
            engine = std::make_unique<kvt_sim::VjEngine>(modules.front(), knobs, faults, notify);
        } else {
            modules.emplace_back();
            EXPECT_TRUE(kvt_sim::LoadModuleMemory(SampleOptions().mdbFolder, 0x0800, 15, 1,
                                                  modules.back(), error))
                << error;
            engine = std::make_unique<kvt_sim::QvEngine>(modules, knobs, faults, notify);
        }
    }
    std::string Send(const std::string& text, kvt_sim::Clock::time_point at) {
        std::vector<std::uint8_t> out;
        for (const char c : text) {
            engine->Receive(static_cast<std::uint8_t>(c), at, 0, out);
        }
        return std::string(out.begin(), out.end());
    }

    const kvt_sim::SimKnobs knobs;
    kvt_sim::SimFaults faults;
    std::vector<kvt_sim::SimModule> modules;
    std::vector<std::string> reports;
    std::unique_ptr<kvt_sim::SimEngine> engine;
};

TEST_P(DefaultLogOn, ALogOnLeftSilentForAnHourStaysInProgramMode) {
    const kvt_sim::Clock::time_point start = kvt_sim::Clock::now();
    ASSERT_EQ(Send("I", start), GetParam().logon);
    ASSERT_EQ(Send("P..", start), GetParam().programMode);
    const kvt_sim::Clock::time_point later = start + std::chrono::hours(1);
    const std::string status = engine->Status(later);
    EXPECT_NE(status.find("program mode"), std::string::npos) << status;
    EXPECT_EQ(Send(".", later), GetParam().loggedOn);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

INSTANTIATE_TEST_SUITE_P(Systems, DefaultLogOn, testing::ValuesIn(kSystems),
                         [](const testing::TestParamInfo<SystemCase>& info) {
                             return std::string(info.param.name);
                         });

// The QV remote's display keeps its link (it takes every character) until the chair is switched
// off; then the master answers again.
TEST(RemoteDisplayPowerCycle, ThePowerCycleClosesTheDisplaysLink) {
    kvt_sim::SimOptions options = OptionsOf(kSystems[0]);
    RunningSim running(options);
    SimClient client(running.sim.SlavePath());
    ASSERT_EQ(client.Exchange("I", kSystems[0].logon.size()), kSystems[0].logon);
    client.SendQv("]J4#6T&A");
    client.ReadUntilQuiet(300);
    EXPECT_EQ(client.Exchange(".", 0), "") << "the open display takes the poll";
    bool quit = false;
    EXPECT_EQ(running.sim.Command("power-cycle", quit), "power cycled\n");
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(client.Exchange(".", 3), "#08");
}

} // namespace
} // namespace logon_lapse_test
