/*
 * Tests KM_Table, which views the bytes of a KM_Segment as rows of bit-field cells. The fixture
 * puts a zeroed segment and a table into one KM_Module, and the table reaches its bytes through
 * the segment ID in its record. Tests write through the table's setters, then compare raw segment
 * bytes, values read back or captured log lines. The cases go from single cells and their bounds,
 * through resizing the segment to a row count, to the row helpers that store addresses, word
 * offsets, pairs, triples and flags.
 */
#include "model/segments/KM_Table.h"

#include "core/model/segments/SegmentBytes.h"
#include "model/items/KM_Module.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kSegmentId = 1;
constexpr std::uint16_t kTableId = 2;

// A module with a segment of segmentSize valid zero bytes (at most 64) and a table over it with
// rows of three cells: a 16-bit word at bytes 0-1, byte 2 and byte 3.
class KM_TableTest : public testing::Test {
protected:
    // Setup order matters: the segment joins the module first, then the table gets its record
    // before its row count, since SetNumRows checks against maxRows. Failures here use EXPECT
    // because gtest's ASSERT macros need a function returning void, so a failed setup still
    // returns a table. The row count need not fit segmentSize; the sizing test builds 20 rows over
    // 8 bytes.
    KM_Table& Build(std::uint32_t segmentSize, KM_TableRecord record,
                    std::vector<KM_BitLocation> columns = {{1, 0, 16}, {2, 0, 8}, {3, 0, 8}}) {
        auto segment = std::make_unique<KM_Segment>(0, 64, false);
        segment->InitItem(&module, kSegmentId);
        Fill(*segment, Bytes(segmentSize, 0));
        // The local unique_ptr hides the member of the same name, hence this->. The raw pointer is
        // taken before ownership moves to the module, so tests can still inspect the bytes.
        this->segment = segment.get();
        EXPECT_TRUE(module.AddItem(std::move(segment)));
        auto table = std::make_unique<KM_Table>();
        table->InitItem(&module, kTableId);
        // The record is a by-value copy, so the caller's own record keeps its default segmentId. A
        // test that later passes that record to SetRecord does not pass kSegmentId.
        record.segmentId = kSegmentId;
        table->SetRecord(record);
        EXPECT_TRUE(table->SetNumRows(static_cast<int>(record.maxRows)));
        for (const KM_BitLocation& column : columns) {
            table->AddColumn(column);
        }
        KM_Table* built = table.get();
        EXPECT_TRUE(module.AddItem(std::move(table)));
        return *built;
    }
    // Rows of 4 bytes from byte 0.
    KM_Table& BuildRows(int rows, std::uint16_t user = 0) {
        // The segment is exactly as long as the rows, 4 bytes each, so 16 rows are the most that
        // fit its 64 bytes.
        KM_TableRecord record;
        record.maxRows = static_cast<std::uint32_t>(rows);
        record.rowAddrInc = 4;
        record.user = user;
        return Build(static_cast<std::uint32_t>(4 * rows), record);
    }

    KM_Module module;
    KM_Segment* segment = nullptr;
};

TEST_F(KM_TableTest, ConstructedEmpty) {
    KM_Table table;
    EXPECT_EQ(table.GetItemType(), ITEM_TYPE_TABLE);
    EXPECT_EQ(table.GetNumRows(), 0);
    EXPECT_EQ(table.GetNumColumns(), 0);
    EXPECT_FALSE(table.HasOptionBit0());
    KM_TableRecord record;
    record.options = 0x2;
    table.SetRecord(record);
    EXPECT_FALSE(table.HasOptionBit0());
    EXPECT_TRUE(table.HasOptionBit1());
    // The default record allows zero rows, so 1 is refused here while 0 is accepted below.
    EXPECT_FALSE(table.SetNumRows(1)) << "above the most rows";
    EXPECT_FALSE(table.SetNumRows(-1));
    EXPECT_TRUE(table.SetNumRows(0));
    record.maxRows = 12;
    table.SetRecord(record);
    EXPECT_EQ(table.GetMaxRows(), 12u);
    EXPECT_TRUE(table.SetNumRows(12));
    EXPECT_EQ(table.GetMaxRows(), 12u) << "the rows in use are not the most rows";
    EXPECT_TRUE(table.SetNumRows(3));
    EXPECT_EQ(table.GetMaxRows(), 12u);
}

TEST_F(KM_TableTest, CellsAreTheBitFieldsOfEachRow) {
    KM_TableRecord record;
    record.baseAddr = 2;
    record.maxRows = 3;
    record.rowAddrInc = 5;
    // A 4-bit cell at bits 4..7 of byte 1 of its row, named from byte 2 with bit position 12.
    KM_Table& table = Build(17, record, {{2, 12, 4}, {4, 0, 8}});
    ASSERT_TRUE(table.SetEntry(1, 0, 0xB));
    ASSERT_TRUE(table.SetEntry(2, 1, 0x77));
    Bytes expected(17, 0);
    // Base 2, plus one row of 5, plus byte 1 gives byte 8; 0xB in the upper four bits reads 0xB0.
    expected[2 + 5 + 1] = 0xB0;
    // Base 2, plus two rows of 5, plus byte 4 gives byte 16, the last one of the segment.
    expected[2 + 10 + 4] = 0x77;
    EXPECT_EQ(Contents(*segment), expected);
    std::uint32_t value = 0;
    ASSERT_TRUE(table.GetEntry(1, 0, value));
    EXPECT_EQ(value, 0xBu);
    ASSERT_TRUE(table.GetEntry(2, 1, value));
    EXPECT_EQ(value, 0x77u);
}

TEST_F(KM_TableTest, RowsAndColumnsOutsideTheTableFailWithTheirLogLines) {
    KM_Table& table = BuildRows(2);
    LogCapture log;
    // A nonzero start value shows that a failed GetEntry leaves its output alone.
    std::uint32_t value = 5;
    EXPECT_FALSE(table.GetEntry(2, 0, value));
    EXPECT_FALSE(table.GetEntry(-1, 0, value));
    EXPECT_FALSE(table.GetEntry(0, 3, value));
    EXPECT_FALSE(table.GetEntry(0, -1, value));
    EXPECT_FALSE(table.SetEntry(2, 0, 1));
    EXPECT_FALSE(table.SetEntry(-7, 0, 1));
    EXPECT_FALSE(table.SetEntry(0, 3, 1));
    EXPECT_FALSE(table.SetEntry(0, -2, 1));
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(Contents(*segment), Bytes(8, 0));
    EXPECT_EQ(log.CloseToLines(), (std::vector<std::string>{
                                      "GetEntry: out of bounds row 2",
                                      "GetEntry: out of bounds row -1",
                                      "GetEntry: out of bounds col 3",
                                      "GetEntry: out of bounds col -1",
                                      "SetEntry: unable to access row 2",
                                      "SetEntry: unable to access row -7",
                                      "SetEntry: unable to access col 3",
                                      "SetEntry: unable to access col -2",
                                  }));
}

// The table is never given a module, so its segment ID cannot be resolved although row and column
// are in range. GetAddress reads through GetEntry, which is why the last expected line carries
// that name, and it turns the failure into 0.
TEST_F(KM_TableTest, ATableWithoutItsSegmentFailsEveryAccess) {
    KM_Table table;
    KM_TableRecord record;
    record.maxRows = 2;
    record.rowAddrInc = 4;
    record.segmentId = 9;
    table.SetRecord(record);
    ASSERT_TRUE(table.SetNumRows(2));
    table.AddColumn({0, 0, 8});
    LogCapture log;
    std::uint32_t value = 0;
    EXPECT_FALSE(table.GetEntry(0, 0, value));
    EXPECT_FALSE(table.SetEntry(0, 0, 1));
    EXPECT_FALSE(table.SizeSegmentToTable(1));
    EXPECT_EQ(table.GetAddress(0), 0u);
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{
                  "GetEntry: unable get segment", "SetEntry: unable get segment",
                  "SizeSegmentToTable: unable get segment", "GetEntry: unable get segment"}));
}

TEST_F(KM_TableTest, SizingTheSegmentToRows) {
    KM_Table& table = BuildRows(4);
    {
        LogCapture log;
        EXPECT_FALSE(table.SizeSegmentToTable(5));
        // A negative count is refused with the same log line as one that is too large.
        EXPECT_FALSE(table.SizeSegmentToTable(-1));
        EXPECT_EQ(log.CloseToLines(),
                  (std::vector<std::string>{"SizeSegmentToTable: requested Rows > MaxRows",
                                            "SizeSegmentToTable: requested Rows > MaxRows"}));
    }
    // Two rows of 4 bytes make the segment 8 bytes long, and the table's row count follows.
    // Growing back to 4 rows works because maxRows stays 4 after shrinking.
    ASSERT_TRUE(table.SizeSegmentToTable(2));
    EXPECT_EQ(segment->GetDataActualSize(), 8u);
    EXPECT_EQ(table.GetNumRows(), 2);
    ASSERT_TRUE(table.SizeSegmentToTable(4));
    EXPECT_EQ(segment->GetDataActualSize(), 16u);
    EXPECT_EQ(table.GetNumRows(), 4);
}

TEST_F(KM_TableTest, SizingFailsWhenTheSegmentCannotHoldTheRows) {
    KM_TableRecord record;
    record.maxRows = 20;
    record.rowAddrInc = 4;
    KM_Table& table = Build(8, record);
    LogCapture log;
    // 17 is within maxRows, so the refusal comes from the segment. Both the row count and the
    // segment size must then keep their old values.
    EXPECT_FALSE(table.SizeSegmentToTable(17)); // 68 bytes, the segment holds 64
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{"SizeSegmentToTable: SetDataActualSize() failed"}));
    EXPECT_EQ(table.GetNumRows(), 20);
    EXPECT_EQ(segment->GetDataActualSize(), 8u);
}

TEST_F(KM_TableTest, OnlyATableAtTheSegmentsStartWithARowSizeIsSized) {
    KM_TableRecord record;
    record.baseAddr = 4;
    record.maxRows = 2;
    record.rowAddrInc = 4;
    KM_Table& offset = Build(12, record);
    LogCapture log;
    // A base address other than 0 and a row size of 0 both make sizing fail without a log line,
    // unlike the failures in the tests above.
    EXPECT_FALSE(offset.SizeSegmentToTable(1));
    record.baseAddr = 0;
    record.rowAddrInc = 0;
    offset.SetRecord(record);
    EXPECT_FALSE(offset.SizeSegmentToTable(1));
    EXPECT_TRUE(log.CloseToLines().empty());
    EXPECT_EQ(segment->GetDataActualSize(), 12u);
}

TEST_F(KM_TableTest, AddressRowsHoldAddressesInUnitsOf32) {
    KM_Table& table = BuildRows(3);
    // 0x40 / 32 is 2, stored in the low byte of the big-endian word, byte 1.
    ASSERT_TRUE(table.SetAddress(0, 0x0040));
    EXPECT_EQ(Contents(*segment)[1], 2);
    EXPECT_EQ(table.GetAddress(0), 0x40u);
    EXPECT_EQ(table.CountUsedRows(), 1);
    int row = 7;
    // 0x1234 / 32 is 0x91 after dropping the remainder, and 0x91 * 32 reads back as 0x1220. The
    // search compares against that full address, so looking for 0x1234 finds nothing.
    ASSERT_TRUE(table.AddAddressRow(0x1234, row)); // the low 5 bits are lost
    EXPECT_EQ(row, 1);
    EXPECT_EQ(table.GetAddress(1), 0x1220u);
    EXPECT_TRUE(table.FindAddressRow(0x1220, row));
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(table.FindAddressRow(0x1234, row));
    EXPECT_EQ(row, -1);
    EXPECT_TRUE(table.FindAddressRow(0, row)) << "an empty row holds address 0";
    EXPECT_EQ(row, 2);
    ASSERT_TRUE(table.AddAddressRow(0x0060, row));
    EXPECT_EQ(row, 2);
    EXPECT_FALSE(table.AddAddressRow(0x0080, row)) << "every row used";
    EXPECT_EQ(row, -1);
    ASSERT_TRUE(table.ClearRowOfOne(1));
    // Rows 0 and 2 are still counted although the cleared row 1 lies between them.
    EXPECT_EQ(table.CountUsedRows(), 2);
}

TEST_F(KM_TableTest, WordOffsetsCountFromUser) {
    KM_Table& table = BuildRows(2, 0x100);
    // The cell holds half of user plus offset: (0x100 + 0x20) / 2 = 0x90. Reading doubles the cell
    // and subtracts user again.
    ASSERT_TRUE(table.SetWordOffset(0, 0x20));
    std::uint32_t cell = 0;
    ASSERT_TRUE(table.GetEntry(0, 0, cell));
    EXPECT_EQ(cell, 0x90u);
    EXPECT_EQ(table.GetWordOffset(0), 0x20);
    EXPECT_EQ(table.GetWordOffset(5), 0) << "unreadable";
}

TEST_F(KM_TableTest, PairRowsHoldIndexesPlusOne) {
    KM_Table& table = BuildRows(3);
    // Stored as 1 and 7, so that index 0 differs from an empty cell.
    ASSERT_TRUE(table.SetRowOfTwo(1, 0, 6));
    std::uint16_t a = 9;
    std::uint16_t b = 9;
    ASSERT_TRUE(table.GetRowOfTwo(1, a, b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 6);
    EXPECT_FALSE(table.GetRowOfTwo(0, a, b)) << "cell 1 is 0";
    EXPECT_EQ(table.CountPairRows(), 1);
    // Row 3 is past the last of the three rows.
    EXPECT_FALSE(table.SetRowOfTwo(3, 1, 1));
    ASSERT_TRUE(table.ClearRowOfTwo(1));
    EXPECT_EQ(table.CountPairRows(), 0);
    EXPECT_EQ(Contents(*segment), Bytes(12, 0));
}

TEST_F(KM_TableTest, TripleRowsAreAddedAfterTheUsedOnes) {
    KM_Table& table = BuildRows(2);
    ASSERT_TRUE(table.AddRowOfThree(0x1234, 4, 5));
    ASSERT_TRUE(table.AddRowOfThree(0x22, 0, 0));
    EXPECT_FALSE(table.AddRowOfThree(1, 1, 1)) << "full";
    // The first value is stored as it is, high byte first, while the other two are stored plus
    // one: 4 and 5 become 5 and 6.
    EXPECT_EQ(Contents(*segment), (Bytes{0x12, 0x34, 5, 6, 0x00, 0x22, 1, 1}));
    std::uint32_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    ASSERT_TRUE(table.GetRowOfThree(0, a, b, c));
    EXPECT_EQ(a, 0x1234u);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(c, 5);
    ASSERT_TRUE(table.ClearRowOfThree(0));
    EXPECT_FALSE(table.GetRowOfThree(0, a, b, c));
    ASSERT_TRUE(table.AddRowOfThree(7, 8, 9)); // one used row: the next goes into row 1 again
    ASSERT_TRUE(table.GetRowOfThree(1, a, b, c));
    EXPECT_EQ(a, 7u);
}

// A cell that cannot hold its value fails the row: a triple row written in part, or with a
// value cut to its cell, would name another PID row or NV than the linkage meant.
TEST_F(KM_TableTest, ARowOfThreeWhoseCellCannotHoldItsValueIsRefusedAndLeftFree) {
    struct Case {
        std::uint32_t a;
        std::uint16_t b;
        std::uint16_t c;
        std::string line;
    };
    // Each case overflows one cell. The second and third values gain one before the width check,
    // so 255 becomes 256 and no longer fits 8 bits; 254 is the largest index a cell can hold.
    const Case cases[] = {
        {0x10000, 1, 1, "SetEntry: table 0x0002 (Link466) row 1 col 0 cannot hold 65536"},
        {3, 255, 1, "SetEntry: table 0x0002 (Link466) row 1 col 1 cannot hold 256"},
        {3, 1, 300, "SetEntry: table 0x0002 (Link466) row 1 col 2 cannot hold 301"},
    };
    KM_Table& table = BuildRows(3);
    table.SetDebugName("Link466");
    ASSERT_TRUE(table.AddRowOfThree(0x22, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        EXPECT_FALSE(table.AddRowOfThree(c.a, c.b, c.c));
        EXPECT_EQ(log.CloseToLines(), std::vector<std::string>{c.line});
        // In the later cases the first value, 3, would fit its cell, yet row 1 must still be all
        // zero after the refusal.
        EXPECT_EQ(Contents(*segment), (Bytes{0x00, 0x22, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(table.AddRowOfThree(7, 8, 9)) << "the row is still free";
        EXPECT_EQ(Contents(*segment), (Bytes{0x00, 0x22, 1, 1, 0x00, 0x07, 9, 10, 0, 0, 0, 0}));
        // Frees row 1 again so that the next case starts from the same bytes.
        ASSERT_TRUE(table.ClearRowOfThree(1));
    }
}

TEST_F(KM_TableTest, AnAddressRowWhoseCellCannotHoldTheAddressIsNotAdded) {
    KM_TableRecord record;
    record.maxRows = 2;
    record.rowAddrInc = 1;
    KM_Table& table = Build(2, record, {{0, 0, 4}});
    int row = 7;
    // 0x01E0 / 32 is 15, the largest value a 4-bit cell holds.
    ASSERT_TRUE(table.AddAddressRow(0x01E0, row));
    EXPECT_EQ(row, 0);
    EXPECT_FALSE(table.AddAddressRow(0x0200, row)) << "0x0200 / 32 is 16, wider than 4 bits";
    EXPECT_EQ(row, -1);
    EXPECT_EQ(table.CountUsedRows(), 1);
}

TEST_F(KM_TableTest, FlagColumnsOfARow) {
    KM_Table& table = BuildRows(2);
    EXPECT_FALSE(table.HasColumn1(0));
    EXPECT_FALSE(table.HasColumn2(0));
    ASSERT_TRUE(table.SetColumn1Byte(0, 0xFF));
    ASSERT_TRUE(table.SetColumn2Byte(1, 3));
    // A flag counts as set for a nonzero cell, whatever its value: 0xFF and 3 both do.
    EXPECT_TRUE(table.HasColumn1(0));
    EXPECT_TRUE(table.HasColumn2(1));
    EXPECT_FALSE(table.HasColumn2(0));
    EXPECT_EQ(table.GetColumn1(0), 0xFFu);
    ASSERT_TRUE(table.SetColumn1(1, 0xFF));
    EXPECT_EQ(table.GetColumn1(1), 0xFFu);
    EXPECT_EQ(table.GetColumn1(2), 0u) << "unreadable";
    // A row that cannot be read counts as not flagged, just as its value reads as 0.
    EXPECT_FALSE(table.HasColumn1(-1));
}

} // namespace
