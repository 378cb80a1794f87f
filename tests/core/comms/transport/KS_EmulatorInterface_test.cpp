/*
 * Exercises the emulator link over a local socket, with a test emulator as the listening end. The
 * link is a single shared instance, so a test that opens it also closes it, leaving no port
 * current for the next. The last test covers how the socket path is chosen from the environment.
 */
#include "comms/transport/KS_EmulatorInterface.h"

#include "support/TestEmulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(KS_EmulatorInterface, OnlyTheEmulatorPortAndOnlyWithAListener) {
    TestEmulator emulator;
    KS_EmulatorInterface& link = KS_EmulatorInterface::Instance();
    EXPECT_FALSE(link.Open(65535)) << "nothing listens";
    emulator.Listen();
    EXPECT_FALSE(link.Open(1));
    EXPECT_FALSE(link.Open(65534));
    EXPECT_EQ(link.GetPort(), 0);
}

TEST(KS_EmulatorInterface, BytesBothWaysPurgeAndClose) {
    TestEmulator emulator;
    emulator.Listen();
    KS_EmulatorInterface& link = KS_EmulatorInterface::Instance();
    // Both top-bit switches go off so that 0x81 and 0xC1 cross the link unchanged.
    link.TXSetTopBit = 0;
    link.RXClearTopBit = 0;
    ASSERT_TRUE(link.Open(65535));
    emulator.Accept();
    EXPECT_EQ(link.GetPort(), 65535);

    link.TXchar('L');
    link.TXchar(0x81);
    EXPECT_EQ(emulator.Received(2), "L\x81");

    emulator.Send("ok\xC1");
    EXPECT_EQ(link.RXchar(5000), 'o');
    EXPECT_EQ(link.RXchar(5000, 0xC1), 0xC1) << "the k before it is passed over";
    EXPECT_EQ(link.RXchar(0), -1);

    emulator.Send("stale");
    // Reading the first byte proves that the text has started to arrive before the purge;
    // otherwise the purge could run ahead of it.
    ASSERT_EQ(link.RXchar(5000), 's');
    EXPECT_TRUE(link.Purge());
    emulator.Send("!");
    EXPECT_EQ(link.RXchar(5000), '!') << "what came before the purge is gone";

    link.Close();
    EXPECT_EQ(link.GetPort(), 0);
    link.TXchar('x'); // closed: goes nowhere
}

TEST(KS_EmulatorInterface, TheSocketLiesInTheRuntimeFolderUnlessNamed) {
    ::unsetenv("ORVANE_EMULATOR_SOCKET");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string because the setenv below may invalidate the pointer from getenv. An
    // unset variable is saved as empty and unset again at the end.
    const std::string saved = runtime == nullptr ? "" : runtime;
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(KS_EmulatorInterface::SocketPath(), "/run/user/4242/orvane6-emulator.sock");
    ::setenv("ORVANE_EMULATOR_SOCKET", "/tmp/elsewhere.sock", 1);
    EXPECT_EQ(KS_EmulatorInterface::SocketPath(), "/tmp/elsewhere.sock");
    ::unsetenv("ORVANE_EMULATOR_SOCKET");
    if (saved.empty()) {
        ::unsetenv("XDG_RUNTIME_DIR");
    } else {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    }
}

} // namespace
