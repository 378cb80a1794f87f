/*
 * Walks the USB-serial port entries under the sysfs root, keeps those whose driver link names
 * ftdi_sio, and reads and then rewrites the latency_timer of each. SetForAllDevices leads the walk
 * and calls SetForDevice, which can also be used alone on one file. A device that fails does not
 * stop the ones after it. The log sink is called without a test, so it must hold a callable.
 */
#include "UsbSerialLatency.h"

#include "base/ScopedDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads at offset 0 without moving the file position. An empty file and a failed read both give
// nothing.
std::optional<int> ReadNumber(int fd) {
    char buffer[32] = {};
    const ssize_t length = ::pread(fd, buffer, sizeof buffer, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    // The view carries the length read, since 32 bytes would fill the buffer and leave no
    // terminating zero.
    return UsbSerialLatency::ParseValue(std::string_view(buffer, static_cast<std::size_t>(length)));
}

bool WriteNumber(int fd, int value) {
    const std::string text = std::to_string(value) + "\n";
    // A plain file of a test tree would keep the old number's tail; a sysfs attribute ignores it.
    static_cast<void>(::ftruncate(fd, 0));
    // A partial write counts as a failure.
    return ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// The entries' names in byte order, so the log lists them the same way on every start.
std::vector<std::string> SortedNames(const fs::path& folder, std::error_code& error) {
    std::vector<std::string> names;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

UsbSerialLatency::UsbSerialLatency(fs::path sysfsRoot, LineSink log)
    : m_root(std::move(sysfsRoot)), m_log(std::move(log)) {}

std::optional<int> UsbSerialLatency::ParseValue(std::string_view text) {
    int value = 0;
    // Parsing stops at the first character that is no digit, so "16\n" gives 16. Leading blanks
    // are not skipped, and a number too large for int gives nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

fs::path UsbSerialLatency::DeviceList() const {
    return m_root / "bus" / "usb-serial" / "devices";
}

bool UsbSerialLatency::SetForAllDevices(std::uint8_t latency) {
    const fs::path list = DeviceList();
    m_log(" Searching FTDI drivers in the Registry: " + list.string() + "\n");
    std::error_code error;
    const std::vector<std::string> names = SortedNames(list, error);
    // A listing that breaks off midway also sets the error, so a partial list of names is not
    // used.
    if (error) {
        LogFailure(error.value());
        return false;
    }
    // Stays true when no entry belongs to the driver.
    bool result = true;
    for (const std::string& name : names) {
        if (!IsDriversDevice(list / name)) {
            continue;
        }
        m_log(" Driver found: " + name + "\n");
        result = SetForDevice(list / name / "latency_timer", latency);
    }
    return result;
}

bool UsbSerialLatency::SetForDevice(const fs::path& latencyFile, std::uint8_t latency) {
    m_log(" Editing " + latencyFile.string() + "\n");
    const ScopedDescriptor file(::open(latencyFile.c_str(), O_RDWR | O_CLOEXEC));
    if (file.Get() < 0) {
        LogFailure(errno);
        return false;
    }
    const std::optional<int> current = ReadNumber(file.Get());
    // A value that could not be read is logged as 0.
    m_log(" LatencyTimer value is " + std::to_string(current.value_or(0)) + "\n");
    if (latency == 0) {
        return current.has_value();
    }
    // Written whether or not the read succeeded: the old value does not matter.
    const bool written = WriteNumber(file.Get(), latency);
    m_log(" New LatencyTimer value is " + std::to_string(latency) + "\n");
    return written;
}

bool UsbSerialLatency::IsDriversDevice(const fs::path& device) const {
    std::error_code error;
    // The link is read, not followed: only the last component of its target is compared. An entry
    // without a driver link sets the error and is skipped.
    const fs::path driver = fs::read_symlink(device / "driver", error);
    return !error && driver.filename() == kDriverName;
}

void UsbSerialLatency::LogFailure(int error) {
    m_log(" RegKey.Create FAIL!  " + std::to_string(error) + " \n");
}
