// The power cycle and the transfer target end to end: the comms thread with the real
// protocols and transports against the controller simulator serving the sample database.
#include "comms/thread/KS_CommsThread.h"

#include "support/SimSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

using sim_system::SimSystem;
using sim_system::SimSystemOptions;

constexpr std::uint16_t kQvMaster = 0x0800;
constexpr std::uint16_t kTqMaster = 0xFF21;
// A whole cycle on a module with a log-in delay takes about half a minute.
constexpr std::chrono::seconds kCycleWait{120};

// The status texts of the entries with runs of the same text shown once: how many Ticks a step
// took depends on the machine, the order of the texts does not.
std::vector<std::string>
DistinctTexts(const std::vector<sim_system::CollectingTarget::Entry>& entries) {
    std::vector<std::string> texts;
    for (const auto& entry : entries) {
        if (texts.empty() || texts.back() != entry.text) {
            texts.push_back(entry.text);
        }
    }
    return texts;
}

// The same, of every status text posted so far.
std::vector<std::string> DistinctTexts(SimSystem& system) {
    return DistinctTexts(system.Status().TakeAll());
}

// The same, of the status texts up to and with the given one, waiting for it.
std::vector<std::string> DistinctTextsUntil(SimSystem& system, const std::string& last) {
    std::vector<sim_system::CollectingTarget::Entry> taken;
    EXPECT_TRUE(system.Status().TakeUntil(
        [&](const sim_system::CollectingTarget::Entry& entry) { return entry.text == last; },
        taken))
        << "no \"" << last << "\"";
    return DistinctTexts(taken);
}

// The delay texts of a log-in delay, as DistinctTexts shows them.
std::vector<std::string> DelayTexts(int ticks) {
    std::vector<std::string> texts;
    for (int tick = 0; tick < std::max(ticks, 1); ++tick) {
        const std::string text =
            "Please Wait." + std::string(static_cast<std::size_t>(tick / 5), '.');
        if (texts.empty() || texts.back() != text) {
            texts.push_back(text);
        }
    }
    return texts;
}

std::vector<std::string> CycleTexts(int seconds, int delays, int delayTicks) {
    std::vector<std::string> texts = {"Power Cycle"};
    for (int left = seconds; left > 0; --left) {
        texts.push_back("Power Cycle in " + std::to_string(left) + " secends");
    }
    texts.push_back("Power down.");
    texts.push_back("Preforming Power Cycle");
    for (int delay = 0; delay < delays; ++delay) {
        const std::vector<std::string> dots = DelayTexts(delayTicks);
        texts.insert(texts.end(), dots.begin(), dots.end());
    }
    return texts;
}

// Logs on and forgets what the log-on posted.
void LogOnQuietly(SimSystem& system) {
    ASSERT_TRUE(system.StartAndLogOn());
    ASSERT_TRUE(system.WaitForStatus("Idle"));
    system.Codes().TakeAll();
    system.StatusTexts();
}

struct CycleRun {
    const char* name;
    std::uint16_t version;
    bool fast;
    int delayTicks; // the master's log-in delay
};

// Asks for a power cycle of the logged-on system and expects it to succeed:
// eCommsProgramWriteDone then eCommsPowerCycleDone, LoggedOn again, the status texts of every
// step in order, the simulator logged on and awake.
void ExpectACompletePowerCycle(SimSystem& system, bool fast, int delayTicks) {
    system.StatusTexts();
    ASSERT_TRUE(system.Thread().PowerCycle(fast));
    const auto entries = system.CodesUntil(
        {eCommsPowerCycleDone, eCommsPowerCycleFailed, eCommsNoSystem}, kCycleWait);
    EXPECT_EQ(SimSystem::CodesOf(entries),
              (std::vector<std::uint32_t>{eCommsProgramWriteDone, eCommsPowerCycleDone}));
    ASSERT_TRUE(system.WaitForState(eStateLoggedOn));

    std::vector<std::string> expected;
    if (!fast) {
        expected = CycleTexts(5, 2, delayTicks);
    }
    const std::vector<std::string> second = CycleTexts(1, 1, delayTicks);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back("Power Cycle completed");
    // Delays without ticks to count show one text each: two in a row look like one.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<std::string> texts = DistinctTexts(system);
    // Keep-alive texts may follow the end.
    while (!texts.empty() && texts.back() == "Idle") {
        texts.pop_back();
    }
    EXPECT_EQ(texts, expected);
    const std::string status = system.SimStatus();
    EXPECT_NE(status.find("logged on, awake"), std::string::npos) << status;
}

class PowerCycleOverSim : public testing::TestWithParam<CycleRun> {};

TEST_P(PowerCycleOverSim, EndsLoggedOnWith17Then22) {
    const CycleRun& run = GetParam();
    SimSystem system(SimSystemOptions::QvMasterVersion(run.version));
    LogOnQuietly(system);
    ExpectACompletePowerCycle(system, run.fast, run.delayTicks);
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCycleOverSim,
                         testing::Values(CycleRun{"Full", 15, false, 0},
                                         CycleRun{"Fast", 15, true, 0},
                                         CycleRun{"FullWithLogInDelays", 14, false, 20}),
                         [](const testing::TestParamInfo<CycleRun>& info) {
                             return std::string(info.param.name);
                         });

// The failures end in LoggedOff: the failure's text and code, then the restart's.
void ExpectFailedAndRestarted(SimSystem& system) {
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsNoSystem}, kCycleWait)),
              (std::vector<std::uint32_t>{eCommsPowerCycleFailed, eCommsNoSystem}));
    EXPECT_TRUE(system.WaitForState(eStateLoggedOff));
    std::vector<std::string> texts;
    ASSERT_TRUE(system.WaitForStatus("No system connected.", &texts));
    ASSERT_GE(texts.size(), 2U);
    EXPECT_EQ(texts[texts.size() - 2], "Power Cycle Failure.");
}

TEST(PowerCycleFailureOverSim, ASystemThatStaysOffIsNotLoggedOnAgain) {
    SimSystemOptions options = SimSystemOptions::Qv();
    options.knobs.powerOffTimeMs = 600000;
    SimSystem system(options);
    LogOnQuietly(system);
    ASSERT_TRUE(system.Thread().PowerCycle(true));
    ExpectFailedAndRestarted(system);
    EXPECT_NE(system.SimStatus().find("powered off"), std::string::npos);
}

TEST(PowerCycleFailureOverSim, ASystemSilentDuringTheCountdownFailsTheCycle) {
    SimSystem system;
    LogOnQuietly(system);
    ASSERT_TRUE(system.Thread().PowerCycle(false));
    // Any second of the countdown.
    std::vector<sim_system::CollectingTarget::Entry> taken;
    ASSERT_TRUE(system.Status().TakeUntil(
        [](const sim_system::CollectingTarget::Entry& entry) {
            return entry.text.rfind("Power Cycle in ", 0) == 0;
        },
        taken));
    // The system stops answering as asleep: the next test of the countdown fails.
    ASSERT_TRUE(system.AddFault("silent 2000"));
    ExpectFailedAndRestarted(system);
    EXPECT_EQ(system.SimStatus().find("powered off"), std::string::npos)
        << "the power-cycle command was never sent";
}

// The system logs on again after the power cycle and then never reports that it is up: the
// thread tests it once a Tick, 81 times, each test a poll tried three times, then gives up.
TEST(PowerCycleFailureOverSim, ASystemThatNeverWakesIsTested81TimesThenGivenUp) {
    constexpr int kTests = 81;
    constexpr int kPollsPerTest = 3;
    SimSystem system;
    LogOnQuietly(system);
    // Its one ready answer goes to the test that ends the log-on after the cycle.
    ASSERT_TRUE(system.AddFault("stall-on-power-up 1"));
    const std::size_t sentBefore = system.Sim().BytesIn().size();
    ASSERT_TRUE(system.Thread().PowerCycle(true));
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsNoSystem}, kCycleWait)),
              (std::vector<std::uint32_t>{eCommsPowerCycleFailed, eCommsNoSystem}));

    std::vector<std::string> expected = CycleTexts(1, 1, 0);
    expected.push_back("Power Cycle Failure.");
    expected.push_back("No system connected.");
    EXPECT_EQ(DistinctTextsUntil(system, "No system connected."), expected);

    // On the line, from the log-on after the cycle to the restart's log-off: the log-on's own
    // test, the speed probe (answered busy, so the speed stays), then the tests of the wait.
    // The restart posts its code before it logs off.
    std::string sent;
    std::size_t logon = std::string::npos;
    std::size_t logoff = std::string::npos;
    EXPECT_TRUE(sim_system::Eventually([&] {
        sent = system.ReceivedText(sentBefore, true);
        logon = sent.find('I');
        logoff = logon == std::string::npos ? logon : sent.find('O', logon);
        return logoff != std::string::npos;
    })) << "no log-on after the cycle and log-off by the restart";
    ASSERT_NE(logoff, std::string::npos);
    EXPECT_EQ(sent.substr(logon, logoff + 1 - logon),
              "I.j" + std::string(kTests * kPollsPerTest, '.') + "O");

    // Once the system answers again the thread logs on by itself.
    system.Sim().ClearFaults();
    ASSERT_TRUE(system.WaitForStatus("Idle"));
    EXPECT_EQ(system.Thread().State(), eStateLoggedOn);
}

// Woken in the countdown, the system fails the cycle before the power-cycle command; the thread
// logs on again, and the next cycle counts the whole 5 s again (a countdown left running would
// show fewer seconds, or none).
TEST(PowerCycleFailureOverSim, ASystemWokenInTheCountdownFailsAndTheNextCycleCountsFromFive) {
    SimSystem system;
    LogOnQuietly(system);
    ASSERT_TRUE(system.Thread().PowerCycle(false));
    std::vector<sim_system::CollectingTarget::Entry> taken;
    ASSERT_TRUE(system.Status().TakeUntil(
        [](const sim_system::CollectingTarget::Entry& entry) {
            return entry.text == "Power Cycle in 4 secends";
        },
        taken));
    ASSERT_TRUE(system.AddFault("wake"));
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsLogonComplete}, kCycleWait)),
              (std::vector<std::uint32_t>{eCommsPowerCycleFailed, eCommsNoSystem,
                                          eCommsLoggedOnMaster, eCommsLogonComplete}));
    std::vector<std::string> texts;
    ASSERT_TRUE(system.WaitForStatus("Idle", &texts));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Power Cycle Failure."), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Power down."), texts.end());
    const std::vector<std::string> reports = system.FaultReports();
    EXPECT_NE(std::find(reports.begin(), reports.end(), "fault wake: the system woke up"),
              reports.end());
    EXPECT_EQ(std::find(reports.begin(), reports.end(), "power cycle: the system restarts"),
              reports.end())
        << "the power-cycle command was never sent";

    system.Codes().TakeAll();
    ExpectACompletePowerCycle(system, false, 0);
}

TEST(PowerCycleFailureOverSim, ATQSystemCannotBePowerCycled) {
    SimSystem system(SimSystemOptions::Tq());
    LogOnQuietly(system);
    ASSERT_TRUE(system.Thread().PowerCycle(false));
    ExpectFailedAndRestarted(system);
}

// --- The transfer target over the other links and speeds.

// The first block of the module that the simulator serves in one sub-block without transfer
// framing, so that a write may change its bytes freely.
kvt_sim::SimBlock OneSubBlock(std::uint16_t moduleId, std::uint16_t version) {
    const kvt_sim::SimModule module = sim_system::SampleModule(moduleId, version);
    for (const kvt_sim::SimBlock& block : module.blocks) {
        if (block.frames.size() == 1 && block.frames.begin()->first == 0 &&
            !block.hasTransferFraming && !block.frames.begin()->second.empty() &&
            !block.readCommand.empty() && !block.writeCommand.empty()) {
            return block;
        }
    }
    ADD_FAILURE() << "no block of one sub-block";
    return {};
}

BLOCK_INFO InfoOf(const kvt_sim::SimBlock& block) {
    BLOCK_INFO info;
    info.ReadCmd = block.readCommand;
    info.WriteCmd = block.writeCommand;
    info.FormatType = sim_system::FormatFlags(block);
    return info;
}

// Reads the block through the transfer target as the program layer does (preload, then
// input) and answers what was copied.
std::vector<std::uint8_t> ReadThroughTheTarget(SimSystem& system, std::uint16_t moduleId,
                                               const kvt_sim::SimBlock& block) {
    KS_TransferIF& target = system.Thread();
    const std::vector<std::uint8_t>& frame = block.frames.begin()->second;
    EXPECT_TRUE(target.StartTransfer(KS_TransferIF::eInputPreload));
    EXPECT_TRUE(target.SelectModule(moduleId, 0xFFFF, KS_TransferIF::eInputPreload, nullptr));
    TRANSFER_ENTRY entry;
    entry.Critical = true;
    target.ScheduleInputBlock(block.block, 0, InfoOf(block), entry,
                              static_cast<std::uint32_t>(frame.size()));
    system.Thread().SetTransferMessages(eCommsProgramReadStarted, eCommsProgramReadDone,
                                        eCommsProgramReadFailed);
    EXPECT_TRUE(target.EndTransfer());
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil(
                  {eCommsProgramReadDone, eCommsProgramReadFailed, eCommsNoSystem})),
              (std::vector<std::uint32_t>{eCommsProgramReadStarted, eCommsProgramReadDone}));

    std::vector<std::uint8_t> copied(frame.size() + 16);
    std::uint32_t length = 0;
    EXPECT_TRUE(target.StartTransfer(KS_TransferIF::eInput));
    EXPECT_TRUE(target.SelectModule(moduleId, 0xFFFF, KS_TransferIF::eInput, nullptr));
    EXPECT_TRUE(target.InputBlock(block.block, 0, InfoOf(block), entry, copied.data(),
                                  static_cast<std::uint32_t>(copied.size()), length));
    system.Thread().ClearTransferMessages();
    EXPECT_TRUE(target.EndTransfer());
    copied.resize(length);
    return copied;
}

// Writes the bytes with verification through the transfer target; true when the write's
// success code came.
bool WriteThroughTheTarget(SimSystem& system, std::uint16_t moduleId,
                           const kvt_sim::SimBlock& block, const std::vector<std::uint8_t>& data) {
    KS_TransferIF& target = system.Thread();
    EXPECT_TRUE(target.StartTransfer(KS_TransferIF::eOutput));
    EXPECT_TRUE(target.SelectModule(moduleId, 0xFFFF, KS_TransferIF::eOutput, nullptr));
    TRANSFER_ENTRY entry;
    entry.Critical = true;
    entry.Verify = true;
    EXPECT_TRUE(target.OutputBlock(block.block, 0, InfoOf(block), entry, data.data(),
                                   static_cast<std::uint32_t>(data.size())));
    system.Thread().SetTransferMessages(eCommsProgramWriteStarted, eCommsProgramWriteDone,
                                        eCommsProgramWriteFailed);
    EXPECT_TRUE(target.EndTransfer());
    return SimSystem::CodesOf(system.CodesUntil(
               {eCommsProgramWriteDone, eCommsProgramWriteFailed, eCommsNoSystem})) ==
           std::vector<std::uint32_t>{eCommsProgramWriteStarted, eCommsProgramWriteDone};
}

// Bytes other than the block's sample contents.
std::vector<std::uint8_t> NewContents(const kvt_sim::SimBlock& block) {
    std::vector<std::uint8_t> data(block.frames.begin()->second.size());
    std::iota(data.begin(), data.end(), std::uint8_t{0x41});
    EXPECT_NE(data, block.frames.begin()->second);
    return data;
}

struct LinkRun {
    const char* name;
    bool socket;
    bool fast;
};

class TransferTargetOverSim : public testing::TestWithParam<LinkRun> {};

TEST_P(TransferTargetOverSim, ReadsAndWritesTheMaster) {
    const LinkRun& run = GetParam();
    SimSystemOptions options = SimSystemOptions::Qv();
    options.socket = run.socket;
    options.knobs.fastCapable = run.fast;
    SimSystem system(options);
    ASSERT_TRUE(system.StartAndLogOn());
    std::uint32_t port = 0;
    ASSERT_TRUE(system.Thread().GetPort(port));
    EXPECT_EQ(port, run.socket ? 65535U : SimSystem::SerialPort());
    std::vector<std::string> texts;
    ASSERT_TRUE(system.WaitForStatus("Idle", &texts));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Communication switched to fast mode"),
              run.fast ? 1 : 0);
    const char* speed = run.fast ? "line 19200" : "line 9600";
    EXPECT_NE(system.SimStatus().find(speed), std::string::npos) << system.SimStatus();

    const kvt_sim::SimBlock block = OneSubBlock(kQvMaster, 15);
    EXPECT_EQ(ReadThroughTheTarget(system, kQvMaster, block), block.frames.begin()->second);
    const std::vector<std::uint8_t> data = NewContents(block);
    EXPECT_TRUE(WriteThroughTheTarget(system, kQvMaster, block, data));
    EXPECT_EQ(system.SimFrame(kQvMaster, block.block, 0), data);

    if (run.fast) {
        // Stopped and started again, the thread logs on at the module's own speed first.
        system.Thread().Stop();
        system.StatusTexts();
        ASSERT_TRUE(system.StartAndLogOn());
        texts.clear();
        ASSERT_TRUE(system.WaitForStatus("Idle", &texts));
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Communication switched to fast mode"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, TransferTargetOverSim,
                         testing::Values(LinkRun{"EmulatorLink", true, false},
                                         LinkRun{"FastMode", false, true}),
                         [](const testing::TestParamInfo<LinkRun>& info) {
                             return std::string(info.param.name);
                         });

struct TqRun {
    std::uint16_t version;
    std::uint32_t eraseCode;
    const char* erasedAfter;
};

class TqTargetOverSim : public testing::TestWithParam<TqRun> {};

TEST_P(TqTargetOverSim, ReadsWritesAndErases) {
    const TqRun& run = GetParam();
    SimSystemOptions options = SimSystemOptions::Tq();
    options.modules.push_back({kTqMaster, run.version, 1, false});
    SimSystem system(options);
    ASSERT_TRUE(system.StartAndLogOn());
    std::uint16_t master = 0;
    ASSERT_TRUE(system.Thread().GetMasterModule(master));
    EXPECT_EQ(master, kTqMaster);

    const kvt_sim::SimBlock block = OneSubBlock(kTqMaster, run.version);
    EXPECT_EQ(ReadThroughTheTarget(system, kTqMaster, block), block.frames.begin()->second);
    const std::vector<std::uint8_t> data = NewContents(block);
    EXPECT_TRUE(WriteThroughTheTarget(system, kTqMaster, block, data));
    EXPECT_EQ(system.SimFrame(kTqMaster, block.block, 0), data);

    ASSERT_TRUE(system.Thread().EraseEventLog());
    EXPECT_EQ(
        SimSystem::CodesOf(system.CodesUntil({eCommsEventLogsErased, eCommsEventLogEraseFailed})),
        std::vector<std::uint32_t>{run.eraseCode});
    EXPECT_NE(system.SimStatus().find(run.erasedAfter), std::string::npos) << system.SimStatus();
}

INSTANTIATE_TEST_SUITE_P(Versions, TqTargetOverSim,
                         testing::Values(TqRun{4, eCommsEventLogsErased, "erased 1 times"},
                                         TqRun{3, eCommsEventLogEraseFailed, "erased 0 times"}),
                         [](const testing::TestParamInfo<TqRun>& info) {
                             return "Version" + std::to_string(info.param.version);
                         });

} // namespace
