#include "base/MemoryStatus.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <sstream>

MemoryStatus ReadMemoryStatus() {
    MemoryStatus status;
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        status.total = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
    }
    std::ifstream meminfo("/proc/meminfo");
    std::ostringstream text;
    text << meminfo.rdbuf();
    status.available = AvailableBytesOfMeminfo(text.str());
    return status;
}

std::uint64_t AvailableBytesOfMeminfo(const std::string& meminfo) {
    std::istringstream lines(meminfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kilobytes = 0;
        if (fields >> name >> kilobytes && name == "MemAvailable:") {
            return kilobytes * 1024;
        }
    }
    return 0;
}

std::vector<std::string> MemoryLogTexts(const MemoryStatus& status) {
    return {"Memory (total)  : " + std::to_string(status.total),
            "Memory (avail)  : " + std::to_string(status.available)};
}
