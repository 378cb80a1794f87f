/*
 * Checks how a block turns its segments and nested blocks into one run of bytes and back, and what
 * it leaves behind when a step fails. The fixture describes one small tree of items, which a test
 * creates with Build before using its pointers. The round trip composes first, wipes segments,
 * PRNs and flags, then decomposes the same bytes, so a match can only come from the input. Failure
 * tests preset outputs and flags to values the call has to change, and compare the captured log
 * lines in order. The remaining tests ask a block for its validity, size, framing fields, command
 * data and checksum seed.
 */
#include "model/blocks/KM_Block.h"
#include "model/items/KM_PublicItems.h"

#include "core/model/blocks/BlockModule.h"
#include "services/KP_Errors.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace km_block_test {

using Lines = std::vector<std::string>;

constexpr ITEM_FLAGS kTransferred = KM_ItemFlag::Transferred;
constexpr ITEM_FLAGS kDataPresent = KM_ItemFlag::DataPresent;

// Offers the block a buffer of kBufferSize and cuts the result to the count it reports. The count
// starts at 99, so a call that leaves it alone shows up as 99 bytes; a failed compose has to set
// it to 0, which gives an empty result.
Bytes Compose(KM_Block& block, bool expectOk = true) {
    Bytes buffer(KM_Block::kBufferSize);
    std::uint32_t written = 99;
    EXPECT_EQ(block.ComposeBlock(buffer.data(), KM_Block::kBufferSize, written), expectOk);
    buffer.resize(written);
    return buffer;
}

// Block 10: segment 1 (4 bytes), block 11 (segment 2, 2 bytes) and segment 3 (3 bytes). Unframed,
// the composed block is the bytes 1 to 9.
class KM_BlockTest : public testing::Test {
protected:
    // Null framings leave the blocks bare. Children are named by number, and their order in the
    // list is the order of their bytes: block 10 takes 1, 11 and 3, so the data of segment 2 lands
    // between that of 1 and 3.
    void Build(std::unique_ptr<KM_Framing> outerFraming = nullptr,
               std::unique_ptr<KM_Framing> innerFraming = nullptr) {
        seg1 = &items.Segment(1, {1, 2, 3, 4});
        seg2 = &items.Segment(2, {5, 6});
        seg3 = &items.Segment(3, {7, 8, 9});
        inner = &items.Block(11, {2}, std::move(innerFraming));
        outer = &items.Block(10, {1, 11, 3}, std::move(outerFraming));
    }
    // Puts in zeros of the same lengths, so a later decompose still has 4, 2 and 3 bytes to fill
    // and a byte it misses stays visible as 0.
    void Scramble() {
        Fill(*seg1, {0, 0, 0, 0});
        Fill(*seg2, {0, 0});
        Fill(*seg3, {0, 0, 0});
    }

    // Makes the items that the pointers below refer to. Those pointers are null until Build has
    // run, so each fixture test calls Build first.
    BlockModule items;
    KM_Segment* seg1 = nullptr;
    KM_Segment* seg2 = nullptr;
    KM_Segment* seg3 = nullptr;
    KM_Block* inner = nullptr;
    KM_Block* outer = nullptr;
};

// A file closed at once ends the nesting that earlier tests left in the verify log while it was
// closed, so a dump's columns are the test's own, whichever tests ran before it.
void EndNestingLeftInTheVerifyLog() {
    LogCapture earlier(KS_Log::kDefaultFilter, CSingleton<KS_VerifyLog>::Instance());
}

TEST_F(KM_BlockTest, ComposesChildrenInOrder) {
    Build();
    EXPECT_EQ(outer->GetItemType(), ITEM_TYPE_BLOCK);
    EndNestingLeftInTheVerifyLog();
    LogCapture verify(KS_Log::kDefaultFilter, CSingleton<KS_VerifyLog>::Instance());
    EXPECT_EQ(Compose(*outer), Counting(9));
    // Composing marks the nested block along with the outer one. The failure test relies on this
    // when it expects both flags to be gone again.
    EXPECT_TRUE(outer->IsFlagSet(kTransferred));
    EXPECT_TRUE(inner->IsFlagSet(kTransferred));
    // Segment 2 is logged between its neighbours and in the same column, although it sits one
    // block deeper.
    EXPECT_EQ(verify.CloseToLines(),
              (Lines{"WriteData:                       Seg1       0102 0304 ",
                     "WriteData:                       Seg2       0506 ",
                     "WriteData:                       Seg3       0708 0900 "}));
}

TEST_F(KM_BlockTest, NestedFramedRoundTrip) {
    Build(Framing(VersionOptions()), Framing(MarkerOptions()));
    // Four different byte values across the two PRNs, so swapped bytes or swapped blocks cannot
    // pass unnoticed.
    outer->SetPRN(0xA1B2);
    inner->SetPRN(0x0C0D);
    const Bytes composed = Compose(*outer);
    // 05 LEN(11 words) A1 B2 | 01 02 03 04 | FC 04 0C 0D 05 06 CHK | 07 08 09 | CHK
    ASSERT_EQ(composed.size(), 22u);
    // The outer header takes 5 bytes: the version, a two-byte length and the PRN. The length
    // counts the words of the whole frame: 5 + 4 + 8 + 3 + 2 = 22 bytes, hence 11 or 0x0B.
    EXPECT_EQ(Bytes(composed.begin(), composed.begin() + 9),
              (Bytes{0x05, 0x00, 0x0B, 0xA1, 0xB2, 1, 2, 3, 4}));
    // The nested frame is 8 bytes, or 4 words, at offsets 9 to 16. Its checksum at 15 and 16 is
    // not compared here, and segment 3 starts at 17.
    EXPECT_EQ(Bytes(composed.begin() + 9, composed.begin() + 15),
              (Bytes{0xFC, 0x04, 0x0C, 0x0D, 5, 6}));
    EXPECT_EQ(Bytes(composed.begin() + 17, composed.begin() + 20), (Bytes{7, 8, 9}));

    Scramble();
    outer->SetPRN(0);
    inner->SetPRN(0);
    // Composing has just set the flags on both blocks. Without clearing them, the check after
    // decomposing would pass even if decomposing set nothing.
    outer->ModifyFlags(0, 0);
    inner->ModifyFlags(0, 0);
    EndNestingLeftInTheVerifyLog();
    LogCapture verify(KS_Log::kDefaultFilter, CSingleton<KS_VerifyLog>::Instance());
    Bytes input = composed;
    input.push_back(0xEE); // bytes after the block are ignored
    std::uint32_t consumed = 0;
    ASSERT_TRUE(
        outer->DecomposeBlock(input.data(), static_cast<std::uint32_t>(input.size()), consumed));
    // 23 bytes went in; the count must stop at the end of the outer frame.
    EXPECT_EQ(consumed, 22u);
    EXPECT_EQ(Contents(*seg1), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Contents(*seg2), (Bytes{5, 6}));
    EXPECT_EQ(Contents(*seg3), (Bytes{7, 8, 9}));
    EXPECT_EQ(outer->GetPRN(), 0xA1B2);
    EXPECT_EQ(inner->GetPRN(), 0x0C0D);
    EXPECT_TRUE(outer->HasDFVN());
    EXPECT_EQ(outer->GetDFVN(), 0x05);
    EXPECT_EQ(items.module.GetRootBlockVersion(), 0xFFFF) << "no block is published as root";
    // Block 11 is published as item 20 first. It has been decomposed, but its frame starts with a
    // marker, so there is still no version to report.
    items.Add(std::make_unique<KM_PublicTarget>("PublicRootBlockWithVersion", 11), 20, "Root");
    EXPECT_EQ(items.module.GetRootBlockVersion(), 0xFFFF) << "the inner block read no version";
    auto outerAsRoot = std::make_unique<KM_PublicTarget>("PublicRootBlockWithVersion", 10);
    // The new target bypasses items.Add and therefore gets its module and number here. The number
    // is again 20, so it takes the place of the target for block 11 and the lookup now leads to
    // block 10.
    outerAsRoot->InitItem(&items.module, 20);
    ASSERT_TRUE(items.module.GetItemMap().ReplaceItem(std::move(outerAsRoot)));
    EXPECT_EQ(items.module.GetRootBlockVersion(), 0x05);
    EXPECT_FALSE(inner->HasDFVN()) << "a marker is not a version";
    for (const KM_Block* block : {outer, inner}) {
        EXPECT_TRUE(block->AllFlagsAreSet(kTransferred | kDataPresent));
    }
    EXPECT_EQ(verify.CloseToLines(), (Lines{"ReadData:                     Seg1 0102 0304 ",
                                            "ReadData:                     Seg2 0506 ",
                                            "ReadData:                     Seg3 0708 0900 "}));
}

TEST_F(KM_BlockTest, NestedFailureFailsTheParent) {
    // Neither framing is critical: before, the inner block's failure was taken as success with
    // nothing written, and the outer block went on without the inner block's bytes.
    Build(Framing(VersionOptions()), Framing(MarkerOptions()));
    // Taken while all segments are valid; the damaged input further down is a copy of it.
    const Bytes good = Compose(*outer);
    seg2->SetData(nullptr, 0); // its bytes are no longer valid
    {
        LogCapture log;
        EXPECT_TRUE(Compose(*outer, false).empty());
        // The nested block reports first, the parent second, so the log reads from the cause
        // outwards.
        EXPECT_EQ(log.CloseToLines(), (Lines{"ComposeBlock: Block11 - pHandler->WriteData() failed",
                                             "ComposeBlock: pBlock->WriteBlock() failed"}));
    }
    // The successful compose above had set this flag on both blocks, so the failed one has to take
    // it away.
    EXPECT_FALSE(outer->IsFlagSet(kTransferred));
    EXPECT_FALSE(inner->IsFlagSet(kTransferred));

    // With segment 2 valid again, the changed input byte is the only reason left for the decompose
    // to fail.
    Fill(*seg2, {5, 6});
    Bytes damaged = good;
    damaged[13] ^= 0x01; // a data byte of the inner frame: 05 06 becomes 04 06
    // Both flags are set beforehand so that their absence at the end proves that the failed
    // decompose cleared them.
    outer->ModifyFlags(KM_ItemFlag::KeepLow, kTransferred | kDataPresent);
    LogCapture log;
    std::uint32_t consumed = 99;
    EXPECT_FALSE(outer->DecomposeBlock(damaged.data(), static_cast<std::uint32_t>(damaged.size()),
                                       consumed));
    EXPECT_EQ(consumed, 0u);
    // No PRN was set, so the nested words are FC04, 0000 and 0406. They add up to 0x1000A, the
    // carry folded back in makes 0x000B, and its negative is 0xFFF5. The undamaged 0506 gives
    // 0x010B and so the 0xFEF5 that was read.
    EXPECT_EQ(log.CloseToLines(),
              (Lines{"ReadFooter: calculated checksum(0xFFF5) does not match read "
                     "checksum(0xFEF5)",
                     "DecomposeBlock: Block11 - ReadFooter() failed",
                     "DecomposeBlock: pBlock->ReadBlock() failed"}));
    for (const KM_Block* block : {outer, inner}) {
        EXPECT_FALSE(block->IsFlagSet(kTransferred));
        EXPECT_FALSE(block->IsFlagSet(kDataPresent));
    }
}

// Each case stops at a different step and pins down which line is logged for it. A missing item or
// handler fails in both directions; the cases that only lack room to write are composed but not
// decomposed.
TEST(KM_Block, ComposeAndDecomposeFailureLines) {
    BlockModule items;
    items.Segment(1, {1, 2});
    items.Segment(2, {3, 4}, 77); // its handler does not exist
    struct Case {
        const char* name;
        std::initializer_list<std::uint16_t> children;
        KM_FramingOptions framing;
        // The size announced to ComposeBlock. The buffer behind it has 64 bytes in every case, and
        // decomposing is offered all 64.
        std::uint32_t bufferSize;
        Lines compose;
        // Empty means that the case is not decomposed.
        Lines decompose;
    };
    KM_FramingOptions none;
    KM_FramingOptions version = VersionOptions();
    // With the version framing the header takes 5 bytes and segment 1 takes 2. A size of 0
    // therefore fails at the version byte, 6 leaves one byte for a two-byte segment, and 7 holds
    // header and data but no checksum.
    const Case cases[] = {
        {"a child that does not exist",
         {1, 99},
         none,
         64,
         {"ComposeBlock: GetItem() failed"},
         {"DecomposeBlock: GetItem() failed"}},
        {"a segment without its handler",
         {2},
         none,
         64,
         {"ComposeBlock: Seg2 - GetPtr() failed"},
         {"DecomposeBlock: Seg2 - GetPtr() failed"}},
        {"a child that is neither segment nor block",
         {1, BlockModule::kFixedHandler},
         none,
         64,
         {"ComposeBlock: GetPtr( pItem, &pBlock ) failed"},
         {"DecomposeBlock: GetPtr( pItem, &pBlock ) failed"}},
        {"no room for the header",
         {1},
         version,
         0,
         {"WriteHeader: unable to write DFVN", "ComposeBlock: Block20 - WriteHeader() failed"},
         {}},
        {"no room for the segment",
         {1},
         version,
         6,
         {"ComposeBlock: Block20 - pHandler->WriteData() failed"},
         {}},
        {"no room for the checksum",
         {1},
         version,
         7,
         {"WriteFooter: unable to write dummy checksum",
          "ComposeBlock: Block20 - WriteFooter() failed"},
         {}},
    };
    std::uint16_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KM_Block& block = items.Block(id, c.children, Framing(c.framing));
        // Every case adds a block with a new number to the same module. The fixed name keeps the
        // expected lines the same whatever the number is.
        block.SetDebugName("Block20");
        ++id;
        Bytes buffer(64, 0);
        std::uint32_t written = 99;
        {
            LogCapture log;
            EXPECT_FALSE(block.ComposeBlock(buffer.data(), c.bufferSize, written));
            // The 99 from above must be replaced, also when the header or the first segment had
            // already been written before the failure.
            EXPECT_EQ(written, 0u);
            EXPECT_EQ(log.CloseToLines(), c.compose);
        }
        if (!c.decompose.empty()) {
            LogCapture log;
            EXPECT_FALSE(block.DecomposeBlock(buffer.data(), 64, written));
            EXPECT_EQ(log.CloseToLines(), c.decompose);
        }
    }
}

TEST(KM_Block, FailuresAreNotToleratedByComposeOrDecomposeThemselves) {
    // A block framing that is not critical makes a failure tolerable to a transfer, but the
    // composed bytes are still missing: composing says so.
    BlockModule items;
    items.Segment(2, {3, 4}, 77);
    KM_Block& block = items.Block(20, {2}, Framing(RecordDefaults()));
    // Set by hand, because no compose succeeds here that could have set it; the failed compose has
    // to clear it.
    block.ModifyFlags(KM_ItemFlag::KeepLow, kTransferred);
    Bytes buffer(64, 0);
    std::uint32_t written = 99;
    EXPECT_FALSE(block.ComposeBlock(buffer.data(), 64, written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(block.IsFlagSet(kTransferred));
    // A block that cannot be composed reports size 0.
    EXPECT_EQ(block.GetBlockSize(), 0u);

    LogCapture log;
    // Zero bytes of input are refused with a line of their own. The missing handler of segment 2,
    // which would fail as well, is not mentioned in the log.
    EXPECT_FALSE(block.DecomposeBlock(buffer.data(), 0, written));
    EXPECT_EQ(log.CloseToLines(), Lines{"DecomposeBlock: zero length block Block20"});
}

// Block 20 lists itself as its second child. Each level would use up 2 bytes for segment 1, so
// composing and decomposing would at least run out of their 64 bytes; IsValid has no buffer to
// exhaust and depends entirely on the recursion being stopped.
TEST(KM_Block, ABlockInsideItselfFailsInsteadOfRecursing) {
    BlockModule items;
    items.Segment(1, {1, 2});
    KM_Block& block = items.Block(20, {1, 20});
    Bytes buffer(64, 0);
    std::uint32_t written = 0;
    EXPECT_FALSE(block.ComposeBlock(buffer.data(), 64, written));
    EXPECT_FALSE(block.DecomposeBlock(buffer.data(), 64, written));
    EXPECT_FALSE(block.IsValid());
}

TEST_F(KM_BlockTest, IsValidWalksNestedBlocks) {
    Build();
    EXPECT_TRUE(outer->IsValid());
    // Takes the data flag from the segment in the nested block, two levels below the block that is
    // asked.
    seg2->ModifyFlags(~kDataPresent, 0);
    {
        LogCapture log;
        EXPECT_FALSE(outer->IsValid());
        // The blocks are logged from the inside out; the segment that caused it gets no line.
        EXPECT_EQ(log.CloseToLines(),
                  (Lines{"IsValid: Block11 NOT valid", "IsValid: Block10 NOT valid"}));
    }
    seg2->ModifyFlags(KM_ItemFlag::KeepLow, kDataPresent);
    EXPECT_TRUE(outer->IsValid());
    // From here on the outer block stays invalid, so the checks that follow use blocks of their
    // own.
    outer->AddChild(98);
    EXPECT_FALSE(outer->IsValid()) << "a missing child";
    KM_Block& other = items.Block(30, {BlockModule::kFixedHandler});
    EXPECT_FALSE(other.IsValid()) << "a child that is neither segment nor block";
    // With no child to object, an empty block counts as valid.
    EXPECT_TRUE(items.Block(31, {}).IsValid());
}

TEST(KM_Block, BlockInfoAndIDs) {
    BlockModule items;
    KM_Block& bare = items.Block(20, {});
    BLOCK_INFO info;
    // Without a transfer command there is no block info, and both numbers come back as 0xFFFF in
    // place of the zeros they started with.
    EXPECT_FALSE(bare.GetBlockInfo(info));
    std::uint16_t number = 0;
    std::uint16_t subBlock = 0;
    bare.GetBlockIDs(number, subBlock);
    EXPECT_EQ(number, 0xFFFF);
    EXPECT_EQ(subBlock, 0xFFFF);

    auto command = Command(7, 2, 5, 34, "R", "W");
    command->FormatType = 0x1000 + 0x0003; // extended cache, CommsOptions 3
    KM_FramingOptions options;
    options.HasLEN = true;           // 0x001
    options.ChecksumInLEN = true;    // 0x008
    options.CRCTypeCHK = true;       // 0x010
    options.SubBlockInChkSum = true; // 0x100
    options.DataInWords = true;      // 0x200
    // The framing whose options end up in FormatType is the one passed after the command; the
    // block framing in third place is null.
    KM_Block& framed = items.Block(21, {}, nullptr, std::move(command), Framing(options));
    ASSERT_TRUE(framed.GetBlockInfo(info));
    EXPECT_EQ(info.ReadCmd, "R");
    EXPECT_EQ(info.WriteCmd, "W");
    // The option bits are combined with the command's own value by OR, not added: 0x001 is already
    // part of 0x0003 and must not carry. The 0x040 belongs to LengthInLEN, which is on by default.
    // The result is 0x135B.
    EXPECT_EQ(info.FormatType, 0x1000 | 0x0003 | 0x001 | 0x008 | 0x010 | 0x040 | 0x100 | 0x200);
    framed.GetBlockIDs(number, subBlock);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(subBlock, 2);

    KM_FramingOptions others;
    others.HasCHK = true;         // 0x002
    others.LengthInCHK = true;    // 0x004
    others.FFFFCompareCHK = true; // 0x020
    // Switches off the one option that is on by default, so 0x040 is missing from the expected
    // 0x0A6.
    others.LengthInLEN = false;
    others.CMDInChkSum = true; // 0x080
    KM_Block& second = items.Block(22, {}, nullptr, Command(7, 0, 0, 0, "R", "W"), Framing(others));
    ASSERT_TRUE(second.GetBlockInfo(info));
    EXPECT_EQ(info.FormatType, 0x002 | 0x004 | 0x020 | 0x080);
    // With no framing at all, not even the default 0x040 appears.
    KM_Block& unframed = items.Block(23, {}, nullptr, Command(7, 0, 0, 0, "R", "W"));
    ASSERT_TRUE(unframed.GetBlockInfo(info));
    EXPECT_EQ(info.FormatType, 0);
}

// Asking for the size must not look like a transfer: the flag is checked once from clear and once
// from set, and has to stay as it was.
TEST_F(KM_BlockTest, BlockSizeKeepsTheTransferredFlag) {
    Build(Framing(VersionOptions()), Framing(MarkerOptions()));
    EXPECT_EQ(outer->GetBlockSize(), 22u);
    EXPECT_FALSE(outer->IsFlagSet(kTransferred));
    outer->ModifyFlags(KM_ItemFlag::KeepLow, kTransferred);
    EXPECT_EQ(outer->GetBlockSize(), 22u);
    EXPECT_TRUE(outer->IsFlagSet(kTransferred));
}

TEST_F(KM_BlockTest, PRNOfTheBlockFraming) {
    Build();
    EXPECT_FALSE(outer->HasPRN());
    // A framing alone is not enough; it must also have the PRN option.
    KM_FramingOptions withoutPRN = VersionOptions();
    withoutPRN.HasPRN = false;
    EXPECT_FALSE(items.Block(20, {}, Framing(withoutPRN)).HasPRN());
    KM_Block& framed = items.Block(21, {}, Framing(VersionOptions()));
    EXPECT_TRUE(framed.HasPRN());
    EXPECT_EQ(framed.GetPRN(), 0);
    framed.SetPRN(0xBEEF);
    EXPECT_EQ(framed.GetPRN(), 0xBEEF);
    // The framing has a version field, but nothing has been decomposed yet, so no version is known
    // and 0xFFFF stands for that.
    EXPECT_FALSE(framed.HasDFVN());
    EXPECT_EQ(framed.GetDFVN(), 0xFFFF);
}

// The seed is the sum of the four-digit hex words that follow the command letter, added to the
// value passed in. Reading looks for U in the read text, writing for @ in the write text. On
// failure the seed keeps its old value.
TEST(KM_BlockChecksumSeed, WordsAfterTheCommandLetter) {
    struct Case {
        const char* readCmd;
        const char* writeCmd;
        // Handed to GetChecksumSeed separately. The command itself is made with sub-block 0, so
        // the 03 in 0x1203 comes from this argument.
        std::uint16_t subBlock;
        bool read;
        std::uint16_t seedIn;
        bool ok;
        std::uint16_t seedOut;
    };
    // With block number 0x12 the first text becomes U1200#x0010, and 0x1200 + 0x0010 = 0x1210.
    // FFFF plus 0002 wraps to 0x0001, so a carry is dropped. Separators such as # are skipped, and
    // no words after the letter leave the seed as it is. Refused are other format specifiers, a
    // text without the letter for its direction, and words with too few or non-hex digits.
    const Case cases[] = {
        {"U%02X%02X#x0010", "", 0, true, 0, true, 0x1210},
        {"U%02X%02X#x0010", "", 0, true, 1, true, 0x1211},
        {"", "@%02X%02X", 3, false, 0, true, 0x1203},
        {"%02X%02XU", "", 0, true, 7, true, 7},
        {"UFFFF0002", "", 0, true, 0, true, 0x0001},
        {"Uabcd", "", 0, true, 0, true, 0xABCD},
        {"U0001#", "", 0, true, 0, true, 0x0001},
        {"U##0001", "", 0, true, 0, true, 0x0001},
        {"x@U0001", "", 0, true, 0, true, 0x0001},
        {"U%s", "", 0, true, 5, false, 5},
        {"U%n", "", 0, true, 5, false, 5},
        {"%300TU%10W%02X%I", "", 0, true, 5, false, 5},
        {"R%02X%02X", "U0000", 0, true, 5, false, 5},
        {"U%02X%02X", "U0001", 0, false, 5, false, 5},
        {"U12", "", 0, true, 5, false, 5},
        {"U12G4", "", 0, true, 5, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read ? c.readCmd : c.writeCmd);
        auto command = Command(0x12, 0, 0, 0, c.readCmd, c.writeCmd);
        std::uint16_t seed = c.seedIn;
        EXPECT_EQ(KM_Block::GetChecksumSeed(command.get(), seed, c.subBlock, c.read), c.ok);
        EXPECT_EQ(seed, c.seedOut);
    }
    std::uint16_t seed = 5;
    EXPECT_FALSE(KM_Block::GetChecksumSeed(nullptr, seed, 0, true));
    EXPECT_EQ(seed, 5);
}

} // namespace km_block_test
