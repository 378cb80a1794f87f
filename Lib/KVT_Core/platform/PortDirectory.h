// Serial port numbers and their tty devices. Ports keep the numbers 1 to 256 and the names
// "COMn"; this directory says which device each number opens: USB adapters first, by their
// persistent names, then the other serial devices. ORVANE_PORT_<n>=<tty path> maps any number
// to any tty, which is how a pseudo-terminal or a device the listing misses is reached.
#pragma once

#include "KVT_Export.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class KVT_CORE_API PortDirectory {
public:
    static constexpr std::uint16_t kFirstPort = 1;
    static constexpr std::uint16_t kLastPort = 256;
    // The emulator link, offered as "SIM".
    static constexpr std::uint16_t kEmulatorPort = 65535;

    // Lists the devices below the folder (DefaultDeviceFolder unless one is given).
    explicit PortDirectory(std::filesystem::path deviceFolder = DefaultDeviceFolder());

    // The folder every directory built without one lists: the system's "/dev", unless a test
    // points the transports' port probe at a folder of its own. An empty folder means "/dev".
    static std::filesystem::path DefaultDeviceFolder();
    static void SetDefaultDeviceFolder(std::filesystem::path folder);

    // The device that the port number opens; empty for a number that maps to none.
    std::string DevicePath(std::uint16_t port) const;
    // Every port number that maps to a device, ascending, with its device.
    std::vector<std::pair<std::uint16_t, std::string>> Ports() const;
    // "COM3" for port 3, "SIM" for the emulator link.
    static std::string PortName(std::uint16_t port);
    // Why the number is no port, for a message; empty for 1 to 256 and the emulator's 65535.
    static std::string NumberProblem(std::int32_t port);

private:
    // The serial devices in port order, without the numbers the environment maps.
    std::vector<std::string> ListDevices() const;
    static std::string MappedPath(std::uint16_t port);

    std::filesystem::path m_deviceFolder;
};
