// Sets the receive latency of every USB-serial adapter the ftdi_sio driver serves, through the
// latency_timer of its sysfs entry: the driver holds received bytes that long before handing
// them on, which slows the controllers' byte-by-byte echo. Each step is one line of the GUI log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class UsbSerialLatency {
public:
    // Receives each log line whole, its leading blank and line feed included.
    using LineSink = std::function<void(const std::string& line)>;

    static constexpr const char* kLogSource = "FTDIConfig";
    static constexpr const char* kSystemRoot = "/sys";
    static constexpr const char* kDriverName = "ftdi_sio";

    // The root stands for /sys, so that tests can lay out a tree of their own.
    UsbSerialLatency(std::filesystem::path sysfsRoot, LineSink log);

    // Every device of the driver in name order. A latency of 0 only reads and logs. True when
    // the device list could be read and the last device handled succeeded.
    bool SetForAllDevices(std::uint8_t latency);

    // One device's latency file. True when the last call succeeded: the write, or the read when
    // nothing is written.
    bool SetForDevice(const std::filesystem::path& latencyFile, std::uint8_t latency);

    // <root>/bus/usb-serial/devices: one entry per USB-serial port, of any driver.
    std::filesystem::path DeviceList() const;

    // The number a latency_timer attribute holds ("16\n"); nothing when it starts with none.
    static std::optional<int> ParseValue(std::string_view text);

private:
    bool IsDriversDevice(const std::filesystem::path& device) const;
    void LogFailure(int error);

    std::filesystem::path m_root;
    LineSink m_log;
};
