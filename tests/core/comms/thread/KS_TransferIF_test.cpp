/*
 * Checks what a transfer target inherits when it overrides nothing, which switch values a fresh
 * transfer entry carries, and how the in-memory recording target behaves. The recording target is
 * driven through a full output pass: start, select, write sub-blocks, deselect, end. A following
 * input pass reads the same data back, so the stored blocks must outlive the transfer that wrote
 * them.
 */
#include "comms/thread/KS_TransferIF.h"

#include "support/RecordingTransferTarget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KS_TransferIF, TheInterfaceDefaults) {
    RecordingTransferTarget target;
    KS_TransferIF& asInterface = target;

    RANGE_LIST types;
    AddToRangeList(&types, RANGE_PAIR{3, 7});
    // The list goes in holding one pair with capacity 4. Coming back with count 1, capacity 8 and
    // the pair 0x00FF to 0x00FF shows that the default overwrites the list; appending would give
    // count 2.
    types.capacity = 4;
    EXPECT_TRUE(asInterface.GetSelectedModuleCompatibleTypes(types));
    EXPECT_EQ(types.count, 1);
    EXPECT_EQ(types.capacity, 8);
    EXPECT_EQ(types.pairs[0].low, 0x00FF);
    EXPECT_EQ(types.pairs[0].high, 0x00FF);

    EXPECT_FALSE(asInterface.PowerCycle(true));
    EXPECT_FALSE(asInterface.PowerCycle(false));
    EXPECT_FALSE(asInterface.AddModuleToScan(0x0100, MakeProtocolModInfo(11)));
    EXPECT_TRUE(target.Calls().empty()) << "the defaults do nothing";
}

TEST(KS_TransferIF, TheSwitchesOfATransferEntryDefaultToReadAndWrite) {
    const TRANSFER_ENTRY entry;
    EXPECT_TRUE(entry.InCase);
    EXPECT_TRUE(entry.OutCase);
    EXPECT_FALSE(entry.Critical);
    EXPECT_FALSE(entry.Verify);
    EXPECT_FALSE(entry.NoCache);
}

TEST(KS_TransferIF, TheRecordingTargetKeepsSubBlocksPerModuleAndServesThemBack) {
    RecordingTransferTarget target("Controller");
    std::string name;
    target.GetName(name);
    EXPECT_EQ(name, "Controller");

    ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eOutput));
    EXPECT_EQ(target.GetDirection(), KS_TransferIF::eOutput);
    const BLOCK_INFO info{"U1200#x0010", "V12%02X", 0x1003};
    TRANSFER_ENTRY entry;
    // Critical is false in a fresh entry, so finding it true in the stored block proves that the
    // caller's entry was kept.
    entry.Critical = true;
    const std::vector<std::uint8_t> first = {1, 2, 3, 4};
    const std::vector<std::uint8_t> second = {9, 8};
    ASSERT_TRUE(target.SelectModule(0x0800, 0xFFFF, KS_TransferIF::eOutput, nullptr));
    ASSERT_TRUE(target.OutputBlock(3, 0, info, entry, first.data(), 4));
    ASSERT_TRUE(target.OutputBlock(3, 1, info, entry, second.data(), 2));
    // Arms a refusal for block 4, sub-block 0. The refused write must leave nothing behind, which
    // the BlockExistsToInput check for block 4 relies on.
    target.FailOutputOf(4, 0);
    EXPECT_FALSE(target.OutputBlock(4, 0, info, entry, first.data(), 4));
    ASSERT_TRUE(target.DeselectModule(0x0800));
    ASSERT_TRUE(target.EndTransfer());

    // The key is module, block, sub-block.
    const auto& stored = target.Blocks().at({0x0800, 3, 0});
    EXPECT_EQ(stored.bytes, first);
    EXPECT_EQ(stored.info.WriteCmd, "U1200#x0010");
    EXPECT_EQ(stored.info.FormatType, 0x1003);
    EXPECT_TRUE(stored.entry.Critical);
    EXPECT_TRUE(target.BlockExistsToInput(0x0800, 3, 1));
    EXPECT_FALSE(target.BlockExistsToInput(0x0800, 4, 0));
    EXPECT_FALSE(target.BlockExistsToInput(0x0100, 3, 0)) << "another module holds nothing";

    ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eInput));
    ASSERT_TRUE(target.SelectModule(0x0800, 0xFFFF, KS_TransferIF::eInput, nullptr));
    std::uint8_t buffer[4] = {};
    // 99 is a value no read here would give, so the 2 expected below must have been written by
    // InputBlock.
    std::uint32_t length = 99;
    ASSERT_TRUE(target.InputBlock(3, 1, info, entry, buffer, sizeof(buffer), length));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_FALSE(target.InputBlock(3, 0, info, entry, buffer, 3, length))
        << "a buffer too small for the sub-block";
    // Block 5 was never written; the failed read also sets the length to 0.
    EXPECT_FALSE(target.InputBlock(5, 0, info, entry, buffer, 4, length));
    EXPECT_EQ(length, 0u);

    target.ScheduleInputBlock(3, 0, info, entry, 80);
    ASSERT_EQ(target.Schedule().size(), 1u);
    EXPECT_EQ(target.Schedule()[0].length, 80u);
    // GetName ran before StartTransfer yet is not the first call listed. In "OutputBlock 3.0 4"
    // the parts are block, sub-block and byte count.
    EXPECT_EQ(target.Calls().front(), "StartTransfer 1");
    EXPECT_EQ(target.Calls()[1], "SelectModule 0x0800");
    EXPECT_EQ(target.Calls()[2], "OutputBlock 3.0 4");
}

} // namespace
