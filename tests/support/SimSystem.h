// A whole controller system for end-to-end tests: the controller simulator serving the sample
// module database on a pseudo-terminal (or on the emulator socket), the process's module
// database pointed at the same sample, and a comms thread on that link whose observer codes,
// status texts and log lines are collected.
//
// A pseudo-terminal refuses every parity setting, and a refused setting closes the port: on a
// pseudo-terminal the thread tries only the module types without parity, and a TQ system (even
// parity) is reached through the emulator socket. A protocol object used directly can be
// configured for a pseudo-terminal without parity (WithoutParity).
#pragma once

#include "Simulator.h"
#include "comms/protocol/KS_TQProtocol.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_CommsThread.h"
#include "platform/MessageTarget.h"
#include "support/AbortFlagsReset.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/PatientClock.h"
#include "support/SampleDatabaseScope.h"
#include "support/StandingClock.h"
#include "support/StartedSimulator.h"
#include "support/StatusText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sim_system {

using test_wait::Eventually;
using test_wait::kWait;
using test_wait::kWaitMs;
inline constexpr std::uint16_t kSerialPort = 201;

inline std::string SampleDatabaseFolder() {
    return std::string(KVT_TEST_DATA_DIR) + "/MDB";
}

// The format flags of a block's transfer framing, as a read of the block passes them.
inline std::uint8_t FormatFlags(const kvt_sim::SimBlock& block) {
    if (!block.hasTransferFraming) {
        return 0;
    }
    const kvt_sim::FramingOptions& f = block.transferFraming;
    return static_cast<std::uint8_t>((f.hasLEN ? 0x01 : 0) | (f.hasCHK ? 0x02 : 0) |
                                     (f.lengthInCHK ? 0x04 : 0) | (f.checksumInLEN ? 0x08 : 0) |
                                     (f.ffffCompare ? 0x20 : 0) | (f.lengthInLEN ? 0x40 : 0));
}

// A module's memory as the simulator builds it from the sample database.
inline kvt_sim::SimModule SampleModule(std::uint16_t moduleId, std::uint16_t version,
                                       std::uint16_t type = 1) {
    kvt_sim::SimModule module;
    std::string error;
    EXPECT_TRUE(
        kvt_sim::LoadModuleMemory(SampleDatabaseFolder(), moduleId, version, type, module, error))
        << error;
    return module;
}

// One sub-block as the simulator holds it now (its "dump" answer read back).
inline std::vector<std::uint8_t> HeldFrame(kvt_sim::Simulator& sim, std::uint16_t moduleId,
                                           std::uint16_t block, std::uint16_t subBlock) {
    char line[64];
    std::snprintf(line, sizeof(line), "dump %X %X %X", moduleId, block, subBlock);
    bool quit = false;
    const std::string dump = sim.Command(line, quit);
    std::vector<std::uint8_t> bytes;
    const std::size_t colon = dump.find(':');
    if (dump.rfind("block", 0) != 0 || colon == std::string::npos) {
        ADD_FAILURE() << dump;
        return bytes;
    }
    std::istringstream digits(dump.substr(colon + 1));
    unsigned value = 0;
    while (digits >> std::hex >> value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// The settings a protocol object holds, without parity, for a pseudo-terminal.
inline COMMS_PROTOCOL_DATA WithoutParity(const COMMS_PROTOCOL_DATA& settings) {
    COMMS_PROTOCOL_DATA plain = settings;
    plain.Parity = eParityNone;
    return plain;
}

// Keeps every posted message, each status text formatted when it is posted (a text may be a
// buffer the poster changes later), and wakes a waiting test.
class CollectingTarget final : public MessageTarget {
public:
    struct Entry {
        WParam code = 0;
        LParam argument = 0;
        std::string text; // status texts: the text with its number written in
    };

    explicit CollectingTarget(bool statusTexts) : m_statusTexts(statusTexts) { Publish(); }
    ~CollectingTarget() override { Withdraw(); }
    CollectingTarget(const CollectingTarget&) = delete;
    CollectingTarget& operator=(const CollectingTarget&) = delete;

    bool Post(MessageId, WParam wParam, LParam lParam) override {
        Entry entry{wParam, lParam, {}};
        if (m_statusTexts) {
            entry.text = FormattedStatus(reinterpret_cast<const char*>(lParam), wParam);
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(std::move(entry));
        m_arrived.notify_all();
        return true;
    }

    // The oldest entry not yet taken, waiting for one.
    std::optional<Entry> Take(std::chrono::milliseconds limit = kWait) {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_arrived.wait_for(guard, limit, [this] { return !m_entries.empty(); })) {
            return std::nullopt;
        }
        Entry entry = std::move(m_entries.front());
        m_entries.pop_front();
        return entry;
    }
    // Takes entries up to and including the first that satisfies the condition; every entry
    // taken is added to taken. False when none came within the wait.
    bool TakeUntil(const std::function<bool(const Entry&)>& condition, std::vector<Entry>& taken,
                   std::chrono::milliseconds limit = kWait) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            const std::optional<Entry> entry = Take(std::max(left, std::chrono::milliseconds(0)));
            if (!entry) {
                return false;
            }
            taken.push_back(*entry);
            if (condition(*entry)) {
                return true;
            }
        }
    }
    // Every entry not yet taken, without waiting.
    std::vector<Entry> TakeAll() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<Entry> all(m_entries.begin(), m_entries.end());
        m_entries.clear();
        return all;
    }

private:
    const bool m_statusTexts;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Entry> m_entries;
};

// The module types of the module database whose line settings a pseudo-terminal can take:
// every type but those with parity, which the kernel refuses on one (a refused setting closes
// the port for good). The thread tries these types, in the database's order.
class PseudoTerminalLogonSource : public KS_LogonSource {
public:
    PseudoTerminalLogonSource() {
        KS_LogonSource all;
        for (int index = 0; index < all.NumModules(); ++index) {
            std::uint16_t moduleId = 0;
            if (!all.GetModuleID(index, moduleId)) {
                continue;
            }
            const std::unique_ptr<KS_CommsProtocolABC> settings = all.LoadSettings(moduleId);
            if (settings == nullptr || settings->GetProtocolData()->Parity == eParityNone) {
                m_moduleIds.push_back(moduleId);
            }
        }
    }
    int NumModules() override { return static_cast<int>(m_moduleIds.size()); }
    bool GetModuleID(int index, std::uint16_t& moduleId) override {
        if (index < 0 || index >= NumModules()) {
            return false;
        }
        moduleId = m_moduleIds[static_cast<std::size_t>(index)];
        return true;
    }

private:
    std::vector<std::uint16_t> m_moduleIds;
};

struct SimSystemOptions {
    bool tq = false;
    // The VJ controller 0xFF01 alone, with its memory of its own, on a pseudo-terminal.
    bool vj = false;
    // The module database the simulator builds the system from; empty: the sample's.
    std::string mdbFolder;
    // Changes to the sample system: another version or type of a module, or a module dropped.
    std::vector<kvt_sim::ModuleChoice> modules;
    // Short times so that power cycles, erasures and restarts pass quickly.
    kvt_sim::SimKnobs knobs = [] {
        kvt_sim::SimKnobs knobs;
        knobs.powerOffTimeMs = 300;
        knobs.eraseTimeMs = 200;
        return knobs;
    }();
    // Fault specifications armed before the thread starts ("no-echo 3", "silent", ...).
    std::vector<std::string> faults;
    bool throttle = false;
    // Through the emulator socket (port 65535) instead of a pseudo-terminal; TQ always.
    bool socket = false;
    // The log types collected while the system runs.
    std::uint32_t logFilter = KS_LogType::I | KS_LogType::W | KS_LogType::E;

    static SimSystemOptions Qv() { return {}; }
    // The QV system with its master (0x0800) in another version.
    static SimSystemOptions QvMasterVersion(std::uint16_t version) {
        SimSystemOptions options;
        options.modules.push_back({0x0800, version, 1, false});
        return options;
    }
    static SimSystemOptions Vj() {
        SimSystemOptions options;
        options.vj = true;
        return options;
    }
    static SimSystemOptions Tq() {
        SimSystemOptions options;
        options.tq = true;
        options.socket = true;
        return options;
    }
};

// The simulator's own options for the system: the sample database, the family, the changes,
// the knobs.
inline kvt_sim::SimOptions SimOptionsOf(const SimSystemOptions& options) {
    kvt_sim::SimOptions sim;
    sim.mdbFolder = options.mdbFolder.empty() ? SampleDatabaseFolder() : options.mdbFolder;
    sim.tq = options.tq;
    sim.vj = options.vj;
    sim.changes = options.modules;
    sim.knobs = options.knobs;
    sim.throttle = options.throttle;
    // Power module 0x0100: KVT_SIM_GYRO=1 gives it a gyro, so that a suite can be run again
    // against a "G" that waits for a digit before it returns to the master.
    if (const char* gyro = std::getenv("KVT_SIM_GYRO"); gyro != nullptr && gyro[0] == '1') {
        sim.knobs.gyro = true;
    }
    return sim;
}

// Leaves the logged-on thread stuck in its keep-alive: the system falls silent while the tick
// stands, so no time-out ends the exchange, and the tick moves by a Tick's time. True once the
// thread has left its idle wait to take that Tick, or is in an exchange already (a transfer
// the owner started); the exchange it is in or comes to next never ends, nor does the log-off of
// its exit.
inline bool StickInTheKeepAlive(KS_CommsThread& thread, kvt_sim::Simulator& sim,
                                StandingClock& clock) {
    std::string error;
    if (!sim.AddFault("silent", error)) {
        ADD_FAILURE() << error;
        return false;
    }
    // A transition that ends just after the tick moved counts its idle wait from then: the tick
    // moves on by a Tick's time for as long as the thread waits.
    const KS_CommsContext& context = thread.Context();
    return Eventually([&] {
        if (!context.Waiting()) {
            return true;
        }
        clock.Advance(KS_CommsThread::kTickMs);
        return false;
    });
}

// The thread's own waits that nothing on the line can end sooner: the countdown before a power
// cycle (the system sleeps until it is told to power down), the log-in delay of a master that
// needs one (the thread counts Ticks), and the delays and the wait for the system to be up after
// the power-down. While the thread waits idle in one of them on a patient clock, the clock is
// moved on, so that the Ticks come one after another: every Tick's exchange and status text
// still comes, in the same order, without the idle time between them. After the power-down the
// simulator stays off for its power-off time in real time: those waits are moved on only once
// the thread has waited that long in them.
class IdleCountdownSkipper {
public:
    IdleCountdownSkipper(KS_CommsThread& thread, std::chrono::milliseconds powerOffTime)
        : m_thread(thread), m_powerOffTime(powerOffTime), m_worker([this] { Run(); }) {}
    ~IdleCountdownSkipper() {
        m_stopping = true;
        m_worker.join();
    }
    IdleCountdownSkipper(const IdleCountdownSkipper&) = delete;
    IdleCountdownSkipper& operator=(const IdleCountdownSkipper&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    // The clock runs at most four times as fast as real time: a test that acts on a second of
    // the countdown still has a quarter of it to act, and a step is small beside any time-out of
    // an exchange the thread may start between the look at its wait and the step.
    static constexpr std::chrono::milliseconds kStep{15};
    static constexpr std::chrono::milliseconds kLook{5};

    static bool CountsDown(std::int32_t state) {
        return state == eStatePowerCycle1 || state == eStatePowerCycle2 ||
               state == eStateLogOnDelay;
    }
    static bool FollowsThePowerDown(std::int32_t state) {
        return state == eStatePowerCycleDelay1 || state == eStatePowerCycleDelay2 ||
               state == eStatePowerCycleDelay3 || state == eStatePowerCycleUp1 ||
               state == eStatePowerCycleUp2;
    }
    void Run() {
        std::int32_t seenState = eStateStart;
        std::optional<Clock::time_point> firstWaited;
        while (!m_stopping) {
            const std::int32_t state = m_thread.State();
            if (state != seenState) {
                seenState = state;
                firstWaited.reset();
            }
            auto* const clock = dynamic_cast<PatientClock*>(&CurrentTickClock());
            if (clock != nullptr && m_thread.Context().Waiting()) {
                const Clock::time_point now = Clock::now();
                if (!firstWaited) {
                    firstWaited = now;
                }
                if (CountsDown(state) ||
                    (FollowsThePowerDown(state) && now - *firstWaited >= m_powerOffTime)) {
                    clock->Skip(kStep);
                }
            }
            std::this_thread::sleep_for(kLook);
        }
    }

    KS_CommsThread& m_thread;
    const std::chrono::milliseconds m_powerOffTime;
    std::atomic<bool> m_stopping{false};
    std::thread m_worker;
};

// The simulator, the sample database and one comms thread. The thread is not started until the
// test calls Start, so a test can change the thread's settings first.
class SimSystem {
public:
    static constexpr MessageId kObserverMessage = 0x8101;
    static constexpr MessageId kStatusMessage = 0x8102;

    explicit SimSystem(SimSystemOptions options = SimSystemOptions::Qv())
        : m_options(std::move(options)), m_log(m_options.logFilter),
          m_sim(SimOptionsOf(m_options), LineOf(m_options), m_options.faults) {
        // The TQ heartbeat misses are counted for the whole process: each system starts afresh.
        KS_TQProtocol::SetHeartbeatMisses(0);
        m_thread.Context().SetStatusWindow(m_status.Handle(), kStatusMessage);
        m_thread.AddObserver(m_codes.Handle());
        m_thread.SetObserverMessage(kObserverMessage);
        // A loaded test machine may take longer than a product's user would wait.
        m_thread.SetSuspendWaitMs(kWaitMs);
    }
    ~SimSystem() {
        StopThread();
        m_thread.Context().SetStatusWindow(kNoWindow, 0);
        m_thread.RemoveObserver(m_codes.Handle());
        m_sim.Stop();
        KS_TQProtocol::SetHeartbeatMisses(0);
    }
    SimSystem(const SimSystem&) = delete;
    SimSystem& operator=(const SimSystem&) = delete;

    kvt_sim::Simulator& Sim() { return m_sim.Sim(); }
    KS_CommsThread& Thread() { return m_thread; }
    KS_CommsContext& Context() { return m_thread.Context(); }
    std::int32_t Port() const {
        return m_options.socket ? KS_CommsThread::kEmulatorPort : kSerialPort;
    }
    // The pseudo-terminal's port number for a transport opened by the test itself.
    static std::uint16_t SerialPort() { return kSerialPort; }

    bool Start() { return m_thread.Start(Port()); }
    // Stop waits 5 s for the thread's last exchanges, which a loaded machine may outlast,
    // leaving the thread running on into the process's end: the exit is asked for first with
    // a generous wait. The thread answers the exit just before it ends; Stop, finding it still
    // running, would ask it to abort and exit again and wait 5 s for each answer in vain, so
    // the end is waited for first.
    void StopThread() {
        if (m_thread.Running()) {
            m_thread.Abort();
            if (m_thread.PostEventAndWait(eEventExit, eEventExit, kWaitMs)) {
                Eventually([&] { return !m_thread.Running(); });
            }
        }
        m_thread.Stop();
    }
    // Starts the thread and waits until it is logged on (eCommsLoggedOnMaster and
    // eCommsLogonComplete posted).
    bool StartAndLogOn() {
        if (!Start()) {
            return false;
        }
        std::vector<CollectingTarget::Entry> taken;
        return m_codes.TakeUntil(
                   [](const CollectingTarget::Entry& entry) {
                       return entry.code == eCommsLogonComplete;
                   },
                   taken) &&
               WaitForState(eStateLoggedOn);
    }
    bool WaitForState(std::int32_t state, std::chrono::milliseconds limit = kWait) {
        return Eventually([&] { return m_thread.State() == state; }, limit);
    }

    // --- What the thread posted.
    CollectingTarget& Codes() { return m_codes; }
    CollectingTarget& Status() { return m_status; }
    // Codes up to and including the first that is one of the final codes; the arguments too.
    std::vector<CollectingTarget::Entry> CodesUntil(const std::vector<std::uint32_t>& finalCodes,
                                                    std::chrono::milliseconds limit = kWait) {
        std::vector<CollectingTarget::Entry> taken;
        EXPECT_TRUE(m_codes.TakeUntil(
            [&](const CollectingTarget::Entry& entry) {
                for (const std::uint32_t code : finalCodes) {
                    if (entry.code == code) {
                        return true;
                    }
                }
                return false;
            },
            taken, limit))
            << "no final code came";
        return taken;
    }
    static std::vector<std::uint32_t> CodesOf(const std::vector<CollectingTarget::Entry>& entries,
                                              bool withProgress = false) {
        std::vector<std::uint32_t> codes;
        for (const auto& entry : entries) {
            if (withProgress || entry.code != eCommsProgress) {
                codes.push_back(static_cast<std::uint32_t>(entry.code));
            }
        }
        return codes;
    }
    static std::int64_t ProgressOf(const std::vector<CollectingTarget::Entry>& entries) {
        std::int64_t sum = 0;
        for (const auto& entry : entries) {
            if (entry.code == eCommsProgress) {
                sum += entry.argument;
            }
        }
        return sum;
    }
    std::vector<std::string> StatusTexts() {
        std::vector<std::string> texts;
        for (const auto& entry : m_status.TakeAll()) {
            texts.push_back(entry.text);
        }
        return texts;
    }
    // Waits for the status text; every text taken on the way is added to seen.
    bool WaitForStatus(const std::string& text, std::vector<std::string>* seen = nullptr,
                       std::chrono::milliseconds limit = kWait) {
        std::vector<CollectingTarget::Entry> taken;
        const bool found = m_status.TakeUntil(
            [&](const CollectingTarget::Entry& entry) { return entry.text == text; }, taken, limit);
        if (seen != nullptr) {
            for (const auto& entry : taken) {
                seen->push_back(entry.text);
            }
        }
        return found;
    }
    // The lines of the core's log so far; the log is closed, so call it once, at the end.
    std::vector<std::string> LogLines() { return m_log.CloseToLines(); }
    // The simulator's reports of faults that fired.
    std::vector<std::string> FaultReports() { return m_sim.Reports(); }

    // --- Transfers, as the program layer starts them: blocks scheduled while the thread is
    // suspended, then a Transfer queued with the codes the transfer is to post.
    bool Transfer(const std::function<void(KS_BlockCache&)>& schedule, std::uint32_t start,
                  std::uint32_t success, std::uint32_t failure) {
        if (!m_thread.Suspend(m_thread.SuspendWaitMs())) {
            return false;
        }
        schedule(*Context().m_blockCache);
        m_thread.SetTransferMessages(start, success, failure);
        if (!m_thread.Enable(m_thread.SuspendWaitMs())) {
            return false;
        }
        Context().PostEvent(eEventTransfer);
        return true;
    }

    // --- The simulator's side.
    // Arms the fault; a refused one fails the test with the simulator's reason.
    bool AddFault(const std::string& fault) { return m_sim.AddFault(fault); }
    // The bytes the simulator received from the given count on, as text; with clearBit7 each
    // byte without its bit 7, which the tool sets on every byte of a QV line.
    std::string ReceivedText(std::size_t from, bool clearBit7) {
        const std::vector<std::uint8_t> bytes = m_sim.Sim().BytesIn();
        std::string text;
        for (std::size_t at = std::min(from, bytes.size()); at < bytes.size(); ++at) {
            text.push_back(static_cast<char>(clearBit7 ? bytes[at] & 0x7F : bytes[at]));
        }
        return text;
    }
    std::string SimStatus() { return m_sim.Console("status"); }
    // One sub-block as the simulator holds it now.
    std::vector<std::uint8_t> SimFrame(std::uint16_t moduleId, std::uint16_t block,
                                       std::uint16_t subBlock) {
        return HeldFrame(m_sim.Sim(), moduleId, block, subBlock);
    }

private:
    // A socket path must fit in about a hundred characters, so it is not put in a test's folder.
    static std::string ShortSocketPath() {
        static std::atomic<int> s_count{0};
        return testing::TempDir() + "kvt-sim-" + std::to_string(::getpid()) + "-" +
               std::to_string(++s_count) + ".sock";
    }
    static StartedSimulator::Line LineOf(const SimSystemOptions& options) {
        return options.socket ? StartedSimulator::Line::Socket(ShortSocketPath())
                              : StartedSimulator::Line::PseudoTerminal(kSerialPort);
    }

    // Set before the simulator starts and put back after the thread has ended.
    PatientClockScope m_patience;
    SimSystemOptions m_options;
    SampleDatabaseScope m_database;
    AbortFlagsReset m_flags;
    LogCapture m_log;
    StartedSimulator m_sim;
    CollectingTarget m_codes{false};
    CollectingTarget m_status{true};
    KS_CommsThread m_thread{m_options.socket ? std::make_shared<KS_LogonSource>()
                                             : std::make_shared<PseudoTerminalLogonSource>()};
    IdleCountdownSkipper m_countdownSkipper{
        m_thread, std::chrono::milliseconds(m_options.knobs.powerOffTimeMs)};
};

} // namespace sim_system
