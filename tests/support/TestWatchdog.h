// A hard limit on every test of a test program. A test still running at its limit is ended: its
// name and the stack of every thread of the process, and of every program it started, go to
// standard error, and the process aborts. A hung test then says where it hung, within the limit,
// instead of holding the run until CTest's time-out for the whole suite ends it without a word.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TestWatchdog : public testing::EmptyTestEventListener {
public:
    // Above the slowest healthy test of the window and end-to-end suites on a loaded machine with
    // two cores, and below CTest's time-out of a suite of one test (300 s), so that the stacks
    // are taken before CTest kills the process.
    static constexpr std::chrono::seconds kDefaultLimit{210};

    explicit TestWatchdog(std::chrono::seconds limit);
    ~TestWatchdog() override;
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

    // KVT_TEST_TIME_LIMIT (whole seconds, 0: no limit) when it is set, else the default.
    static std::chrono::seconds LimitFromEnvironment();
    // Appends a watchdog with that limit to GoogleTest's listeners, when the limit is not 0.
    static void Install();

    void OnTestStart(const testing::TestInfo& test) override;
    void OnTestEnd(const testing::TestInfo& test) override;

private:
    void Watch();
    [[noreturn]] void Expire(const std::string& test);

    const std::chrono::seconds m_limit;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::string m_test;
    bool m_ending = false;
    std::thread m_thread;
};
