// A grid of rows and bit-field columns laid over one segment of the module: row r starts at the
// base address plus r times the row increment, and each column is a bit field at a fixed place
// in the row. The program layer keeps its linkage and network tables in them; a one-column table
// lists a module's allowable types.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"
#include "model/segments/KM_Segment.h"

#include <cstdint>
#include <vector>

// The fields of a table's record.
struct KM_TableRecord {
    std::uint16_t segmentId = 0;
    std::uint32_t baseAddr = 0;
    std::uint32_t maxRows = 0;
    std::uint32_t rowAddrInc = 0;
    std::uint16_t variant = 0;
    std::uint16_t options = 0;
    std::uint16_t user = 0; // the base the word-offset rows subtract and add
};

class KVT_CORE_API KM_Table : public KM_ItemABC {
public:
    KM_Table();

    void SetRecord(const KM_TableRecord& record) { m_record = record; }
    const KM_TableRecord& GetRecord() const { return m_record; }

    // The cell's bit field. Rows and columns outside the table, a missing segment, and a value
    // wider than the cell fail with a log line.
    bool GetEntry(int row, int column, std::uint32_t& value);
    bool SetEntry(int row, int column, std::uint32_t value);
    // Sizes the segment to the rows, for a table that starts at the segment's first byte.
    bool SizeSegmentToTable(int rows);
    // False for a count below 0 or above the most rows.
    bool SetNumRows(int rows);
    int GetNumRows() const { return m_numRows; }
    std::uint32_t GetMaxRows() const { return m_record.maxRows; }
    int GetNumColumns() const { return static_cast<int>(m_columns.size()); }
    // A column is the bit field of its cell with the byte index counted from the row's start.
    void AddColumn(const KM_BitLocation& column) { m_columns.push_back(column); }

    // Address rows: cell 0 holds a byte address divided by 32.
    std::uint32_t GetAddress(int row);
    bool SetAddress(int row, std::uint16_t address);
    int CountUsedRows();
    bool FindAddressRow(std::uint16_t address, int& row);
    bool AddAddressRow(std::uint16_t address, int& row);

    // Word-offset rows: cell 0 holds (User + offset) / 2.
    std::uint16_t GetWordOffset(int row);
    bool SetWordOffset(int row, std::uint16_t offset);

    std::uint32_t GetColumn1(int row);
    bool SetColumn1(int row, std::uint32_t value);
    bool SetColumn1Byte(int row, std::uint8_t value);
    bool SetColumn2Byte(int row, std::uint8_t value);
    bool HasColumn1(int row);
    bool HasColumn2(int row);

    // Pair and triple rows: their index cells hold the index plus 1, so 0 marks an empty cell.
    bool GetRowOfTwo(int row, std::uint16_t& a, std::uint16_t& b);
    bool SetRowOfTwo(int row, std::uint16_t a, std::uint16_t b);
    int CountPairRows();
    bool GetRowOfThree(int row, std::uint32_t& a, std::uint16_t& b, std::uint16_t& c);
    // False when the table is full or a cell cannot take its value; such a row is cleared.
    bool AddRowOfThree(std::uint32_t a, std::uint16_t b, std::uint16_t c);

    bool ClearRowOfOne(int row);
    bool ClearRowOfTwo(int row);
    bool ClearRowOfThree(int row);

    // Rows carry the module's not-critical flag in column 1 (bit 0), and its flag for lacking
    // hand-held programmer support in column 2 (bit 1).
    bool HasOptionBit0() const { return (m_record.options & 0x1) != 0; }
    bool HasOptionBit1() const { return (m_record.options & 0x2) != 0; }

private:
    enum class Access { Read, Write };

    KM_Segment* GetSegment() const;
    // The segment and the bit field of a cell inside the table; null, with the read's or the
    // write's log line, for a row, column or segment that is not there.
    KM_Segment* ReachCell(Access access, int row, int column, KM_BitLocation& location) const;
    // The bit field of the cell; false when its byte lies beyond 32-bit addresses.
    bool CellLocation(int row, int column, KM_BitLocation& location) const;
    // The cell's value, or 0 when it cannot be read.
    std::uint32_t CellOrZero(int row, int column);
    // Whether the row is in use as an address, pair or triple row.
    bool IsUsedAddressRow(int row);
    bool IsPairRow(int row);
    bool IsTripleRow(int row);
    int CountRows(bool (KM_Table::*used)(int));
    // Writes 0 into each of the first count cells, each whatever became of the others.
    bool ClearCells(int row, int count);

    KM_TableRecord m_record;
    std::int32_t m_numRows = 0;
    std::vector<KM_BitLocation> m_columns;
};
