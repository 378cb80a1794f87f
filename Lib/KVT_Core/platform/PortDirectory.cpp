/*
 * Turns port numbers into tty device paths by scanning the device folder afresh on each query and
 * laying the environment's mappings over the result. An unmapped port's number is its place in the
 * scan, counted from 1, so adding or removing a device can shift the numbers after it. The default
 * folder is state shared by the process behind a mutex, and a directory keeps its own copy from
 * construction, so a later change of the default does not reach it.
 */
#include "platform/PortDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Names with a number at the end sort by that number, so ttyS2 comes before ttyS10.
bool NaturalLess(const std::string& left, const std::string& right) {
    // Splits off the trailing digits: "ttyS10" becomes ("ttyS", 10). A name without them gets -1,
    // which puts it ahead of the same stem with number 0.
    const auto split = [](const std::string& name) {
        std::size_t digits = name.size();
        while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') {
            --digits;
        }
        const std::string number = name.substr(digits);
        return std::make_pair(name.substr(0, digits),
                              number.empty() ? -1L : std::strtol(number.c_str(), nullptr, 10));
    };
    return split(left) < split(right);
}

// The names in the folder that start with the prefix, in natural order.
std::vector<std::string> NamesWithPrefix(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that is missing or unreadable sets the error and gives an empty list; an error
    // midway ends the scan with the names found so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) {
            names.push_back(name);
        }
    }
    // Directory iteration has no specified order, and port numbers come from positions in this
    // list, so it must be sorted to be repeatable.
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

// The device a path leads to, for telling whether two names open the same device.
std::string DeviceOf(const fs::path& path) {
    std::error_code error;
    // Follows symbolic links, so a by-id link and the ttyUSB0 it points to give the same string; a
    // path that cannot be resolved stands for itself.
    const fs::path resolved = fs::canonical(path, error);
    return error ? path.string() : resolved.string();
}

std::mutex g_defaultFolderLock;
fs::path g_defaultFolder = "/dev";

} // namespace

fs::path PortDirectory::DefaultDeviceFolder() {
    std::lock_guard<std::mutex> guard(g_defaultFolderLock);
    return g_defaultFolder;
}

void PortDirectory::SetDefaultDeviceFolder(fs::path folder) {
    std::lock_guard<std::mutex> guard(g_defaultFolderLock);
    g_defaultFolder = folder.empty() ? fs::path("/dev") : std::move(folder);
}

PortDirectory::PortDirectory(fs::path deviceFolder) : m_deviceFolder(std::move(deviceFolder)) {}

std::string PortDirectory::MappedPath(std::uint16_t port) {
    const std::string variable = "ORVANE_PORT_" + std::to_string(port);
    const char* mapped = std::getenv(variable.c_str());
    // An unset variable and one set to nothing both come back empty, which callers take as no
    // mapping.
    return mapped == nullptr ? std::string() : std::string(mapped);
}

std::vector<std::string> PortDirectory::ListDevices() const {
    std::vector<std::string> devices;
    std::set<std::string> seen;
    const auto add = [&](const fs::path& path) {
        // Only the first name of a device is kept, so an adapter listed by its by-id name does not
        // take a second number as ttyUSB0.
        if (seen.insert(DeviceOf(path)).second) {
            devices.push_back(path.string());
        }
    };
    // USB adapters by their persistent names first: they keep their numbers across replugging.
    const fs::path byId = m_deviceFolder / "serial" / "by-id";
    for (const std::string& name : NamesWithPrefix(byId, "")) {
        add(byId / name);
    }
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        for (const std::string& name : NamesWithPrefix(m_deviceFolder, prefix)) {
            add(m_deviceFolder / name);
        }
    }
    return devices;
}

std::string PortDirectory::DevicePath(std::uint16_t port) const {
    // The emulator's 65535 falls outside this range too, so it has no device path.
    if (port < kFirstPort || port > kLastPort) {
        return {};
    }
    const std::string mapped = MappedPath(port);
    if (!mapped.empty()) {
        return mapped;
    }
    const std::vector<std::string> devices = ListDevices();
    return port <= devices.size() ? devices[port - 1] : std::string();
}

std::vector<std::pair<std::uint16_t, std::string>> PortDirectory::Ports() const {
    const std::vector<std::string> devices = ListDevices();
    std::vector<std::pair<std::uint16_t, std::string>> ports;
    for (std::uint16_t port = kFirstPort; port <= kLastPort; ++port) {
        std::string path = MappedPath(port);
        // A mapping replaces the listed device without moving the others: with port 2 mapped, the
        // second device is left out and port 3 still opens the third.
        if (path.empty() && port <= devices.size()) {
            path = devices[port - 1];
        }
        if (!path.empty()) {
            ports.emplace_back(port, std::move(path));
        }
    }
    return ports;
}

std::string PortDirectory::PortName(std::uint16_t port) {
    return port == kEmulatorPort ? std::string("SIM") : "COM" + std::to_string(port);
}

// Takes a signed 32-bit number so that 65537 or -1 is refused as it stands; narrowed to 16 bits
// first, 65537 would pass as port 1.
std::string PortDirectory::NumberProblem(std::int32_t port) {
    if ((port >= kFirstPort && port <= kLastPort) || port == kEmulatorPort) {
        return {};
    }
    return "port " + std::to_string(port) + ": ports are " + std::to_string(kFirstPort) + "-" +
           std::to_string(kLastPort) + " or " + std::to_string(kEmulatorPort) + " (\"SIM\")";
}
