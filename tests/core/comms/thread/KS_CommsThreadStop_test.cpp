// Stopping a comms thread that is stuck in an exchange with a system that stopped answering: the
// stop cuts it off from its port once its wait has run out, and joins it, whatever transport it
// is on. Nothing of the thread is left running to use what its owner tears down next.
#include "comms/thread/KS_CommsThread.h"

#include "support/SimSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sim_system::SimSystem;
using sim_system::SimSystemOptions;

// Short, so that the stop gives up on the stuck thread soon: its exchange never ends by itself.
constexpr std::uint32_t kShortStopWaitMs = 100;

struct Link {
    const char* name;
    SimSystemOptions options;
    // The emulator link is the process's own: the next connection must find it whole again.
    bool connectsAgain;
    friend void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }
};

class CommsThreadStop : public testing::TestWithParam<Link> {};

TEST_P(CommsThreadStop, AThreadStuckInItsKeepAliveIsCutOffAndJoined) {
    SimSystem system(GetParam().options);
    ASSERT_TRUE(system.StartAndLogOn());
    KS_CommsThread& thread = system.Thread();
    thread.SetStopWaitMs(kShortStopWaitMs);
    {
        StandingClockScope clock;
        ASSERT_TRUE(sim_system::StickInTheKeepAlive(thread, system.Sim(), clock.Clock()));
        thread.Stop();
        EXPECT_FALSE(thread.Running());
        // Cut off, it still left through its exit: the observers are told it stopped.
        const auto codes = SimSystem::CodesOf(system.Codes().TakeAll());
        EXPECT_NE(std::find(codes.begin(), codes.end(), eCommsStopped), codes.end());
    }
    if (GetParam().connectsAgain) {
        bool quit = false;
        system.Sim().Command("clear", quit);
        EXPECT_TRUE(system.StartAndLogOn());
        system.StopThread();
    }
    const std::vector<std::string> log = system.LogLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.find("cut off from its port") != std::string::npos;
                            }),
              1);
}

INSTANTIATE_TEST_SUITE_P(Links, CommsThreadStop,
                         testing::Values(Link{"SerialQv", SimSystemOptions::Qv(), false},
                                         Link{"EmulatorTq", SimSystemOptions::Tq(), true}),
                         [](const testing::TestParamInfo<Link>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
