/*
 * Runs five kinds of segment handler through their common base interface: reading bytes into a
 * segment, initialising, writing out, copying and clearing. Most tests either loop over one table
 * of kinds or hold a table of cases whose kind string is looked up in it, and they build a new
 * handler and new segments for each round so that no state carries over. Results are checked on
 * the segment as well as in the return value, because a handler keeps the outcome there as its
 * size, its bytes and two separate states, the DataPresent flag and HasData().
 */
#include "model/segments/KM_SegmentHandler.h"

#include "core/model/segments/SegmentBytes.h"
#include "model/segments/KM_Segment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Not the same as HasData(): a standard segment initialised without defaults has this flag set
// while HasData() is still false.
bool DataPresent(const KM_Segment& segment) {
    return segment.IsFlagSet(KM_ItemFlag::DataPresent);
}

// The name is the key that the case tables use, and the type lets a test branch on the kind.
// Calling make gives a new handler that the caller owns.
struct HandlerKind {
    const char* name;
    std::function<std::unique_ptr<KM_SegmentHandlerABC>()> make;
    ITEM_TYPE type;
};

// Keep these names equal to the strings in the case tables. The initialisation and copy tests skip
// names that differ, so a misspelt kind there would drop its case without a failure; only the read
// test asserts that a kind was found.
const HandlerKind kKinds[] = {
    {"standard", [] { return std::make_unique<KM_StdHandler>(); }, ITEM_TYPE_STD_HANDLER},
    {"adjust", [] { return std::make_unique<KM_AdjustHandler>(); }, ITEM_TYPE_ADJUST_HANDLER},
    {"header", [] { return std::make_unique<KM_HeaderHandler>(); }, ITEM_TYPE_HEADER_HANDLER},
    {"variable", [] { return std::make_unique<KM_StdVariableLengthHandler>(); },
     ITEM_TYPE_STD_VARIABLE_LENGTH_HANDLER},
    {"program properties", [] { return std::make_unique<KM_ProgPropHandler>(); },
     ITEM_TYPE_PROG_PROP_HANDLER},
};

// The kinds whose WriteData is expected to fail when the segment has no data; the other two
// succeed and write 0 bytes.
bool IsFixed(const HandlerKind& kind) {
    return kind.type == ITEM_TYPE_STD_HANDLER || kind.type == ITEM_TYPE_ADJUST_HANDLER ||
           kind.type == ITEM_TYPE_HEADER_HANDLER;
}

TEST(KM_SegmentHandler, EachKindHasItsOwnTypeAndCastsAsAHandler) {
    for (const HandlerKind& kind : kKinds) {
        std::unique_ptr<KM_SegmentHandlerABC> handler = kind.make();
        EXPECT_EQ(handler->GetItemType(), kind.type) << kind.name;
        KM_SegmentHandlerABC* cast = nullptr;
        EXPECT_TRUE(KM_SegmentHandlerABC::SafeCast(handler.get(), cast)) << kind.name;
        EXPECT_EQ(handler->GetVariant(), 0);
        EXPECT_EQ(handler->GetUser(), 0);
    }
    // Four different values show which word each getter returns: the second comes back as the
    // options, the third as the entries.
    KM_StdHandler handler;
    handler.SetRecordWords(1, 2, 3, 4);
    EXPECT_EQ(handler.GetOptions(), 2);
    EXPECT_EQ(handler.GetEntries(), 3);
}

TEST(KM_SegmentHandler, ReadsOfTooFewAndTooManyBytes) {
    // Here available is the number of bytes offered and maxSize the segment's maximum. The
    // consumed column is compared only when the read should succeed.
    struct Case {
        const char* kind;
        std::uint32_t maxSize;
        std::uint32_t available;
        bool read;
        std::uint32_t consumed;
    };
    // Fixed kinds need at least their size and leave the rest: standard with 8 takes 8 of 10 bytes
    // but refuses 6. The variable kind takes everything offered, 12 of a possible 16, and refuses
    // 20 instead of cutting it to 16.
    const Case cases[] = {
        {"standard", 8, 6, false, 0},
        {"standard", 8, 10, true, 8},
        {"standard", 8, 8, true, 8},
        {"adjust", 8, 7, false, 0},
        {"adjust", 8, 9, true, 8},
        {"header", 4, 3, false, 0},
        {"header", 4, 12, true, 4},
        {"variable", 16, 12, true, 12},
        {"variable", 16, 20, false, 0},
        {"variable", 16, 16, true, 16},
        {"program properties", 69, 69, false, 0},
        {"program properties", 80, 10, false, 0},
    };
    for (const Case& c : cases) {
        const HandlerKind* kind = nullptr;
        for (const HandlerKind& candidate : kKinds) {
            if (std::string(candidate.name) == c.kind) {
                kind = &candidate;
            }
        }
        ASSERT_NE(kind, nullptr) << c.kind;
        const std::string label = std::string(c.kind) + " max " + std::to_string(c.maxSize) +
                                  " from " + std::to_string(c.available);
        std::unique_ptr<KM_SegmentHandlerABC> handler = kind->make();
        KM_Segment segment(1, c.maxSize, false);
        // Puts the flag in a known state first, so that the check after the read shows what
        // ReadData did.
        segment.ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
        const Bytes input = Counting(c.available);
        // Starts at a value no case expects, so a 0 after a failed read must have been stored by
        // the handler.
        std::uint32_t consumed = 99;
        EXPECT_EQ(handler->ReadData(segment, input.data(), c.available, consumed), c.read) << label;
        EXPECT_EQ(DataPresent(segment), c.read) << label;
        if (c.read) {
            EXPECT_EQ(consumed, c.consumed) << label;
            // The segment must hold the leading bytes of the input, as many as were consumed.
            EXPECT_EQ(Contents(segment), Counting(c.consumed)) << label;
            EXPECT_TRUE(segment.HasData()) << label;
        } else if (kind->type != ITEM_TYPE_PROG_PROP_HANDLER) {
            // Program properties are left out: what they leave in consumed after a failed read is
            // not pinned down here.
            EXPECT_EQ(consumed, 0u) << label;
        }
    }
}

TEST(KM_SegmentHandler, InitialisationSizesAsEachKindSays) {
    struct Case {
        const char* kind;
        bool canDefault;
        std::uint32_t maxSize;
        bool initialised;
        std::uint32_t size;
        bool dataPresent;
        bool hasData;
    };
    // Standard, header and variable segments take their full maximum as size. Program properties
    // take 69 even when 80 is allowed, and fail with size 0 when the maximum is 60. For the
    // standard kind, canDefault alone decides whether HasData() holds afterwards.
    const Case cases[] = {
        {"standard", false, 8, true, 8, true, false},
        {"standard", true, 8, true, 8, true, true},
        {"header", true, 4, true, 4, true, true},
        {"variable", false, 16, true, 16, true, false},
        {"program properties", false, 80, true, 69, false, false},
        {"program properties", false, 60, false, 0, false, false},
    };
    for (const Case& c : cases) {
        for (const HandlerKind& kind : kKinds) {
            if (std::string(kind.name) != c.kind) {
                continue;
            }
            KM_Segment segment(1, c.maxSize, c.canDefault);
            segment.ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
            EXPECT_EQ(kind.make()->InitSegment(segment), c.initialised) << c.kind;
            EXPECT_EQ(segment.GetDataActualSize(), c.size) << c.kind;
            EXPECT_EQ(DataPresent(segment), c.dataPresent) << c.kind;
            EXPECT_EQ(segment.HasData(), c.hasData) << c.kind;
        }
    }
}

TEST(KM_SegmentHandler, FixedLengthWritesFailWithoutDataVariableOnesWriteNothing) {
    for (const HandlerKind& kind : kKinds) {
        std::unique_ptr<KM_SegmentHandlerABC> handler = kind.make();
        KM_Segment segment(1, 80, false);
        // InitSegment stands first in the condition so that it runs for every kind; only its
        // result is ignored for program properties.
        ASSERT_TRUE(handler->InitSegment(segment) || kind.type == ITEM_TYPE_PROG_PROP_HANDLER);
        ASSERT_FALSE(segment.HasData()) << kind.name;
        // Larger than the segment's maximum of 80, so a refused write cannot be due to lack of
        // room.
        std::uint8_t buffer[100];
        std::uint32_t written = 77;
        EXPECT_EQ(handler->WriteData(segment, buffer, sizeof buffer, written), !IsFixed(kind))
            << kind.name;
        EXPECT_EQ(written, 0u) << kind.name;
    }
}

TEST(KM_SegmentHandler, AFixedSegmentOfSizeZeroReadsAndWritesNothing) {
    KM_StdHandler handler;
    KM_Segment segment(1, 0, false);
    const std::uint8_t input[2] = {1, 2};
    std::uint32_t consumed = 9;
    // The zero-byte read has to come first: it succeeds, and the write after it then succeeds with
    // 0 bytes.
    ASSERT_TRUE(handler.ReadData(segment, input, 2, consumed));
    EXPECT_EQ(consumed, 0u);
    std::uint8_t buffer[2] = {};
    std::uint32_t written = 9;
    EXPECT_TRUE(handler.WriteData(segment, buffer, 2, written));
    EXPECT_EQ(written, 0u);
}

TEST(KM_SegmentHandler, WritesCopyTheBytesIntoABufferThatHoldsThem) {
    for (const HandlerKind& kind : kKinds) {
        std::unique_ptr<KM_SegmentHandlerABC> handler = kind.make();
        KM_Segment segment(1, 6, false);
        const Bytes bytes = Counting(6);
        Fill(segment, bytes);
        std::uint8_t buffer[6] = {};
        std::uint32_t written = 77;
        // One byte short of the 6 held: the write is refused as a whole and reports 0, not 5.
        EXPECT_FALSE(handler->WriteData(segment, buffer, 5, written)) << kind.name;
        EXPECT_EQ(written, 0u);
        ASSERT_TRUE(handler->WriteData(segment, buffer, 6, written)) << kind.name;
        EXPECT_EQ(written, 6u);
        EXPECT_EQ(Bytes(buffer, buffer + 6), bytes) << kind.name;
    }
}

TEST(KM_SegmentHandler, ReadBytesTakesTheCountOrLogsItsFailure) {
    KM_StdVariableLengthHandler handler;
    KM_Segment segment(1, 8, false);
    segment.ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
    const Bytes input = Counting(10);
    std::uint32_t consumed = 99;
    ASSERT_TRUE(handler.ReadBytes(5, segment, input.data(), 10, consumed));
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(Contents(segment), Counting(5));
    EXPECT_FALSE(DataPresent(segment)) << "the caller sets it";
    // Capturing starts after the successful read, so the log must hold exactly one line for each
    // of the two failures below.
    LogCapture log;
    consumed = 99;
    // Each call breaks one condition only: 9 bytes are available but exceed the maximum of 8,
    // while 4 would fit but only 3 are available.
    EXPECT_FALSE(handler.ReadBytes(9, segment, input.data(), 10, consumed)) << "above maximum";
    EXPECT_FALSE(handler.ReadBytes(4, segment, input.data(), 3, consumed)) << "not available";
    // Unlike a failed ReadData of the fixed and variable kinds, which sets the count to 0, a
    // failed ReadBytes leaves it untouched.
    EXPECT_EQ(consumed, 99u);
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{"ReadBytes: failed", "ReadBytes: failed"}));
}

TEST(KM_SegmentHandler, CopyTestsAndCopiesOfEachKind) {
    // The answers of CanCopySegment and CopySegment are listed separately because they can differ:
    // a standard copy of 4 bytes into 6 is denied by the first yet carried out by the second.
    struct Case {
        const char* kind;
        std::uint32_t destinationMax, destinationSize, sourceSize;
        bool sourceHasData;
        bool canCopy, copied;
        Bytes after;
    };
    // A standard copy pads a larger destination with zeros and refuses a smaller one, while the
    // header kind cuts 4 bytes to 3. With a maximum of 6 and a size of 2, the header destination
    // ends with all 6 bytes, 1 to 4 followed by two zeros.
    const Case cases[] = {
        {"standard", 4, 4, 4, true, true, true, {1, 2, 3, 4}},
        {"standard", 6, 6, 4, true, false, true, {1, 2, 3, 4, 0, 0}},
        {"standard", 3, 3, 4, true, false, false, {0, 0, 0}},
        {"standard", 3, 3, 4, false, true, true, {0, 0, 0}},
        {"adjust", 4, 4, 4, true, false, false, {0, 0, 0, 0}},
        {"header", 6, 2, 4, true, true, true, {1, 2, 3, 4, 0, 0}},
        {"header", 3, 3, 4, true, true, true, {1, 2, 3}},
        {"header", 3, 3, 0, true, true, true, {0, 0, 0}},
        {"variable", 4, 0, 4, true, true, true, {}},
        {"variable", 3, 0, 4, true, false, true, {}},
        {"variable", 3, 0, 4, false, true, true, {}},
        {"program properties", 69, 69, 69, true, false, false, Bytes(69, 0)},
    };
    for (const Case& c : cases) {
        for (const HandlerKind& kind : kKinds) {
            if (std::string(kind.name) != c.kind) {
                continue;
            }
            const std::string label = std::string(c.kind) + " " + std::to_string(c.destinationMax) +
                                      "/" + std::to_string(c.sourceSize);
            KM_Segment source(1, 80, false);
            if (c.sourceHasData) {
                Fill(source, Counting(c.sourceSize));
            } else {
                // Gives the source a size but no data, so 4 into 3 is accepted here although the
                // same sizes are refused when the source has data.
                ASSERT_TRUE(source.SetDataActualSize(c.sourceSize));
            }
            KM_Segment destination(1, c.destinationMax, false);
            ASSERT_TRUE(destination.SetDataActualSize(c.destinationSize));
            std::unique_ptr<KM_SegmentHandlerABC> handler = kind.make();
            // Asked before the copy, while the destination still has the size and contents set up
            // for the case.
            EXPECT_EQ(handler->CanCopySegment(destination, 0, source), c.canCopy) << label;
            EXPECT_EQ(handler->CopySegment(destination, 0, source), c.copied) << label;
            EXPECT_EQ(Contents(destination), c.after) << label;
        }
    }
}

TEST(KM_SegmentHandler, ClearAndHasDataGoToTheSegment) {
    KM_HeaderHandler handler;
    // Defaults are allowed, so InitSegment leaves the segment with data for the first check.
    KM_Segment segment(1, 4, true);
    ASSERT_TRUE(handler.InitSegment(segment));
    EXPECT_TRUE(handler.HasData(segment));
    EXPECT_TRUE(handler.ClearSegment(segment));
    EXPECT_EQ(segment.GetDataActualSize(), 0u);
    EXPECT_TRUE(handler.HasData(segment)) << "resizing leaves the has-data flag as it is";
}

} // namespace
