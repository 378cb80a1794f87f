// Programs started from a test process with other threads, as the controller simulator's while a
// test runs kvt-prog against it: a start ends even while another thread holds a lock, with the
// settings in its environment and its output caught.
#include "support/ChildProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A lock that another thread holds while a test starts its program, and that the child of a
// fork takes before it executes the program: as the allocator's lock, taken by a thread of the
// test (the simulator's) at the moment of the fork and by setenv in the child.
std::mutex g_heldElsewhere;
std::atomic<bool> g_childTakesTheLock{false};

void TakeTheLockInAForkedChild() {
    if (g_childTakesTheLock) {
        g_heldElsewhere.lock();
    }
}

// Holds the lock in a thread of its own while it lives, and has every forked child take it.
class LockHeldElsewhere {
public:
    LockHeldElsewhere() {
        static std::once_flag registered;
        std::call_once(registered,
                       [] { pthread_atfork(nullptr, nullptr, TakeTheLockInAForkedChild); });
        std::promise<void> taken;
        m_holder = std::thread([this, &taken] {
            std::lock_guard<std::mutex> held(g_heldElsewhere);
            taken.set_value();
            m_release.get_future().wait();
        });
        taken.get_future().wait();
        g_childTakesTheLock = true;
    }
    ~LockHeldElsewhere() {
        g_childTakesTheLock = false;
        m_release.set_value();
        m_holder.join();
    }

private:
    std::promise<void> m_release;
    std::thread m_holder;
};

// Whether the child ended within a bound far above its run; a child still there is killed.
bool EndsWithin(pid_t child, std::chrono::seconds bound, int& status) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

TEST(ChildProgram, StartsWhileAnotherThreadHoldsALockEndAndSeeTheirSettings) {
    TempFolder folder;
    const std::string out = folder / "out";
    const std::string err = folder / "err";
    const LockHeldElsewhere held;
    const pid_t child = child_program::Start({"/usr/bin/printenv", "ORVANE_PORT_7"},
                                             {"ORVANE_PORT_7=/dev/pts/5"}, out, err);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(EndsWithin(child, std::chrono::seconds(20), status)) << "the child never ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadWhole(out), "/dev/pts/5\n");
    EXPECT_EQ(ReadWhole(err), "");
}

TEST(ChildProgram, ASettingReplacesTheOneOfItsNameAndTheRestAreKept) {
    setenv("KVT_CHILD_PROGRAM_KEPT", "kept", 1);
    setenv("KVT_CHILD_PROGRAM_REPLACED", "old", 1);
    const std::vector<std::string> all =
        child_program::EnvironmentWith({"KVT_CHILD_PROGRAM_REPLACED=new"});
    unsetenv("KVT_CHILD_PROGRAM_KEPT");
    unsetenv("KVT_CHILD_PROGRAM_REPLACED");
    std::vector<std::string> ours;
    for (const std::string& setting : all) {
        if (setting.rfind("KVT_CHILD_PROGRAM_", 0) == 0) {
            ours.push_back(setting);
        }
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"KVT_CHILD_PROGRAM_KEPT=kept",
                                              "KVT_CHILD_PROGRAM_REPLACED=new"}));
}

} // namespace
