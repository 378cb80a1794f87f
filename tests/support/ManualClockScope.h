// Runs a test on a manual clock that stands still until sleeps or the test move it, and puts
// the process's clock back afterwards.
#pragma once

#include "platform/TickClock.h"

#include <cstdint>

class ManualClockScope {
public:
    explicit ManualClockScope(std::uint32_t start = 1000) : m_clock(start) {
        SetTickClock(&m_clock);
    }
    ~ManualClockScope() { SetTickClock(nullptr); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    ManualTickClock& Clock() { return m_clock; }

private:
    ManualTickClock m_clock;
};
