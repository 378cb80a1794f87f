/*
 * Drives the serial transport against pseudo-terminals: the test holds one end as the peer while
 * the port opens the other by its number. Many tests run on a manual tick, so time-outs cost no
 * real time and can be checked to the millisecond. Others use the steady clock, a clock that wakes
 * the reader late, or a tick that stands still, to cover waits ended by a byte, an abort or a cut.
 * Bytes go out with the top bit set unless a test turns that off, which explains the high values
 * expected at the peer.
 */
#include "comms/transport/KS_SerialInterface.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "support/CommsLogCapture.h"
#include "support/ManualClockScope.h"
#include "support/PseudoTerminal.h"
#include "support/StandingClock.h"

#include "support/AbortFlagsReset.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Counts the entries of /proc/self/fd. Walking that folder takes a descriptor of its own, which is
// counted too, so only differences between two calls mean anything.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Builds line settings with both top-bit switches off, so a port configured with them passes bytes
// unchanged. The defaults are 9600 baud, 8 data bits, no parity and one stop bit.
COMMS_PROTOCOL_DATA Settings(std::uint32_t baud = 9600, std::uint16_t byteSize = 8,
                             std::uint16_t parity = eParityNone,
                             std::uint16_t stopBits = eStopBitsOne) {
    COMMS_PROTOCOL_DATA data;
    data.BaudRate = baud;
    data.ByteSize = byteSize;
    data.Parity = parity;
    data.StopBits = stopBits;
    data.TXSetTopBit = 0;
    data.RXClearTopBit = 0;
    return data;
}

TEST(KS_SerialInterface, RawModePassesLineEndsAndEchoesNothing) {
    ManualClockScope clock;
    PseudoTerminal pty(201);
    KS_SerialInterface port;
    ASSERT_TRUE(port.Open(201));
    const COMMS_PROTOCOL_DATA data = Settings();
    ASSERT_TRUE(port.Configure(&data));
    // A terminal left in its usual line mode would hold the B back until a line end and turn the
    // CR into LF, so these four reads only succeed in raw mode.
    pty.Send("A\nB\r");
    EXPECT_EQ(port.RXchar(100), 'A');
    EXPECT_EQ(port.RXchar(100), '\n');
    EXPECT_EQ(port.RXchar(100), 'B');
    EXPECT_EQ(port.RXchar(100), '\r');
    EXPECT_EQ(pty.Received(50), "") << "nothing echoed back";
    port.TXchar('\n');
    EXPECT_EQ(pty.Received(), "\n") << "no CR added";
}

TEST(KS_SerialInterface, OpeningPortsAndTheirNumbers) {
    ManualClockScope clock;
    PseudoTerminal first(202);
    PseudoTerminal second(203);
    KS_SerialInterface port;
    EXPECT_EQ(port.GetPort(), 0);
    ASSERT_TRUE(port.Open(202));
    EXPECT_EQ(port.GetPort(), 202);
    // Taken with one port open. It is the baseline for spotting a descriptor that is leaked or
    // needlessly replaced.
    const std::size_t descriptors = OpenDescriptors();

    // A number out of range is refused before the open port is touched. Number 204 further down is
    // in range but has no device, and there the old port is already closed when the open fails.
    EXPECT_FALSE(port.Open(257));
    EXPECT_EQ(port.GetPort(), 202) << "a number above 256 leaves the open port alone";
    EXPECT_TRUE(port.Open(202));
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the same number keeps its descriptor";

    ASSERT_TRUE(port.Open(203));
    EXPECT_EQ(port.GetPort(), 203);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the first port was closed";
    port.TXchar('x');
    // 0x78 with 0x80 added is 0xF8.
    EXPECT_EQ(second.Received(), "\xF8") << "x with the top bit set";

    EXPECT_FALSE(port.Open(204)) << "a number that maps to no device";
    EXPECT_EQ(port.GetPort(), 0) << "after a failed open no port is current";
    // One fewer than the baseline: port 203 was closed and nothing took its place.
    EXPECT_EQ(OpenDescriptors(), descriptors - 1);
}

TEST(KS_SerialInterface, LineSettings) {
    ManualClockScope clock;
    PseudoTerminal pty(205);
    KS_SerialInterface port;
    const COMMS_PROTOCOL_DATA standard = Settings();
    EXPECT_FALSE(port.Configure(&standard)) << "no port open";

    struct Case {
        COMMS_PROTOCOL_DATA data;
        bool accepted;
    };
    // The refused rows each break one thing: one and a half stop bits with 8 data bits, a baud
    // rate of 12345, 9 data bits, parity 5 and stop bits 3. One and a half stop bits do pass with
    // 5 data bits.
    const Case cases[] = {
        {Settings(9600), true},
        {Settings(38400, 8, eParityEven), true},
        {Settings(19200, 7, eParityMark, eStopBitsTwo), true},
        {Settings(1200, 7, eParitySpace), true},
        {Settings(9600, 5, eParityOdd, eStopBitsOneAndHalf), true},
        {Settings(9600, 8, eParityNone, eStopBitsOneAndHalf), false},
        {Settings(12345), false},
        {Settings(9600, 9), false},
        {Settings(9600, 8, 5), false},
        {Settings(9600, 8, eParityNone, 3), false},
    };
    for (const Case& c : cases) {
        // Opened anew for each row because a refused setting closes the port. After an accepted
        // row the port is still open and this call just succeeds.
        ASSERT_TRUE(port.Open(205));
        EXPECT_EQ(port.Configure(&c.data), c.accepted)
            << c.data.BaudRate << " " << c.data.ByteSize << " " << c.data.Parity << " "
            << c.data.StopBits;
        EXPECT_EQ(port.GetPort(), c.accepted ? 205 : 0) << "a refused setting closes the port";
    }
}

TEST(KS_SerialInterface, TopBitOnTheWayOutAndIn) {
    ManualClockScope clock;
    PseudoTerminal pty(206);
    KS_SerialInterface port;
    ASSERT_TRUE(port.Open(206));
    EXPECT_EQ(port.TXSetTopBit, 1);
    EXPECT_EQ(port.RXClearTopBit, 1);
    port.TXchar(0x41);
    EXPECT_EQ(pty.Received(), "\xC1");

    pty.Send("\xC1");
    EXPECT_EQ(port.RXchar(10), 0x41);
    // Turned off for the rest of the test, so 0xC1 now comes through as it is.
    port.RXClearTopBit = 0;
    pty.Send("\xC1");
    EXPECT_EQ(port.RXchar(10), 0xC1);
    pty.Send("\xC1");
    // The arriving 0xC1 differs from 0x41 only in the top bit. Since that bit is no longer
    // cleared, there is no match and the wait runs out.
    EXPECT_EQ(port.RXchar(10, 0x41), -1) << "the wanted byte is compared as it arrived";
    pty.Send("xyA");
    EXPECT_EQ(port.RXchar(10, 'A'), 'A') << "other bytes are passed over";
}

TEST(KS_SerialInterface, TimeOutsAndAborts) {
    ManualClockScope clock;
    PseudoTerminal pty(207);
    KS_SerialInterface port;
    ASSERT_TRUE(port.Open(207));
    const std::uint32_t before = GetTickCount();
    EXPECT_EQ(port.RXchar(0), -1);
    EXPECT_EQ(GetTickCount(), before) << "time-out 0 is one look, no wait";
    EXPECT_EQ(port.RXchar(300), -1);
    // The manual tick moves only by what the wait uses up, so the elapsed time can be compared
    // exactly.
    EXPECT_EQ(GetTickCount() - before, 300u);

    pty.Send("Q");
    EXPECT_EQ(port.RXchar(0), 'Q') << "a waiting byte is taken at once";

    AbortFlagsReset reset;
    pty.Send("R");
    // The byte is already waiting when the abort is set, so the -1 shows that the abort is looked
    // at before the line is read.
    SetAbortRequest(true);
    EXPECT_EQ(port.RXchar(300), -1);
    SetAbortRequest(false);
    EXPECT_EQ(port.RXchar(0), 'R') << "the byte stayed unread";
}

TEST(KS_SerialInterface, AByteOrAnAbortEndsAWaitOnTheSteadyClock) {
    PseudoTerminal pty(211);
    KS_SerialInterface port;
    // No manual clock here, so the waits take real time. The limit of 60000 ms is far above the 30
    // ms before each event, so a time-out cannot be mistaken for the expected end.
    ASSERT_TRUE(port.Open(211));
    std::thread peer([&pty] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pty.Write("Z");
    });
    EXPECT_EQ(port.RXchar(60000), 'Z') << "a byte arriving during the wait is taken";
    // The thread uses the pseudo-terminal by reference and must finish before that goes out of
    // scope.
    peer.join();

    AbortFlagsReset reset;
    std::thread gui([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SetAbortRequest(true);
    });
    EXPECT_EQ(port.RXchar(60000), -1) << "an abort during the wait ends it";
    gui.join();
}

// A busy machine: the reader's wait ends long after the time-out, with the byte that came
// during the wait already there.
class LateWakingClock : public ManualTickClock {
public:
    // Keeps a reference to the pseudo-terminal, which must outlive the clock.
    LateWakingClock(PseudoTerminal& pty, std::string bytes)
        : m_pty(pty), m_bytes(std::move(bytes)) {}
    // Stands in for the real wait. The first call delivers the bytes, then the tick jumps 500 ms
    // past the limit: with a limit of 300 it moves by 800. When the reader looks again its time is
    // already over, although the bytes are there.
    bool WaitReadable(int /*descriptor*/, std::chrono::milliseconds limit) override {
        if (!m_bytes.empty()) {
            m_pty.Send(m_bytes);
            m_bytes.clear();
        }
        Advance(static_cast<std::uint32_t>(limit.count()) + 500);
        return true;
    }

private:
    PseudoTerminal& m_pty;
    std::string m_bytes;
};

TEST(KS_SerialInterface, AByteThatCameInTimeIsTakenWhenTheReaderLooksLate) {
    struct Case {
        const char* sent;
        int wanted;
        // The first row takes whatever comes, the second must pass over x and y to reach K, and
        // the third finds no K among the late bytes and ends with -1.
        int expected;
    } cases[] = {
        {"K", -1, 'K'},
        {"xyK", 'K', 'K'},
        {"xy", 'K', -1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.sent);
        PseudoTerminal pty(208);
        KS_SerialInterface port;
        ASSERT_TRUE(port.Open(208));
        LateWakingClock clock(pty, row.sent);
        SetTickClock(&clock);
        const int received = port.RXchar(300, row.wanted);
        // The clock is local to this round, so it is taken out before it is destroyed.
        SetTickClock(nullptr);
        EXPECT_EQ(received, row.expected);
    }
}

TEST(KS_SerialInterface, PurgeDropsWhatArrivedButNotWhatAlreadyReachedThePeer) {
    ManualClockScope clock;
    PseudoTerminal pty(208);
    KS_SerialInterface port;
    ASSERT_TRUE(port.Open(208));
    pty.Send("old");
    port.TXchar('s');
    // Makes sure the byte has reached the other end before the purge, so the test does not depend
    // on timing.
    pty.WaitUntilThePeerCanRead();
    EXPECT_TRUE(port.Purge());
    EXPECT_EQ(port.RXchar(0), -1) << "received bytes are gone";
    // A pseudo-terminal hands a written byte to the other end at once: once there, though the
    // peer has not read it yet, a purge does not take it back.
    EXPECT_EQ(pty.Received(), "\xF3");
    KS_SerialInterface closed;
    EXPECT_FALSE(closed.Purge());
}

// The scripts purge the line right after their last byte (a line end, then "%P" before the next
// command): what the tool has written is on its way to the controller and stays so, however soon
// the purge comes after it.
TEST(KS_SerialInterface, APurgeRightAfterAWriteKeepsTheByteWritten) {
    ManualClockScope clock;
    PseudoTerminal pty(209);
    KS_SerialInterface port;
    ASSERT_TRUE(port.Open(209));
    port.TXSetTopBit = 0;
    std::string sent;
    // Many rounds, since a purge that also dropped output might lose a byte only now and then. The
    // letters run from a to z in turn, so a missing byte shifts the rest and shows in the
    // comparison.
    for (int i = 0; i < 500; ++i) {
        const char byte = static_cast<char>('a' + i % 26);
        port.TXchar(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(port.Purge());
        sent += byte;
    }
    std::string received;
    while (received.size() < sent.size()) {
        const std::string more = pty.Received(500);
        // Stops when nothing more comes, so a lost byte makes the test fail rather than loop for
        // good.
        if (more.empty()) {
            break;
        }
        received += more;
    }
    EXPECT_EQ(received, sent);
}

TEST(KS_SerialInterface, ACopyHasItsOwnDescriptor) {
    ManualClockScope clock;
    PseudoTerminal pty(209);
    KS_SerialInterface port;
    ASSERT_TRUE(port.Open(209));
    {
        KS_SerialInterface copy(port);
        EXPECT_EQ(copy.GetPort(), 209);
        copy.TXchar('c');
    }
    // Had both objects shared one descriptor, the end of the block would have closed it and this
    // byte would be lost. Only 0xE3, the c with its top bit set, would have arrived.
    port.TXchar('p');
    EXPECT_EQ(pty.Received(), "\xE3\xF0") << "the original still writes after the copy closed";
}

TEST(KS_SerialInterface, TheLogsShowEveryByte) {
    ManualClockScope clock(52117);
    PseudoTerminal pty(210);
    CommsLogCapture logs;
    KS_SerialInterface port;
    ASSERT_TRUE(port.Open(210));
    port.TXSetTopBit = 0;
    port.TXchar('A');
    clock.Clock().Advance(1);
    // Covers CR, LF, two other control characters, a space, a letter and a byte with the top bit
    // set. The port still clears that bit on receipt, so 0xC3 is logged as C.
    pty.Send(std::string("\r\n\x14\x15 B\xC3", 7));
    for (int i = 0; i < 7; ++i) {
        EXPECT_GE(port.RXchar(0), 0);
    }
    port.TXchar('C');
    // Moves the tick from 52118 to 52120. The 300 ms wait then runs out at 52420, the time on the
    // RXNOCHAR line.
    clock.Clock().Advance(2);
    EXPECT_EQ(port.RXchar(300), -1);
    {
        AbortFlagsReset reset;
        SetAbortRequest(true);
        EXPECT_EQ(port.RXchar(10), -1);
    }
    EXPECT_EQ(logs.Comms(), "52117 TX 'A'\n"
                            "52118 RX # '13'\n"
                            "52118 RX # '10'\n"
                            "52118 RX # '20'\n"
                            "52118 RX # '21'\n"
                            "52118 RX ' '\n"
                            "52118 RX 'B'\n"
                            "52118 RX 'C'\n"
                            "52118 TX 'C'\n"
                            "52420 RX 'RXNOCHAR'\n"
                            "52420 RX 'ABORT FLAG SET - RX DISABLED!!'\n");
    // The port log writes TX: or RX: only when the direction changes and breaks the line after
    // #10;. Neither the time-out nor the abort appears in it.
    EXPECT_EQ(logs.Port(), "\nTX: A\nRX: #13;#10;\n#20;\x14\x15 BC\nTX: C");
}

// The thread that waits for a byte which never comes, on a tick that stands, is let go by a cut
// from another thread; nothing it sends after the cut reaches the line.
TEST(KS_SerialInterface, ACutFromAnotherThreadEndsAWaitForAByte) {
    PseudoTerminal pty(212);
    StandingClockScope clock;
    KS_SerialInterface serial;
    ASSERT_TRUE(serial.Open(212));
    std::atomic<bool> waiting{false};
    int received = 0;
    std::thread reader([&] {
        // Set just before the read, so the cut may come shortly before the wait or during it. The
        // read must end with -1 either way.
        waiting = true;
        received = serial.RXchar(1000);
        serial.TXchar('X');
    });
    while (!waiting) {
        std::this_thread::yield();
    }
    serial.Cut();
    reader.join();
    EXPECT_EQ(received, -1);
    // Only after the join: a rejoin while the reader was still running could let its X out on the
    // line.
    serial.Rejoin();
    serial.TXchar('Y');
    // 0x59, the Y, with its top bit set is 0xD9.
    EXPECT_EQ(pty.Received(), "\xD9") << "only what was sent after the rejoin";
}

} // namespace
