// The hard limit per test, on a probe program: a hung test ends at its limit, named, with the stack
// of every thread and of the program it started, which does not outlive it; a test within its
// limit is left alone.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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
    std::vector<std::string> settings{"KVT_TEST_TIME_LIMIT=" + limit};
    for (char** each = environ; *each != nullptr; ++each) {
        if (std::strncmp(*each, "KVT_TEST_TIME_LIMIT=", 20) != 0) {
            settings.emplace_back(*each);
        }
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& setting : settings) {
        envp.push_back(setting.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    ProbeRun run;
    if (spawned == 0) {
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
