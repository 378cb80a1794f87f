/*
 * Keeps a wait that ends in one of three ways and does not block: the caller polls it as often as
 * it likes. Poll and GoOn move the state only out of kWaiting, so the first ending stands.
 * WaitAgain alone leads back, and only from kBoundPassed.
 */
#include "updater/ClosingProgramWait.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <utility>

ClosingProgramWait::ClosingProgramWait(std::function<bool()> running,
                                       std::chrono::milliseconds bound,
                                       std::function<Clock::time_point()> now)
    : m_running(std::move(running)), m_bound(bound), m_now(std::move(now)),
      m_deadline(m_now() + bound) {}

bool ClosingProgramWait::ProcessRuns(pid_t process) {
    // Signal 0 sends nothing and only checks the process; EPERM means that it exists but may not
    // be signalled.
    return ::kill(process, 0) == 0 || errno == EPERM;
}

ClosingProgramWait::State ClosingProgramWait::Poll() {
    if (m_state != State::kWaiting) {
        return m_state;
    }
    if (!m_running()) {
        m_state = State::kProgramEnded;
    } else if (m_now() >= m_deadline) {
        m_state = State::kBoundPassed;
    }
    return m_state;
}

void ClosingProgramWait::GoOn() {
    if (m_state == State::kWaiting) {
        m_state = State::kUserWentOn;
    }
}

void ClosingProgramWait::WaitAgain() {
    if (m_state == State::kBoundPassed) {
        m_state = State::kWaiting;
        m_deadline = m_now() + m_bound;
    }
}

std::chrono::milliseconds ClosingProgramWait::Left() const {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - m_now()),
                    std::chrono::milliseconds(0));
}
