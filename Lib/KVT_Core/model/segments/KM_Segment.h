// A run of raw bytes of a module's configuration, in the controller's byte order. Parameters and
// tables keep no values of their own: they read and write bit fields and byte ranges here, and
// the segment's handler moves the bytes into and out of blocks.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>
#include <memory>

// A bit field: its lowest bit is bit bitPos of the byte at byteIndex; higher bits continue into
// the preceding bytes (a big-endian number that ends at byteIndex), 32 bits at most.
struct KM_BitLocation {
    std::uint32_t byteIndex = 0;
    std::uint8_t bitPos = 0;
    std::uint8_t bitWidth = 0;

    // Whether the field is wide enough for the value.
    bool Holds(std::uint32_t value) const { return bitWidth >= 32 || (value >> bitWidth) == 0; }
};

// A byte range of a segment.
struct KM_DataField {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

class KVT_CORE_API KM_Segment : public KM_ItemWithListABC {
public:
    KM_Segment(std::uint16_t handlerId, std::uint32_t maxSize, bool canDefault);

    // A copy of the bytes under the same ID and handler, without module and without the
    // can-default switch.
    bool SaveItemState(std::unique_ptr<KM_ItemABC>& saved) const override;
    // Takes the bytes of a saved segment; false for any other kind of item.
    bool RestoreItemState(const KM_ItemABC* saved) override;

    // Resizes the data, keeping the bytes both sizes share and zeroing added ones; never beyond
    // the maximum size. Traces every step. The has-data flag is left as it is.
    bool SetDataActualSize(std::uint32_t newSize);
    std::uint32_t GetDataActualSize() const { return m_actualSize; }
    std::uint32_t GetMaxSize() const { return m_maxSize; }
    std::uint16_t GetHandlerID() const { return m_handlerId; }
    bool CanDefault() const { return m_canDefault; }

    // A buffer exists and its bytes are valid.
    bool HasData() const { return m_data != nullptr && m_hasData; }
    // Copies the first n bytes, whether valid or not; false when n exceeds the actual size.
    bool GetData(std::uint8_t* buffer, std::uint32_t n) const;
    // The actual bytes, or null without a buffer.
    const std::uint8_t* Data() const { return m_data.get(); }
    // Copies n bytes to the start; the bytes are valid unless n is 0 or too large.
    bool SetData(const std::uint8_t* source, std::uint32_t n);
    // Zeroes the field and copies n bytes to its offset; a segment without a buffer is first
    // sized to its maximum. False when the field or the bytes reach beyond the actual size.
    bool SetDataAt(const KM_DataField& field, const std::uint8_t* source, std::uint32_t n);
    // Copies the source's first n bytes to the start; false (and invalid) when either segment
    // is shorter than n.
    bool CopyDataFrom(const KM_Segment& source, std::uint32_t n);
    // Zeroes the bytes; they count as valid when the segment can default.
    void ResetData();

    // Fail for a field above bit 31, one that would start before byte 0 or end past the actual
    // size; reading also fails while the bytes are not valid. Writing makes them valid; a value
    // wider than the field fails with a log line and writes nothing.
    bool ReadBits(const KM_BitLocation& location, std::uint32_t& value) const;
    bool WriteBits(const KM_BitLocation& location, std::uint32_t value);

private:
    // For a field that lies inside the data, the number of bytes it spans before its last;
    // false for any other field.
    bool FieldSpan(const KM_BitLocation& location, std::uint32_t& bytesBefore) const;
    // The big-endian number of the bytes from byteIndex - bytesBefore to byteIndex.
    std::uint64_t ReadNumber(std::uint32_t byteIndex, std::uint32_t bytesBefore) const;

    std::uint16_t m_handlerId;
    std::uint32_t m_maxSize;
    bool m_canDefault;
    std::uint32_t m_actualSize = 0;
    std::unique_ptr<std::uint8_t[]> m_data;
    bool m_hasData = false;
};
