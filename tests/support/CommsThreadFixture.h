// The comms thread on a pseudo-terminal port with the manual clock and fake protocols: a test
// lets one idle time pass at a time, so it knows exactly which Tick the thread is on, and
// collects the observer codes and status texts the thread posts.
#pragma once

#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_CommsThread.h"
#include "support/AbortFlagsReset.h"
#include "support/Eventually.h"
#include "support/FakeProtocol.h"
#include "support/ManualClockScope.h"
#include "support/PseudoTerminal.h"
#include "support/StatusText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace comms_thread_fixture {

inline constexpr MessageId kObserverMessage = 0x8001;
inline constexpr MessageId kStatusMessage = 0x8002;
inline constexpr std::uint16_t kPort = 201;
using test_wait::Eventually;
using test_wait::kWait;
using test_wait::kWaitMs;

// A protocol whose background scan finishes in one step, and that hands the calls it was asked
// to whoever wants them when a restart frees it.
template <class Base> class ScanningFakeProtocol : public BasicFakeProtocol<Base> {
public:
    ~ScanningFakeProtocol() override {
        if (retire) {
            retire(this->Calls());
        }
    }
    bool DoBackgroundWork(KS_CommsContext* context) override {
        BasicFakeProtocol<Base>::DoBackgroundWork(context);
        context->m_scanFinished = true;
        return false;
    }

    std::function<void(const std::vector<std::string>&)> retire;
};

// The module types a log-on tries, with their settings, and the protocol objects it makes.
template <class Base> class FakeLogonSource : public KS_LogonSource {
public:
    struct Type {
        std::uint16_t id;
        bool tryLogon;
        std::uint16_t family;
    };

    int NumModules() override { return static_cast<int>(types.size()); }
    bool GetModuleID(int index, std::uint16_t& moduleId) override {
        if (index < 0 || index >= NumModules()) {
            return false;
        }
        moduleId = types[static_cast<std::size_t>(index)].id;
        return true;
    }
    std::unique_ptr<KS_CommsProtocolABC> LoadSettings(std::uint16_t moduleId) override {
        for (const Type& type : types) {
            if (type.id == moduleId) {
                auto settings = std::make_unique<KS_CommsProtocolABC>();
                settings->protocolData.TryLogon = type.tryLogon ? 1 : 0;
                settings->protocolData.Protocol = type.family;
                settings->protocolData.BaudRate = 19200;
                settings->protocolData.ByteSize = 8;
                return settings;
            }
        }
        return nullptr;
    }
    std::unique_ptr<KS_CommsProtocolABC> MakeProtocol(std::uint16_t family) override {
        std::unique_ptr<ScanningFakeProtocol<Base>> protocol =
            make ? make() : std::make_unique<ScanningFakeProtocol<Base>>();
        protocol->retire = [this](const std::vector<std::string>& calls) {
            std::lock_guard<std::mutex> guard(m_retiredLock);
            m_retiredCalls = calls;
        };
        protocol->protocolData.Protocol = family;
        if (setUp) {
            setUp(*protocol);
        }
        last = protocol.get();
        return protocol;
    }

    // The count is taken when the thread is built: 0x0100 may not be scanned, 0x0800 may.
    std::vector<Type> types = {{0x0100, false, 0}, {0x0800, true, 0}};
    // The calls the protocol object freed last was asked.
    std::vector<std::string> RetiredCalls() {
        std::lock_guard<std::mutex> guard(m_retiredLock);
        return m_retiredCalls;
    }

    std::function<void(BasicFakeProtocol<Base>&)> setUp;
    // Makes the protocol objects in place of the plain fake, for a test that keeps some of the
    // protocol's own operations.
    std::function<std::unique_ptr<ScanningFakeProtocol<Base>>()> make;
    std::atomic<BasicFakeProtocol<Base>*> last{nullptr};

private:
    std::mutex m_retiredLock;
    std::vector<std::string> m_retiredCalls;
};

// Base: the class the fake protocol objects derive from.
template <class Base> class BasicCommsThreadTest : public testing::Test {
protected:
    BasicCommsThreadTest() {
        m_thread.Context().SetStatusWindow(m_status.Handle(), kStatusMessage);
        m_thread.AddObserver(m_observers.Handle());
        m_thread.SetObserverMessage(kObserverMessage);
        // A loaded test machine may take longer than a product's user would wait.
        m_thread.SetSuspendWaitMs(kWaitMs);
    }
    ~BasicCommsThreadTest() override {
        m_thread.Stop();
        m_thread.Context().SetStatusWindow(kNoWindow, 0);
    }

    KS_CommsContext& Context() { return m_thread.Context(); }
    BasicFakeProtocol<Base>& Protocol() { return *m_source->last.load(); }

    // Waits until the thread has handled everything queued and waits for more.
    void WaitIdle() {
        ASSERT_TRUE(Eventually([this] { return Context().Waiting(); }));
    }
    void WaitIdleWhileRunning() {
        if (m_thread.Running()) {
            WaitIdle();
        }
    }
    // Lets exactly one idle time pass and waits until its Tick has been handled.
    void Tick(int count = 1) {
        for (int tick = 0; tick < count; ++tick) {
            WaitIdle();
            const std::uint32_t waits = Context().IdleWaits();
            m_clock.Clock().Advance(KS_CommsThread::kTickMs);
            ASSERT_TRUE(Eventually([&] { return Context().IdleWaits() > waits; }));
        }
    }

    // The next observer code with its argument.
    PostedMessage NextCode() {
        const std::optional<PostedMessage> posted = m_observers.Take(kWait);
        EXPECT_TRUE(posted.has_value());
        return posted.value_or(PostedMessage{});
    }
    // The codes posted so far, after the thread went idle.
    std::vector<std::uint32_t> CodesSoFar() {
        WaitIdleWhileRunning();
        std::vector<std::uint32_t> codes;
        while (m_observers.Pending() != 0) {
            codes.push_back(static_cast<std::uint32_t>(NextCode().wParam));
        }
        return codes;
    }
    // The status texts posted so far, each with its number formatted in.
    std::vector<std::string> StatusSoFar() {
        WaitIdleWhileRunning();
        std::vector<std::string> texts;
        while (m_status.Pending() != 0) {
            const std::optional<PostedMessage> posted = m_status.Take(kWait);
            texts.push_back(
                FormattedStatus(reinterpret_cast<const char*>(posted->lParam), posted->wParam));
        }
        return texts;
    }

    // Starts on the pseudo-terminal and logs on to module 0x0800 (0x0100 is not scanned).
    void LogOn(int logInDelay = 0) {
        const auto earlierSetUp = m_source->setUp;
        m_source->setUp = [earlierSetUp, logInDelay](BasicFakeProtocol<Base>& protocol) {
            protocol.logInDelay = logInDelay;
            if (earlierSetUp) {
                earlierSetUp(protocol);
            }
        };
        ASSERT_TRUE(m_thread.Start(kPort));
        Tick(3); // Start -> LoggedOff, 0x0100 skipped, 0x0800 answers and logs on
        ASSERT_EQ(m_thread.State(), eStateLogOnDelay);
        Tick(logInDelay == 0 ? 1 : logInDelay);
        ASSERT_EQ(m_thread.State(), eStateLoggedOn);
    }
    // Schedules block reads of module 0x0800 through the transfer interface, as the program
    // layer's preload does, and lets the thread go on with them.
    struct Read {
        std::uint16_t block;
        std::uint16_t length;
        bool critical;
    };
    void ReadBlocks(const std::vector<Read>& reads, std::uint32_t start, std::uint32_t success,
                    std::uint32_t failure) {
        ASSERT_TRUE(m_thread.StartTransfer(KS_TransferIF::eInputPreload));
        ASSERT_TRUE(m_thread.SelectModule(0x0800, 0xFFFF, KS_TransferIF::eInputPreload, nullptr));
        for (const Read& read : reads) {
            BLOCK_INFO info;
            info.ReadCmd = std::string("R").append(std::to_string(read.block));
            TRANSFER_ENTRY entry;
            entry.Critical = read.critical;
            m_thread.ScheduleInputBlock(read.block, 0, info, entry, read.length);
        }
        m_thread.SetTransferMessages(start, success, failure);
        ASSERT_TRUE(m_thread.EndTransfer());
    }

    ManualClockScope m_clock;
    AbortFlagsReset m_flags;
    PseudoTerminal m_pty{kPort};
    QueueMessageTarget m_status;
    QueueMessageTarget m_observers;
    std::shared_ptr<FakeLogonSource<Base>> m_source = std::make_shared<FakeLogonSource<Base>>();
    KS_CommsThread m_thread{m_source};
};

using CommsThreadTest = BasicCommsThreadTest<KS_CommsProtocolABC>;

} // namespace comms_thread_fixture
