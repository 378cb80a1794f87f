// The comms thread end to end: the real serial transport on the simulator's pseudo-terminal, the
// sample module database on both sides, the thread's observer codes, status texts and log lines
// as the program layer and the technician see them.
#include "comms/thread/KS_CommsThread.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "support/CommsLogCapture.h"
#include "support/Lines.h"
#include "support/SimSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sim_system::CollectingTarget;
using sim_system::SimSystem;
using sim_system::SimSystemOptions;

constexpr std::uint16_t kMaster = 0x0800;

// A block of the master as the simulator serves it: the cache's read needs its command, its
// format flags and the length of its one sub-block.
struct SampleBlock {
    std::uint16_t block = 0;
    std::string readCommand;
    std::string writeCommand;
    std::uint16_t formatFlags = 0;
    std::vector<std::uint8_t> frame;
};

SampleBlock MasterBlock(std::uint16_t number, std::uint16_t version = 15) {
    const kvt_sim::SimModule master = sim_system::SampleModule(kMaster, version);
    for (const kvt_sim::SimBlock& block : master.blocks) {
        if (block.block == number && !block.frames.empty()) {
            return {block.block, block.readCommand, block.writeCommand,
                    sim_system::FormatFlags(block), block.frames.begin()->second};
        }
    }
    ADD_FAILURE() << "no block " << number << " in the sample master";
    return {};
}

// --- Log-on.

TEST(CommsThreadOverSim, LogsOnToTheMasterOfTheSampleSystem) {
    SimSystem system;
    ASSERT_TRUE(system.Start());
    const auto entries = system.CodesUntil({eCommsLogonComplete});
    EXPECT_EQ(
        SimSystem::CodesOf(entries),
        (std::vector<std::uint32_t>{eCommsNoSystem, eCommsLoggedOnMaster, eCommsLogonComplete}));
    const auto* connected = reinterpret_cast<const MOD_TABLE*>(entries.back().argument);
    ASSERT_NE(connected, nullptr);
    ASSERT_EQ(connected->size(), 1U);
    EXPECT_EQ(connected->begin()->first, kMaster);
    ASSERT_TRUE(system.WaitForState(eStateLoggedOn));

    std::vector<std::string> texts;
    ASSERT_TRUE(system.WaitForStatus("Idle", &texts));
    EXPECT_EQ(texts.front(), "No system connected.");
    EXPECT_TRUE(Contains(texts, "Scanning for master module 0x0800"));
    EXPECT_TRUE(Contains(texts, "Found module 0x0800"));
    // The power module may not be logged on to: it is passed over without a scan.
    EXPECT_FALSE(Contains(texts, "Scanning for master module 0x0100"));
    EXPECT_NE(system.SimStatus().find("logged on"), std::string::npos);
}

TEST(CommsThreadOverSim, AVersionFourteenMasterIsGivenItsLogInDelay) {
    SimSystem system(SimSystemOptions::QvMasterVersion(14));
    ASSERT_TRUE(system.Start());
    const auto entries = system.CodesUntil({eCommsLogonComplete});
    EXPECT_EQ(
        SimSystem::CodesOf(entries),
        (std::vector<std::uint32_t>{eCommsNoSystem, eCommsLoggedOnMaster, eCommsLogonComplete}));
    std::vector<std::string> texts;
    ASSERT_TRUE(system.WaitForStatus("Idle", &texts));
    const auto found = std::find(texts.begin(), texts.end(), "Found module 0x0800");
    ASSERT_NE(found, texts.end());
    std::vector<std::string> delay(found + 1, texts.end() - 1);
    std::vector<std::string> expected;
    for (int tick = 0; tick < 20; ++tick) {
        expected.push_back("Found module 0x0800." +
                           std::string(static_cast<std::size_t>(tick / 5), '.'));
    }
    EXPECT_EQ(delay, expected);
}

TEST(CommsThreadOverSim, ASilentSystemIsReportedGone) {
    SimSystem system;
    ASSERT_TRUE(system.StartAndLogOn());
    ASSERT_TRUE(system.AddFault("silent"));
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsNoSystem})),
              std::vector<std::uint32_t>{eCommsNoSystem});
    EXPECT_TRUE(system.WaitForState(eStateLoggedOff));
    std::vector<std::string> texts;
    EXPECT_TRUE(system.WaitForStatus("No system connected.", &texts));
}

TEST(CommsThreadOverSim, ALostLogOnEchoGoesBackToLoggedOff) {
    SimSystemOptions options = SimSystemOptions::Qv();
    // Every echo of the first log-on tries; the keep-alive test before it has none.
    options.faults.push_back("no-echo 1000");
    SimSystem system(options);
    ASSERT_TRUE(system.Start());
    const auto entries = system.CodesUntil({eCommsNoSystem});
    ASSERT_EQ(SimSystem::CodesOf(entries), std::vector<std::uint32_t>{eCommsNoSystem});
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsNoSystem})),
              std::vector<std::uint32_t>{eCommsNoSystem})
        << "the failed log-on restarts";
    system.StopThread();
    const std::vector<std::string> lines = system.LogLines();
    EXPECT_TRUE(Contains(lines, "SM: LoggedOff -> LogOnDelay (Start)"));
    EXPECT_TRUE(Contains(lines, "SM: LogOnDelay -> LoggedOff (Restart)"));
    EXPECT_FALSE(Contains(lines, "SM: LogOnDelay -> LoggedOn (GetModules)"));
}

// --- Transfers.

struct ReadOf {
    SampleBlock block;
    bool critical;
};

// Schedules reads of master blocks and starts them with the program-read codes.
bool ReadMasterBlocks(SimSystem& system, const std::vector<ReadOf>& reads) {
    return system.Transfer(
        [&](KS_BlockCache& cache) {
            for (const ReadOf& read : reads) {
                cache.ScheduleRead(
                    kMaster, read.block.block, 0, read.block.readCommand, read.block.formatFlags,
                    static_cast<std::uint16_t>(read.block.frame.size()), read.critical, false);
            }
        },
        eCommsProgramReadStarted, eCommsProgramReadDone, eCommsProgramReadFailed);
}

// The same read command for a block the master does not have: the module refuses it.
// A block the master does not hold. Its number stays below 0x20: the simulated master reads a
// first digit from 2 up as a block of the remote's configuration area.
SampleBlock MissingBlock() {
    SampleBlock missing = MasterBlock(0x0B);
    missing.block = 0x0F;
    return missing;
}

TEST(CommsThreadOverSim, ThreeBlocksAreReadWithTheirProgress) {
    SimSystem system;
    ASSERT_TRUE(system.StartAndLogOn());
    const std::vector<ReadOf> reads = {
        {MasterBlock(0x0B), true}, {MasterBlock(0x0D), true}, {MasterBlock(0x10), true}};
    std::size_t total = 0;
    for (const ReadOf& read : reads) {
        total += read.block.frame.size();
    }
    ASSERT_TRUE(ReadMasterBlocks(system, reads));
    const auto entries =
        system.CodesUntil({eCommsProgramReadDone, eCommsProgramReadFailed, eCommsNoSystem});
    ASSERT_EQ(SimSystem::CodesOf(entries),
              (std::vector<std::uint32_t>{eCommsProgramReadStarted, eCommsProgramReadDone}));
    EXPECT_EQ(entries.front().argument, static_cast<LParam>(total)) << "the bytes pending";
    EXPECT_EQ(SimSystem::ProgressOf(entries), static_cast<std::int64_t>(total));
    EXPECT_GE(SimSystem::CodesOf(entries, true).size(), 2U + reads.size());

    // The transfer's text, once, then the idle thread's again.
    std::vector<std::string> texts;
    ASSERT_TRUE(system.WaitForStatus("Reading data ...", &texts));
    ASSERT_TRUE(system.WaitForStatus("Idle", &texts));
    EXPECT_EQ(CountOf(texts, "Reading data ..."), 1U);
    for (const ReadOf& read : reads) {
        const auto item = system.Context().m_blockCache->Find(kMaster, read.block.block, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->m_inSync);
    }
    EXPECT_EQ(system.Thread().State(), eStateLoggedOn);
}

TEST(CommsThreadOverSim, AVerifiedWriteLeavesTheDataInTheModule) {
    SimSystem system;
    ASSERT_TRUE(system.StartAndLogOn());
    // A block without transfer framing takes any bytes.
    const SampleBlock plain = MasterBlock(0x1C);
    ASSERT_FALSE(plain.frame.empty());
    ASSERT_EQ(plain.formatFlags, 0);
    std::vector<std::uint8_t> data(plain.frame.size());
    std::iota(data.begin(), data.end(), std::uint8_t{0x31});
    ASSERT_NE(system.SimFrame(kMaster, plain.block, 0), data);
    ASSERT_TRUE(system.Transfer(
        [&](KS_BlockCache& cache) {
            cache.ScheduleWrite(kMaster, plain.block, 0, plain.writeCommand, plain.readCommand, 0,
                                static_cast<std::uint16_t>(data.size()), data.data(), true, true,
                                false);
        },
        eCommsProgramWriteStarted, eCommsProgramWriteDone, eCommsProgramWriteFailed));
    const auto entries =
        system.CodesUntil({eCommsProgramWriteDone, eCommsProgramWriteFailed, eCommsNoSystem});
    ASSERT_EQ(SimSystem::CodesOf(entries),
              (std::vector<std::uint32_t>{eCommsProgramWriteStarted, eCommsProgramWriteDone}));
    // A verified write counts its bytes twice: once written, once read back.
    EXPECT_EQ(entries.front().argument, static_cast<LParam>(2 * data.size()));
    EXPECT_EQ(SimSystem::ProgressOf(entries), static_cast<std::int64_t>(2 * data.size()));
    EXPECT_EQ(system.SimFrame(kMaster, plain.block, 0), data);
    EXPECT_EQ(system.SimStatus().find("program mode"), std::string::npos)
        << "program mode is left when nothing is pending";
}

TEST(CommsThreadOverSim, ACriticalFailureEndsTheTransferAndRestarts) {
    SimSystem system;
    ASSERT_TRUE(system.StartAndLogOn());
    system.Context().m_blockCache->SetKeep(true);
    const SampleBlock last = MasterBlock(0x10);
    ASSERT_TRUE(ReadMasterBlocks(
        system, {{MasterBlock(0x0B), false}, {MissingBlock(), true}, {last, false}}));
    const auto entries = system.CodesUntil({eCommsProgramReadDone, eCommsProgramReadFailed});
    EXPECT_EQ(SimSystem::CodesOf(entries),
              (std::vector<std::uint32_t>{eCommsProgramReadStarted, eCommsProgramReadFailed}));
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsNoSystem})),
              std::vector<std::uint32_t>{eCommsNoSystem});
    std::vector<std::string> texts;
    EXPECT_TRUE(system.WaitForStatus("Critical transfer failed", &texts));
    // The block after the failed one was stopped, never read.
    const auto third = system.Context().m_blockCache->Find(kMaster, last.block, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->m_inSync || third->m_readPending);
    EXPECT_EQ(third->m_orderNumber, BlockCacheItem::kNotScheduled);
}

TEST(CommsThreadOverSim, ANonCriticalFailureIsListedAndTheTransferGoesOn) {
    SimSystem system;
    ASSERT_TRUE(system.StartAndLogOn());
    const SampleBlock last = MasterBlock(0x10);
    ASSERT_TRUE(ReadMasterBlocks(
        system, {{MasterBlock(0x0B), false}, {MissingBlock(), false}, {last, false}}));
    const auto entries =
        system.CodesUntil({eCommsProgramReadDone, eCommsProgramReadFailed, eCommsNoSystem});
    EXPECT_EQ(SimSystem::CodesOf(entries),
              (std::vector<std::uint32_t>{eCommsProgramReadStarted, eCommsProgramReadDone}));
    const auto third = system.Context().m_blockCache->Find(kMaster, last.block, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->m_inSync) << "the block after the failed one was read";
    const std::vector<KS_BlockKey> left = system.Context().BlocksNotInSync();
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0], (KS_BlockKey{kMaster, 0x0F, 0}));
    EXPECT_EQ(system.Thread().State(), eStateLoggedOn);
}

TEST(CommsThreadOverSim, AnAbortEndsALongRead) {
    SimSystemOptions options = SimSystemOptions::Qv();
    // Every character takes its time on the line: the system block takes seconds to read.
    options.throttle = true;
    SimSystem system(options);
    ASSERT_TRUE(system.StartAndLogOn());
    system.Context().m_blockCache->SetKeep(true);
    const SampleBlock large = MasterBlock(0x08);
    ASSERT_GT(large.frame.size(), 1000U);
    ASSERT_TRUE(ReadMasterBlocks(system, {{large, false}}));
    // Once the data flows: a request made while a command is exchanged is dropped by design.
    auto entries = system.CodesUntil({eCommsProgress});
    ASSERT_EQ(SimSystem::CodesOf(entries, true),
              (std::vector<std::uint32_t>{eCommsProgramReadStarted, eCommsProgress}));
    // As the transfer target's abort does it, with the reply it waits for in sight.
    SetAbortRequest(true);
    EXPECT_TRUE(system.Thread().PostEventAndWait(eEventAbort, eEventAbort, sim_system::kWaitMs));
    SetAbortRequest(false);
    const auto failed = system.CodesUntil({eCommsProgramReadFailed, eCommsProgramReadDone});
    EXPECT_EQ(SimSystem::CodesOf(failed), std::vector<std::uint32_t>{eCommsProgramReadFailed});
    entries.insert(entries.end(), failed.begin(), failed.end());
    EXPECT_EQ(SimSystem::ProgressOf(entries), 0) << "the progress of the read is taken back";
    EXPECT_TRUE(system.WaitForStatus("Transfer aborted."));
    const auto item = system.Context().m_blockCache->Find(kMaster, large.block, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->m_inSync);

    // The module goes on sending the rest of the block, which the keep-alive test cannot get
    // past: the thread takes the link for lost.
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsNoSystem})),
              std::vector<std::uint32_t>{eCommsNoSystem});
    EXPECT_TRUE(system.WaitForState(eStateLoggedOff));
}

// Starts an information read without blocks: the background scan of the bus follows it.
void ReadInformationAndScan(SimSystem& system) {
    ASSERT_TRUE(system.Transfer([](KS_BlockCache&) {}, eCommsInfoReadStarted, eCommsInfoReadDone,
                                eCommsInfoReadFailed));
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsInfoReadDone, eCommsInfoReadFailed})),
              (std::vector<std::uint32_t>{eCommsInfoReadStarted, eCommsInfoReadDone}));
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsScanFinished})),
              std::vector<std::uint32_t>{eCommsScanFinished});
}

std::vector<std::uint16_t> ModuleIds(const MOD_TABLE& table) {
    std::vector<std::uint16_t> ids;
    for (const auto& [id, info] : table) {
        ids.push_back(id);
    }
    return ids;
}

std::vector<std::uint16_t> SystemModuleIds(SimSystem& system) {
    std::lock_guard<std::mutex> guard(system.Context().m_moduleLock);
    return system.Context().m_systemModules == nullptr
               ? std::vector<std::uint16_t>{}
               : ModuleIds(*system.Context().m_systemModules);
}

TEST(CommsThreadOverSim, AnInformationReadIsFollowedByTheScanOfTheBus) {
    SimSystem system;
    ASSERT_TRUE(system.StartAndLogOn());
    ASSERT_EQ(ModuleIds(system.Context().ConnectedModulesSnapshot()),
              std::vector<std::uint16_t>{kMaster});
    ReadInformationAndScan(system);
    EXPECT_TRUE(system.Context().m_scanFinished);
    // The modules of the family found on the bus; the connected ones are those of a program.
    EXPECT_EQ(SystemModuleIds(system),
              (std::vector<std::uint16_t>{0x0100, kMaster, 0x0A00, 0xA000}));
    EXPECT_EQ(ModuleIds(system.Context().ConnectedModulesSnapshot()),
              std::vector<std::uint16_t>{kMaster});
    EXPECT_NE(system.SimStatus().find("addressed 0x0800"), std::string::npos)
        << "the master answers again after the scan";
}

// How a try of the erase script ended, as the comms log shows it.
enum class EraseTry { kReady, kRefused, kTimedOut, kOtherFailure };

// Every try of the erase script in the comms log from the given offset on, in order, by the
// module it was sent to (the one last logged on to). A try lasts until the next script but the
// busy poll's own reads; it timed out when a poll went unanswered or its echo did not come
// (the late answer to the try before may come in its place).
std::map<std::uint16_t, std::vector<EraseTry>> EraseTries(const std::string& log,
                                                          std::size_t from = 0) {
    std::map<std::uint16_t, std::vector<EraseTry>> tries;
    std::uint16_t module = 0;
    bool inTry = false;
    bool echoed = false;
    bool refused = false;
    bool ready = false;
    bool unanswered = false;
    std::size_t offset = 0;
    bool counted = false;
    auto endTry = [&] {
        if (inTry && counted) {
            EraseTry outcome = EraseTry::kOtherFailure;
            if (ready) {
                outcome = EraseTry::kReady;
            } else if (refused) {
                outcome = EraseTry::kRefused;
            } else if (!echoed || unanswered) {
                outcome = EraseTry::kTimedOut;
            }
            tries[module].push_back(outcome);
        }
        inTry = false;
    };
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line); offset += line.size() + 1) {
        unsigned number = 0;
        const std::size_t loggedOn = line.find("Logged on to  '");
        if (loggedOn != std::string::npos &&
            std::sscanf(line.c_str() + loggedOn, "Logged on to  '%u'", &number) == 1) {
            module = static_cast<std::uint16_t>(number);
        }
        if (line.find("COMprintf '%PX%1M'") != std::string::npos) {
            endTry();
            inTry = true;
            counted = offset >= from;
            echoed = refused = ready = unanswered = false;
        } else if (line.find("COMprintf") != std::string::npos &&
                   line.find("COMprintf '%2I'") == std::string::npos) {
            endTry();
        } else if (inTry) {
            echoed = echoed || line.find("RX 'X'") != std::string::npos;
            refused = refused || (!echoed && line.find("RX '-'") != std::string::npos);
            ready = ready || line.find("Module is ready") != std::string::npos;
            unanswered = unanswered || line.find("did not respond") != std::string::npos;
        }
    }
    endTry();
    return tries;
}

// The erase of one module succeeded: its last try found the module ready, and every try before
// it timed out. A try whose answer came too late is repeated as the erase script's tries allow,
// and the module erases again; on a loaded machine that may happen, without a time-out never.
void ExpectErasedWithRetriesOnlyAfterTimeOuts(const std::vector<EraseTry>& tries) {
    ASSERT_FALSE(tries.empty());
    EXPECT_EQ(tries.back(), EraseTry::kReady);
    for (std::size_t at = 0; at + 1 < tries.size(); ++at) {
        EXPECT_EQ(tries[at], EraseTry::kTimedOut) << "try " << at;
    }
}

std::string ErasedTimes(std::uint16_t moduleId, std::uint16_t version, std::size_t times) {
    char text[64];
    std::snprintf(text, sizeof(text), "module 0x%04X version %u, erased %zu times",
                  static_cast<unsigned>(moduleId), static_cast<unsigned>(version), times);
    return text;
}

TEST(CommsThreadOverSim, EraseWalksTheBusUpwardsAndStopsAtARefusal) {
    CommsLogCapture comms;
    SimSystemOptions options = SimSystemOptions::Qv();
    options.modules.push_back({0x0100, 0, 0, true}); // the bus: 0x0800, 0x0A00, 0xA000
    SimSystem system(options);
    ASSERT_TRUE(system.StartAndLogOn());
    ReadInformationAndScan(system);
    ASSERT_EQ(SystemModuleIds(system), (std::vector<std::uint16_t>{kMaster, 0x0A00, 0xA000}));
    ASSERT_TRUE(system.AddFault("refuse-erase A00"));
    system.StatusTexts();

    ASSERT_TRUE(system.Thread().EraseEventLog());
    EXPECT_EQ(
        SimSystem::CodesOf(system.CodesUntil({eCommsEventLogsErased, eCommsEventLogEraseFailed})),
        std::vector<std::uint32_t>{eCommsEventLogEraseFailed});
    std::vector<std::string> texts;
    ASSERT_TRUE(system.WaitForStatus("Erase Controller history for module 0x0A00", &texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"Erase Controller history for module 0x0800",
                                               "Erase Controller history for module 0x0A00"}));
    const std::string firstLog = comms.Comms();
    auto tries = EraseTries(firstLog);
    ExpectErasedWithRetriesOnlyAfterTimeOuts(tries[kMaster]);
    // The refusing module is tried three times (a refusal that comes too late reads as a
    // time-out) and never found ready.
    EXPECT_EQ(tries[0x0A00].size(), 3U);
    EXPECT_EQ(std::count(tries[0x0A00].begin(), tries[0x0A00].end(), EraseTry::kReady), 0);
    EXPECT_EQ(std::count(tries[0x0A00].begin(), tries[0x0A00].end(), EraseTry::kOtherFailure), 0);
    EXPECT_TRUE(tries[0xA000].empty()) << "the module after the refusal is not tried";
    const std::size_t masterErasures = tries[kMaster].size();
    std::string status = system.SimStatus();
    EXPECT_NE(status.find(ErasedTimes(kMaster, 15, masterErasures)), std::string::npos) << status;
    EXPECT_NE(status.find(ErasedTimes(0x0A00, 3, 0)), std::string::npos) << status;
    EXPECT_NE(status.find(ErasedTimes(0xA000, 1, 0)), std::string::npos) << status;
    EXPECT_NE(status.find("addressed 0x0800"), std::string::npos)
        << "the module talked to before is addressed again\n"
        << status;

    system.Sim().ClearFaults();
    ASSERT_TRUE(system.Thread().EraseEventLog());
    EXPECT_EQ(
        SimSystem::CodesOf(system.CodesUntil({eCommsEventLogsErased, eCommsEventLogEraseFailed})),
        std::vector<std::uint32_t>{eCommsEventLogsErased});
    tries = EraseTries(comms.Comms(), firstLog.size());
    for (const std::uint16_t moduleId : {kMaster, std::uint16_t{0x0A00}, std::uint16_t{0xA000}}) {
        SCOPED_TRACE(moduleId);
        ExpectErasedWithRetriesOnlyAfterTimeOuts(tries[moduleId]);
    }
    status = system.SimStatus();
    EXPECT_NE(status.find(ErasedTimes(kMaster, 15, masterErasures + tries[kMaster].size())),
              std::string::npos)
        << status;
    EXPECT_NE(status.find(ErasedTimes(0x0A00, 3, tries[0x0A00].size())), std::string::npos)
        << status;
    EXPECT_NE(status.find(ErasedTimes(0xA000, 1, tries[0xA000].size())), std::string::npos)
        << status;
}

TEST(CommsThreadOverSim, ExitWhileSuspendedLogsOffAndStops) {
    SimSystem system;
    ASSERT_TRUE(system.StartAndLogOn());
    ASSERT_TRUE(system.Thread().Suspend(sim_system::kWaitMs));
    EXPECT_EQ(system.Thread().State(), eStateSuspended);
    system.StatusTexts();
    EXPECT_TRUE(system.Thread().PostEventAndWait(eEventExit, eEventExit, sim_system::kWaitMs));
    EXPECT_TRUE(sim_system::Eventually([&] { return !system.Thread().Running(); }));
    EXPECT_EQ(system.Thread().State(), eStateExitThread);
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({eCommsStopped})),
              std::vector<std::uint32_t>{eCommsStopped});
    EXPECT_TRUE(system.WaitForStatus("Communications Stopped"));
    // The thread logged off on its way out ('O', sent with bit 7 set); the simulator may take
    // the byte off the line only after the thread has ended.
    EXPECT_TRUE(sim_system::Eventually([&] {
        const std::vector<std::uint8_t> in = system.Sim().BytesIn();
        return std::find(in.begin(), in.end(), static_cast<std::uint8_t>('O' | 0x80)) != in.end();
    }));
}

} // namespace
