// For tests that drive a protocol over a real line to the simulator: every wait for input may
// last a few times its limit in real time, and the tick counts only a share of that wait, so a
// time-out ends as late as the patience allows. A busy test machine (sanitizers, several suites
// sharing two cores) can hold the simulator's reply or the reader's wake-up past a time-out that
// a controller keeps with ease; these tests are about what is said on the line, not about how
// fast. Sleeps stay real, so the pacing between characters and the waits of a power cycle keep
// their length against the simulator, which runs on real time.
#pragma once

#include "platform/TickClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

class PatientClock : public TickClock {
public:
    static constexpr int kPatience = 4;

    explicit PatientClock(int patience = kPatience) : m_patience(patience) {}

    std::uint32_t Now() const override {
        const std::int64_t seen = RealMicroseconds() - m_unseenMicroseconds.load();
        // Two threads waiting at once both hide their waits: the tick then stands rather than
        // steps back.
        std::int64_t last = m_lastMicroseconds.load();
        while (seen > last && !m_lastMicroseconds.compare_exchange_weak(last, seen)) {
        }
        return static_cast<std::uint32_t>(std::max(seen, last) / 1000);
    }
    void Sleep(std::chrono::milliseconds duration) override { m_steady.Sleep(duration); }
    // From here on the tick reads as the steady clock's, so a tick taken before the clock was
    // set compares with one taken after it.
    void CatchUp() {
        m_unseenMicroseconds.store(0);
        m_lastMicroseconds.store(0);
    }
    // Moves the tick on at once by the duration, as if it had passed.
    void Skip(std::chrono::milliseconds duration) {
        m_unseenMicroseconds.fetch_sub(
            std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    }
    bool WaitReadable(int descriptor, std::chrono::milliseconds limit) override {
        const std::int64_t before = RealMicroseconds();
        const bool readable = TickClock::WaitReadable(descriptor, limit * m_patience);
        const std::int64_t waited = RealMicroseconds() - before;
        m_unseenMicroseconds.fetch_add(waited - waited / m_patience);
        return readable;
    }

private:
    static std::int64_t RealMicroseconds() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    const int m_patience;
    SteadyTickClock m_steady;
    std::atomic<std::int64_t> m_unseenMicroseconds{0};
    mutable std::atomic<std::int64_t> m_lastMicroseconds{0};
};

// Makes the patient clock (or the given one) the process's while it lives, unless a test has set
// a clock of its own already. The clocks themselves are never destroyed: a comms thread that a
// test leaves running past its end may still read them.
class PatientClockScope {
public:
    explicit PatientClockScope(PatientClock& clock = Clock()) : m_clock(clock) {
        if (dynamic_cast<SteadyTickClock*>(&CurrentTickClock()) != nullptr) {
            m_clock.CatchUp();
            SetTickClock(&m_clock);
            m_set = true;
        }
    }
    ~PatientClockScope() {
        if (m_set && &CurrentTickClock() == &m_clock) {
            SetTickClock(nullptr);
        }
    }
    PatientClockScope(const PatientClockScope&) = delete;
    PatientClockScope& operator=(const PatientClockScope&) = delete;

    static PatientClock& Clock() {
        static PatientClock* const clock = new PatientClock;
        return *clock;
    }
    // The steady clock's waits at their real length, with a tick that can be moved on: for the
    // suites whose time-outs keep their length.
    static PatientClock& Unhurried() {
        static PatientClock* const clock = new PatientClock(1);
        return *clock;
    }

private:
    PatientClock& m_clock;
    bool m_set = false;
};
