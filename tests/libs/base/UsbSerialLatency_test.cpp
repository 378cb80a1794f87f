/*
 * Runs the latency setter against a made-up sysfs tree and compares its log, its result and the
 * files it leaves behind, so neither an adapter nor its kernel driver is needed. FakeSysfs builds
 * the tree port by port; SetAll walks it and returns a Walk with the result and the log lines in
 * the order they came. SetAllUnprivileged does the same in a child process, for the case that
 * depends on file permissions. The expected log is put together by SearchLine, DeviceLines and
 * Joined, and the latency files are read back through FakeSysfs.
 */
#include "base/UsbSerialLatency.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace usb_serial_latency_test {

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out: the device list holds one link per port to the
// device's folder, whose "driver" links to the driver's folder.
class FakeSysfs {
public:
    // The device list is made even when no port is added, so the case of a missing list uses a
    // bare TempFolder instead.
    FakeSysfs() {
        fs::create_directories(List());
        // Readable by the unprivileged user the read-only case runs as.
        fs::permissions(m_folder.Path(), fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
    }

    const fs::path& Root() const { return m_folder.Path(); }
    fs::path List() const { return Root() / "bus" / "usb-serial" / "devices"; }
    fs::path LatencyFile(const std::string& port) const {
        return Root() / "devices" / port / "latency_timer";
    }

    // An empty driver name makes a port without a "driver" link. The latency text is written as
    // given, so a case can store a number with its newline, a word or nothing.
    void AddPort(const std::string& port, const std::string& driver, const std::string& latency) {
        const fs::path device = Root() / "devices" / port;
        const fs::path driverFolder = Root() / "bus" / "usb-serial" / "drivers" / driver;
        fs::create_directories(device);
        fs::create_directories(driverFolder);
        if (!driver.empty()) {
            // The target is relative to the folder that holds the link: for ttyUSB0 under ftdi_sio
            // it is ../../bus/usb-serial/drivers/ftdi_sio.
            fs::create_directory_symlink(fs::relative(driverFolder, device), device / "driver");
        }
        std::ofstream(LatencyFile(port)) << latency;
        fs::create_directory_symlink(fs::relative(device, List()), List() / port);
    }

    // Gives the whole file with its newline, so a set value compares as "1\n" and not "1". A file
    // that cannot be opened gives the same empty text as an empty one.
    std::string Latency(const std::string& port) const {
        std::ifstream in(LatencyFile(port));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    TempFolder m_folder;
};

struct Walk {
    bool result = false;
    std::vector<std::string> lines;
};

Walk SetAll(const fs::path& root, std::uint8_t latency) {
    Walk walk;
    UsbSerialLatency setter(root, [&](const std::string& line) { walk.lines.push_back(line); });
    walk.result = setter.SetForAllDevices(latency);
    return walk;
}

// The walk as a user without the right to write the attributes, which is how the program runs:
// root may write a read-only file, so a test run by root walks in a child process that gives
// its rights up first. The lines come back over a pipe, one a record ending in a zero byte.
Walk SetAllUnprivileged(const fs::path& root, std::uint8_t latency) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    // The child leaves through _exit, so it neither runs the exit handlers nor flushes the stdio
    // buffers it inherited from the test program.
    if (child == 0) {
        ::close(pipeEnds[0]);
        constexpr uid_t kNobody = 65534;
        // The group is given up first: once the user is no longer root, the process may not change
        // its group. A test run by an ordinary user skips this and walks as that user.
        if (::geteuid() == 0 && (::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                 ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            ::_exit(3);
        }
        const Walk walk = SetAll(root, latency);
        std::string records;
        for (const std::string& line : walk.lines) {
            records += line + '\0';
        }
        // The exit status carries the walk's result as 0 (true) or 1 (false); 3 means the rights
        // could not be given up and 4 that the records were not written in full.
        const bool written = ::write(pipeEnds[1], records.data(), records.size()) ==
                             static_cast<ssize_t>(records.size());
        ::_exit(!written ? 4 : walk.result ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    // The read loop ends when no process holds the writing end any more, which is why the parent
    // closes its own copy first. A chunk may stop in the middle of a record, so splitting waits
    // until everything has arrived.
    std::string records;
    char buffer[512];
    for (ssize_t length; (length = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        records.append(buffer, static_cast<std::size_t>(length));
    }
    ::close(pipeEnds[0]);
    // Waiting comes after reading: a child blocked on a full pipe would never exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "child status " << status;
    Walk walk;
    walk.result = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The log lines end in a newline of their own, so only the zero byte can part them: "a\n" and
    // "b\n" travel as "a\n\0b\n\0" and come back unchanged.
    std::istringstream in(records);
    for (std::string line; std::getline(in, line, '\0');) {
        walk.lines.push_back(line);
    }
    return walk;
}

std::string SearchLine(const FakeSysfs& sysfs) {
    return " Searching FTDI drivers in the Registry: " + sysfs.List().string() + "\n";
}

// A newValue of 0 stands for a walk that only reads, and its last line is left out: 16 and 1 give
// four lines, 16 and 0 give three.
std::vector<std::string> DeviceLines(const FakeSysfs& sysfs, const std::string& port, int value,
                                     int newValue) {
    std::vector<std::string> lines = {
        " Driver found: " + port + "\n",
        " Editing " + (sysfs.List() / port / "latency_timer").string() + "\n",
        " LatencyTimer value is " + std::to_string(value) + "\n",
    };
    if (newValue != 0) {
        lines.push_back(" New LatencyTimer value is " + std::to_string(newValue) + "\n");
    }
    return lines;
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> lines;
    for (const auto& part : parts) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
}

// ttyUSB1 is added before ttyUSB0, so the expected order has to come from the names. The ports of
// another driver, or of none, leave no line in the log.
TEST(UsbSerialLatency, SetsEveryPortOfTheDriverInNameOrderAndLeavesOtherDriversAlone) {
    FakeSysfs sysfs;
    sysfs.AddPort("ttyUSB1", "ftdi_sio", "16\n");
    sysfs.AddPort("ttyUSB0", "ftdi_sio", "16\n");
    sysfs.AddPort("ttyUSB2", "pl2303", "16\n");
    sysfs.AddPort("ttyUSB3", "", "16\n");

    const Walk walk = SetAll(sysfs.Root(), 1);

    EXPECT_EQ(walk.lines, Joined({{SearchLine(sysfs)},
                                  DeviceLines(sysfs, "ttyUSB0", 16, 1),
                                  DeviceLines(sysfs, "ttyUSB1", 16, 1)}));
    EXPECT_TRUE(walk.result);
    EXPECT_EQ(sysfs.Latency("ttyUSB0"), "1\n");
    EXPECT_EQ(sysfs.Latency("ttyUSB1"), "1\n");
    EXPECT_EQ(sysfs.Latency("ttyUSB2"), "16\n") << "another driver's port";
    EXPECT_EQ(sysfs.Latency("ttyUSB3"), "16\n") << "a port without a driver";
}

// The result is true because the old value could be read; the same call on an empty file gives
// false, as the table further down shows.
TEST(UsbSerialLatency, ZeroOnlyReadsAndLogs) {
    FakeSysfs sysfs;
    sysfs.AddPort("ttyUSB0", "ftdi_sio", "16\n");
    const Walk walk = SetAll(sysfs.Root(), 0);
    EXPECT_EQ(walk.lines, Joined({{SearchLine(sysfs)}, DeviceLines(sysfs, "ttyUSB0", 16, 0)}));
    EXPECT_TRUE(walk.result);
    EXPECT_EQ(sysfs.Latency("ttyUSB0"), "16\n");
}

// The machine without the adapter's driver (or without any USB-serial port): the search line and
// one failure line with the system's error number.
TEST(UsbSerialLatency, NoDeviceListLogsTheSearchAndOneFailure) {
    TempFolder empty;
    std::vector<std::string> lines;
    UsbSerialLatency setter(empty.Path(), [&](const std::string& line) { lines.push_back(line); });
    EXPECT_FALSE(setter.SetForAllDevices(1));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         " Searching FTDI drivers in the Registry: " +
                             (empty.Path() / "bus/usb-serial/devices").string() + "\n",
                         " RegKey.Create FAIL!  " + std::to_string(ENOENT) + " \n"}));
}

// Without the right to write, a port logs its failure and the next port is still set.
TEST(UsbSerialLatency, AReadOnlyLatencyFileLogsItsFailureAndTheWalkGoesOn) {
    FakeSysfs sysfs;
    sysfs.AddPort("ttyUSB0", "ftdi_sio", "16\n");
    sysfs.AddPort("ttyUSB1", "ftdi_sio", "16\n");
    fs::permissions(sysfs.LatencyFile("ttyUSB0"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Everybody may write this one: when root runs the test, the child walks as another user, for
    // whom the owner's right to write would not be enough.
    fs::permissions(sysfs.LatencyFile("ttyUSB1"), fs::perms::all);

    const Walk walk = SetAllUnprivileged(sysfs.Root(), 1);

    // The failure line takes the place of the value lines, so the old 16 of ttyUSB0 is not logged
    // although its mode lets it be read.
    EXPECT_EQ(walk.lines,
              Joined({{SearchLine(sysfs), " Driver found: ttyUSB0\n",
                       " Editing " + (sysfs.List() / "ttyUSB0/latency_timer").string() + "\n",
                       " RegKey.Create FAIL!  " + std::to_string(EACCES) + " \n"},
                      DeviceLines(sysfs, "ttyUSB1", 16, 1)}));
    EXPECT_TRUE(walk.result) << "the last port handled was set";
    EXPECT_EQ(sysfs.Latency("ttyUSB0"), "16\n");
    EXPECT_EQ(sysfs.Latency("ttyUSB1"), "1\n");
}

// The value is written whether or not the old one could be read; an unreadable one logs as 0.
TEST(UsbSerialLatency, AnUnreadableValueLogsZeroAndIsStillWritten) {
    // In the last case nothing can be read and 0 asks for no write, so the walk has achieved
    // nothing and returns false; the other two succeed by writing.
    const struct {
        const char* contents;
        std::uint8_t latency;
        bool result;
        const char* after;
    } cases[] = {
        {"", 1, true, "1\n"},
        {"fast\n", 2, true, "2\n"},
        {"", 0, false, ""},
    };
    for (const auto& c : cases) {
        FakeSysfs sysfs;
        sysfs.AddPort("ttyUSB0", "ftdi_sio", c.contents);
        const Walk walk = SetAll(sysfs.Root(), c.latency);
        EXPECT_EQ(walk.lines,
                  Joined({{SearchLine(sysfs)}, DeviceLines(sysfs, "ttyUSB0", 0, c.latency)}))
            << '"' << c.contents << '"';
        EXPECT_EQ(walk.result, c.result) << '"' << c.contents << '"';
        EXPECT_EQ(sysfs.Latency("ttyUSB0"), c.after) << '"' << c.contents << '"';
    }
}

// Only the path is asked for and no walk is started, so the real ports of the machine are left
// alone.
TEST(UsbSerialLatency, ReadsTheSystemsDeviceListByDefault) {
    const UsbSerialLatency setter(UsbSerialLatency::kSystemRoot, [](const std::string&) {});
    EXPECT_EQ(setter.DeviceList(), fs::path("/sys/bus/usb-serial/devices"));
}

} // namespace usb_serial_latency_test
