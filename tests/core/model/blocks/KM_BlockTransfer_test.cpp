/*
 * Checks how a block is cut into sub-block frames on output, joined again on input and scheduled
 * for preloading, against a target that records what it receives. The fixture builds a segment and
 * a block; a test then drives the block through Output, Input, PreloadTransfer or TransferBlock
 * and looks at the frames, the recorded calls, the block's flags or the log. Frames stay at the
 * target until it is replaced, so one block can write them and another read them. TransferBlock
 * needs StartTransfer first, as the direction set there decides what it does.
 */
#include "model/blocks/KM_Block.h"

#include "comms/protocol/KS_QVProtocol.h"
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

namespace {

using Lines = std::vector<std::string>;

constexpr ITEM_FLAGS kTransferred = KM_ItemFlag::Transferred;
constexpr ITEM_FLAGS kDataPresent = KM_ItemFlag::DataPresent;
constexpr std::uint16_t kBlockNumber = 7;
constexpr std::uint16_t kFirstSubBlock = 1;

// A 1-byte length, a PRN and a checksum: 3 header bytes, 2 footer bytes.
KM_FramingOptions ShortHeaderOptions(std::uint16_t transferLength = 0) {
    KM_FramingOptions options = RecordDefaults();
    options.HasLEN = true;
    options.SetByteLEN(1);
    options.HasPRN = true;
    options.HasCHK = true;
    // 0 leaves the transfer length out; 1 puts it before the data as two bytes, 2 as 0xFC and one
    // byte. Both forms count words, so 100 bytes give 50.
    options.SetHasTransferLength(transferLength);
    return options;
}

// Block 10 with one segment of the given bytes, block number 7 from sub-block 1, and a transfer
// framing of 3 header and 2 footer bytes unless told otherwise.
class KM_BlockTransferTest : public testing::Test {
protected:
    // The ids 1 and 10 are fixed, so a second Build needs a new BlockModule first, through Reset
    // or by replacing items. segment and block then point at the new items.
    KM_Block& Build(const Bytes& data, std::uint16_t lastSubBlock, std::uint16_t length,
                    std::unique_ptr<KM_Framing> transferFraming,
                    std::unique_ptr<KM_Framing> blockFraming = nullptr) {
        segment = &items->Segment(1, data);
        block = &items->Block(10, {1}, std::move(blockFraming),
                              Command(kBlockNumber, kFirstSubBlock, lastSubBlock, length),
                              std::move(transferFraming));
        return *block;
    }
    // When the output is split, the default length of 34 leaves 34 - 3 - 2 = 29 data bytes for a
    // sub-block, the share on which the expected counts of many tests rest.
    KM_Block& Build(const Bytes& data, std::uint16_t lastSubBlock, std::uint16_t length = 34,
                    std::uint16_t transferLength = 0) {
        return Build(data, lastSubBlock, length, Framing(ShortHeaderOptions(transferLength)));
    }

    // Outputs the bytes as they are, without composing.
    bool Output(const Bytes& bytes, std::uint32_t& written) {
        return block->OutputTransfer(target, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                     written, entry);
    }
    bool Input(Bytes& joined, std::uint32_t bufferSize = KM_Block::kBufferSize) {
        // The vector has the full size whatever bufferSize says, so a smaller limit tests the
        // block's own check without a real overrun. Afterwards joined shrinks to the reported
        // length, which makes it empty when the block reports 0.
        joined.assign(KM_Block::kBufferSize, 0);
        std::uint32_t length = 0;
        const bool ok = block->InputTransfer(target, joined.data(), bufferSize, length, entry);
        joined.resize(length);
        return ok;
    }
    const Bytes& Frame(std::uint16_t subBlock) {
        const Bytes* frame = target.Find(kBlockNumber, subBlock);
        // EXPECT and not ASSERT, because the function returns a value. A frame that is not there
        // gives a static empty vector, which outlives the returned reference.
        EXPECT_NE(frame, nullptr) << "sub-block " << subBlock;
        static const Bytes none;
        return frame == nullptr ? none : *frame;
    }
    std::size_t CountCalls(const std::string& prefix) const {
        std::size_t count = 0;
        for (const std::string& call : target.Calls()) {
            count += call.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // A fresh module and target, for tables of cases.
    void Reset() {
        // segment and block dangle from here until the next Build. The target loses its frames,
        // its schedule and the failures ordered with FailOutputOf, so those have to be ordered
        // after a Reset.
        items = std::make_unique<BlockModule>();
        target = RecordingTransferTarget();
    }

    std::unique_ptr<BlockModule> items = std::make_unique<BlockModule>();
    RecordingTransferTarget target;
    TRANSFER_ENTRY entry{true, true, false, true, true};
    KM_Segment* segment = nullptr;
    KM_Block* block = nullptr;
};

TEST_F(KM_BlockTransferTest, HundredBytesInSharesOf29WithZeroFill) {
    Build(Counting(100), 2);
    std::uint32_t written = 0;
    ASSERT_TRUE(Output(Counting(100), written));
    EXPECT_EQ(written, 116u) << "four shares of 29, the last filled with zeros";
    ASSERT_EQ(target.Blocks().size(), 4u) << "sub-blocks 1 to 4 whatever LastSubBlock says";
    const Bytes all = Counting(100);
    for (std::uint16_t s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        const Bytes& frame = Frame(s);
        ASSERT_EQ(frame.size(), 34u);
        EXPECT_EQ(frame[0], 17) << "34 bytes in words";
        // Share s starts at (s - 1) * 29. For s = 4 that is 87, so 13 of the 100 bytes remain and
        // the other 16 stay zero.
        Bytes share(29, 0);
        for (std::size_t i = 0; i < 29 && (s - 1) * 29u + i < 100; ++i) {
            share[i] = all[(s - 1) * 29 + i];
        }
        EXPECT_EQ(Bytes(frame.begin() + 3, frame.begin() + 32), share);
        std::uint16_t sum = 0;
        KS_QVProtocol::CalcChecksum(frame.data(), 34, true, sum);
        EXPECT_EQ(sum, 0) << "the checksum of a frame with its checksum in it is 0";
    }
    const auto& stored = target.Blocks().begin()->second;
    EXPECT_EQ(stored.info.FormatType, ShortHeaderOptions().FormatBits());
    EXPECT_EQ(stored.info.ReadCmd, "U%02X%02X");
    EXPECT_TRUE(stored.entry.Verify && stored.entry.NoCache) << "the entry passes unchanged";

    // Read back with the sub-blocks the definition names, all four.
    block = &items->Block(11, {1}, nullptr, Command(kBlockNumber, 1, 4, 34),
                          Framing(ShortHeaderOptions()));
    Bytes joined;
    ASSERT_TRUE(Input(joined));
    // The target still holds the four frames. Without a transfer length the input cannot tell data
    // from fill, so it returns all 116 bytes.
    EXPECT_EQ(joined.size(), 116u);
    EXPECT_EQ(Bytes(joined.begin(), joined.begin() + 100), all);
    EXPECT_EQ(Bytes(joined.begin() + 100, joined.end()), Bytes(16, 0));
    EXPECT_TRUE(block->IsFlagSet(kDataPresent));
}

TEST_F(KM_BlockTransferTest, OneSubBlockWhenLastSubBlockIsZero) {
    Build(Counting(41), 0);
    std::uint32_t written = 0;
    ASSERT_TRUE(Output(Counting(41), written));
    EXPECT_EQ(written, 41u);
    ASSERT_EQ(target.Blocks().size(), 1u);
    // With LastSubBlock 0 and no transfer length the data is not split, and Length 34 does not
    // limit the frame: 3 + 41 + 2 = 46 bytes, or 23 words.
    EXPECT_EQ(Frame(1).size(), 46u);
    // 40 bytes make a frame of 45, whose length a 1-byte field cannot tell: not written.
    target = RecordingTransferTarget();
    LogCapture log;
    // The length field counts words, so it can only tell even lengths, and 3 + 40 + 2 = 45 is odd.
    // The target was replaced first, so a block found there afterwards could only come from this
    // call.
    EXPECT_FALSE(Output(Counting(40), written));
    EXPECT_EQ(log.CloseToLines(),
              (Lines{"WriteFooter: frame of 45 bytes cannot carry its length, not written",
                     "OutputTransfer: failed"}));
    EXPECT_TRUE(target.Blocks().empty());
}

TEST_F(KM_BlockTransferTest, TransferLengthInBothForms) {
    for (std::uint16_t form : {1, 2}) {
        SCOPED_TRACE(form);
        Reset();
        Build(Counting(100), 0, 34, form);
        std::uint32_t written = 0;
        ASSERT_TRUE(Output(Counting(100), written));
        ASSERT_EQ(target.Blocks().size(), 4u) << "27 + 29 + 29 + 15 bytes";
        const Bytes& first = Frame(1);
        EXPECT_EQ(first[3], form == 2 ? 0xFC : 0x00);
        EXPECT_EQ(first[4], 50);
        EXPECT_EQ(Bytes(first.begin() + 5, first.begin() + 32), Bytes(Counting(27)));

        LogCapture log(KS_LogType::V);
        Bytes joined;
        ASSERT_TRUE(Input(joined));
        // The command was built with LastSubBlock 0. Input works out the last sub-block from the
        // count in the first frame, 1 + 3 = 4, and the 5 in the log is one past it.
        EXPECT_EQ(block->GetTransferCmd()->LastSubBlock, kFirstSubBlock + 3);
        EXPECT_EQ(Bytes(joined.begin(), joined.begin() + 100), Counting(100));
        const Lines lines = log.CloseToLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "InputTransfer: setting maxSubBlock to 5"),
                  lines.end());
    }
}

// Output needs ceil((L + 2) / share) sub-blocks with the transfer length in front; input must
// read exactly those, for every length around the share boundaries, odd lengths too.
TEST_F(KM_BlockTransferTest, TransferLengthRoundTripAroundEveryShareBoundary) {
    constexpr std::uint32_t kShare = 29;
    for (std::uint16_t form : {1, 2}) {
        for (std::uint32_t length = 0; length <= 4 * kShare + 3; ++length) {
            SCOPED_TRACE(testing::Message() << "form " << form << " length " << length);
            Reset();
            // The segment's single byte plays no part, as Output passes its own bytes.
            Build(Counting(1), 0, 34, form);
            const Bytes data = Counting(length);
            std::uint32_t written = 0;
            ASSERT_TRUE(Output(data, written));
            // The count is in words, so an odd length goes up to the next even one. Length 26
            // needs 26 + 2 = 28 bytes and one sub-block; length 27 becomes 28 + 2 = 30 bytes and
            // needs two.
            const std::uint32_t even = length + (length & 1);
            const std::size_t expected = (even + 2 + kShare - 1) / kShare;
            ASSERT_EQ(target.Blocks().size(), expected);

            Bytes joined;
            ASSERT_TRUE(Input(joined));
            EXPECT_EQ(CountCalls("InputBlock"), expected);
            EXPECT_EQ(block->GetTransferCmd()->LastSubBlock, kFirstSubBlock + expected - 1);
            // Fatal, because the next line would otherwise build a range past the end of joined.
            // The result may be longer than the data, through the rounding to words or the zero
            // fill.
            ASSERT_GE(joined.size(), length);
            EXPECT_EQ(Bytes(joined.begin(), joined.begin() + length), data);
        }
    }
}

TEST_F(KM_BlockTransferTest, InputFailuresAreCheckedAndLogged) {
    KM_FramingOptions prnAndChecksum = RecordDefaults();
    prnAndChecksum.HasPRN = true;
    prnAndChecksum.HasCHK = true;
    KM_FramingOptions withLength = prnAndChecksum;
    withLength.SetHasTransferLength(1);
    struct Case {
        const char* name;
        KM_FramingOptions options;
        std::uint16_t length;
        Bytes frame;
        std::uint32_t bufferSize;
        Lines lines;
    };
    const Lines failed = {"InputTransfer: failed"};
    // These framings take 4 bytes, 2 for the PRN and 2 for the checksum. A Length of 3 or 4
    // therefore leaves no share from which to work out the number of sub-blocks. The checksum is
    // 0xFFFF less the sum of the 16-bit words: 0x1234 + 0x0102 = 0x1336 gives 0xECC9, the value in
    // the frame of the buffer case.
    const Case cases[] = {
        {"nothing at the target", prnAndChecksum, 34, {}, KM_Block::kBufferSize, failed},
        {"header and footer longer than the frame",
         prnAndChecksum,
         34,
         {0x12, 0x34, 0x00},
         KM_Block::kBufferSize,
         failed},
        {"no transfer length after the header",
         withLength,
         34,
         {0x12, 0x34, 0x00},
         KM_Block::kBufferSize,
         failed},
        {"a Length shorter than header and footer",
         withLength,
         3,
         {0x12, 0x34, 0x00, 0x01, 0xAA, 0xBB, 0x00, 0x00},
         KM_Block::kBufferSize,
         failed},
        {"a Length of only header and footer",
         withLength,
         4,
         {0x12, 0x34, 0x00, 0x01, 0xAA, 0xBB, 0x00, 0x00},
         KM_Block::kBufferSize,
         failed},
        {"a wrong checksum",
         prnAndChecksum,
         34,
         {0x12, 0x34, 0x01, 0x02, 0x00, 0x00},
         KM_Block::kBufferSize,
         {"ReadFooter: calculated checksum(0xECC9) does not match read checksum(0x0000)",
          "InputTransfer: failed"}},
        {"more data than the buffer holds",
         prnAndChecksum,
         34,
         {0x12, 0x34, 0x01, 0x02, 0xEC, 0xC9},
         1,
         failed},
        {"a frame without its PRN",
         prnAndChecksum,
         34,
         {0x12},
         KM_Block::kBufferSize,
         {"DecomposeBlock: unable to read PRN", "InputTransfer: failed"}},
    };
    // The module is kept through the loop, so each block takes an id of its own; only the target
    // starts empty for each case.
    std::uint16_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target = RecordingTransferTarget();
        block = &items->Block(id++, {}, nullptr, Command(kBlockNumber, 1, 0, c.length),
                              Framing(c.options));
        if (!c.frame.empty()) {
            target.Put(kBlockNumber, 1, c.frame);
        }
        // Set beforehand, so that finding it clear below shows that a failed input removes it.
        block->ModifyFlags(KM_ItemFlag::KeepLow, kDataPresent);
        LogCapture log;
        Bytes joined;
        EXPECT_FALSE(Input(joined, c.bufferSize));
        EXPECT_TRUE(joined.empty());
        EXPECT_FALSE(block->IsFlagSet(kDataPresent));
        EXPECT_EQ(log.CloseToLines(), c.lines);
    }
    // The same frame as the last good case reads when the buffer holds it.
    target = RecordingTransferTarget();
    block =
        &items->Block(id, {}, nullptr, Command(kBlockNumber, 1, 0, 34), Framing(prnAndChecksum));
    target.Put(kBlockNumber, 1, {0x12, 0x34, 0x01, 0x02, 0xEC, 0xC9});
    Bytes joined;
    ASSERT_TRUE(Input(joined, 2));
    EXPECT_EQ(joined, (Bytes{0x01, 0x02}));
    EXPECT_EQ(block->GetPRN(), 0x1234);
}

TEST_F(KM_BlockTransferTest, OutputFailuresAreLogged) {
    Build(Counting(10), 1, 5); // 5 bytes leave no room after 3 header and 2 footer bytes
    // Not 0, so the 0 expected below has to come from the failed call.
    std::uint32_t written = 99;
    {
        LogCapture log;
        EXPECT_FALSE(Output(Counting(10), written));
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(log.CloseToLines(), Lines{"OutputTransfer: failed"});
    }
    EXPECT_TRUE(target.Blocks().empty());

    Reset();
    Build(Counting(10), 1);
    target.FailOutputOf(kBlockNumber, 1);
    {
        LogCapture log;
        EXPECT_FALSE(Output(Counting(10), written));
        EXPECT_EQ(log.CloseToLines(), Lines{"OutputTransfer: failed"});
    }

    // 0xFC and one byte hold at most 255 words.
    Reset();
    Build(Counting(1), 0, 34, 2);
    // 510 bytes are 255 words, the largest count one byte holds; 512 bytes are 256. The capture
    // starts between the two calls, so it holds only the lines of the second.
    ASSERT_TRUE(Output(Bytes(510, 1), written));
    LogCapture log;
    EXPECT_FALSE(Output(Bytes(512, 1), written));
    EXPECT_EQ(log.CloseToLines(), (Lines{"OutputTransfer: Block10 is too long for its transfer "
                                         "length",
                                         "OutputTransfer: failed"}));
}

TEST_F(KM_BlockTransferTest, WithoutTransferCommandNothingMoves) {
    block = &items->Block(20, {});
    LogCapture log;
    std::uint32_t written = 0;
    EXPECT_FALSE(Output(Counting(4), written));
    Bytes joined;
    EXPECT_FALSE(Input(joined));
    // Preloading gives up without a log line, unlike the other two, so three failures leave two
    // entries.
    EXPECT_FALSE(block->PreloadTransfer(target, entry));
    EXPECT_EQ(log.CloseToLines(), (Lines{"OutputTransfer: failed", "InputTransfer: failed"}));
    EXPECT_TRUE(target.Calls().empty());
}

TEST_F(KM_BlockTransferTest, PreloadSchedulesEverySubBlock) {
    struct Case {
        std::uint16_t subBlock, lastSubBlock, length;
        std::vector<std::uint16_t> scheduled;
        std::uint32_t readLength;
    };
    // Length 0 is read as 80 bytes, and LastSubBlock 0 means the first sub-block alone. A last one
    // below the first, as in 5 to 2, schedules nothing and still succeeds. The final case ends at
    // the largest 16-bit value, where a 16-bit counter tested with <= would wrap to 0 and never
    // stop.
    const Case cases[] = {
        {1, 3, 0, {1, 2, 3}, 80},
        {1, 3, 34, {1, 2, 3}, 34},
        {5, 0, 0, {5}, 80},
        {5, 2, 0, {}, 80},
        {0xFFFE, 0xFFFF, 0, {0xFFFE, 0xFFFF}, 80},
    };
    std::uint16_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subBlock);
        target = RecordingTransferTarget();
        KM_Block& preloaded = items->Block(
            id++, {}, nullptr, Command(kBlockNumber, c.subBlock, c.lastSubBlock, c.length));
        EXPECT_TRUE(preloaded.PreloadTransfer(target, entry));
        std::vector<std::uint16_t> scheduled;
        for (const auto& item : target.Schedule()) {
            // The key holds the block number in element 1 and the sub-block in element 2.
            scheduled.push_back(std::get<2>(item.key));
            EXPECT_EQ(item.length, c.readLength);
            EXPECT_EQ(std::get<1>(item.key), kBlockNumber);
            EXPECT_TRUE(item.entry.Verify);
        }
        EXPECT_EQ(scheduled, c.scheduled);
    }
}

TEST_F(KM_BlockTransferTest, PreloadWithTransferLengthReadsTheCountFirst) {
    Build(Counting(100), 0, 34, 1);
    std::uint32_t written = 0;
    ASSERT_TRUE(Output(Counting(100), written));
    items = std::make_unique<BlockModule>(); // the frames stay at the target
    Build(Counting(100), 0, 34, 1);
    // The new block has LastSubBlock 0 and knows nothing of the earlier output, so it has to take
    // the number of sub-blocks from the count in frame 1: 50 words and the count itself are 102
    // bytes, 4 shares of 29. Reset would not do above, as it empties the target.
    ASSERT_TRUE(block->PreloadTransfer(target, entry));
    ASSERT_EQ(target.Schedule().size(), 4u);
    EXPECT_EQ(std::get<2>(target.Schedule().back().key), 4);
    EXPECT_TRUE(block->IsFlagSet(kDataPresent));
}

TEST_F(KM_BlockTransferTest, TransferBlockOutputAndInput) {
    Build(Counting(100), 0, 34, 1);
    ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eOutput));
    ASSERT_TRUE(block->TransferBlock(target, entry));
    EXPECT_TRUE(block->IsFlagSet(kTransferred));
    EXPECT_EQ(target.Blocks().size(), 4u);

    // Zeroed so that the old contents cannot pass for bytes read back. Clearing every flag on the
    // next line does the same for Transferred and DataPresent.
    Fill(*segment, Bytes(100, 0));
    block->ModifyFlags(0, 0);
    ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eInput));
    ASSERT_TRUE(block->TransferBlock(target, entry));
    EXPECT_EQ(Contents(*segment), Counting(100));
    EXPECT_TRUE(block->AllFlagsAreSet(kTransferred | kDataPresent));

    ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eInputPreload));
    block->ModifyFlags(0, 0);
    EXPECT_TRUE(block->TransferBlock(target, entry));
    EXPECT_TRUE(block->IsFlagSet(kTransferred));
    EXPECT_EQ(target.Schedule().size(), 4u);

    // None of these is output, input or preload: the target accepts them and the block refuses.
    for (std::int32_t direction : {0, 4, -1}) {
        ASSERT_TRUE(target.StartTransfer(direction));
        EXPECT_FALSE(block->TransferBlock(target, entry));
    }
}

// Which failures a transfer tolerates, and that a block that did not compose never reaches the
// target.
TEST_F(KM_BlockTransferTest, TransferBlockToleratesOnlyNonCriticalFramings) {
    struct Case {
        const char* name;
        bool blockFramingCritical;
        bool transferFramingCritical;
        bool composeFails;
        bool outputFails;
        bool result;
        std::size_t outputCalls;
    };
    // In each case the other framing has the opposite Critical setting, so the result can follow
    // only the framing of the step that failed: composing answers to the block framing, output to
    // the transfer framing.
    const Case cases[] = {
        {"compose fails, block framing tolerates", false, true, true, false, true, 0},
        {"compose fails, block framing critical", true, false, true, false, false, 0},
        {"output fails, transfer framing tolerates", true, false, false, true, true, 1},
        {"output fails, transfer framing critical", false, true, false, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        KM_FramingOptions blockOptions = RecordDefaults();
        blockOptions.Critical = c.blockFramingCritical;
        KM_FramingOptions transferOptions = ShortHeaderOptions();
        transferOptions.Critical = c.transferFramingCritical;
        // 21 data bytes and 5 framing bytes make an even frame of 26, so its length can be told in
        // words and causes no failure of its own.
        Build(Counting(21), 0, 34, Framing(transferOptions), Framing(blockOptions));
        if (c.composeFails) {
            segment->SetData(nullptr, 0);
        }
        if (c.outputFails) {
            target.FailOutputOf(kBlockNumber, kFirstSubBlock);
        }
        target.StartTransfer(KS_TransferIF::eOutput);
        block->ModifyFlags(KM_ItemFlag::KeepLow, kTransferred);
        EXPECT_EQ(block->TransferBlock(target, entry), c.result);
        // A tolerated failure returns true yet leaves Transferred clear, so the flag and not the
        // result tells whether the data moved.
        EXPECT_FALSE(block->IsFlagSet(kTransferred));
        EXPECT_EQ(CountCalls("OutputBlock"), c.outputCalls);
        EXPECT_TRUE(target.Blocks().empty());
    }
}

TEST_F(KM_BlockTransferTest, TransferBlockInputFailures) {
    KM_FramingOptions blockOptions = RecordDefaults();
    blockOptions.HasCHK = true; // decomposing fails on a wrong checksum; not critical
    Build(Counting(4), 0, 34, Framing(ShortHeaderOptions()), Framing(blockOptions));
    // Nothing has been put at the target yet, so the read fails, and the call returns false
    // although neither framing was made critical.
    target.StartTransfer(KS_TransferIF::eInput);
    EXPECT_FALSE(block->TransferBlock(target, entry)) << "an input failure is never tolerated";

    // A frame whose transfer framing is sound but whose block checksum is not.
    KM_Framing transfer(ShortHeaderOptions());
    Bytes frame(12, 0);
    std::uint32_t header = 0;
    ASSERT_TRUE(transfer.WriteHeader(0, 0, frame.data(), 12, header));
    // The words 0x0102 and 0x0304 add up to 0x0406, whose checksum would be 0xFBF9, so the zeros
    // after them are wrong. The seventh byte brings the frame to 3 + 7 + 2 = 12 bytes, even as a
    // word count needs.
    const Bytes blockBytes = {1, 2, 3, 4, 0x00, 0x00, 0xFF};
    std::copy(blockBytes.begin(), blockBytes.end(), frame.begin() + header);
    std::uint32_t footer = 0;
    // Written once the block bytes are in place, because the checksum covers them.
    ASSERT_TRUE(transfer.WriteFooter(frame.data(), 12, header + 7, footer, nullptr, 1));
    target.Put(kBlockNumber, kFirstSubBlock, frame);
    block->ModifyFlags(KM_ItemFlag::KeepLow, kTransferred);
    EXPECT_TRUE(block->TransferBlock(target, entry)) << "the block framing tolerates it";
    EXPECT_FALSE(block->IsFlagSet(kTransferred));
    EXPECT_FALSE(block->IsFlagSet(kDataPresent));
}

} // namespace
