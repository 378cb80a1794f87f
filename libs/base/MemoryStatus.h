// The machine's physical memory as start-up logs it, in bytes: counts above 2 GiB are the rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MemoryStatus {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};

// The total from sysinfo, the available memory from the kernel's estimate "MemAvailable" (free
// memory alone leaves out the caches the kernel gives back on demand); 0 for what cannot be read.
MemoryStatus ReadMemoryStatus();

// The bytes of "MemAvailable:" in the text of /proc/meminfo (given in kB); 0 without it.
std::uint64_t AvailableBytesOfMeminfo(const std::string& meminfo);

// The two start-up log lines, total first.
std::vector<std::string> MemoryLogTexts(const MemoryStatus& status);
