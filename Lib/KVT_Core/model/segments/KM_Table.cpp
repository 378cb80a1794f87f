/*
 * Presents a segment's bytes as a table of bit-field cells. No cell values are kept here: an
 * access looks up the segment by its id, checks row and column, turns them into a bit location and
 * lets the segment read or write those bits. The row helpers on top of this store values in coded
 * form (addresses divided by 32, byte offsets as words, numbers plus one) so that zero can mark a
 * free row. Rows must lie below the current row count, so that count has to be set before cells
 * can be reached. The adding methods take the number of used rows as the next free index, which
 * relies on used rows being packed from row 0.
 */
#include "model/segments/KM_Table.h"

#include "services/KS_Log.h"

#include <cinttypes>
#include <limits>

namespace {

constexpr const char kTableSource[] = "Lib\\KVT_Core\\KM_Table";

#define TABLE_FAILURE(...) KS_LOG_MSG(kTableSource, KS_LogType::E, __VA_ARGS__)

} // namespace

KM_Table::KM_Table() {
    SetItemType(ITEM_TYPE_TABLE);
}

KM_Segment* KM_Table::GetSegment() const {
    KM_ItemABC* item = GetPointerToItem(m_record.segmentId);
    // The type test is what makes the downcast below valid; an id that leads to another kind of
    // item counts as no segment.
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_SEGMENT) {
        return nullptr;
    }
    return static_cast<KM_Segment*>(item);
}

// Row and column must already be checked, as ReachCell does. The sum is made in 64 bits so that an
// offset beyond 32 bits is refused instead of wrapping to a wrong byte. With baseAddr 4,
// rowAddrInc 6 and byteIndex 1, row 2 gives 4 + 12 + 1 = 17.
bool KM_Table::CellLocation(int row, int column, KM_BitLocation& location) const {
    const KM_BitLocation& cell = m_columns[static_cast<std::size_t>(column)];
    const std::uint64_t byte =
        std::uint64_t{m_record.baseAddr} +
        std::uint64_t{static_cast<std::uint32_t>(row)} * m_record.rowAddrInc + cell.byteIndex;
    if (byte > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    location = {static_cast<std::uint32_t>(byte), cell.bitPos, cell.bitWidth};
    return true;
}

// Common gate of GetEntry and SetEntry; the access kind only selects the log text. The location
// may be used only when the result is not null.
KM_Segment* KM_Table::ReachCell(Access access, int row, int column,
                                KM_BitLocation& location) const {
    const bool reading = access == Access::Read;
    if (row < 0 || row >= m_numRows) {
        if (reading) {
            TABLE_FAILURE("GetEntry: out of bounds row %d\n", row);
        } else {
            TABLE_FAILURE("SetEntry: unable to access row %d\n", row);
        }
        return nullptr;
    }
    if (column < 0 || column >= GetNumColumns()) {
        if (reading) {
            TABLE_FAILURE("GetEntry: out of bounds col %d\n", column);
        } else {
            TABLE_FAILURE("SetEntry: unable to access col %d\n", column);
        }
        return nullptr;
    }
    KM_Segment* segment = GetSegment();
    if (segment == nullptr) {
        if (reading) {
            TABLE_FAILURE("GetEntry: unable get segment\n");
        } else {
            TABLE_FAILURE("SetEntry: unable get segment\n");
        }
        return nullptr;
    }
    return CellLocation(row, column, location) ? segment : nullptr;
}

bool KM_Table::GetEntry(int row, int column, std::uint32_t& value) {
    KM_BitLocation location;
    KM_Segment* segment = ReachCell(Access::Read, row, column, location);
    return segment != nullptr && segment->ReadBits(location, value);
}

bool KM_Table::SetEntry(int row, int column, std::uint32_t value) {
    KM_BitLocation location;
    KM_Segment* segment = ReachCell(Access::Write, row, column, location);
    if (segment == nullptr) {
        return false;
    }
    // The same bits, counted from the byte before.
    if (location.bitPos >= 8 && location.byteIndex >= 1) {
        // Byte 5 with bitPos 12 becomes byte 4 with bitPos 4. At byte 0 the location stays as it
        // is, since the index would wrap.
        location.byteIndex -= 1;
        location.bitPos = static_cast<std::uint8_t>(location.bitPos - 8);
    }
    // Cut to the cell, the value would name another row, NV or count than the caller meant.
    if (!location.Holds(value)) {
        TABLE_FAILURE("SetEntry: table 0x%04X (%s) row %d col %d cannot hold %" PRIu32 "\n",
                      unsigned{GetID()}, DebugName().c_str(), row, column, value);
        return false;
    }
    return segment->WriteBits(location, value);
}

bool KM_Table::SizeSegmentToTable(int rows) {
    // The size below is rows times stride, which covers the table only when it starts at the
    // segment's first byte and has a stride.
    if (m_record.baseAddr != 0 || m_record.rowAddrInc == 0) {
        return false;
    }
    KM_Segment* segment = GetSegment();
    if (segment == nullptr) {
        TABLE_FAILURE("SizeSegmentToTable: unable get segment\n");
        return false;
    }
    if (rows < 0 || static_cast<std::uint32_t>(rows) > m_record.maxRows) {
        TABLE_FAILURE("SizeSegmentToTable: requested Rows > MaxRows\n");
        return false;
    }
    const std::uint64_t size =
        std::uint64_t{m_record.rowAddrInc} * static_cast<std::uint32_t>(rows);
    if (size > std::numeric_limits<std::uint32_t>::max() ||
        !segment->SetDataActualSize(static_cast<std::uint32_t>(size))) {
        TABLE_FAILURE("SizeSegmentToTable: SetDataActualSize() failed\n");
        return false;
    }
    // Set only after the segment took its new size, so a failure keeps the old row count. Ten rows
    // of stride 6 need 60 bytes.
    m_numRows = rows;
    return true;
}

// Changes the count alone; unlike SizeSegmentToTable, it leaves the segment's size untouched.
bool KM_Table::SetNumRows(int rows) {
    if (rows < 0 || static_cast<std::uint32_t>(rows) > m_record.maxRows) {
        return false;
    }
    m_numRows = rows;
    return true;
}

// A failed read and a stored zero look the same to callers, so an unreachable cell counts as
// empty.
std::uint32_t KM_Table::CellOrZero(int row, int column) {
    std::uint32_t value = 0;
    return GetEntry(row, column, value) ? value : 0;
}

// The cell holds the address in units of 32: cell 0x91 gives 0x1220.
std::uint32_t KM_Table::GetAddress(int row) {
    return CellOrZero(row, 0) << 5;
}

// The low five bits are dropped, so 0x1234 is stored as 0x91 and reads back as 0x1220.
bool KM_Table::SetAddress(int row, std::uint16_t address) {
    return SetEntry(row, 0, address >> 5);
}

bool KM_Table::IsUsedAddressRow(int row) {
    // The cut to 16 bits makes a cell such as 0x800, shifted to 0x10000, count as unused.
    return static_cast<std::uint16_t>(CellOrZero(row, 0) << 5) != 0;
}

int KM_Table::CountRows(bool (KM_Table::*used)(int)) {
    int count = 0;
    for (int row = 0; row < m_numRows; ++row) {
        if ((this->*used)(row)) {
            ++count;
        }
    }
    return count;
}

int KM_Table::CountUsedRows() {
    return CountRows(&KM_Table::IsUsedAddressRow);
}

// Only a multiple of 32 can match, and address 0 finds the first unused row. The row is -1 when
// nothing matches.
bool KM_Table::FindAddressRow(std::uint16_t address, int& row) {
    row = -1;
    for (int candidate = 0; candidate < m_numRows; ++candidate) {
        if (static_cast<std::uint16_t>(CellOrZero(candidate, 0) << 5) == address) {
            row = candidate;
            return true;
        }
    }
    return false;
}

// With three used rows the address goes to row 3. An address below 32 is stored as 0, so its row
// still counts as free. Existing rows are not searched for the same address.
bool KM_Table::AddAddressRow(std::uint16_t address, int& row) {
    row = -1;
    const int next = CountUsedRows();
    if (next >= m_numRows) {
        return false;
    }
    if (!SetEntry(next, 0, address >> 5)) {
        return false;
    }
    row = next;
    return true;
}

std::uint16_t KM_Table::GetWordOffset(int row) {
    std::uint32_t cell = 0;
    if (!GetEntry(row, 0, cell)) {
        return 0;
    }
    // The cell counts words and user is a base in bytes: cell 0x110 with user 0x200 gives offset
    // 0x20.
    return static_cast<std::uint16_t>(cell * 2 - m_record.user);
}

bool KM_Table::SetWordOffset(int row, std::uint16_t offset) {
    // Inverse of GetWordOffset when the sum is even; an odd sum loses its lowest bit.
    return SetEntry(row, 0, (std::uint32_t{m_record.user} + offset) >> 1);
}

std::uint32_t KM_Table::GetColumn1(int row) {
    return CellOrZero(row, 1);
}

bool KM_Table::SetColumn1(int row, std::uint32_t value) {
    return SetEntry(row, 1, value);
}

bool KM_Table::SetColumn1Byte(int row, std::uint8_t value) {
    return SetEntry(row, 1, value);
}

bool KM_Table::SetColumn2Byte(int row, std::uint8_t value) {
    return SetEntry(row, 2, value);
}

bool KM_Table::HasColumn1(int row) {
    return CellOrZero(row, 1) != 0;
}

bool KM_Table::HasColumn2(int row) {
    return CellOrZero(row, 2) != 0;
}

// Both cells hold their value plus one, so 4 and 0 are stored as 5 and 1. Only a zero second cell
// marks the row as free; on failure a and b stay unchanged.
bool KM_Table::GetRowOfTwo(int row, std::uint16_t& a, std::uint16_t& b) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    if (!GetEntry(row, 0, first) || !GetEntry(row, 1, second) || second == 0) {
        return false;
    }
    a = static_cast<std::uint16_t>(first - 1);
    b = static_cast<std::uint16_t>(second - 1);
    return true;
}

bool KM_Table::SetRowOfTwo(int row, std::uint16_t a, std::uint16_t b) {
    // Widening before the addition turns 0xFFFF into 0x10000 rather than 0, the free mark; a
    // 16-bit cell then refuses it. The second cell goes last, so a free row becomes used only once
    // the first is stored.
    return SetEntry(row, 0, std::uint32_t{a} + 1) && SetEntry(row, 1, std::uint32_t{b} + 1);
}

bool KM_Table::IsPairRow(int row) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    return GetEntry(row, 0, first) && GetEntry(row, 1, second) && second != 0;
}

int KM_Table::CountPairRows() {
    return CountRows(&KM_Table::IsPairRow);
}

// The first cell is kept as it is, the other two plus one; the third decides whether the row is
// used.
bool KM_Table::GetRowOfThree(int row, std::uint32_t& a, std::uint16_t& b, std::uint16_t& c) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
    if (!GetEntry(row, 0, first) || !GetEntry(row, 1, second) || !GetEntry(row, 2, third) ||
        third == 0) {
        return false;
    }
    a = first;
    b = static_cast<std::uint16_t>(second - 1);
    c = static_cast<std::uint16_t>(third - 1);
    return true;
}

bool KM_Table::IsTripleRow(int row) {
    std::uint32_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    return GetRowOfThree(row, a, b, c);
}

bool KM_Table::AddRowOfThree(std::uint32_t a, std::uint16_t b, std::uint16_t c) {
    const int next = CountRows(&KM_Table::IsTripleRow);
    if (next >= m_numRows) {
        return false;
    }
    // The third cell is written last because it is the one that marks the row as used.
    if (SetEntry(next, 0, a) && SetEntry(next, 1, std::uint32_t{b} + 1) &&
        SetEntry(next, 2, std::uint32_t{c} + 1)) {
        return true;
    }
    // A row that took only some of its cells is no row at all; it stays free for the next.
    ClearRowOfThree(next);
    return false;
}

bool KM_Table::ClearRowOfOne(int row) {
    return ClearCells(row, 1);
}

bool KM_Table::ClearRowOfTwo(int row) {
    return ClearCells(row, 2);
}

bool KM_Table::ClearRowOfThree(int row) {
    return ClearCells(row, 3);
}

bool KM_Table::ClearCells(int row, int count) {
    bool cleared = true;
    for (int column = 0; column < count; ++column) {
        // SetEntry stands left of the && so that the remaining cells are still cleared after one
        // fails.
        cleared = SetEntry(row, column, 0) && cleared;
    }
    return cleared;
}
