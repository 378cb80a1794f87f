// The core's millisecond tick (32 bits, wrapping) and its waits, behind a clock that tests can
// replace to run time-outs without waiting.
#pragma once

#include "KVT_Export.h"

#include <atomic>
#include <chrono>
#include <cstdint>

class KVT_CORE_API TickClock {
public:
    virtual ~TickClock();
    // Milliseconds on a clock that never steps back; wraps to 0 after about 49.7 days.
    virtual std::uint32_t Now() const = 0;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
    // Waits until the descriptor has input or the time has passed; true when it has input.
    virtual bool WaitReadable(int descriptor, std::chrono::milliseconds limit);

    // Milliseconds from one tick to a later one, also across a wrap.
    static std::uint32_t Elapsed(std::uint32_t from, std::uint32_t to) { return to - from; }
};

// The system's steady clock.
class KVT_CORE_API SteadyTickClock : public TickClock {
public:
    std::uint32_t Now() const override;
    void Sleep(std::chrono::milliseconds duration) override;

    // A steady-clock reading as a tick: its milliseconds, keeping the low 32 bits.
    static std::uint32_t TickOf(std::chrono::steady_clock::duration sinceEpoch);
};

// For tests: stands still until moved; sleeping moves it at once.
class KVT_CORE_API ManualTickClock : public TickClock {
public:
    explicit ManualTickClock(std::uint32_t start = 0) : m_now(start) {}
    std::uint32_t Now() const override { return m_now.load(); }
    void Sleep(std::chrono::milliseconds duration) override;
    // Looks once, without waiting; when nothing is there, the time passes at once.
    bool WaitReadable(int descriptor, std::chrono::milliseconds limit) override;
    void Advance(std::uint32_t milliseconds) { m_now.fetch_add(milliseconds); }

private:
    std::atomic<std::uint32_t> m_now;
};

// The process's clock: the steady one unless a test has set another.
KVT_CORE_API TickClock& CurrentTickClock();
// Makes the clock the process's; null brings the steady one back. The caller keeps the clock
// alive while it is set.
KVT_CORE_API void SetTickClock(TickClock* clock);

KVT_CORE_API std::uint32_t GetTickCount();
KVT_CORE_API void SleepFor(std::chrono::milliseconds duration);
KVT_CORE_API bool WaitReadable(int descriptor, std::chrono::milliseconds limit);
