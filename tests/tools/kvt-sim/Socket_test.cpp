// The emulator-socket front end: a raw socket client and the core's emulator link.
#include "tools/kvt-sim/SimClient.h"

#include "comms/protocol/KS_ScriptedProtocolABC.h"
#include "comms/transport/KS_EmulatorInterface.h"
#include "support/SocketFolder.h"
#include "support/TempFolder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>

namespace {

// Starts a loaded simulator on a socket in a folder of its own. A failed load or start is recorded
// without ending the test, since a constructor cannot use the ASSERT macros.
struct SocketSim {
    explicit SocketSim(bool tq = false) : sim(SampleOptions(tq)), path(folder / "sim.sock") {
        std::string error;
        EXPECT_TRUE(sim.Load(error)) << error;
        EXPECT_TRUE(sim.StartSocket(path, error)) << error;
    }
    // A connected raw client.
    int Connect() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Cuts a path longer than sun_path instead of writing past its end, and keeps the closing
        // zero byte.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // The ASSERT macros need a function that returns void, so this one can only EXPECT. The
        // caller gets the descriptor either way and has to close it.
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
    // Declared first because path is built from it and because members are destroyed in reverse:
    // the simulator ends before its folder goes.
    SocketFolder folder;
    kvt_sim::Simulator sim;
    std::string path;
};

// Takes up to count bytes and no more, so later bytes stay for the next call. On a timeout, a
// closed connection or an error it returns what came so far, and the caller sees the short text in
// its comparison.
std::string ReadSome(int fd, std::size_t count, int timeoutMs = 3000) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        // Waits in slices of 100 ms, so the deadline is checked even when nothing arrives.
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(SocketFrontEnd, ServesTheSystemToOneConnectionAtATime) {
    SocketSim running;
    struct stat info {};
    ASSERT_EQ(::lstat(running.path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u); // the user's own
    // The second round needs the simulator to accept again once the first client has closed.
    for (int round = 0; round < 2; ++round) {
        const int fd = running.Connect();
        ASSERT_EQ(::send(fd, "\xC9", 1, 0), 1); // 'I' with bit 7 set
        const std::string logon = "I\r\nID=0800 DFVN=0F\r\n";
        EXPECT_EQ(ReadSome(fd, logon.size()), logon);
        ::close(fd);
    }
    running.sim.Stop();
    EXPECT_NE(::lstat(running.path.c_str(), &info), 0); // removed when stopped
}

TEST(SocketFrontEnd, TqHeartbeatsReachTheConnection) {
    SocketSim running(true);
    const int fd = running.Connect();
    // Nothing was sent before this, so the five bytes come unasked.
    EXPECT_EQ(ReadSome(fd, 5), std::string(5, '\xFF'));
    ::close(fd);
}

TEST(SocketFrontEnd, RefusesAPathThatIsNoSocket) {
    TempFolder folder;
    const std::string path = folder / "plain";
    WriteWholeFile(path, "keep me");
    kvt_sim::Simulator sim(SampleOptions());
    std::string error;
    // The load has to succeed, so that the refusal below can only come from the path.
    ASSERT_TRUE(sim.Load(error)) << error;
    EXPECT_FALSE(sim.StartSocket(path, error));
    EXPECT_NE(error.find("is not a socket"), std::string::npos) << error;
}

TEST(SocketFrontEnd, TheDefaultPathIsWhereTheEmulatorLinkConnects) {
    SocketSim running;
    ::setenv("ORVANE_EMULATOR_SOCKET", running.path.c_str(), 1);
    EXPECT_EQ(kvt_sim::DefaultSocketPath(), running.path);
    KS_EmulatorInterface& link = KS_EmulatorInterface::Instance();
    ASSERT_TRUE(link.Open(65535));
    KS_ScriptedProtocolABC runner;
    runner.SetCommsInterface(&link);
    char logon[128] = {};
    EXPECT_TRUE(runner.COMprintf("%P%300TI%G", ScriptBuffer(logon), "\n"));
    // The raw exchange above begins with the echo "I\r\n"; the text captured here starts after it.
    EXPECT_STREQ(logon, "ID=0800 DFVN=0F\r\n");
    EXPECT_TRUE(runner.COMprintf("%P%E?.%2I"));
    // Instance() hands out a shared object, so it is closed again before the test ends.
    link.Close();
    ::unsetenv("ORVANE_EMULATOR_SOCKET");
}

} // namespace
