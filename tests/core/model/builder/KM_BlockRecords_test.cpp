/*
 * Builds version 1 of module 0x0B15 without a type and checks what its block and transfer list
 * records became. Items are found by the identifier of their node, which gives the item ID, and
 * then cast to the expected class. The first test reads a block that has a command and both
 * framings beside one that has none. The second captures the log during the build and then
 * compares the failed records with those built before them.
 */
#include "model/builder/KM_ModuleBuilder.h"

#include "core/model/builder/BuilderDatabase.h"
#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_Framing.h"
#include "model/blocks/KM_TransferList.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using builder_test::BuiltModule;
using builder_test::Children;
using builder_test::IdOf;

// A block takes its members in list order, its transfer command and both framings with every
// switch of their records.
TEST(KM_BlockRecords, BlockWithCommandAndFramings) {
    BuiltModule module;
    ASSERT_TRUE(module.BuildUntyped(0x0B15, 1));
    const auto* block = module.Item<KM_Block>(IdOf(module, "BlkFramed"));
    ASSERT_NE(block, nullptr);
    // SegB stands before SegA, so a child list sorted by name would fail here.
    EXPECT_EQ(Children(*block),
              (std::vector<std::uint16_t>{IdOf(module, "SegB"), IdOf(module, "SegA")}));
    const TRANSFER_CMD* command = block->GetTransferCmd();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Block, 0x12);
    EXPECT_EQ(command->SubBlock, 1);
    EXPECT_EQ(command->LastSubBlock, 3);
    EXPECT_EQ(command->Length, 20);
    EXPECT_EQ(command->ReadCmd, "R%02X");
    EXPECT_EQ(command->WriteCmd, "W%02X");
    EXPECT_EQ(command->FormatType, 0x1040) << "CommsOptions and the extended-cache switch";

    ASSERT_NE(block->GetTransferFraming(), nullptr);
    const KM_FramingOptions& transfer = block->GetTransferFraming()->Options();
    EXPECT_TRUE(transfer.HasLEN);
    EXPECT_TRUE(transfer.ByteLEN);
    EXPECT_TRUE(transfer.MarkerFC) << "ByteLEN 0xFC_Len";
    EXPECT_TRUE(transfer.HasCHK);
    EXPECT_TRUE(transfer.HasTransferLength);
    EXPECT_TRUE(transfer.TransferLengthFC);
    EXPECT_TRUE(transfer.Critical);
    EXPECT_TRUE(transfer.ChecksumInLEN) << "the schema's defaults";
    EXPECT_TRUE(transfer.LengthInLEN);
    EXPECT_TRUE(transfer.LengthInCHK);
    EXPECT_TRUE(transfer.FFFFCompareCHK);
    EXPECT_TRUE(transfer.DataInWords);
    EXPECT_FALSE(transfer.HasDFVN);
    EXPECT_FALSE(transfer.CMDInChkSum);

    ASSERT_NE(block->GetBlockFraming(), nullptr);
    const KM_FramingOptions& frame = block->GetBlockFraming()->Options();
    EXPECT_TRUE(frame.HasDFVN);
    EXPECT_TRUE(frame.HasPRN);
    EXPECT_FALSE(frame.HasLEN);
    // The transfer framing has these switches on by default, while here they must stay off, so the
    // two framings must not share one set of defaults.
    EXPECT_FALSE(frame.LengthInLEN);
    EXPECT_FALSE(frame.ChecksumInLEN);
    EXPECT_FALSE(frame.FFFFCompareCHK);
    EXPECT_FALSE(frame.MarkerFC);
    EXPECT_FALSE(frame.HasTransferLength);

    const auto* outer = module.Item<KM_Block>(IdOf(module, "BlkOuter"));
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(Children(*outer), std::vector<std::uint16_t>{IdOf(module, "BlkFramed")});
    // A block whose record has no command and no framings returns null from all three getters, so
    // a caller has to test the pointer before it reads Options().
    EXPECT_EQ(outer->GetTransferCmd(), nullptr);
    EXPECT_EQ(outer->GetTransferFraming(), nullptr);
    EXPECT_EQ(outer->GetBlockFraming(), nullptr);
}

// A member that does not resolve fails the block instead of cutting it short, and the list that
// moves it fails visibly; the list of built blocks keeps its entries in order.
TEST(KM_BlockRecords, UnresolvedMemberFailsTheBlockAndItsList) {
    BuiltModule module;
    LogCapture log(KS_LogType::All);
    // The build still returns true although a block and a transfer list fail in it. A failed
    // record shows in the log and as a null item, not in the return value.
    ASSERT_TRUE(module.BuildUntyped(0x0B15, 1));
    const auto lines = log.CloseToLines();
    for (const char* line :
         {"WARNING: Failed to process <BlockRec> record number 2",
          "Failed after processing 2 <BlockRec> records",
          "WARNING: Failed to process <TransferListRec> record number 1",
          "BuildUntypedVersionOfModule: Error during processing of TransferListRec in "
          "TransferLists."}) {
        // Each text must equal a whole log line. The record number counts from zero: number 2 is
        // the third record, which fails after 2 were processed.
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // The identifier still resolves to an ID although no item was stored under it, so a resolved
    // ID does not prove that the item exists.
    EXPECT_EQ(module->GetItem(IdOf(module, "BlkGap")), nullptr);
    EXPECT_EQ(module->GetItem(IdOf(module, "TLGap")), nullptr);

    const auto* list = module.Item<KM_TransferList>(IdOf(module, "TLGood"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetDevice(), "Controller");
    EXPECT_EQ(list->GetTransferClass(), 4u);
    EXPECT_EQ(Children(*list),
              (std::vector<std::uint16_t>{IdOf(module, "BlkOuter"), IdOf(module, "BlkFramed")}));
    // The size must hold before the two entries are read by index, hence an assertion that ends
    // the test.
    ASSERT_EQ(list->GetEntries().size(), 2u);
    const TRANSFER_ENTRY& first = list->GetEntries()[0];
    EXPECT_TRUE(first.InCase);
    EXPECT_FALSE(first.OutCase);
    EXPECT_TRUE(first.Verify);
    EXPECT_FALSE(first.Critical);
    const TRANSFER_ENTRY& second = list->GetEntries()[1];
    EXPECT_TRUE(second.Critical);
    EXPECT_TRUE(second.NoCache);
    EXPECT_FALSE(second.Verify);
}
