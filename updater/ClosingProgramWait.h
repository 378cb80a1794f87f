// The updater's wait for the program that is closing, looked at step by step so that a window can
// show it while its events go on, and its user can end it: the wait ends when the program has
// ended, when the bound has passed with the program still running (the run then asks whether to
// wait again), or when the user goes on without waiting. No wx, and its clock is handed in.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

class ClosingProgramWait {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { kWaiting, kProgramEnded, kBoundPassed, kUserWentOn };

    // running: whether the program still runs; now: the clock the bound is kept on.
    ClosingProgramWait(std::function<bool()> running, std::chrono::milliseconds bound,
                       std::function<Clock::time_point()> now = Clock::now);

    // The program that runs under the process id (a process of another user's counts too).
    static bool ProcessRuns(pid_t process);

    // Looks at the program and the clock. A program that has ended ends the wait even after the
    // bound; once the wait has ended, it stays so.
    State Poll();
    // The user goes on while the program runs.
    void GoOn();
    // After the bound passed: a new wait as long, from now.
    void WaitAgain();

    std::chrono::milliseconds Bound() const { return m_bound; }
    // How long the wait has left, never below zero.
    std::chrono::milliseconds Left() const;

private:
    std::function<bool()> m_running;
    std::chrono::milliseconds m_bound;
    std::function<Clock::time_point()> m_now;
    Clock::time_point m_deadline;
    State m_state = State::kWaiting;
};
