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

[[gnu::noinline]] void MainThreadHangs() { WaitForever(); }
[[gnu::noinline]] void SecondThreadHangs() { WaitForever(); }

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
