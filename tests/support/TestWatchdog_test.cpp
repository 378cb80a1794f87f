// The hard limit per test, on a probe program: a hung test ends at its limit, named, with the stack
// of every thread and of the program it started, which does not outlive it; a test within its
// limit is left alone.
#include "support/ChildProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProbeRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The probe running the one test, with the limit in seconds.
ProbeRun RunProbe(const std::string& test, const std::string& limit) {
    TempFolder folder;
    const std::string outPath = folder / "out";
    const std::string errPath = folder / "err";
    std::vector<std::string> words{KVT_TEST_WATCHDOG_PROBE, "--gtest_filter=" + test,
                                   "--gtest_also_run_disabled_tests"};
    const pid_t child =
        child_program::Start(words, {"KVT_TEST_TIME_LIMIT=" + limit}, outPath, errPath);
    ProbeRun run;
    if (child != -1) {
        waitpid(child, &run.status, 0);
    }
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    return run;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Whether the process is gone (or left only for its parent to reap).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip;
    char state = 'X';
    return !(stat >> skip >> skip >> state) || state == 'Z' || state == 'X';
}

TEST(TestWatchdog, AHungTestEndsAtItsLimitWithTheStacksOfEveryThreadAndOfItsPrograms) {
    const std::string test = "WatchdogProbe.DISABLED_HangsInTwoThreadsWithAProgramRunning";
    const ProbeRun run = RunProbe(test, "1");
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status << "\n" << run.err;
    EXPECT_EQ(WTERMSIG(run.status), SIGABRT);
    for (const std::string& part :
         {"[ WATCHDOG ] " + test + " still runs after 1 s", std::string("MainThreadHangs"),
          std::string("SecondThreadHangs"), std::string(": /bin/sleep 600"),
          "[ WATCHDOG ] " + test + " aborted"}) {
        EXPECT_TRUE(Contains(run.err, part)) << part << "\n" << run.err;
    }
    const std::size_t sleeper = run.out.find("sleeper ");
    ASSERT_NE(sleeper, std::string::npos) << run.out;
    EXPECT_TRUE(Ended(std::stoi(run.out.substr(sleeper + 8))));
}

TEST(TestWatchdog, ATestWithinItsLimitIsLeftAlone) {
    const ProbeRun run = RunProbe("WatchdogProbe.EndsAtOnce", "1");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
    EXPECT_FALSE(Contains(run.err, "WATCHDOG")) << run.err;
}

} // namespace
