// A test program for the watchdog's own test: one test that ends at once, and one, disabled, that
// hangs in two threads while a program it started runs, so that the watchdog's report can be
// checked for the test's name, every thread's stack and the program's.
#include "support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

[[gnu::noinline]] void WaitForever() {
    std::mutex lock;
    std::condition_variable never;
    std::unique_lock<std::mutex> held(lock);
    never.wait(held, [] { return false; });
}

// Each keeps a frame of its own name in the stacks the watchdog takes: an optimised build folds
// functions of the same code into one, so the two differ (by the comment each leaves in it).
[[gnu::noinline]] void MainThreadHangs() {
    asm volatile("# the main thread hangs");
    WaitForever();
}
[[gnu::noinline]] void SecondThreadHangs() {
    asm volatile("# the second thread hangs");
    WaitForever();
}

TEST(WatchdogProbe, EndsAtOnce) {}

TEST(WatchdogProbe, DISABLED_HangsInTwoThreadsWithAProgramRunning) {
    char sleep[] = "/bin/sleep";
    char seconds[] = "600";
    char* argv[] = {sleep, seconds, nullptr};
    pid_t sleeper = -1;
    ASSERT_EQ(posix_spawn(&sleeper, sleep, nullptr, nullptr, argv, environ), 0);
    std::printf("sleeper %d\n", static_cast<int>(sleeper));
    std::fflush(stdout);
    std::thread second(SecondThreadHangs);
    MainThreadHangs();
    second.join();
}

} // namespace
