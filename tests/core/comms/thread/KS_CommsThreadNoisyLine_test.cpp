// The comms thread on a line that never falls silent: a foreign device or a noisy cable that
// answers the log-on with line ends for as long as they are read. The log-on reads inside an
// abort-inhibit scope, so neither an Abort nor Stop can cut it short; only the read's own bound
// ends it, after which the thread goes on as after any failed log-on, or stops and frees the
// port.
#include "comms/protocol/KS_QVProtocol.h"
#include "comms/thread/KS_CommsThread.h"
#include "comms/transport/KS_SerialInterface.h"
#include "support/CommsThreadFixture.h"
#include "support/KS_QVProtocolPeer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace comms_thread_fixture;

// The fake QV protocol with the class's own log-on: its script and its reply read run on the
// pseudo-terminal.
class OwnLogonProtocol : public ScanningFakeProtocol<KS_QVProtocol> {
public:
    OwnLogonProtocol() { std::strcpy(KS_QVProtocolPeer::Scripts(*this).Logon, "%P%300TI%G"); }
    bool Logon() override { return KS_QVProtocol::Logon(); }
};

// The test's manual clock, except that a wait for input waits for real until the line sends
// something (or a generous limit passes): while the line streams, only the time it takes
// passes, however slowly the far end's thread is scheduled.
class LinePacedClock : public TickClock {
public:
    explicit LinePacedClock(ManualTickClock& clock) : m_clock(clock) {}
    std::uint32_t Now() const override { return m_clock.Now(); }
    void Sleep(std::chrono::milliseconds duration) override { m_clock.Sleep(duration); }
    bool WaitReadable(int descriptor, std::chrono::milliseconds limit) override {
        pollfd readable{descriptor, POLLIN, 0};
        if (::poll(&readable, 1, kRealWaitMs) == 1) {
            return true;
        }
        m_clock.Sleep(limit);
        return false;
    }

private:
    static constexpr int kRealWaitMs = 1000;
    ManualTickClock& m_clock;
};

// The far end of the port: echoes what it is sent and, once it has echoed the log-on command,
// sends a CR or LF whenever the last one has been read, one millisecond after it, for as long
// as the thread is in its log-on.
class SeparatorLine {
public:
    SeparatorLine(PseudoTerminal& pty, ManualTickClock& clock, std::function<bool()> loggingOn)
        : m_pty(pty), m_clock(clock), m_loggingOn(std::move(loggingOn)),
          m_worker([this] { Run(); }) {}
    ~SeparatorLine() {
        m_stop = true;
        m_worker.join();
    }
    SeparatorLine(const SeparatorLine&) = delete;
    SeparatorLine& operator=(const SeparatorLine&) = delete;

    bool Streaming() const { return m_streaming; }
    std::size_t Streamed() const { return m_streamed; }

private:
    void Run() {
        while (!m_stop) {
            const std::string received = m_pty.Take();
            if (!received.empty()) {
                m_pty.Write(received);
                m_streaming = m_streaming || received.find('I') != std::string::npos;
            }
            if (m_streaming && !m_loggingOn()) {
                m_streaming = false;
            }
            if (m_streaming && m_pty.Unread() == 0) {
                // Counted before the clock moves: the thread may time out the moment it does.
                const std::size_t sent = m_streamed++;
                m_clock.Advance(1);
                m_pty.Write(sent % 2 == 0 ? "\r" : "\n");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    PseudoTerminal& m_pty;
    ManualTickClock& m_clock;
    std::function<bool()> m_loggingOn;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_streaming{false};
    std::atomic<std::size_t> m_streamed{0};
    std::thread m_worker;
};

class NoisyLineTest : public BasicCommsThreadTest<KS_QVProtocol> {
protected:
    NoisyLineTest() {
        m_source->make = [] { return std::make_unique<OwnLogonProtocol>(); };
        // A type no module database of the tests holds: the protocol keeps the settings and
        // the script made here, whatever database an earlier test left scanned.
        m_source->types[1].id = kMasterType;
        SetTickClock(&m_lineClock);
    }
    ~NoisyLineTest() override {
        m_thread.Stop();
        SetTickClock(&m_clock.Clock());
    }
    bool LoggingOn() const { return m_thread.State() == eStateLogOnDelay; }

    static constexpr std::uint16_t kMasterType = 0x7E00;

    LinePacedClock m_lineClock{m_clock.Clock()};
};

TEST_F(NoisyLineTest, TheLogOnEndsWithinItsBoundAndStopThenClosesThePort) {
    SeparatorLine line(m_pty, m_clock.Clock(), [this] { return LoggingOn(); });
    ASSERT_TRUE(m_thread.Start(kPort));
    // Start -> LoggedOff, 0x0100 skipped, 0x7E00 answers the scan and its log-on is read.
    Tick(3);
    // One line end a millisecond: the reply's read ended at the script's 300 ms time-out. The
    // far end sees the thread leave its log-on only after the fact, and on a loaded machine it
    // sends a few dozen more line ends before it does; a log-on held by the line would have
    // streamed tens of thousands by the time Tick gave up waiting.
    EXPECT_GE(line.Streamed(), 300U);
    EXPECT_LE(line.Streamed(), 1000U);
    EXPECT_EQ(m_thread.State(), eStateLoggedOff) << "as after any failed log-on";
    EXPECT_EQ(CodesSoFar(), (std::vector<std::uint32_t>{eCommsNoSystem, eCommsNoSystem}));
    EXPECT_EQ(StatusSoFar(),
              (std::vector<std::string>{"No system connected.", "Scanning for master module 0x7E00",
                                        "No system connected."}));

    // The next log-on is under way when the thread is stopped: an Abort does nothing in the
    // log-on, so Stop has only its waits, within which the log-on must end.
    Tick(); // 0x0100 skipped
    // The far end notices the log-on's end on its own next look.
    ASSERT_TRUE(Eventually([&line] { return !line.Streaming(); }));
    m_clock.Clock().Advance(KS_CommsThread::kTickMs);
    ASSERT_TRUE(Eventually([&line] { return line.Streaming(); }));
    m_thread.Stop();
    EXPECT_FALSE(m_thread.Running()) << "the thread ended within Stop's waits";
    EXPECT_EQ(m_thread.State(), eStateExitThread);
    KS_SerialInterface probe;
    EXPECT_TRUE(probe.Open(kPort)) << "the port was closed and is free again";
}

} // namespace
