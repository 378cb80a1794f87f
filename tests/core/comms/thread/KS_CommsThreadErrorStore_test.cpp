// What the comms thread leaves in its error-context store when nobody reads it for an hour of
// simulated time: logged on to the simulator with every block read failing its checksum, and on
// a line where nothing answers. The hour takes minutes of real time, so these measurements are
// run by hand:
//   build-test/bin/kvt_core_tests --gtest_also_run_disabled_tests
//       --gtest_filter='CommsThreadErrorStore.*'
// Each prints what the thread's store holds at the end (and after every simulated ten minutes)
// and fails when it holds more records than a store keeps.
#include "support/CommsLogCapture.h"
#include "support/ManualClockScope.h"
#include "support/SimSystem.h"

#include "platform/TickClock.h"
#include "services/KP_Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace {

using sim_system::SimSystem;
using sim_system::SimSystemOptions;

constexpr std::uint32_t kHourMs = 60 * 60 * 1000;
constexpr std::uint32_t kReportEveryMs = 10 * 60 * 1000;

// Sleeps and time-outs pass at once, as on the manual clock; a wait for the line's input first
// looks for a moment of real time, since the simulator answers in real time.
class ManualTimeRealLine : public ManualTickClock {
public:
    explicit ManualTimeRealLine(std::uint32_t start) : ManualTickClock(start) {}
    bool WaitReadable(int descriptor, std::chrono::milliseconds limit) override {
        if (TickClock::WaitReadable(descriptor, std::min(limit, std::chrono::milliseconds(20)))) {
            return true;
        }
        Sleep(limit);
        return false;
    }
};

class ClockScope {
public:
    ClockScope() { SetTickClock(&clock); }
    ~ClockScope() { SetTickClock(nullptr); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;
    ManualTimeRealLine clock{1000};
};

// Lets the thread's idle times pass: whenever it waits for its next Tick, the clock moves on by
// one idle time, as the manual-clock thread tests do step by step.
class IdleTicker {
public:
    IdleTicker(ManualTickClock& clock, KS_CommsContext& context)
        : m_ticker([this, &clock, &context] {
              while (!m_stop) {
                  if (context.Waiting()) {
                      clock.Advance(KS_CommsThread::kTickMs);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~IdleTicker() {
        m_stop = true;
        m_ticker.join();
    }
    IdleTicker(const IdleTicker&) = delete;
    IdleTicker& operator=(const IdleTicker&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_ticker;
};

// Every store but the test's own thread's: the comms thread's (and the simulator's, which opens
// no frames).
KP_ErrorStoreSize OtherThreadsStores() {
    KP_ErrorStoreSize total;
    for (const auto& [thread, size] : KP_Errors::StoreSizes()) {
        if (thread != std::this_thread::get_id()) {
            total.records += size.records;
            total.frames += size.frames;
            total.characters += size.characters;
        }
    }
    return total;
}

void Report(const char* what, std::uint32_t elapsedMs, int rounds) {
    const KP_ErrorStoreSize size = OtherThreadsStores();
    std::printf("%s: %u s simulated, %d rounds: %zu records, %zu frames, %zu characters\n", what,
                elapsedMs / 1000, rounds, size.records, size.frames, size.characters);
    EXPECT_LE(size.records, KP_Errors::kMaxStoredRecords);
}

TEST(CommsThreadErrorStore, DISABLED_AnHourOfBlockReadsThatFailTheirChecksum) {
    ClockScope time;
    CommsLogCapture logs;
    SimSystem system(SimSystemOptions::Qv());
    IdleTicker ticker(time.clock, system.Context());
    ASSERT_TRUE(system.StartAndLogOn());
    ASSERT_TRUE(system.AddFault("bad-checksum"));
    const kvt_sim::SimModule module = sim_system::SampleModule(0x0800, 15);
    const auto block = std::find_if(module.blocks.begin(), module.blocks.end(),
                                    [](const kvt_sim::SimBlock& b) { return b.block == 0x10; });
    ASSERT_NE(block, module.blocks.end());
    const std::uint16_t length = static_cast<std::uint16_t>(
        system.SimFrame(0x0800, block->block, block->firstSubBlock).size());

    const std::uint32_t start = time.clock.Now();
    std::uint32_t nextReport = kReportEveryMs;
    int rounds = 0;
    // A non-critical block whose read fails leaves the transfer done, the block not in sync;
    // only a transfer the thread could not finish ends in the failure code.
    int failed = 0;
    while (TickClock::Elapsed(start, time.clock.Now()) < kHourMs) {
        // A transfer cannot start while the thread restarts after a failure: it is asked again
        // once the thread is logged on.
        if (system.Transfer(
                [&](KS_BlockCache& cache) {
                    cache.ScheduleRead(0x0800, block->block, block->firstSubBlock,
                                       block->readCommand, sim_system::FormatFlags(*block), length,
                                       false, false);
                },
                eCommsProgramReadStarted, eCommsProgramReadDone, eCommsProgramReadFailed)) {
            const auto codes = system.CodesUntil({eCommsProgramReadDone, eCommsProgramReadFailed});
            ++rounds;
            failed += !codes.empty() && codes.back().code == eCommsProgramReadFailed ? 1 : 0;
        } else {
            system.WaitForState(eStateLoggedOn);
        }
        const std::uint32_t elapsed = TickClock::Elapsed(start, time.clock.Now());
        if (elapsed >= nextReport) {
            std::printf("%d transfers ended in the failure code\n", failed);
            Report("failing reads", elapsed, rounds);
            nextReport += kReportEveryMs;
        }
    }
    std::printf("%d transfers ended in the failure code\n", failed);
    Report("failing reads, at the end", TickClock::Elapsed(start, time.clock.Now()), rounds);
}

TEST(CommsThreadErrorStore, DISABLED_AnHourWithNothingAnswering) {
    // Nothing ever arrives, so the manual clock's waits, which look once and pass at once, are
    // exact.
    ManualClockScope time;
    CommsLogCapture logs;
    SimSystemOptions options = SimSystemOptions::Qv();
    options.faults = {"silent"};
    SimSystem system(options);
    IdleTicker ticker(time.Clock(), system.Context());
    ASSERT_TRUE(system.Start());
    const std::uint32_t start = time.Clock().Now();
    std::uint32_t nextReport = kReportEveryMs;
    while (TickClock::Elapsed(start, time.Clock().Now()) < kHourMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint32_t elapsed = TickClock::Elapsed(start, time.Clock().Now());
        if (elapsed >= nextReport) {
            Report("nothing answering", elapsed, 0);
            nextReport += kReportEveryMs;
        }
    }
    Report("nothing answering, at the end", TickClock::Elapsed(start, time.Clock().Now()), 0);
}

} // namespace
