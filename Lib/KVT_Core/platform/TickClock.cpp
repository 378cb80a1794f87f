#include "platform/TickClock.h"

#include <poll.h>

#include <cerrno>
#include <thread>

namespace {

std::atomic<TickClock*> g_currentClock{nullptr};

// Never destroyed, so a static destructor that still reads the tick finds a clock.
TickClock& SteadyClock() {
    static SteadyTickClock* const steady = new SteadyTickClock;
    return *steady;
}

// Polls the descriptor for input, at most the time given; an interrupted poll is retried.
bool PollReadable(int descriptor, int milliseconds) {
    pollfd watched{descriptor, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (watched.revents & POLLIN) != 0;
}

} // namespace

TickClock::~TickClock() = default;

bool TickClock::WaitReadable(int descriptor, std::chrono::milliseconds limit) {
    return PollReadable(descriptor, static_cast<int>(limit.count()));
}

std::uint32_t SteadyTickClock::TickOf(std::chrono::steady_clock::duration sinceEpoch) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds.count()));
}

std::uint32_t SteadyTickClock::Now() const {
    return TickOf(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyTickClock::Sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

void ManualTickClock::Sleep(std::chrono::milliseconds duration) {
    Advance(static_cast<std::uint32_t>(duration.count()));
    // Lets the threads that a sleeping loop waits for run, as a real sleep would.
    std::this_thread::yield();
}

bool ManualTickClock::WaitReadable(int descriptor, std::chrono::milliseconds limit) {
    if (PollReadable(descriptor, 0)) {
        return true;
    }
    Sleep(limit);
    return false;
}

TickClock& CurrentTickClock() {
    TickClock* const set = g_currentClock.load(std::memory_order_acquire);
    return set != nullptr ? *set : SteadyClock();
}

void SetTickClock(TickClock* clock) {
    g_currentClock.store(clock, std::memory_order_release);
}

std::uint32_t GetTickCount() {
    return CurrentTickClock().Now();
}

void SleepFor(std::chrono::milliseconds duration) {
    CurrentTickClock().Sleep(duration);
}

bool WaitReadable(int descriptor, std::chrono::milliseconds limit) {
    return CurrentTickClock().WaitReadable(descriptor, limit);
}
