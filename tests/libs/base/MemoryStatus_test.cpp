/*
 * Checks that memory figures stay 64-bit byte counts, from the kernel's meminfo text to the two
 * log lines, and that a reading of the running machine is plausible.
 */
#include "base/MemoryStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace memory_status_test {

TEST(MemoryStatus, LogLinesCarryByteCountsBeyond32Bits) {
    const MemoryStatus status{34359738368u, 6442450944u};
    EXPECT_EQ(MemoryLogTexts(status), (std::vector<std::string>{"Memory (total)  : 34359738368",
                                                                "Memory (avail)  : 6442450944"}));
}

TEST(MemoryStatus, AvailableMemoryIsTheKernelsEstimateInBytes) {
    // The kernel's kB are 1024 bytes: 6291456 * 1024 = 6442450944. Without the MemAvailable line,
    // or without a number after it, the result is 0; MemFree does not stand in for it.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"MemTotal:       32826484 kB\nMemFree:         1032 kB\nMemAvailable:   6291456 kB\n",
         6442450944u},
        {"MemTotal:       32826484 kB\nMemFree:         1032 kB\n", 0},
        {"MemAvailable:", 0},
        {"", 0},
    };
    for (const auto& [meminfo, bytes] : cases) {
        EXPECT_EQ(AvailableBytesOfMeminfo(meminfo), bytes) << meminfo;
    }
}

TEST(MemoryStatus, TheRunningMachineHasMemoryAndLessIsAvailableThanThereIs) {
    const MemoryStatus status = ReadMemoryStatus();
    EXPECT_GT(status.total, 0u);
    EXPECT_GT(status.available, 0u);
    EXPECT_LE(status.available, status.total);
}

} // namespace memory_status_test
