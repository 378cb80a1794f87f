// Faults of the line and of the modules, end to end: the serial transport (or the emulator link),
// the comms thread and the sample database against the controller simulator. Every fault must
// end in the code the transfer posts for it, never in a success for a block that was not done;
// the thread must never be left stuck, and the simulator's memory must hold no block the tool
// did not complete.
#include "support/CacheLogCapture.h"
#include "support/CommsLogCapture.h"
#include "support/Lines.h"
#include "support/SimSystem.h"

#include "SimFraming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sim_system::SimSystem;
using sim_system::SimSystemOptions;

enum class Operation { kRead, kWrite, kIdle };
enum class Memory { kUnchecked, kUnchanged, kAsWritten, kOtherThanWritten };

struct FaultRow {
    const char* name;
    bool tq;
    // Armed once the thread is logged on.
    std::vector<std::string> faults;
    Operation operation;
    bool critical;
    // Every code the operation posts, progress left out, up to the last one expected.
    std::vector<std::uint32_t> codes;
    // Texts that must be among the status texts posted meanwhile.
    std::vector<std::string> statusTexts;
    // Lines of the cache log that must be there, and lines that must not.
    std::vector<std::string> cacheLines;
    std::vector<std::string> absentCacheLines;
    // Texts that must be in the comms log.
    std::vector<std::string> commsTexts;
    // How often the block's command reached the simulator; -1: not counted.
    int commands;
    // How many polls the simulator answered busy because of the faults; -1: not counted.
    int busyAnswers;
    // Tries of entering program mode that poll the busy module until they give up; 0: none.
    int givenUpEntries;
    Memory memory;
    // A failed non-critical block is listed as not in sync.
    bool listedNotInSync;
    // The faults end only when cleared (the simulator stays silent or faulty until then).
    bool clearBeforeRecovery;
};

constexpr std::uint32_t kReadStarted = eCommsProgramReadStarted;
constexpr std::uint32_t kReadDone = eCommsProgramReadDone;
constexpr std::uint32_t kReadFailed = eCommsProgramReadFailed;
constexpr std::uint32_t kWriteStarted = eCommsProgramWriteStarted;
constexpr std::uint32_t kWriteDone = eCommsProgramWriteDone;
constexpr std::uint32_t kWriteFailed = eCommsProgramWriteFailed;
constexpr std::uint32_t kNoSystem = eCommsNoSystem;
constexpr std::uint32_t kLoggedOnMaster = eCommsLoggedOnMaster;
constexpr std::uint32_t kLogonComplete = eCommsLogonComplete;

const char kCritical[] = "Critical transfer failed";
const char kReadOk[] = "   - Read OK";
const char kReadFailedLine[] = "   - Read FAILED";
const char kWriteOk[] = "   - Write OK";
const char kWriteFailedLine[] = "   - Write FAILED";
// Entering program mode is tried three times, and each try polls a busy module 25 times.
constexpr int kEnterTries = 3;
constexpr int kPollsPerEntry = 25;

// The polls each try of entering program mode sent, as the comms log shows them, and whether
// the try ended on a poll that went unanswered. A try lasts until the next script but the busy
// poll's own reads.
struct EntryTry {
    int polls = 0;
    bool unanswered = false;
};

std::vector<EntryTry> ProgramModeEntries(const std::string& log) {
    std::vector<EntryTry> tries;
    bool inTry = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("COMprintf '%PP%1M'") != std::string::npos) {
            tries.emplace_back();
            inTry = true;
        } else if (line.find("COMprintf") != std::string::npos &&
                   line.find("COMprintf '%2I'") == std::string::npos) {
            inTry = false;
        } else if (inTry) {
            tries.back().polls += line.find("TX '.'") != std::string::npos ? 1 : 0;
            tries.back().unanswered =
                tries.back().unanswered || line.find("did not respond") != std::string::npos;
        }
    }
    return tries;
}

// One fault a row, its fields in the order of FaultRow.
// clang-format off
const FaultRow kRows[] = {
    {"EchoDroppedInARead", false, {"no-echo 1"}, Operation::kRead, true,
     {kReadStarted, kReadDone}, {}, {kReadOk}, {kReadFailedLine}, {}, 2, -1, 0, Memory::kUnchanged,
     false, false},
    {"DigitCorruptedInARead", false, {"corrupt-read"}, Operation::kRead, true,
     {kReadStarted, kReadDone}, {}, {kReadOk}, {kReadFailedLine}, {"Invalid Checksum"}, 2, -1, 0,
     Memory::kUnchanged, false, false},
    {"WrongChecksumOnACriticalBlock", false, {"bad-checksum"}, Operation::kRead, true,
     {kReadStarted, kReadFailed, kNoSystem}, {kCritical}, {kReadFailedLine}, {kReadOk},
     {"Invalid Checksum"}, 3, -1, 0, Memory::kUnchanged, false, true},
    {"WrongChecksumOnANonCriticalBlock", false, {"bad-checksum"}, Operation::kRead, false,
     {kReadStarted, kReadDone}, {}, {kReadFailedLine}, {kReadOk}, {"Invalid Checksum"}, 3, -1, 0,
     Memory::kUnchanged, true, true},
    {"BusyFiveTimesEnteringProgramMode", false, {"busy-program 5"}, Operation::kWrite, true,
     {kWriteStarted, kWriteDone}, {}, {kWriteOk}, {kWriteFailedLine},
     {"HandlePKE22Busy() Module is busy - "}, 1, 5, 0, Memory::kAsWritten, false, false},
    {"BusyForEverEnteringProgramMode", false, {"busy-program forever"}, Operation::kWrite, true,
     {kWriteStarted, kWriteFailed, kNoSystem}, {kCritical}, {kWriteFailedLine}, {kWriteOk},
     {"HandlePKE22Busy() Module is busy - "}, 0, kEnterTries * kPollsPerEntry, kEnterTries,
     Memory::kUnchanged, false, true},
    {"WriteRefused", false, {"refuse-write"}, Operation::kWrite, true,
     {kWriteStarted, kWriteFailed, kNoSystem}, {kCritical}, {kWriteFailedLine}, {kWriteOk}, {},
     3, -1, 0, Memory::kUnchanged, false, true},
    {"BlockStoredOtherThanWritten", false, {"store-other"}, Operation::kWrite, true,
     {kWriteStarted, kWriteFailed, kNoSystem}, {kCritical}, {kWriteFailedLine}, {kWriteOk}, {},
     1, -1, 0, Memory::kOtherThanWritten, false, false},
    {"LinkLostInsideABlock", false, {"link-lost 20"}, Operation::kRead, true,
     {kReadStarted, kReadFailed, kNoSystem}, {kCritical}, {kReadFailedLine}, {kReadOk}, {}, 1,
     -1, 0, Memory::kUnchanged, false, true},
    {"PowerLostInsideAWrite", false, {"power-loss 6"}, Operation::kWrite, true,
     {kWriteStarted, kWriteFailed, kNoSystem, kLoggedOnMaster, kLogonComplete}, {kCritical},
     {kWriteFailedLine}, {kWriteOk}, {}, 1, -1, 0, Memory::kUnchanged, false, false},
    {"TqOneBadCheckByte", true, {"bad-check-byte"}, Operation::kRead, true,
     {kReadStarted, kReadDone}, {}, {kReadOk}, {kReadFailedLine}, {}, 2, -1, 0, Memory::kUnchanged,
     false, false},
    {"TqRejectedOnEveryTry", true, {"reject 150 forever"}, Operation::kRead, true,
     {kReadStarted, kReadFailed, kNoSystem}, {kCritical}, {kReadFailedLine}, {kReadOk}, {}, -1,
     -1, 0, Memory::kUnchanged, false, true},
    {"TqHeartbeatsStop", true, {"silent"}, Operation::kIdle, true, {kNoSystem}, {}, {}, {}, {},
     -1, -1, 0, Memory::kUnchecked, false, true},
};
// clang-format on

// The block a row reads or writes: the master's event block on QV, the first block with both
// commands on TQ.
struct Target {
    std::uint16_t moduleId = 0;
    kvt_sim::SimBlock block;
    std::uint16_t subBlock = 0;
};

Target TargetOf(bool tq) {
    Target target;
    target.moduleId = tq ? 0xFF21 : 0x0800;
    const kvt_sim::SimModule module = sim_system::SampleModule(target.moduleId, tq ? 4 : 15);
    for (const kvt_sim::SimBlock& block : module.blocks) {
        const bool wanted =
            tq ? !block.readCommand.empty() && !block.writeCommand.empty() : block.block == 0x10;
        if (wanted) {
            target.block = block;
            target.subBlock = block.firstSubBlock;
            break;
        }
    }
    EXPECT_FALSE(target.block.readCommand.empty());
    EXPECT_FALSE(target.block.writeCommand.empty());
    return target;
}

// The block as stored with its first data byte changed, checksum and all still right.
std::vector<std::uint8_t> ChangedFrame(const Target& target, std::vector<std::uint8_t> frame) {
    const kvt_sim::SimBlock& block = target.block;
    const std::size_t at = block.hasTransferFraming ? block.transferFraming.HeaderSize() : 0;
    EXPECT_LT(at, frame.size());
    frame[at] = static_cast<std::uint8_t>(frame[at] + 0x21);
    if (block.hasTransferFraming) {
        kvt_sim::RefreshChecksum(block.transferFraming, frame, block.TransferSeed(target.subBlock));
    }
    return frame;
}

// What the tool sends for each try of the block's command: on TQ the frame's start and the
// command number; on QV the read letter (a try whose echo went missing ends there) or the write
// letter with the block number.
std::string CommandOnLine(bool tq, bool write, const kvt_sim::SimBlock& block) {
    if (tq) {
        const std::string& command = write ? block.writeCommand : block.readCommand;
        return std::string(1, '\x02') + static_cast<char>(std::stoi(command));
    }
    if (!write) {
        return "U";
    }
    char text[8];
    std::snprintf(text, sizeof(text), "@%02X", static_cast<unsigned>(block.block));
    return text;
}

bool Has(const std::vector<std::uint32_t>& codes, std::uint32_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string KeyText(const char* text, const Target& target) {
    char line[96];
    std::snprintf(
        line, sizeof(line), "%s%08X", text,
        static_cast<unsigned>(
            KS_BlockKey{target.moduleId, target.block.block, target.subBlock}.LogValue()));
    return line;
}

class CommsFaults : public testing::TestWithParam<FaultRow> {};

TEST_P(CommsFaults, EndInTheirCodeAndLeaveTheSystemSound) {
    const FaultRow& row = GetParam();
    CacheLogCapture cache;
    CommsLogCapture comms;
    SimSystem system(row.tq ? SimSystemOptions::Tq() : SimSystemOptions::Qv());
    const Target target = TargetOf(row.tq);
    const kvt_sim::SimBlock& block = target.block;
    ASSERT_TRUE(system.StartAndLogOn());
    system.Codes().TakeAll();
    system.StatusTexts();

    const std::vector<std::uint8_t> before =
        system.SimFrame(target.moduleId, block.block, target.subBlock);
    const std::vector<std::uint8_t> written = ChangedFrame(target, before);
    const std::string commandOnLine =
        CommandOnLine(row.tq, row.operation == Operation::kWrite, block);
    // Bit 7 cleared on QV, where the tool sets it on every byte.
    const bool plainText = !row.tq;
    const int commandsBefore = Occurrences(system.ReceivedText(0, plainText), commandOnLine);

    for (const std::string& fault : row.faults) {
        ASSERT_TRUE(system.AddFault(fault));
    }
    const auto length = static_cast<std::uint16_t>(before.size());
    const std::uint8_t format = sim_system::FormatFlags(block);
    if (row.operation == Operation::kRead) {
        ASSERT_TRUE(system.Transfer(
            [&](KS_BlockCache& cacheOfThread) {
                cacheOfThread.ScheduleRead(target.moduleId, block.block, target.subBlock,
                                           block.readCommand, format, length, row.critical, false);
            },
            kReadStarted, kReadDone, kReadFailed));
    } else if (row.operation == Operation::kWrite) {
        ASSERT_TRUE(system.Transfer(
            [&](KS_BlockCache& cacheOfThread) {
                cacheOfThread.ScheduleWrite(target.moduleId, block.block, target.subBlock,
                                            block.writeCommand, block.readCommand, format, length,
                                            written.data(), true, row.critical, false);
            },
            kWriteStarted, kWriteDone, kWriteFailed));
    }

    const auto taken = system.CodesUntil({row.codes.back()});
    EXPECT_EQ(SimSystem::CodesOf(taken), row.codes);
    const std::vector<std::string> texts = system.StatusTexts();
    for (const std::string& text : row.statusTexts) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
    if (row.operation != Operation::kIdle) {
        const std::vector<std::string> lines = cache.Texts();
        for (const std::string& line : row.cacheLines) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
        for (const std::string& line : row.absentCacheLines) {
            EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
        if (row.operation == Operation::kWrite &&
            std::find(row.cacheLines.begin(), row.cacheLines.end(), kWriteFailedLine) !=
                row.cacheLines.end()) {
            // The data of a failed write is given up.
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                KeyText("Deallocated buffer for block ", target)),
                      lines.end());
        }
    }
    const std::string commsText = comms.Comms();
    for (const std::string& text : row.commsTexts) {
        EXPECT_NE(commsText.find(text), std::string::npos) << text;
    }
    if (row.commands >= 0) {
        EXPECT_EQ(Occurrences(system.ReceivedText(0, plainText), commandOnLine) - commandsBefore,
                  row.commands);
    }
    int busyAnswers = row.busyAnswers;
    if (row.givenUpEntries > 0) {
        // Each try polls 25 times, every poll answered busy. A poll that goes unanswered (as a
        // loaded machine may make it) ends its try early, and its late answer may fail the
        // next try at its echo: only then may a try have sent fewer polls.
        const std::vector<EntryTry> entries = ProgramModeEntries(commsText);
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(row.givenUpEntries));
        int polls = 0;
        for (std::size_t at = 0; at < entries.size(); ++at) {
            polls += entries[at].polls;
            const bool timeOutNear =
                entries[at].unanswered || (at > 0 && entries[at - 1].unanswered);
            if (!timeOutNear) {
                EXPECT_EQ(entries[at].polls, kPollsPerEntry) << "try " << at;
            }
        }
        EXPECT_LE(polls, busyAnswers);
        busyAnswers = polls;
    }
    if (busyAnswers >= 0) {
        // The simulator reports each busy answer a fault gives ("fault busy: answered busy, 4
        // to go").
        const std::vector<std::string> reports = system.FaultReports();
        EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                                [](const std::string& report) {
                                    return report.find(": answered busy") != std::string::npos;
                                }),
                  busyAnswers);
    }
    const std::vector<KS_BlockKey> notInSync = system.Context().BlocksNotInSync();
    EXPECT_EQ(notInSync.size(), row.listedNotInSync ? 1U : 0U);
    if (row.listedNotInSync && !notInSync.empty()) {
        EXPECT_EQ(notInSync[0], (KS_BlockKey{target.moduleId, block.block, target.subBlock}));
    }

    // The faults over, the thread logs on again by itself where it restarted, and reads the
    // block.
    if (row.clearBeforeRecovery) {
        system.Sim().ClearFaults();
    }
    if (Has(row.codes, kNoSystem) && !Has(row.codes, kLogonComplete)) {
        EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({kLogonComplete})),
                  (std::vector<std::uint32_t>{kLoggedOnMaster, kLogonComplete}));
    }
    ASSERT_TRUE(system.WaitForState(eStateLoggedOn));
    const std::vector<std::uint8_t> after =
        system.SimFrame(target.moduleId, block.block, target.subBlock);
    switch (row.memory) {
    case Memory::kUnchanged:
        EXPECT_EQ(after, before);
        break;
    case Memory::kAsWritten:
        EXPECT_EQ(after, written);
        break;
    case Memory::kOtherThanWritten: {
        ASSERT_EQ(after.size(), written.size());
        EXPECT_NE(after, written);
        const auto differ = std::mismatch(written.begin(), written.end(), after.begin());
        char line[128];
        std::snprintf(line, sizeof(line),
                      "   - Verify FAILED - data mismatch at position %d, wrote 0x%02X != read "
                      "0x%02X",
                      static_cast<int>(differ.first - written.begin()), *differ.first,
                      *differ.second);
        const std::vector<std::string> lines = cache.Texts();
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        break;
    }
    case Memory::kUnchecked:
        break;
    }
    ASSERT_TRUE(system.Transfer(
        [&](KS_BlockCache& cacheOfThread) {
            cacheOfThread.Flush();
            cacheOfThread.ScheduleRead(target.moduleId, block.block, target.subBlock,
                                       block.readCommand, format, length, true, false);
        },
        kReadStarted, kReadDone, kReadFailed));
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({kReadDone, kReadFailed})),
              (std::vector<std::uint32_t>{kReadStarted, kReadDone}));
}

INSTANTIATE_TEST_SUITE_P(Rows, CommsFaults, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FaultRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// The line falls silent and the restart's log-off goes unanswered, so the module is still logged
// on when the line comes back; every log-on attempt waits for a module that answers as logged
// off. The thread logs it off again and logs on.
TEST(CommsRestart, AModuleWhoseLogOffWentUnansweredIsLoggedOffWhenItAnswersAgain) {
    SimSystem system(SimSystemOptions::Qv());
    ASSERT_TRUE(system.StartAndLogOn());
    system.Codes().TakeAll();
    const std::size_t silentFrom = system.Sim().BytesIn().size();
    ASSERT_TRUE(system.AddFault("silent"));
    ASSERT_EQ(SimSystem::CodesOf(system.CodesUntil({kNoSystem})),
              (std::vector<std::uint32_t>{kNoSystem}));
    // The restart's three tries of the log-off went into the silence.
    ASSERT_TRUE(sim_system::Eventually(
        [&] { return system.ReceivedText(silentFrom, true).find("OOO") != std::string::npos; }));
    system.Sim().ClearFaults();
    EXPECT_EQ(SimSystem::CodesOf(system.CodesUntil({kLogonComplete})),
              (std::vector<std::uint32_t>{kLoggedOnMaster, kLogonComplete}));
    EXPECT_TRUE(system.WaitForState(eStateLoggedOn));
}

} // namespace
