/*
 * Drives a segment through its public calls and compares the bytes, the sizes, the valid flag and
 * the log lines with expected values. A segment starts without bytes; SetDataActualSize gives it
 * zeroed ones up to its maximum, and a write then makes them valid for reading. Bit fields, byte
 * copies and offset writes are bounded by the actual size, and a refused call has to leave the
 * bytes as they were. The last test saves the state as a second segment and restores from it. The
 * tests share no state, as the segments are built inside them.
 */
#include "model/segments/KM_Segment.h"

#include "core/model/items/TestItem.h"
#include "core/model/segments/SegmentBytes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A segment of the bytes, valid.
KM_Segment SegmentOf(const Bytes& bytes, std::uint32_t maxSize = 16) {
    // The third argument says whether the segment can default. With false, ResetData leaves it
    // without valid data, which the copy and reset test below relies on for its source.
    KM_Segment segment(1, maxSize, false);
    Fill(segment, bytes);
    return segment;
}

// A location is {byte, bit, width}: the byte holds the field's lowest bit, and a field too wide
// for it goes on into lower-numbered bytes. For {5, 3, 10} over 0xA5 0xA5 the read gives 0xA5A5 >>
// 3 = 0x14B4, cut to ten bits 0x0B4. Writing 0x3FF there sets bits 3..7 of byte 5 (0xFD) and bits
// 0..4 of byte 4 (0xBF).
TEST(KM_Segment, BitFieldsReadAndWriteTheBitsTheirLocationNames) {
    struct Case {
        const char* name;
        KM_BitLocation location;
        std::uint32_t written;
        Bytes after; // of the six bytes 0xA5 each, or empty when the field is refused
        // Not compared when the field is refused; those rows hold 0 here.
        std::uint32_t readBefore;
    };
    // The two halves of 0xA5 differ, so a read from the wrong half of a byte shows up.
    const std::uint8_t f = 0xA5;
    // The refused rows stand at or beyond the limits: {0, 4, 8} would need a byte before byte 0,
    // {3, 1, 32} has bit + width = 33, above 32, and byte 6 is one past the six bytes.
    const Case cases[] = {
        {"one bit", {2, 3, 1}, 1, {f, f, 0xAD, f, f, f}, 0},
        {"a whole byte", {0, 0, 8}, 0x3C, {0x3C, f, f, f, f, f}, 0xA5},
        {"bits 3..7 of byte 5 and 0..4 of byte 4",
         {5, 3, 10},
         0x3FF,
         {f, f, f, f, 0xBF, 0xFD},
         0x0B4},
        {"position 12 width 4 at byte 1 is bits 4..7 of byte 0",
         {1, 12, 4},
         0x3,
         {0x35, f, f, f, f, f},
         0xA},
        {"a 16-bit word", {3, 0, 16}, 0x1234, {f, f, 0x12, 0x34, f, f}, 0xA5A5},
        {"width 32 keeps every bit",
         {3, 0, 32},
         0xDEADBEEF,
         {0xDE, 0xAD, 0xBE, 0xEF, f, f},
         0xA5A5A5A5},
        {"24 bits above a byte boundary",
         {4, 8, 24},
         0x123456,
         {f, 0x12, 0x34, 0x56, f, f},
         0xA5A5A5},
        {"width 0 touches nothing", {0, 0, 0}, 0, {f, f, f, f, f, f}, 0},
        {"at byte 0 needing two bytes", {0, 4, 8}, 1, {}, 0},
        {"a top bit of 32", {3, 1, 32}, 1, {}, 0},
        {"a top bit far above", {5, 200, 200}, 1, {}, 0},
        {"the last byte is past the data", {6, 0, 8}, 1, {}, 0},
        {"far past the data", {0xFFFFFFFF, 0, 8}, 1, {}, 0},
    };
    for (const Case& c : cases) {
        KM_Segment segment = SegmentOf(Bytes(6, f));
        // No row reads 0x5555, so finding it again proves that a refused read left the output
        // alone.
        std::uint32_t value = 0x5555;
        const bool valid = !c.after.empty();
        EXPECT_EQ(segment.ReadBits(c.location, value), valid) << c.name;
        if (valid) {
            EXPECT_EQ(value, c.readBefore) << c.name;
        } else {
            EXPECT_EQ(value, 0x5555u) << c.name;
        }
        EXPECT_EQ(segment.WriteBits(c.location, c.written), valid) << c.name;
        EXPECT_EQ(Contents(segment), valid ? c.after : Bytes(6, f)) << c.name;
        if (valid) {
            // Reading the number back catches a write and a read that disagree about the place of
            // the bits. For width 0 the number has to be 0.
            ASSERT_TRUE(segment.ReadBits(c.location, value)) << c.name;
            EXPECT_EQ(value, c.written) << c.name;
        }
    }
}

// Cutting the value to its field would store another number: a table's end row of 36 in a
// 5-bit column would read back as 4 and point into another group.
TEST(KM_Segment, AValueWiderThanItsFieldIsRefusedWithTheFieldAndValueLogged) {
    struct Case {
        KM_BitLocation location;
        std::uint32_t written;
        const char* line;
    };
    // Except in the first row, the value is the smallest one that does not fit, 2 to the power of
    // the width: 0x400 for ten bits, 1 for width 0. Width 32 has no row because a 32-bit value
    // always fits it.
    const Case cases[] = {
        {{1, 3, 5}, 36, "WriteBits: segment 0x0007 (SegMLT) byte 1 bit 3 width 5 cannot hold 36"},
        {{2, 0, 8},
         0x100,
         "WriteBits: segment 0x0007 (SegMLT) byte 2 bit 0 width 8 cannot hold 256"},
        {{5, 3, 10},
         0x400,
         "WriteBits: segment 0x0007 (SegMLT) byte 5 bit 3 width 10 cannot hold 1024"},
        {{3, 7, 1}, 2, "WriteBits: segment 0x0007 (SegMLT) byte 3 bit 7 width 1 cannot hold 2"},
        {{0, 0, 0}, 1, "WriteBits: segment 0x0007 (SegMLT) byte 0 bit 0 width 0 cannot hold 1"},
        {{3, 0, 31},
         0x80000000u,
         "WriteBits: segment 0x0007 (SegMLT) byte 3 bit 0 width 31 cannot hold 2147483648"},
    };
    for (const Case& c : cases) {
        KM_Segment segment = SegmentOf(Bytes(6, 0xA5));
        // The ID and the debug name appear in the expected line as 0x0007 and (SegMLT), so both
        // are set before the write.
        segment.InitItem(nullptr, 7);
        segment.SetDebugName("SegMLT");
        LogCapture log;
        EXPECT_FALSE(segment.WriteBits(c.location, c.written)) << c.line;
        EXPECT_EQ(log.CloseToLines(), std::vector<std::string>{c.line});
        // A refused value must not leave its low bits behind in the field.
        EXPECT_EQ(Contents(segment), Bytes(6, 0xA5)) << c.line;
    }
}

// The segment passes through three states: no bytes, bytes that are not valid yet, and valid
// bytes. Setting the size reaches the second. Writing one field in byte 1 reaches the third for
// the whole segment, although the other bytes were not written.
TEST(KM_Segment, ReadingNeedsValidBytesWritingMakesThemValid) {
    KM_Segment segment(1, 4, false);
    const KM_BitLocation location{1, 0, 8};
    std::uint32_t value = 0;
    // WriteBits does not give the segment its bytes, unlike SetDataAt, which sizes it to the
    // maximum first.
    EXPECT_FALSE(segment.WriteBits(location, 7)) << "no bytes yet";
    ASSERT_TRUE(segment.SetDataActualSize(4));
    EXPECT_FALSE(segment.HasData());
    EXPECT_FALSE(segment.ReadBits(location, value));
    EXPECT_TRUE(segment.WriteBits(location, 7));
    EXPECT_TRUE(segment.HasData());
    ASSERT_TRUE(segment.ReadBits(location, value));
    EXPECT_EQ(value, 7u);
}

// Growing from 4 to 6 keeps the four bytes, adds zeros and leaves the data valid; shrinking to 2
// cuts the end. The refused 9 is one above the maximum of 8 and changes neither size nor bytes.
// Size 0 is accepted.
TEST(KM_Segment, ResizingKeepsThePrefixAndNeverPassesTheMaximum) {
    KM_Segment segment = SegmentOf({1, 2, 3, 4}, 8);
    ASSERT_TRUE(segment.SetDataActualSize(6));
    EXPECT_EQ(Contents(segment), (Bytes{1, 2, 3, 4, 0, 0}));
    EXPECT_TRUE(segment.HasData());
    EXPECT_FALSE(segment.SetDataActualSize(9));
    EXPECT_EQ(Contents(segment), (Bytes{1, 2, 3, 4, 0, 0}));
    ASSERT_TRUE(segment.SetDataActualSize(2));
    EXPECT_EQ(Contents(segment), (Bytes{1, 2}));
    ASSERT_TRUE(segment.SetDataActualSize(0));
    EXPECT_EQ(segment.GetDataActualSize(), 0u);
}

// The number after actual_size is the size before the call, so the last call still shows 6 after
// the refused 9. The first sizing has no copying line because there is no old buffer; the later
// ones copy the smaller of the two sizes, 4 bytes for 4 to 6 and 0 bytes for 6 to 0. An unchanged
// size ends after two lines.
TEST(KM_Segment, SizingTracesEveryStep) {
    KM_Segment segment(1, 8, false);
    segment.SetDebugName("Adjustables");
    // The step lines are of type T, which the default filter leaves out.
    LogCapture log(KS_Log::kDefaultFilter | KS_LogType::T);
    ASSERT_TRUE(segment.SetDataActualSize(4));
    ASSERT_TRUE(segment.SetDataActualSize(6));
    ASSERT_TRUE(segment.SetDataActualSize(6));
    EXPECT_FALSE(segment.SetDataActualSize(9));
    ASSERT_TRUE(segment.SetDataActualSize(0));
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{
                  "SetDataActualSize: Adjustables new_size 4 actual_size 0",
                  "SetDataActualSize: Need to change segment size",
                  "SetDataActualSize: New segment size is acceptable",
                  "SetDataActualSize: Memory allocated for re-sized segment",
                  "SetDataActualSize: reassigning segment buffer pointer",
                  "SetDataActualSize: succeeded",
                  "SetDataActualSize: Adjustables new_size 6 actual_size 4",
                  "SetDataActualSize: Need to change segment size",
                  "SetDataActualSize: New segment size is acceptable",
                  "SetDataActualSize: Memory allocated for re-sized segment",
                  "SetDataActualSize: Copying 4 bytes of data from old segment buffer",
                  "SetDataActualSize: reassigning segment buffer pointer",
                  "SetDataActualSize: succeeded",
                  "SetDataActualSize: Adjustables new_size 6 actual_size 6",
                  "SetDataActualSize: succeeded - no need to change segment size",
                  "SetDataActualSize: Adjustables new_size 9 actual_size 6",
                  "SetDataActualSize: Need to change segment size",
                  "SetDataActualSize: failed - new segment size is too long",
                  "SetDataActualSize: Adjustables new_size 0 actual_size 6",
                  "SetDataActualSize: new size is zero!!!!",
                  "SetDataActualSize: Need to change segment size",
                  "SetDataActualSize: New segment size is acceptable",
                  "SetDataActualSize: Memory allocated for re-sized segment",
                  "SetDataActualSize: Copying 0 bytes of data from old segment buffer",
                  "SetDataActualSize: reassigning segment buffer pointer",
                  "SetDataActualSize: succeeded",
              }));
}

TEST(KM_Segment, ByteOperationsStayInsideTheActualSize) {
    KM_Segment segment(1, 8, false);
    const std::uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t out[8] = {};
    // Asking for zero bytes succeeds even before the segment has any.
    EXPECT_TRUE(segment.GetData(out, 0));
    EXPECT_FALSE(segment.GetData(out, 1));
    ASSERT_TRUE(segment.SetDataActualSize(6));
    // Seven bytes would fit the maximum of 8, but the bound is the actual size of 6.
    EXPECT_FALSE(segment.SetData(source, 7));
    EXPECT_FALSE(segment.HasData());
    EXPECT_TRUE(segment.SetData(source, 0));
    EXPECT_FALSE(segment.HasData()) << "zero bytes are no data";
    EXPECT_TRUE(segment.SetData(source, 3));
    EXPECT_TRUE(segment.HasData());
    EXPECT_EQ(Contents(segment), (Bytes{1, 2, 3, 0, 0, 0}));

    // The field is checked apart from the byte count: 4 + 4 = 8 is past 6 although the two bytes
    // would fit. In the next call the field lies inside, but 4 + 3 = 7 does not.
    EXPECT_FALSE(segment.SetDataAt({4, 4}, source, 2)) << "the field reaches past the data";
    EXPECT_FALSE(segment.SetDataAt({4, 1}, source, 3)) << "the bytes reach past the data";
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would pass a comparison of the sum with the
    // size.
    EXPECT_FALSE(segment.SetDataAt({0xFFFFFFFF, 2}, source, 0)) << "no wrap-around";
    EXPECT_EQ(Contents(segment), (Bytes{1, 2, 3, 0, 0, 0}));
    // The rest of the field is zeroed: byte 1 takes source[6] = 7, and bytes 2 and 3 become 0, so
    // the earlier 3 is gone.
    EXPECT_TRUE(segment.SetDataAt({1, 3}, source + 6, 1));
    EXPECT_EQ(Contents(segment), (Bytes{1, 7, 0, 0, 0, 0}));
}

TEST(KM_Segment, SetDataAtSizesASegmentWithoutBytesToItsMaximum) {
    KM_Segment segment(1, 5, false);
    const std::uint8_t source[2] = {9, 8};
    // The field covers bytes 2..4: two come from the source, and byte 4 is filled with zero.
    ASSERT_TRUE(segment.SetDataAt({2, 3}, source, 2));
    EXPECT_EQ(Contents(segment), (Bytes{0, 0, 9, 8, 0}));
    EXPECT_TRUE(segment.HasData());
}

// The count must fit both segments: 4 exceeds the target's 3, and 5 exceeds the source's 4 as
// well. Copying 0 bytes succeeds and leaves the earlier valid flag. Whether reset bytes count as
// valid follows the constructor's last argument, true for the target and false for the source.
TEST(KM_Segment, CopyAndResetFollowTheSizesAndTheDefault) {
    KM_Segment source = SegmentOf({1, 2, 3, 4});
    KM_Segment target(2, 8, true);
    ASSERT_TRUE(target.SetDataActualSize(3));
    EXPECT_FALSE(target.CopyDataFrom(source, 4));
    EXPECT_FALSE(target.HasData());
    EXPECT_TRUE(target.CopyDataFrom(source, 3));
    EXPECT_EQ(Contents(target), (Bytes{1, 2, 3}));
    EXPECT_TRUE(target.HasData());
    EXPECT_FALSE(target.CopyDataFrom(source, 5));
    EXPECT_TRUE(target.CopyDataFrom(source, 0));
    EXPECT_TRUE(target.HasData());
    target.ResetData();
    EXPECT_EQ(Contents(target), (Bytes{0, 0, 0}));
    EXPECT_TRUE(target.HasData()) << "it can default";
    source.ResetData();
    EXPECT_FALSE(source.HasData());
}

TEST(KM_Segment, SavedStateRestoresTheBytes) {
    KM_Segment segment = SegmentOf({5, 6, 7}, 8);
    segment.InitItem(nullptr, 0x21);
    std::unique_ptr<KM_ItemABC> saved;
    ASSERT_TRUE(segment.SaveItemState(saved));
    ASSERT_NE(saved, nullptr);
    // The saved state is itself a segment, as the item type checked next confirms, and carries the
    // ID, handler ID, maximum size and bytes.
    auto& copy = static_cast<KM_Segment&>(*saved);
    EXPECT_EQ(copy.GetItemType(), ITEM_TYPE_SEGMENT);
    EXPECT_EQ(copy.GetID(), 0x21);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetHandlerID(), 1);
    EXPECT_EQ(copy.GetMaxSize(), 8u);
    EXPECT_EQ(Contents(copy), (Bytes{5, 6, 7}));
    EXPECT_TRUE(copy.HasData());

    // Size and bytes both change, so the restore has to bring back the length of 3 along with the
    // bytes and their valid flag.
    ASSERT_TRUE(segment.SetDataActualSize(8));
    segment.ResetData();
    ASSERT_TRUE(segment.RestoreItemState(saved.get()));
    EXPECT_EQ(Contents(segment), (Bytes{5, 6, 7}));
    EXPECT_TRUE(segment.HasData());

    // Saving into the same pointer replaces the earlier state. Restoring from a segment that never
    // had bytes takes the current ones away.
    KM_Segment empty(1, 8, true);
    ASSERT_TRUE(empty.SaveItemState(saved));
    ASSERT_TRUE(segment.RestoreItemState(saved.get()));
    EXPECT_EQ(segment.GetDataActualSize(), 0u);
    EXPECT_FALSE(segment.HasData());

    KM_Segment small(1, 2, false);
    // The state comes from a temporary segment and is used after that is gone, so it has to hold
    // its own copy of the bytes.
    ASSERT_TRUE(SegmentOf({1, 2, 3}).SaveItemState(saved));
    EXPECT_FALSE(small.RestoreItemState(saved.get())) << "above its maximum";
    // A state of another item type is refused, and so is a null one.
    const TestItem block(ITEM_TYPE_BLOCK);
    EXPECT_FALSE(small.RestoreItemState(&block));
    EXPECT_FALSE(small.RestoreItemState(nullptr));
}

} // namespace
