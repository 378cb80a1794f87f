/*
 * Exercises the calls an owner makes to move blocks: choosing a module, starting a transfer,
 * copying or queuing blocks, and ending it. The outcome is read from three places: the calls
 * counted on a fake protocol, the items in the block cache, and the codes posted to the observers.
 * StartTransfer suspends the thread, selection and block calls follow while it rests, and
 * EndTransfer lets it go on. WaitIdle stands between background work and the checks, so that cache
 * and counters are read when nothing changes them. The last fixture swaps in a smaller transition
 * table to reach the path where the thread gives no answer.
 */
#include "comms/thread/KS_CommsThread.h"

#include "support/CommsThreadFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace comms_thread_fixture;

using TransferTest = CommsThreadTest;

// Block 5 gives "R5" and "W5". The fake protocol's call names carry these texts, as in "ReadBlock
// R5", which is how the tests count the reads of one block or make it fail.
BLOCK_INFO ReadInfo(std::uint16_t block) {
    BLOCK_INFO info;
    info.ReadCmd = "R" + std::to_string(block);
    info.WriteCmd = "W" + std::to_string(block);
    return info;
}

// Block data is mostly filled with the block's own number, so that bytes from the wrong block show
// up in a comparison.
std::vector<std::uint8_t> FilledBytes(std::size_t count, std::uint8_t value) {
    return std::vector<std::uint8_t>(count, value);
}

// A started thread that has found no module must refuse transfers and selection without changing
// anything it was given to work on.
TEST_F(TransferTest, BeforeLogOnNothingCanBeSelectedAndNoTransferStarts) {
    ASSERT_TRUE(m_thread.Start(kPort));
    Tick(); // LoggedOff: no module type answers
    std::string name;
    m_thread.GetName(name);
    EXPECT_EQ(name, "Controller");

    // Put into the cache directly, past the thread's own calls, so that the refused StartTransfer
    // has a pending item with order number 0 that it could wrongly change.
    Context().m_blockCache->ScheduleRead(0x0800, 5, 0, "R5", 0, 4, false, false);
    EXPECT_FALSE(m_thread.StartTransfer(KS_TransferIF::eInputPreload));
    EXPECT_EQ(m_thread.GetDirection(), 0) << "no direction stored";
    const auto scheduled = Context().m_blockCache->Find(0x0800, 5, 0);
    EXPECT_TRUE(scheduled->m_readPending) << "the cache is not touched";
    EXPECT_EQ(scheduled->m_orderNumber, 0U);
    EXPECT_TRUE(m_thread.BlockExistsToInput(0x0800, 5, 0)) << "scheduled, not read yet";
    EXPECT_FALSE(m_thread.BlockExistsToInput(0x0800, 6, 0));

    // The junk values show which outputs a failed call writes: GetSelectedModule resets them to 0
    // and 0xFFFF when nothing is selected, while GetMasterModule leaves its output alone.
    std::uint16_t module = 0x1234;
    std::uint16_t version = 0x1234;
    EXPECT_FALSE(m_thread.GetSelectedModule(module, version));
    EXPECT_EQ(module, 0);
    EXPECT_EQ(version, 0xFFFF);
    EXPECT_FALSE(m_thread.SelectModule(0x0800, 0xFFFF, KS_TransferIF::eInput, nullptr));
    std::uint16_t master = 7;
    EXPECT_FALSE(m_thread.GetMasterModule(master));
    EXPECT_EQ(master, 7) << "left as it was";
    std::array<std::uint16_t, kVersionDescriptorWords> descriptor{};
    EXPECT_FALSE(m_thread.GetSelectedModuleVerDescriptor(descriptor.data()));

    // Modules to scan are accepted before a log-on. The second 0x0A00 is refused as a duplicate,
    // so the list taken holds two ids and not three.
    EXPECT_TRUE(m_thread.AddModuleToScan(0x0A00, MakeProtocolModInfo(1)));
    EXPECT_FALSE(m_thread.AddModuleToScan(0x0A00, MakeProtocolModInfo(1)));
    EXPECT_TRUE(m_thread.AddModuleToScan(0x0B00, MakeProtocolModInfo(1)));
    EXPECT_EQ(Context().TakeModulesToScan(), (std::vector<std::uint16_t>{0x0A00, 0x0B00}));
}

// Follows one selection through its life: refused for an unknown id, made, cleared by
// DeselectModule, and finally left naming a module that a restart has removed.
TEST_F(TransferTest, SelectionFollowsTheConnectedModules) {
    // Has to be set before LogOn, whose scan makes the protocol object that setUp prepares.
    m_source->setUp = [](FakeProtocol& protocol) {
        protocol.otherModules = {0x0900};
        protocol.moduleVersion = 15;
    };
    LogOn();
    std::uint16_t master = 0;
    EXPECT_TRUE(m_thread.GetMasterModule(master));
    EXPECT_EQ(master, 0x0800);

    EXPECT_FALSE(m_thread.SelectModule(0x0A00, 0xFFFF, KS_TransferIF::eInput, nullptr));
    ASSERT_TRUE(m_thread.SelectModule(0x0900, 3, KS_TransferIF::eOutput, nullptr))
        << "the version, direction and types asked are not checked";
    std::uint16_t module = 0;
    std::uint16_t version = 0;
    // The version comes from the module's own entry: 3 was asked for at the selection, 15 is what
    // the module has.
    EXPECT_TRUE(m_thread.GetSelectedModule(module, version));
    EXPECT_EQ(module, 0x0900);
    EXPECT_EQ(version, 15);
    std::array<std::uint16_t, kVersionDescriptorWords> descriptor{};
    EXPECT_TRUE(m_thread.GetSelectedModuleVerDescriptor(descriptor.data()));
    // The first word carries the module's version. The other seven must be overwritten with
    // 0xFFFF, since the array starts out zeroed.
    EXPECT_EQ(descriptor, (std::array<std::uint16_t, kVersionDescriptorWords>{
                              15, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    // Setting the descriptor answers true yet keeps nothing: word 0 would read 1, not 15, had
    // these values been stored.
    const std::uint16_t other[kVersionDescriptorWords] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(m_thread.SetSelectedModuleVerDescriptor(other));
    EXPECT_TRUE(m_thread.MarkMasterModule(0x0900));
    EXPECT_TRUE(m_thread.GetSelectedModuleVerDescriptor(descriptor.data()));
    EXPECT_EQ(descriptor[0], 15) << "nothing was recorded";
    RANGE_LIST types;
    EXPECT_TRUE(m_thread.GetSelectedModuleCompatibleTypes(types));
    EXPECT_EQ(types.count, 1);
    EXPECT_EQ(types.pairs[0].low, 0x00FF);

    // An explicit deselect resets the outputs to 0 and 0xFFFF, as before any selection. The lost
    // module below behaves differently.
    EXPECT_TRUE(m_thread.DeselectModule(0x0900));
    EXPECT_FALSE(m_thread.GetSelectedModule(module, version));
    EXPECT_EQ(module, 0);
    EXPECT_EQ(version, 0xFFFF);

    // The link is lost: the restart empties the maps, and the selection names a module gone.
    ASSERT_TRUE(m_thread.SelectModule(0x0900, 0xFFFF, KS_TransferIF::eInput, nullptr));
    Protocol().Fail("TestLoggedOn");
    Tick();
    ASSERT_EQ(m_thread.State(), eStateLoggedOff);
    // Preset to show that it is not written. With a selection whose module is gone, the call
    // answers false but still gives the id 0x0900, so the false result alone does not tell this
    // case from no selection.
    version = 0x4444;
    EXPECT_FALSE(m_thread.GetSelectedModule(module, version));
    EXPECT_EQ(module, 0x0900);
    EXPECT_EQ(version, 0x4444);
    EXPECT_FALSE(m_thread.GetSelectedModuleVerDescriptor(descriptor.data()));
    master = 0;
    EXPECT_FALSE(m_thread.GetMasterModule(master)) << "the plain protocol knows no master";
}

// Keeps the table's own iteration order, so one comparison checks both which modules are present
// and that they come in ascending order.
std::vector<std::uint16_t> TableModuleIds(const MOD_TABLE& table) {
    std::vector<std::uint16_t> ids;
    for (const auto& [moduleId, info] : table) {
        ids.push_back(moduleId);
    }
    return ids;
}

// A selection is looked up in whichever table is current, so switching tables can make it invalid
// without any deselect.
TEST_F(TransferTest, SelectionLooksInTheChosenModuleTable) {
    m_source->setUp = [](FakeProtocol& protocol) {
        protocol.otherModules = {0x0900};
        protocol.moduleVersion = 15;
    };
    LogOn();
    {
        // Found by the background scan after the log-on: connected, not one of the system's.
        std::lock_guard<std::mutex> guard(Context().m_moduleLock);
        // Added to the connected map alone, so that the two tables differ by exactly this id.
        Context().m_connectedModules->try_emplace(0x0A00, MakeProtocolModInfo(21));
    }
    EXPECT_EQ(Context().CurrentModuleTable(), KS_ModuleTable::eConnectedModules);
    EXPECT_EQ(TableModuleIds(Context().CurrentModulesSnapshot()),
              (std::vector<std::uint16_t>{0x0800, 0x0900, 0x0A00}));
    ASSERT_TRUE(m_thread.SelectModule(0x0A00, 0xFFFF, KS_TransferIF::eInput, nullptr));

    // Nothing deselects 0x0A00 here. The getters fail because they look it up in the table that is
    // now current.
    Context().SetCurrentModuleTable(KS_ModuleTable::eSystemModules);
    EXPECT_EQ(TableModuleIds(Context().CurrentModulesSnapshot()),
              (std::vector<std::uint16_t>{0x0800, 0x0900}));
    std::uint16_t module = 0;
    std::uint16_t version = 0;
    EXPECT_FALSE(m_thread.GetSelectedModule(module, version)) << "0x0A00 is not the system's";
    std::array<std::uint16_t, kVersionDescriptorWords> descriptor{};
    EXPECT_FALSE(m_thread.GetSelectedModuleVerDescriptor(descriptor.data()));
    EXPECT_FALSE(m_thread.SelectModule(0x0A00, 0xFFFF, KS_TransferIF::eInput, nullptr));
    ASSERT_TRUE(m_thread.SelectModule(0x0900, 0xFFFF, KS_TransferIF::eInput, nullptr));
    EXPECT_TRUE(m_thread.GetSelectedModule(module, version));
    EXPECT_EQ(module, 0x0900);
    EXPECT_EQ(version, 15);

    Context().SetCurrentModuleTable(KS_ModuleTable::eConnectedModules);
    ASSERT_TRUE(m_thread.SelectModule(0x0A00, 0xFFFF, KS_TransferIF::eInput, nullptr));
    EXPECT_TRUE(m_thread.GetSelectedModuleVerDescriptor(descriptor.data()));
    // 21 is the version 0x0A00 was added with; the modules found by the scan have 15.
    EXPECT_EQ(descriptor[0], 21);
    EXPECT_EQ(TableModuleIds(Context().ConnectedModulesSnapshot()),
              (std::vector<std::uint16_t>{0x0800, 0x0900, 0x0A00}))
        << "the connected map is the same whichever is chosen";
}

// The preload leaves block 1 in the cache and block 2 failed. The input must copy the first
// without an exchange and fetch the second with a new one; the protocol's counts tell the two
// apart.
TEST_F(TransferTest, AnInputCopiesThePreloadedBlocksAndReadsTheMissingOnesAtOnce) {
    LogOn();
    Protocol().Store(0x0800, 1, 0, {1, 2, 3, 4});
    Protocol().Store(0x0800, 2, 0, FilledBytes(6, 2));
    // Exactly kTries failures use up the attempts the preload makes for block 2, so the next read
    // of it succeeds.
    Protocol().Fail("ReadBlock R2", KS_BlockCache::kTries);
    // Takes away the codes of the log-on, so that the check below sees the preload's alone.
    CodesSoFar();
    ReadBlocks({{1, 4, false}, {2, 6, false}}, eCommsProgramReadStarted, eCommsProgramReadDone,
               eCommsProgramReadFailed);
    WaitIdle();
    // One progress code, for block 1. Block 2 was not marked critical, so its failure still lets
    // the read end as done.
    EXPECT_EQ(CodesSoFar(), (std::vector<std::uint32_t>{eCommsProgramReadStarted, eCommsProgress,
                                                        eCommsProgramReadDone}));

    ASSERT_TRUE(m_thread.StartTransfer(KS_TransferIF::eInput));
    EXPECT_EQ(m_thread.GetDirection(), KS_TransferIF::eInput);
    ASSERT_TRUE(m_thread.SelectModule(0x0800, 0xFFFF, KS_TransferIF::eInput, nullptr));
    const TRANSFER_ENTRY entry;
    std::vector<std::uint8_t> buffer(16, 0xEE);
    std::uint32_t length = 99;
    // Room for 3 bytes is refused for a block of 4 before anything is written: the length stays 99
    // and the filler stays 0xEE. Room for exactly 4 is accepted below.
    EXPECT_FALSE(m_thread.InputBlock(1, 0, ReadInfo(1), entry, buffer.data(), 3, length))
        << "one byte short";
    EXPECT_EQ(length, 99U);
    EXPECT_EQ(buffer, FilledBytes(16, 0xEE)) << "nothing copied";
    ASSERT_TRUE(m_thread.InputBlock(1, 0, ReadInfo(1), entry, buffer.data(), 4, length));
    EXPECT_EQ(length, 4U);
    // Five bytes are compared for a block of four: the fifth must still be filler, which shows
    // that the copy stops at the block's length.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 5),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 0xEE}));
    EXPECT_EQ(Protocol().Count("ReadBlock R1"), 1) << "copied from the cache";

    // Block 2 failed in the preload: read now, on this thread.
    ASSERT_TRUE(m_thread.InputBlock(2, 0, ReadInfo(2), entry, buffer.data(), 16, length));
    EXPECT_EQ(length, 6U);
    // The preload spent kTries calls; the one more is the read that InputBlock made itself.
    EXPECT_EQ(Protocol().Count("ReadBlock R2"), KS_BlockCache::kTries + 1);
    EXPECT_FALSE(m_thread.InputBlock(7, 0, ReadInfo(7), entry, buffer.data(), 16, length))
        << "never scheduled";
    EXPECT_EQ(m_thread.State(), eStateSuspended);
    ASSERT_TRUE(m_thread.EndTransfer());
    WaitIdle();
    EXPECT_EQ(m_thread.State(), eStateLoggedOn);
    EXPECT_TRUE(CodesSoFar().empty()) << "the input posts no codes of its own";
}

// Order numbers decide what is read again after an input. Block 2 failed in the newest preload and
// still has number 1, so it is read. Block 5 belongs to an earlier preload and lost its number, so
// it becomes pending again but is not read.
TEST_F(TransferTest, EndingAnInputRearmsTheFailedBlocksThatAreStillInTheOrder) {
    LogOn();
    Protocol().Store(0x0800, 1, 0, FilledBytes(4, 1));
    Protocol().Store(0x0800, 2, 0, FilledBytes(6, 2));
    Protocol().Store(0x0800, 5, 0, FilledBytes(2, 5));
    Protocol().Fail("ReadBlock R5", KS_BlockCache::kTries);
    ReadBlocks({{5, 2, false}}, eCommsProgramReadStarted, eCommsProgramReadDone,
               eCommsProgramReadFailed);
    // The first preload must be over here, or block 5 would not have used up its planned failures.
    WaitIdle();
    // A second preload stops block 5 and numbers its own blocks from 0.
    Protocol().Fail("ReadBlock R2", KS_BlockCache::kTries);
    ReadBlocks({{1, 4, false}, {2, 6, false}}, eCommsProgramReadStarted, eCommsProgramReadDone,
               eCommsProgramReadFailed);
    WaitIdle();
    KS_BlockCache& cache = *Context().m_blockCache;
    EXPECT_EQ(cache.Find(0x0800, 1, 0)->m_orderNumber, 0U);
    EXPECT_EQ(cache.Find(0x0800, 2, 0)->m_orderNumber, 1U);
    EXPECT_EQ(cache.Find(0x0800, 5, 0)->m_orderNumber, BlockCacheItem::kNotScheduled);
    CodesSoFar();

    ASSERT_TRUE(m_thread.StartTransfer(KS_TransferIF::eInput));
    EXPECT_TRUE(cache.Find(0x0800, 5, 0) != nullptr) << "an input stops nothing";
    ASSERT_TRUE(m_thread.EndTransfer());
    WaitIdle();
    // The preload made kTries failed reads. The extra one succeeds because no planned failure is
    // left.
    EXPECT_EQ(Protocol().Count("ReadBlock R2"), KS_BlockCache::kTries + 1)
        << "block 2 read again in the background";
    EXPECT_EQ(cache.Find(0x0800, 2, 0)->m_data, FilledBytes(6, 2));
    EXPECT_EQ(Protocol().Count("ReadBlock R5"), KS_BlockCache::kTries) << "out of the order";
    EXPECT_TRUE(cache.Find(0x0800, 5, 0)->m_readPending) << "re-armed all the same";
    EXPECT_EQ(Protocol().Count("ReadBlock R1"), 1);
    EXPECT_TRUE(CodesSoFar().empty());
}

// Blocks 2 and 3 must leave the order before block 4 is queued; otherwise they would run along
// with the write and block 4 would not get number 0.
TEST_F(TransferTest, AnOutputAfterAnInterruptedReadStopsItsBlocksAndNumbersFromZero) {
    LogOn();
    for (std::uint16_t block = 1; block <= 3; ++block) {
        Protocol().Store(0x0800, block, 0, FilledBytes(4, static_cast<std::uint8_t>(block)));
    }
    CodesSoFar();
    // Keeps block 1's read from completing, so that StartTransfer is sure to arrive before the
    // preload is done.
    Protocol().holdReads = true;
    ReadBlocks({{1, 4, false}, {2, 4, false}, {3, 4, false}}, eCommsProgramReadStarted,
               eCommsProgramReadDone, eCommsProgramReadFailed);
    // Waiting for the start code shows that the thread has taken up the preload. Without it the
    // suspension could come first and there would be no read to cut short.
    EXPECT_EQ(NextCode().wParam, static_cast<WParam>(eCommsProgramReadStarted));
    // The write begins while block 1 is being read: the suspension cuts the read short.
    ASSERT_TRUE(m_thread.StartTransfer(KS_TransferIF::eOutput));
    // Released once the thread is suspended, so that the verifying read of block 4 later on is not
    // held.
    Protocol().holdReads = false;
    KS_BlockCache& cache = *Context().m_blockCache;
    for (std::uint16_t block = 2; block <= 3; ++block) {
        const auto item = cache.Find(0x0800, block, 0);
        EXPECT_FALSE(item->m_readPending) << block;
        EXPECT_EQ(item->m_orderNumber, BlockCacheItem::kNotScheduled) << block;
    }
    ASSERT_TRUE(m_thread.SelectModule(0x0800, 0xFFFF, KS_TransferIF::eOutput, nullptr));
    TRANSFER_ENTRY entry;
    entry.Verify = true;
    const std::vector<std::uint8_t> written = {9, 8, 7, 6, 5, 4};
    // This leaves the data in the cache as a pending write. The exchange with the module follows
    // after EndTransfer.
    ASSERT_TRUE(m_thread.OutputBlock(4, 0, ReadInfo(4), entry, written.data(),
                                     static_cast<std::uint32_t>(written.size())));
    EXPECT_EQ(cache.Find(0x0800, 4, 0)->m_orderNumber, 0U);
    // Must come before EndTransfer, which starts the run that posts these codes.
    m_thread.SetTransferMessages(eCommsProgramWriteStarted, eCommsProgramWriteDone,
                                 eCommsProgramWriteFailed);
    ASSERT_TRUE(m_thread.EndTransfer());
    WaitIdle();
    std::vector<std::uint32_t> codes = CodesSoFar();
    // The number of progress codes does not matter here; what remains is the order of the start
    // and end codes.
    codes.erase(std::remove(codes.begin(), codes.end(), eCommsProgress), codes.end());
    // The read cut short says that it failed before the write begins.
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{eCommsProgramReadFailed, eCommsProgramWriteStarted,
                                                 eCommsProgramWriteDone}));
    EXPECT_EQ(Protocol().Stored(0x0800, 4, 0), written);
    EXPECT_EQ(Protocol().Count("WriteBlock W4"), 1);
    EXPECT_EQ(Protocol().Count("ReadBlock R4"), 1) << "verified";
    EXPECT_EQ(Protocol().Count("ReadBlock R2") + Protocol().Count("ReadBlock R3"), 0);
}

TEST_F(TransferTest, BlocksTooLongForTheCacheAreRefused) {
    LogOn();
    ASSERT_TRUE(m_thread.StartTransfer(KS_TransferIF::eOutput));
    ASSERT_TRUE(m_thread.SelectModule(0x0800, 0xFFFF, KS_TransferIF::eOutput, nullptr));
    // Both lengths tried here exceed what 16 bits can hold, which is 0xFFFF or 65535: this one is
    // 65537, the input's below is 65536.
    const std::vector<std::uint8_t> data(0x10001, 1);
    EXPECT_FALSE(m_thread.OutputBlock(1, 0, ReadInfo(1), TRANSFER_ENTRY{}, data.data(),
                                      static_cast<std::uint32_t>(data.size())));
    m_thread.ScheduleInputBlock(2, 0, ReadInfo(2), TRANSFER_ENTRY{}, 0x10000);
    // The result of ScheduleInputBlock is not looked at, so the empty cache is what shows that the
    // input was refused too.
    EXPECT_EQ(Context().m_blockCache->ItemCount(), 0U);
    EXPECT_TRUE(m_thread.EndTransfer());
}

// --- Ending a transfer when the thread does not go on: a table of its own without the row
// that takes Enable, so the suspended thread never answers.

class SilentEnableTest : public CommsThreadTest {
protected:
    // The first Tick leads straight to LoggedOn without a scan, so no module is found or selected.
    // The table is replaced before the test calls Start, so the thread runs with one table
    // throughout. The Exit row stays because that event is what ends the thread.
    SilentEnableTest() {
        std::vector<std::unique_ptr<CommsTransition>> rows;
        rows.push_back(
            std::make_unique<DoNothingSTH>(eStateStart, eEventTick, eStateLoggedOn, &Context()));
        rows.push_back(std::make_unique<MessageSTH>(eStateLoggedOn, eEventSuspend, eStateSuspended,
                                                    &Context(), eEventSuspend));
        rows.push_back(
            std::make_unique<ExitThreadSTH>(eStateStart, eEventExit, eStateExitThread, &Context()));
        m_thread.ReplaceTransitions(std::move(rows));
    }
};

TEST_F(SilentEnableTest, EndTransferTriesTwiceThenPostsTheFailureAndAnswersFalse) {
    ASSERT_TRUE(m_thread.Start(kPort));
    Tick();
    ASSERT_EQ(m_thread.State(), eStateLoggedOn);
    ASSERT_TRUE(m_thread.StartTransfer(KS_TransferIF::eOutput));
    const std::vector<std::uint8_t> data = {1, 2};
    ASSERT_TRUE(m_thread.OutputBlock(1, 0, ReadInfo(1), TRANSFER_ENTRY{}, data.data(), 2));
    m_thread.SetTransferMessages(eCommsProgramWriteStarted, eCommsProgramWriteDone,
                                 eCommsProgramWriteFailed);
    // Shortens the wait for an answer that cannot come, so that both attempts end soon.
    m_thread.SetSuspendWaitMs(50);
    LogCapture log(KS_LogType::I | KS_LogType::E);
    EXPECT_FALSE(m_thread.EndTransfer());
    EXPECT_EQ(CodesSoFar(), std::vector<std::uint32_t>{eCommsProgramWriteFailed});
    // All three stored codes must be zero again, or a later transfer could post the codes of this
    // one.
    EXPECT_EQ(Context().m_failureCode, 0U) << "posted once";
    EXPECT_EQ(Context().m_successCode, 0U);
    EXPECT_EQ(Context().m_startCode, 0U);
    // No module was selected in this test, so the block is kept under module 0.
    const auto item = Context().m_blockCache->Find(0, 1, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->m_writePending) << "the abandoned write never runs later";
    const std::vector<std::string> lines = log.CloseToLines();
    // Enable logs this line on each attempt, so a count of two shows that the first failure was
    // tried once more.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "KS_CommsThread::Enable():"), 2);
    EXPECT_EQ(Context().QueuedEvents(), 0U) << "no Transfer queued";
}

} // namespace
