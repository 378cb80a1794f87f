// A tick that stands still, while every sleep and every wait for input takes a moment of real
// time: a thread waiting for a controller's answer waits on, however long, until the test moves
// the tick or puts the steady clock back. No time-out of an exchange can end the wait, only the
// thread's own stop.
#pragma once

#include "platform/TickClock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class StandingClock : public TickClock {
public:
    // Stands at the process's tick now.
    StandingClock() : m_now(GetTickCount()) {}
    std::uint32_t Now() const override { return m_now.load(); }
    void Sleep(std::chrono::milliseconds /*duration*/) override {
        std::this_thread::sleep_for(kMoment);
    }
    bool WaitReadable(int descriptor, std::chrono::milliseconds /*limit*/) override {
        return TickClock::WaitReadable(descriptor, kMoment);
    }
    void Advance(std::uint32_t milliseconds) { m_now.fetch_add(milliseconds); }

private:
    static constexpr std::chrono::milliseconds kMoment{1};
    std::atomic<std::uint32_t> m_now;
};

// Makes a standing clock the process's for its lifetime, then puts back the one it had.
class StandingClockScope {
public:
    StandingClockScope() : m_previous(CurrentTickClock()) { SetTickClock(&m_clock); }
    ~StandingClockScope() { SetTickClock(&m_previous); }
    StandingClockScope(const StandingClockScope&) = delete;
    StandingClockScope& operator=(const StandingClockScope&) = delete;

    StandingClock& Clock() { return m_clock; }

private:
    TickClock& m_previous;
    StandingClock m_clock;
};
