// The generous wait of tests that watch another thread or process, and polling until a
// condition holds within it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace test_wait {

// Long enough for what must come on a loaded machine; only a failing test waits it out.
inline constexpr std::uint32_t kWaitMs = 20000;
inline constexpr std::chrono::milliseconds kWait{kWaitMs};

// Polls until the condition holds; false when it never did within the limit.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = kWait) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace test_wait
