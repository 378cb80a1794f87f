/*
 * Drives the block cache against a fake protocol and checks three things: the calls that reach the
 * protocol, the bytes and flags the items keep, and the log lines. Scheduling only queues an item
 * or finds it already in sync; DoNextTransfer then takes one item, addresses its module, sets the
 * mode and moves the block, with its retries and verification. When nothing is queued, the same
 * call leaves the modes and addresses module 0. Most tests share a fixture with one cache, while
 * the table-driven ones build a new protocol, log and cache for each case so that no held block
 * carries over.
 */
#include "comms/thread/KS_BlockCache.h"

#include "support/CacheLogCapture.h"
#include "support/FakeProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The declaration order matters: the log capture exists before the cache, whose constructor
// already writes lines, and the cache is destroyed first, while the protocol it points to is still
// there.
class BlockCacheTest : public testing::Test {
protected:
    BlockCacheTest() { m_cache.SetProtocol(&m_protocol); }

    // Runs DoNextTransfer until nothing is pending; the results of each step.
    std::vector<bool> RunAll() {
        // A step that transfers an item reports pending as true even when it was the last one, so
        // a run ends with one extra idle step: three reads give four results. The limit of 20
        // keeps an item that stays pending from hanging the test.
        std::vector<bool> results;
        for (int step = 0; step < 20; ++step) {
            bool pending = false;
            bool critical = false;
            results.push_back(m_cache.DoNextTransfer(pending, critical));
            if (!pending) {
                break;
            }
        }
        return results;
    }
    std::vector<std::string> BlockCalls() {
        std::vector<std::string> calls;
        for (const std::string& call : m_protocol.Calls()) {
            // A match at position 0 means the call starts with that name; addressing and mode
            // calls are dropped.
            if (call.rfind("ReadBlock", 0) == 0 || call.rfind("WriteBlock", 0) == 0) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    CacheLogCapture m_log;
    FakeProtocol m_protocol;
    KS_BlockCache m_cache;
};

const Bytes kBlock = {1, 2, 3, 4, 5, 6};

// A write is skipped when the cache holds the same bytes in sync. The skip shows twice: nothing is
// pending after scheduling, and the count of WriteBlock calls stays at 1.
TEST_F(BlockCacheTest, WritingTheBytesHeldIsInSyncUnlessNoCacheIsSet) {
    // The three closing flags are verify, critical and no-cache, in that order.
    m_cache.ScheduleWrite(0x0800, 1, 0, "W", "R", 0, 6, kBlock.data(), false, false, false);
    EXPECT_EQ(m_cache.PendingByteCount(), 6U);
    RunAll();
    ASSERT_EQ(m_protocol.Count("WriteBlock"), 1);
    EXPECT_EQ(m_protocol.Stored(0x0800, 1, 0), kBlock);

    m_cache.ScheduleWrite(0x0800, 1, 0, "W", "R", 0, 6, kBlock.data(), false, false, false);
    EXPECT_EQ(m_log.Texts().back(), "   - already in sync - nothing to do");
    EXPECT_EQ(m_cache.PendingByteCount(), 0U);
    RunAll();
    EXPECT_EQ(m_protocol.Count("WriteBlock"), 1);

    // One byte changed: written.
    Bytes changed = kBlock;
    // Only the last byte differs, so a comparison that stopped short of the full length would miss
    // it.
    changed[5] = 9;
    m_cache.ScheduleWrite(0x0800, 1, 0, "W", "R", 0, 6, changed.data(), false, false, false);
    EXPECT_EQ(m_cache.PendingByteCount(), 6U);
    RunAll();
    EXPECT_EQ(m_protocol.Count("WriteBlock"), 2);

    // The same bytes with no-cache: released first, so written again.
    m_cache.ScheduleWrite(0x0800, 1, 0, "W", "R", 0, 6, changed.data(), false, false, true);
    EXPECT_EQ(m_cache.PendingByteCount(), 6U);
    RunAll();
    EXPECT_EQ(m_protocol.Count("WriteBlock"), 3);
}

// The format word 0x12 is handed to the protocol unchanged and shows up as flags 0012 in the call.
TEST_F(BlockCacheTest, AReadOfABlockHeldNeedsNoTrafficAndKeepsTheHeldBytes) {
    m_protocol.Store(0x0800, 3, 0, kBlock);
    m_cache.ScheduleRead(0x0800, 3, 0, "R", 0x12, 6, false, false);
    RunAll();
    // The module's bytes now differ from the held ones, so a second read would be seen in the data
    // as well as in the call count.
    m_protocol.Store(0x0800, 3, 0, {7, 7});
    m_cache.ScheduleRead(0x0800, 3, 0, "R", 0x12, 6, false, false);
    EXPECT_EQ(m_cache.PendingByteCount(), 0U);
    RunAll();
    EXPECT_EQ(m_protocol.Count("ReadBlock"), 1);
    const auto item = m_cache.Find(0x0800, 3, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Bytes(item->Data(), item->Data() + item->m_length), kBlock);
    EXPECT_EQ(BlockCalls().front(), "ReadBlock R 0003 0000 len 6 flags 0012");
}

// Items are served in the order they were scheduled. By key, module 0x0100 would come first and
// block 1 before block 9. The recorded call names block and sub-block but no module, which is why
// the last two lines look alike.
TEST_F(BlockCacheTest, OrderNumbersNotKeysDecide) {
    m_protocol.Store(0x0800, 1, 0, kBlock);
    m_protocol.Store(0x0800, 9, 0, kBlock);
    m_protocol.Store(0x0100, 1, 0, kBlock);
    m_cache.ScheduleRead(0x0800, 9, 0, "R", 0, 6, false, false);
    m_cache.ScheduleRead(0x0800, 1, 0, "R", 0, 6, false, false);
    m_cache.ScheduleRead(0x0100, 1, 0, "R", 0, 6, false, false);
    EXPECT_EQ(m_cache.PendingByteCount(), 18U);
    EXPECT_EQ(RunAll(), std::vector<bool>(4, true));
    EXPECT_EQ(BlockCalls(), (std::vector<std::string>{"ReadBlock R 0009 0000 len 6 flags 0000",
                                                      "ReadBlock R 0001 0000 len 6 flags 0000",
                                                      "ReadBlock R 0001 0000 len 6 flags 0000"}));
    // These three calls come from the fourth, idle step.
    const std::vector<std::string> calls = m_protocol.Calls();
    EXPECT_EQ(
        std::vector<std::string>(calls.end() - 3, calls.end()),
        (std::vector<std::string>{"LeaveProgramMode", "LeaveReadMode", "SetTalkingModule 0000"}));
}

// Failures to leave the modes do not fail the idle step, and module 0 is still addressed after
// them. Both outputs start as true to prove that the call overwrites them.
TEST_F(BlockCacheTest, NothingPendingLeavesTheModesAndAddressesNoModule) {
    m_protocol.Fail("LeaveProgramMode");
    m_protocol.Fail("LeaveReadMode");
    bool pending = true;
    bool critical = true;
    EXPECT_TRUE(m_cache.DoNextTransfer(pending, critical));
    EXPECT_FALSE(pending);
    EXPECT_FALSE(critical);
    EXPECT_EQ(m_protocol.Calls(), (std::vector<std::string>{"LeaveProgramMode", "LeaveReadMode",
                                                            "SetTalkingModule 0000"}));
}

// Without a protocol the call returns false with pending false, yet the six bytes stay queued. A
// caller must not read pending as false to mean that the queue is empty.
TEST_F(BlockCacheTest, WithoutAProtocolNothingIsTouched) {
    m_cache.SetProtocol(nullptr);
    m_cache.ScheduleRead(0x0800, 1, 0, "R", 0, 6, true, false);
    bool pending = false;
    bool critical = false;
    EXPECT_FALSE(m_cache.DoNextTransfer(pending, critical));
    EXPECT_FALSE(pending);
    EXPECT_FALSE(critical);
    EXPECT_EQ(m_cache.PendingByteCount(), 6U);
}

// Rearming sets only the read flag. The order number stays kNotScheduled, so DoNextTransfer passes
// the item over and a direct Transfer is what reads it.
TEST_F(BlockCacheTest, AStoppedItemIsRearmedForReadingButOnlyTransferPerformsIt) {
    m_cache.ScheduleRead(0x0800, 4, 0, "R", 0, 6, true, false);
    bool pending = false;
    bool critical = false;
    EXPECT_FALSE(m_cache.DoNextTransfer(pending, critical)); // nothing stored: fails
    // Both outputs describe the item just tried, even though it failed: the read was scheduled as
    // critical.
    EXPECT_TRUE(pending);
    EXPECT_TRUE(critical);
    m_cache.StopScheduledTransfers();
    m_cache.RearmUnsynchronised();
    const auto item = m_cache.Find(0x0800, 4, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->m_readPending);
    EXPECT_EQ(item->m_orderNumber, BlockCacheItem::kNotScheduled);

    m_protocol.Store(0x0800, 4, 0, kBlock);
    m_protocol.ClearCalls();
    RunAll();
    EXPECT_TRUE(BlockCalls().empty());
    EXPECT_TRUE(item->Transfer(m_protocol));
    EXPECT_TRUE(item->m_inSync);
    EXPECT_EQ(Bytes(item->Data(), item->Data() + 6), kBlock);
}

// The log names an item by one packed number, with the module in the upper half and the block
// above the sub-block: module 0x0800, block 1, sub-block 0 is 08000100. Stopping frees the bytes
// of the write, since the module never received them and they must not pass for its contents.
TEST_F(BlockCacheTest, StoppingLogsEachPendingItemAndDropsUnwrittenData) {
    m_cache.ScheduleWrite(0x0800, 1, 0, "W", "R", 0, 6, kBlock.data(), false, false, false);
    m_cache.ScheduleRead(0x0800, 2, 0, "R", 0, 6, false, false);
    m_cache.StopScheduledTransfers();
    EXPECT_TRUE(m_log.Contains("Stopping scheduled transfer for block 08000100"));
    EXPECT_TRUE(m_log.Contains("Stopping scheduled transfer for block 08000200"));
    EXPECT_EQ(m_cache.Find(0x0800, 1, 0)->Data(), nullptr);
    EXPECT_EQ(m_cache.PendingByteCount(), 0U);
}

// One DoNextTransfer makes all the tries for its item. After a failure it goes on only if the
// module still answers TestLoggedOn, so a module that is gone costs one try instead of three. Two
// failures leave the third try to succeed; three use the tries up.
TEST(BlockCacheTries, ReadsAndWritesTryThreeTimesWhileTheModuleAnswers) {
    struct Case {
        const char* name;
        bool write;
        int failures;
        bool loggedOn;
        int tries;
        bool ok;
    };
    const Case cases[] = {
        {"read, two failures", false, 2, true, 3, true},
        {"read, three failures", false, 3, true, 3, false},
        {"read, module gone", false, 3, false, 1, false},
        {"write, two failures", true, 2, true, 3, true},
        {"write, three failures", true, 3, true, 3, false},
        {"write, module gone", true, 3, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProtocol protocol;
        CacheLogCapture log;
        KS_BlockCache cache;
        cache.SetProtocol(&protocol);
        protocol.Store(0x0800, 5, 0, kBlock);
        protocol.Fail(c.write ? "WriteBlock" : "ReadBlock", c.failures);
        if (!c.loggedOn) {
            protocol.Fail("TestLoggedOn");
        }
        if (c.write) {
            cache.ScheduleWrite(0x0800, 5, 0, "W", "R", 0, 6, kBlock.data(), false, false, false);
        } else {
            cache.ScheduleRead(0x0800, 5, 0, "R", 0, 6, false, false);
        }
        bool pending = false;
        bool critical = false;
        EXPECT_EQ(cache.DoNextTransfer(pending, critical), c.ok);
        EXPECT_EQ(protocol.Count(c.write ? "WriteBlock" : "ReadBlock"), c.tries);
        const auto item = cache.Find(0x0800, 5, 0);
        EXPECT_EQ(item->m_inSync, c.ok);
        // The pending flags are cleared on failure too, so a later step does not take the failed
        // item up again.
        EXPECT_FALSE(item->m_readPending || item->m_writePending);
        const std::string verdict = c.write ? (c.ok ? "   - Write OK" : "   - Write FAILED")
                                            : (c.ok ? "   - Read OK" : "   - Read FAILED");
        EXPECT_EQ(log.Texts().back(), verdict);
        // A failed write loses its data; a failed read never had any.
        EXPECT_EQ(item->Data() != nullptr, c.ok);
    }
}

// The write fails on entering program mode and the read on addressing module 0x0100. Both failed
// items leave the queue, so the third step is idle and succeeds.
TEST_F(BlockCacheTest, AddressingOrModeFailuresEndTheTransferWithoutABlockCall) {
    m_protocol.Fail("EnterProgramMode");
    m_protocol.Fail("SetTalkingModule 0100");
    m_cache.ScheduleWrite(0x0800, 1, 0, "W", "R", 0, 6, kBlock.data(), false, false, false);
    m_cache.ScheduleRead(0x0100, 1, 0, "R", 0, 6, false, false);
    EXPECT_EQ(RunAll(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(BlockCalls().empty());
}

// The length is checked before the block call, so a block of 16385 bytes fails without one. The
// failed item leaves the queue and the second step is idle.
TEST_F(BlockCacheTest, ABlockLongerThanTheReceiveAreaIsNotRead) {
    m_protocol.Store(0x0800, 1, 0, kBlock);
    m_cache.ScheduleRead(0x0800, 1, 0, "R", 0, 16385, false, false);
    EXPECT_EQ(RunAll(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(BlockCalls().empty());
}

// With verify set, the block is read back after the write and compared, first by length and then
// byte by byte. Either mismatch, or a failed read-back, fails the whole write and frees the held
// data.
TEST(BlockCacheVerify, VerificationComparesLengthAndBytes) {
    struct Case {
        const char* name;
        Bytes readBack;
        bool readBackFails;
        const char* verdict;
    };
    // A null verdict marks the case that must succeed. Positions count from 0: in the third case
    // 0x4F stands where kBlock has its fourth byte, 0x04, so the line says position 3.
    const Case cases[] = {
        {"equal", kBlock, false, nullptr},
        {"shorter", {1, 2, 3, 4, 5}, false, "   - Verify FAILED - data length mis-match"},
        {"other byte",
         {1, 2, 3, 0x4F, 5, 6},
         false,
         "   - Verify FAILED - data mismatch at position 3, wrote 0x04 != read 0x4F"},
        {"read-back fails", kBlock, true, "   - Verify FAILED - read-back failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProtocol protocol;
        CacheLogCapture log;
        KS_BlockCache cache;
        cache.SetProtocol(&protocol);
        // Changes only what a read returns; the write itself succeeds in each case, so a failure
        // can come only from the verification.
        protocol.ReadBackAs(c.readBack);
        if (c.readBackFails) {
            protocol.Fail("ReadBlock");
        }
        cache.ScheduleWrite(0x0800, 5, 0, "W", "R", 0, 6, kBlock.data(), true, false, false);
        // Six bytes to write and six to read back.
        EXPECT_EQ(cache.PendingByteCount(), 12U);
        bool pending = false;
        bool critical = false;
        EXPECT_EQ(cache.DoNextTransfer(pending, critical), c.verdict == nullptr);
        const auto item = cache.Find(0x0800, 5, 0);
        // The length stays that of the write, even when the read-back returned five bytes.
        EXPECT_EQ(item->m_length, 6);
        const std::vector<std::string> texts = log.Texts();
        if (c.verdict == nullptr) {
            EXPECT_EQ(texts.back(), "   - Write OK");
            EXPECT_EQ(Bytes(item->Data(), item->Data() + 6), kBlock);
        } else {
            ASSERT_GE(texts.size(), 3U);
            EXPECT_EQ(texts[texts.size() - 3], c.verdict);
            EXPECT_EQ(texts[texts.size() - 2], "Deallocated buffer for block 08000500");
            EXPECT_EQ(texts.back(), "   - Write FAILED");
            EXPECT_EQ(item->Data(), nullptr);
        }
    }
}

// A new item has neither data nor length, so Verify stops before it reads anything back.
TEST_F(BlockCacheTest, VerifyWithoutDataFails) {
    BlockCacheItem item;
    EXPECT_FALSE(item.Verify(m_protocol));
    EXPECT_EQ(m_log.Texts().back(), "   - Verify FAILED - invalid data pointer or zero length");
    EXPECT_TRUE(m_protocol.Calls().empty());
}

// A block with a transfer command and no bytes (no members, no framing) reaches the cache
// as a write of length 0. It is never sent: a TQ frame would carry four zero bytes in its
// place. The write fails as a write without data, with its line, before the module is
// addressed.
TEST_F(BlockCacheTest, AWriteOfNoBytesFailsWithoutBeingSent) {
    const std::uint8_t none = 0;
    // The pointer is valid, so it is the zero length that fails the write. Critical is set so that
    // the outputs below show the failed item was still reported.
    m_cache.ScheduleWrite(0x0800, 2, 0, "W", "R", 0, 0, &none, false, true, false);
    bool pending = false;
    bool critical = false;
    EXPECT_FALSE(m_cache.DoNextTransfer(pending, critical));
    EXPECT_TRUE(pending && critical);
    EXPECT_TRUE(m_protocol.Calls().empty());
    const std::vector<std::string> texts = m_log.Texts();
    ASSERT_GE(texts.size(), 4U);
    EXPECT_EQ(
        std::vector<std::string>(texts.end() - 4, texts.end()),
        (std::vector<std::string>{"WriteTransfer 08000200",
                                  "   - Write FAILED - invalid data pointer or zero length",
                                  "Deallocated buffer for block 08000200", "   - Write FAILED"}));
}

// The log number adds the block, shifted up by eight bits, to the sub-block: 0x100 + 0x100 for the
// first and 0x200 + 0 for the second are both 0x200. Items are therefore looked up by the separate
// numbers. Both blocks hold the same bytes, so a mix-up would find the write already in sync and
// never send it.
TEST_F(BlockCacheTest, LargeBlockAndSubBlockNumbersKeepTheirOwnItems) {
    // Packed, both would be 08000200: one block must never pass for the other.
    m_protocol.Store(0x0800, 1, 0x100, kBlock);
    m_cache.ScheduleRead(0x0800, 1, 0x100, "R", 0, 6, false, false);
    RunAll();
    m_cache.ScheduleWrite(0x0800, 2, 0, "W", "R", 0, 6, kBlock.data(), false, false, false);
    EXPECT_EQ(m_cache.ItemCount(), 2U);
    EXPECT_EQ(m_cache.PendingByteCount(), 6U);
    RunAll();
    EXPECT_EQ(m_protocol.Count("WriteBlock W 0002 0000"), 1);
    EXPECT_TRUE(m_log.Contains("Initializing transfer block 08000200"));
}

// Both schedules use the same key, and the log shows one item built and one destroyed. The first
// three lines come from the fixture building the cache. No "Initializing transfer block" line
// appears, as it does for module 0x0800.
TEST_F(BlockCacheTest, ModuleZeroWritesNoItemLines) {
    m_cache.ScheduleRead(0, 1, 0, "R", 0, 6, false, false);
    m_cache.ScheduleRead(0, 1, 0, "R", 0, 6, false, true);
    m_cache.Flush();
    EXPECT_EQ(m_log.Texts(),
              (std::vector<std::string>{
                  "*****************************************************************",
                  "*********************** CACHE CREATED ***************************",
                  "*****************************************************************",
                  "Constructed empty BlockCacheItem", "Destroyed BlockCacheItem for block 00000100",
                  "*****************************************************************",
                  "*********************** CACHE FLUSHED ***************************",
                  "*****************************************************************"}));
}

// RemoveNonPersistent goes by the format word, so block 1 stays and block 2 goes, while Flush
// drops persistent items as well. The pointer from Find keeps its item alive, so a holder can
// still read the bytes after the cache has let go of them.
TEST_F(BlockCacheTest, APartialClearKeepsPersistentItemsAndTheHolderKeepsItsItem) {
    m_protocol.Store(0x0800, 1, 0, kBlock);
    m_protocol.Store(0x0800, 2, 0, kBlock);
    m_cache.ScheduleRead(0x0800, 1, 0, "R", BlockCacheItem::kPersistentFormat, 6, false, false);
    m_cache.ScheduleRead(0x0800, 2, 0, "R", 0, 6, false, false);
    RunAll();
    const auto held = m_cache.Find(0x0800, 2, 0);
    m_cache.RemoveNonPersistent();
    EXPECT_EQ(m_cache.ItemCount(), 1U);
    EXPECT_NE(m_cache.Find(0x0800, 1, 0), nullptr);
    EXPECT_EQ(m_cache.Find(0x0800, 2, 0), nullptr);
    EXPECT_EQ(Bytes(held->Data(), held->Data() + 6), kBlock);
    m_cache.Flush();
    EXPECT_EQ(m_cache.ItemCount(), 0U);
}

// The nesting sets the lifetimes: the cache ends in the inner scope, so its closing lines are in
// the log before the comparison, and the protocol outlives both.
TEST(BlockCacheLog, OneSessionMatchesTheGoldenLog) {
    FakeProtocol protocol;
    {
        CacheLogCapture log;
        {
            KS_BlockCache cache;
            cache.SetProtocol(&protocol);
            protocol.Store(0x0800, 1, 0, kBlock);
            // Three failures use up every try of one transfer.
            protocol.Fail("ReadBlock R2", 3);
            cache.ScheduleRead(0x0800, 1, 0, "R1", 0, 6, false, false);
            cache.ScheduleRead(0x0800, 2, 0, "R2", 0, 6, false, false);
            bool pending = false;
            bool critical = false;
            cache.DoNextTransfer(pending, critical); // block 1 read
            cache.DoNextTransfer(pending, critical); // block 2 fails three times
            cache.DoNextTransfer(pending, critical); // nothing left
            cache.ScheduleWrite(0x0800, 1, 0, "W1", "", 0, 6, kBlock.data(), true, false, false);
            cache.ScheduleWrite(0x0800, 3, 0, "W3", "R3", 0, 6, kBlock.data(), true, false, false);
            cache.DoNextTransfer(pending, critical);
            cache.ScheduleRead(0x0800, 4, 0, "R4", 0, 6, false, false);
            // Block 4 is still queued here, so stopping has an item to log before the flush.
            cache.StopScheduledTransfers();
            cache.Flush();
        }
        // If the file cannot be opened, the expected text stays empty and the comparison fails,
        // because the log holds at least the lines of the cache's creation.
        std::ifstream golden(std::string(KVT_TEST_FIXTURES_DIR) + "/comms/cache-session.txt");
        std::stringstream expected;
        expected << golden.rdbuf();
        EXPECT_EQ(log.Masked(), expected.str());
    }
}

} // namespace
