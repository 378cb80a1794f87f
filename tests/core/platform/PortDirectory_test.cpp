/*
 * Checks how port numbers map to device paths. A directory lists a device folder, here a temporary
 * one filled with plain files and links, and numbers its ports from 1; environment variables can
 * override the numbering, and a number without a port yields an empty path. The default folder is
 * process-wide state, so the test that changes it puts it back.
 */
#include "platform/PortDirectory.h"

#include "support/DeviceFolderScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(PortDirectory, USBAdaptersFirstByPersistentNameThenTheOthers) {
    TempFolder dev;
    for (const char* name : {"ttyS10", "ttyS2", "ttyUSB1", "ttyUSB0", "ttyACM0", "null"}) {
        WriteWholeFile(dev / name, "");
    }
    fs::create_directories(dev.Path() / "serial" / "by-id");
    // The links cross over: the alphabetically first name points to ttyUSB1. Port 1 thus shows
    // that the persistent name decides the order, not the tty number.
    fs::create_symlink(dev.Path() / "ttyUSB1", dev.Path() / "serial/by-id/usb-Alpha_Cable-if00");
    fs::create_symlink(dev.Path() / "ttyUSB0", dev.Path() / "serial/by-id/usb-Beta_Cable-if00");

    const PortDirectory directory(dev.Path());
    EXPECT_EQ(directory.DevicePath(1), (dev.Path() / "serial/by-id/usb-Alpha_Cable-if00").string());
    EXPECT_EQ(directory.DevicePath(2), (dev.Path() / "serial/by-id/usb-Beta_Cable-if00").string());
    EXPECT_EQ(directory.DevicePath(3), (dev.Path() / "ttyACM0").string());
    // Numbers are compared as numbers: plain text order would put ttyS10 before ttyS2.
    EXPECT_EQ(directory.DevicePath(4), (dev.Path() / "ttyS2").string());
    EXPECT_EQ(directory.DevicePath(5), (dev.Path() / "ttyS10").string());
    EXPECT_EQ(directory.DevicePath(6), "");
    EXPECT_EQ(directory.DevicePath(0), "");
    EXPECT_EQ(directory.DevicePath(257), "");
    // Two adapters, one ttyACM and two ttyS make five: a linked adapter is not listed again as
    // ttyUSB, and the file named null is left out.
    EXPECT_EQ(directory.Ports().size(), 5u);
}

TEST(PortDirectory, TheEnvironmentMapsAnyNumberToAnyTty) {
    TempFolder dev;
    WriteWholeFile(dev / "ttyUSB0", "");
    ::setenv("ORVANE_PORT_1", "/dev/pts/77", 1);
    ::setenv("ORVANE_PORT_256", "/dev/pts/78", 1);
    ::setenv("ORVANE_PORT_257", "/dev/pts/79", 1);
    const PortDirectory directory(dev.Path());
    // Without the variable, port 1 would be the folder's ttyUSB0.
    EXPECT_EQ(directory.DevicePath(1), "/dev/pts/77");
    EXPECT_EQ(directory.DevicePath(256), "/dev/pts/78");
    EXPECT_EQ(directory.DevicePath(257), "") << "numbers stay 1 to 256";
    const auto ports = directory.Ports();
    // Only the mapped ports 1 and 256 are listed; ttyUSB0 does not move on to port 2.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports.back().first, 256);
    ::unsetenv("ORVANE_PORT_1");
    ::unsetenv("ORVANE_PORT_256");
    ::unsetenv("ORVANE_PORT_257");
}

TEST(PortDirectory, ADirectoryBuiltWithoutAFolderListsTheDefaultFolder) {
    const fs::path before = PortDirectory::DefaultDeviceFolder();
    {
        DeviceFolderScope dev;
        WriteWholeFile(dev.Path() / "ttyS0", "");
        EXPECT_EQ(PortDirectory().DevicePath(1), (dev.Path() / "ttyS0").string());
        EXPECT_EQ(PortDirectory().DevicePath(2), "");
    }
    EXPECT_EQ(PortDirectory::DefaultDeviceFolder(), before) << "the scope puts the folder back";
    PortDirectory::SetDefaultDeviceFolder("");
    EXPECT_EQ(PortDirectory::DefaultDeviceFolder(), fs::path("/dev"));
    PortDirectory::SetDefaultDeviceFolder(before);
}

TEST(PortDirectory, Names) {
    EXPECT_EQ(PortDirectory::PortName(3), "COM3");
    EXPECT_EQ(PortDirectory::PortName(256), "COM256");
    EXPECT_EQ(PortDirectory::PortName(65535), "SIM");
}

} // namespace
