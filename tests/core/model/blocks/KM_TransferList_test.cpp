/*
 * Checks which blocks a transfer list counts, moves, skips or stops at when it writes to, reads
 * from or preloads a recording target. Most tests build a list of three blocks, put the target
 * into one direction with Start, and then compare the list's count with what DoTransfer leaves on
 * the target, in the log and in the skipped numbers. Counting and moving share a Transferred mark
 * kept on the blocks themselves: a marked block is no longer counted or moved until
 * ClearTransferFlags is called. The order of build, start, count and move therefore decides the
 * numbers expected.
 */
#include "model/blocks/KM_TransferList.h"

#include "core/model/blocks/BlockModule.h"
#include "support/LogCapture.h"
#include "support/RecordingTransferTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace km_transfer_list_test {

using Lines = std::vector<std::string>;

constexpr ITEM_FLAGS kTransferred = KM_ItemFlag::Transferred;
// The list sits in the same module as segments 1 to 3 and blocks 11 to 13, so its number has to
// stay clear of theirs.
constexpr std::uint16_t kListId = 50;

// The order of the three flags matters, as the calls show bare booleans: Entry(true, false, false)
// is a block that is read but not written, and whose failure does not stop the list.
TRANSFER_ENTRY Entry(bool inCase, bool outCase, bool critical) {
    TRANSFER_ENTRY entry;
    entry.InCase = inCase;
    entry.OutCase = outCase;
    entry.Critical = critical;
    return entry;
}

// Blocks 11, 12 and 13 (block numbers 1, 2, 3, one sub-block each) of segments 1, 2 and 3, in
// a "File" list of the program class; the target has module 0x0800 selected.
class KM_TransferListTest : public testing::Test {
protected:
    // Needs at least three entries, as entries[i] is read without a range check. Entry i goes with
    // block 11 + i, so the second entry governs block 12, which holds segment 2 and has block
    // number 2.
    void Build(const std::vector<TRANSFER_ENTRY>& entries) {
        auto made = std::make_unique<KM_TransferList>("File", TRANSFER_CLASS_PROG);
        // The plain pointer has to be taken before the move hands the list over to items.
        list = made.get();
        items.Add(std::move(made), kListId, "ProgList");
        for (std::uint16_t i = 0; i < 3; ++i) {
            const auto number = static_cast<std::uint16_t>(i + 1);
            const auto byte = static_cast<std::uint8_t>(number);
            items.Segment(number, {byte, byte});
            blocks[i] = &items.Block(static_cast<std::uint16_t>(10 + number), {number}, nullptr,
                                     Command(number, 0, 0, 0));
            blocks[i]->SetDebugName("Block" + std::to_string(number));
            // A failed ASSERT leaves Build but not the test that called it.
            ASSERT_TRUE(list->AddBlock(blocks[i]->GetID(), entries[i]));
        }
        // The module selected here is the one the DoTransfer log lines show as ModID=0x800.
        target.SelectModule(0x0800, 0xFFFF, KS_TransferIF::eOutput, nullptr);
    }
    void Start(std::int32_t direction) { ASSERT_TRUE(target.StartTransfer(direction)); }
    // Takes the second part of each stored key, which is the block number (1 to 3). The skipped
    // lists carry item IDs instead, so the same block is 2 here and 12 there.
    std::vector<std::uint16_t> OutputBlocks() const {
        std::vector<std::uint16_t> numbers;
        for (const auto& [key, stored] : target.Blocks()) {
            numbers.push_back(std::get<1>(key));
        }
        return numbers;
    }
    // Compares the whole recorded text. Strings expected zero times must be kept in step with the
    // target's wording, because a changed format would also give zero.
    std::size_t Calls(const std::string& call) const {
        std::size_t count = 0;
        for (const std::string& made : target.Calls()) {
            count += made == call ? 1 : 0;
        }
        return count;
    }

    BlockModule items;
    RecordingTransferTarget target;
    // Borrowed from items, as are the block pointers; null until Build has run.
    KM_TransferList* list = nullptr;
    KM_Block* blocks[3] = {};
};

TEST_F(KM_TransferListTest, OutputSkipsBlocksByTheirOutCase) {
    Build({Entry(true, true, false), Entry(true, false, false), Entry(true, true, false)});
    Start(KS_TransferIF::eOutput);
    {
        LogCapture log(KS_LogType::V);
        EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eOutput), 2);
        // The log names the list by the debug name that Build passes to items.Add.
        EXPECT_EQ(log.CloseToLines().back(), "CountBlockToTransfer: TransferList ProgList = 2");
    }
    std::vector<std::uint16_t> skipped;
    ASSERT_TRUE(list->DoTransfer(target, &skipped));
    // A block left out by its entry is not a failure, so block 12 is not reported here.
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(OutputBlocks(), (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eOutput), 0);
    EXPECT_TRUE(blocks[0]->IsFlagSet(kTransferred));
    EXPECT_FALSE(blocks[1]->IsFlagSet(kTransferred));

    // Only blocks that hold their data are written.
    list->ClearTransferFlags();
    // The first mask says which flags to keep and the second which to set, so this clears
    // DataPresent alone. Block 3 drops out with its segment's data and block 2 is barred by its
    // entry, which leaves a count of 1.
    items.module.GetItem(3)->ModifyFlags(~KM_ItemFlag::DataPresent, 0);
    EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eOutput), 1);
}

TEST_F(KM_TransferListTest, InputTakesOnlyWhatTheTargetHolds) {
    Build({Entry(true, true, false), Entry(true, true, false), Entry(true, true, false)});
    // Block 2 is left off the target on purpose. The bytes differ from the {1, 1} and {3, 3} of
    // Build, so a read that changed nothing would show.
    target.Put(1, 0, {0xA1, 0xA2});
    target.Put(3, 0, {0xC1, 0xC2});
    Start(KS_TransferIF::eInput);
    EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eInput), 2);
    ASSERT_TRUE(list->DoTransfer(target));
    EXPECT_EQ(Contents(*static_cast<KM_Segment*>(items.module.GetItem(1))), (Bytes{0xA1, 0xA2}));
    EXPECT_EQ(Contents(*static_cast<KM_Segment*>(items.module.GetItem(3))), (Bytes{0xC1, 0xC2}));
    // The missing block is passed over before any read is tried, not read and then failed.
    EXPECT_EQ(Calls("InputBlock 2.0 16384"), 0u);
    EXPECT_FALSE(blocks[1]->IsFlagSet(kTransferred));
    EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eInput), 0);

    // InCase false leaves a block out of reading and preloading.
    KM_TransferList other("File", TRANSFER_CLASS_PROG);
    // This list is not added to items, so it needs the module given to it before it can find block
    // 11 by its ID.
    other.InitItem(&items.module, 60);
    ASSERT_TRUE(other.AddBlock(blocks[0]->GetID(), Entry(false, true, false)));
    // The first list has already marked block 11, and the mark would hide it from this list too.
    // Without the clearing, the two zeros below would prove nothing about InCase and the output
    // count would not be 1.
    list->ClearTransferFlags();
    EXPECT_EQ(other.CountBlockToTransfer(target, KS_TransferIF::eInput), 0);
    EXPECT_EQ(other.CountBlockToTransfer(target, KS_TransferIF::eInputPreload), 0);
    EXPECT_EQ(other.CountBlockToTransfer(target, KS_TransferIF::eOutput), 1);
}

TEST_F(KM_TransferListTest, PreloadSchedulesWithoutAskingTheTarget) {
    Build({Entry(true, true, false), Entry(true, true, false), Entry(true, true, false)});
    Start(KS_TransferIF::eInputPreload);
    // Nothing was put on the target, yet all three count; with eInput the same list would count
    // none.
    EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eInputPreload), 3);
    ASSERT_TRUE(list->DoTransfer(target));
    EXPECT_EQ(target.Schedule().size(), 3u);
    EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eInputPreload), 0);
}

TEST_F(KM_TransferListTest, ACriticalFailureStopsTheList) {
    Build({Entry(true, true, false), Entry(true, true, true), Entry(true, true, false)});
    target.FailOutputOf(2, 0);
    Start(KS_TransferIF::eOutput);
    EXPECT_TRUE(list->BlockExists(target, KS_TransferIF::eOutput)) << "a critical block to move";
    LogCapture log;
    EXPECT_FALSE(list->DoTransfer(target));
    const Lines lines = log.CloseToLines();
    EXPECT_EQ(lines.back(),
              "DoTransfer: - FAILED to transfer critical block ModID=0x800 Block=Block2");
    EXPECT_EQ(OutputBlocks(), (std::vector<std::uint16_t>{1}));
    // What was moved before the failure stays written and marked; the list does not undo it.
    EXPECT_TRUE(blocks[0]->IsFlagSet(kTransferred));
    EXPECT_FALSE(blocks[1]->IsFlagSet(kTransferred));
    EXPECT_EQ(Calls("OutputBlock 3.0 2"), 0u) << "the block after it is not moved";
    // The failed block keeps its mark unset, so it still counts as a critical block to move.
    EXPECT_TRUE(list->BlockExists(target, KS_TransferIF::eOutput));
}

TEST_F(KM_TransferListTest, ANonCriticalFailureIsSkippedAndReported) {
    Build({Entry(true, true, false), Entry(true, true, false), Entry(true, true, false)});
    target.FailOutputOf(2, 0);
    Start(KS_TransferIF::eOutput);
    EXPECT_FALSE(list->BlockExists(target, KS_TransferIF::eOutput)) << "no critical block";
    std::vector<std::uint16_t> skipped;
    {
        LogCapture log;
        ASSERT_TRUE(list->DoTransfer(target, &skipped));
        // The whole log is compared, so order matters too: the block's own error comes before the
        // list's verdict, and block 3 follows.
        EXPECT_EQ(log.CloseToLines(),
                  (Lines{"DoTransfer: ModID=0x800 Block=Block1",
                         "DoTransfer: ModID=0x800 Block=Block2", "OutputTransfer: failed",
                         "DoTransfer: - FAILED to transfer non-critical block ModID=0x800 "
                         "Block=Block2",
                         "DoTransfer: ModID=0x800 Block=Block3"}));
    }
    EXPECT_EQ(skipped, std::vector<std::uint16_t>{12});
    EXPECT_EQ(OutputBlocks(), (std::vector<std::uint16_t>{1, 3}));
    EXPECT_TRUE(blocks[1]->IsFlagSet(kTransferred)) << "counted as done";

    // Run again: nothing is retried until the marks are cleared.
    skipped.clear();
    ASSERT_TRUE(list->DoTransfer(target, &skipped));
    EXPECT_EQ(Calls("OutputBlock 2.0 2"), 1u);
    list->ClearTransferFlags();
    EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eOutput), 3);
    // The failure set on the target stays in force, so block 2 is tried a second time, fails again
    // and is reported again.
    ASSERT_TRUE(list->DoTransfer(target, &skipped));
    EXPECT_EQ(Calls("OutputBlock 2.0 2"), 2u);
    EXPECT_EQ(skipped, std::vector<std::uint16_t>{12});
}

TEST_F(KM_TransferListTest, AFailureTheBlockToleratesIsReportedToo) {
    // Block 2's own framing tolerates a failed compose: the list goes on, even though its entry
    // is critical, and learns that the block was skipped.
    Build({Entry(true, true, false), Entry(true, true, true), Entry(true, true, false)});
    blocks[1]->SetBlockFraming(Framing(RecordDefaults()));
    static_cast<KM_Segment*>(items.module.GetItem(2))->SetData(nullptr, 0);
    // Puts DataPresent back after the segment was emptied. Otherwise block 2 would be left out as
    // a block without data and its compose would not be tried at all.
    items.module.GetItem(2)->ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
    Start(KS_TransferIF::eOutput);
    std::vector<std::uint16_t> skipped;
    ASSERT_TRUE(list->DoTransfer(target, &skipped));
    EXPECT_EQ(skipped, std::vector<std::uint16_t>{12});
    EXPECT_EQ(OutputBlocks(), (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(Calls("OutputBlock 2.0 0"), 0u) << "nothing of it reached the target";
    // Block 2 counts as done although it was not sent.
    EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eOutput), 0);
}

TEST_F(KM_TransferListTest, MatchesDeviceAndClass) {
    Build({Entry(true, true, false), Entry(true, true, false), Entry(true, true, false)});
    RecordingTransferTarget controller("Controller");
    // Begins with the list's device name, so a comparison by prefix would wrongly match it.
    RecordingTransferTarget longer("Files");
    EXPECT_TRUE(list->Matches(&target, TRANSFER_CLASS_PROG));
    EXPECT_FALSE(list->Matches(&target, TRANSFER_CLASS_DIAG));
    EXPECT_FALSE(list->Matches(&controller, TRANSFER_CLASS_PROG));
    EXPECT_FALSE(list->Matches(&longer, TRANSFER_CLASS_PROG));
    EXPECT_FALSE(list->Matches(nullptr, TRANSFER_CLASS_PROG));
    EXPECT_EQ(list->GetDevice(), "File");
    EXPECT_EQ(list->GetTransferClass(), 4u);
    EXPECT_EQ(list->GetItemType(), ITEM_TYPE_TRANSFER_LIST);
}

TEST_F(KM_TransferListTest, BlocksEnterOnlyThroughAddBlock) {
    KM_TransferList fresh("File", TRANSFER_CLASS_PROG);
    // A plain child would come without an entry, and children and entries must stay in step:
    // GetChild(i) belongs to GetEntries()[i].
    EXPECT_FALSE(fresh.AddChild(11));
    EXPECT_EQ(fresh.GetNumChildren(), 0);
    // The list has no module here, so AddBlock takes the ID without looking the block up.
    EXPECT_TRUE(fresh.AddBlock(11, Entry(false, true, true)));
    EXPECT_TRUE(fresh.AddBlock(12, Entry(true, false, false)));
    ASSERT_EQ(fresh.GetNumChildren(), 2);
    EXPECT_EQ(fresh.GetChild(1), 12);
    ASSERT_EQ(fresh.GetEntries().size(), 2u);
    EXPECT_TRUE(fresh.GetEntries()[0].Critical);
    EXPECT_FALSE(fresh.GetEntries()[1].OutCase);
    // Has to empty both the children and their entries, or later blocks would pair with stale
    // ones.
    fresh.ClearChildren();
    EXPECT_EQ(fresh.GetNumChildren(), 0);
    EXPECT_TRUE(fresh.GetEntries().empty());
}

TEST_F(KM_TransferListTest, ChildrenThatAreNoBlocksAreSkipped) {
    Build({Entry(true, true, true), Entry(true, true, false), Entry(true, true, false)});
    ASSERT_TRUE(list->AddBlock(1, Entry(true, true, true)));  // a segment
    // Both additions succeed because the kind of item is checked at use, not on entry. Although
    // marked critical, neither makes DoTransfer fail.
    ASSERT_TRUE(list->AddBlock(99, Entry(true, true, true))); // nothing
    Start(KS_TransferIF::eOutput);
    EXPECT_FALSE(list->BlockExists(3, target, KS_TransferIF::eOutput));
    EXPECT_FALSE(list->BlockExists(4, target, KS_TransferIF::eOutput));
    // With five children the indexes run from 0 to 4, so 5 and -1 test both ends of the range.
    EXPECT_FALSE(list->BlockExists(5, target, KS_TransferIF::eOutput));
    EXPECT_FALSE(list->BlockExists(-1, target, KS_TransferIF::eOutput));
    EXPECT_EQ(list->CountBlockToTransfer(target, KS_TransferIF::eOutput), 3);
    ASSERT_TRUE(list->DoTransfer(target));
    EXPECT_EQ(OutputBlocks(), (std::vector<std::uint16_t>{1, 2, 3}));
    list->ClearTransferFlags();
    EXPECT_FALSE(blocks[0]->IsFlagSet(kTransferred));
}

TEST_F(KM_TransferListTest, UnknownDirection) {
    Build({Entry(true, true, true), Entry(true, true, false), Entry(true, true, false)});
    LogCapture log;
    EXPECT_FALSE(list->BlockExists(0, target, 4));
    EXPECT_FALSE(list->BlockExists(target, 0));
    EXPECT_EQ(list->CountBlockToTransfer(target, 7), 0);
    Start(9);
    EXPECT_TRUE(list->DoTransfer(target)) << "nothing to move in an unknown direction";
    const Lines lines = log.CloseToLines();
    // Ten fits one line for the question about index 0 and one for each of the three blocks in the
    // three calls on the whole list: 1 + 3 + 3 + 3.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BlockExists: unknown direction"), 10);
    EXPECT_TRUE(target.Blocks().empty());
}

} // namespace km_transfer_list_test
