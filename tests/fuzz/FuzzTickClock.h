// The fuzz targets' clock: a manual clock whose sleeps only move the time on. The targets run on
// one thread, so there is nobody a sleep should hand the processor to, and a yield on every
// simulated millisecond would cost most of their time.
#pragma once

#include "platform/TickClock.h"

#include <chrono>
#include <cstdint>

class FuzzTickClock : public ManualTickClock {
public:
    void Sleep(std::chrono::milliseconds duration) override {
        Advance(static_cast<std::uint32_t>(duration.count()));
    }

    // Makes one such clock the process's, on the first call.
    static void Use() {
        static FuzzTickClock clock;
        SetTickClock(&clock);
    }
};
