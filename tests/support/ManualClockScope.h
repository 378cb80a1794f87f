// Runs a test on a manual clock that stands still until sleeps or the test move it, and puts
// back the clock the process had before.
#pragma once

#include "platform/TickClock.h"

#include <cstdint>

class ManualClockScope {
public:
    explicit ManualClockScope(std::uint32_t start = 1000)
        : m_previous(CurrentTickClock()), m_clock(start) {
        SetTickClock(&m_clock);
    }
    ~ManualClockScope() { SetTickClock(&m_previous); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    ManualTickClock& Clock() { return m_clock; }

private:
    TickClock& m_previous;
    ManualTickClock m_clock;
};
