/*
 * Keeps a resizable byte buffer and reads or writes byte ranges and bit fields in it. m_actualSize
 * bounds each access, and m_hasData says whether the bytes count as content: writing bytes sets
 * it, and ReadBits fails without it. ReadBits and WriteBits must pass FieldSpan before they call
 * ReadNumber, which checks nothing itself. Saving and restoring copy the bytes to and from a
 * second segment.
 */
#include "model/segments/KM_Segment.h"

#include "services/KS_Log.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

namespace {

constexpr const char kSegmentSource[] = "Lib\\KVT_Core\\KM_Segment";

// The trace of resizing.
#define TRACE(...) KS_LOG_MSG(kSegmentSource, KS_LogType::T, __VA_ARGS__)
#define SEGMENT_FAILURE(...) KS_LOG_MSG(kSegmentSource, KS_LogType::E, __VA_ARGS__)

// The low width bits, computed wide so that a width of 32 never shifts a 32-bit value by 32.
std::uint64_t LowBits(std::uint32_t width) {
    return (std::uint64_t{1} << std::min<std::uint32_t>(width, 32)) - 1;
}

} // namespace

KM_Segment::KM_Segment(std::uint16_t handlerId, std::uint32_t maxSize, bool canDefault)
    : m_handlerId(handlerId), m_maxSize(maxSize), m_canDefault(canDefault) {
    SetItemType(ITEM_TYPE_SEGMENT);
}

bool KM_Segment::SaveItemState(std::unique_ptr<KM_ItemABC>& saved) const {
    auto copy = std::make_unique<KM_Segment>(m_handlerId, m_maxSize, false);
    copy->InitItem(nullptr, GetID());
    if (!copy->SetDataActualSize(m_actualSize)) {
        saved.reset();
        return false;
    }
    if (m_actualSize != 0) {
        std::memcpy(copy->m_data.get(), m_data.get(), m_actualSize);
        copy->m_hasData = true;
    }
    saved = std::move(copy);
    return true;
}

bool KM_Segment::RestoreItemState(const KM_ItemABC* saved) {
    if (saved == nullptr || saved->GetItemType() != ITEM_TYPE_SEGMENT) {
        return false;
    }
    const auto& source = static_cast<const KM_Segment&>(*saved);
    // Resizing comes first because the copy needs a buffer of the saved size. A size above this
    // segment's maximum fails here with the old bytes intact.
    if (!SetDataActualSize(source.m_actualSize)) {
        return false;
    }
    if (m_actualSize != 0) {
        std::memcpy(m_data.get(), source.m_data.get(), m_actualSize);
    }
    m_hasData = m_actualSize != 0;
    return true;
}

// The new buffer is filled before it replaces the old one, so a failure leaves bytes and size as
// they were. Growing from 4 bytes to 6 keeps the 4 and adds two zeros; shrinking from 6 to 4 drops
// the last two. Size 0 is traced but not refused, and m_hasData is not touched.
bool KM_Segment::SetDataActualSize(std::uint32_t newSize) {
    TRACE("SetDataActualSize: %s new_size %lu actual_size %lu\n", DebugName().c_str(),
          static_cast<unsigned long>(newSize), static_cast<unsigned long>(m_actualSize));
    if (newSize == 0) {
        TRACE("SetDataActualSize: new size is zero!!!!\n");
    }
    if (newSize == m_actualSize) {
        TRACE("SetDataActualSize: succeeded - no need to change segment size\n");
        return true;
    }
    TRACE("SetDataActualSize: Need to change segment size\n");
    if (newSize > m_maxSize) {
        TRACE("SetDataActualSize: failed - new segment size is too long\n");
        return false;
    }
    TRACE("SetDataActualSize: New segment size is acceptable\n");
    std::unique_ptr<std::uint8_t[]> resized(new (std::nothrow) std::uint8_t[newSize]());
    if (resized == nullptr) {
        TRACE("SetDataActualSize: Memory allocation error\n");
        return false;
    }
    TRACE("SetDataActualSize: Memory allocated for re-sized segment\n");
    if (m_data != nullptr) {
        const std::uint32_t kept = std::min(m_actualSize, newSize);
        TRACE("SetDataActualSize: Copying %lu bytes of data from old segment buffer\n",
              static_cast<unsigned long>(kept));
        std::memcpy(resized.get(), m_data.get(), kept);
    }
    TRACE("SetDataActualSize: reassigning segment buffer pointer\n");
    m_data = std::move(resized);
    m_actualSize = newSize;
    TRACE("SetDataActualSize: succeeded\n");
    return true;
}

bool KM_Segment::GetData(std::uint8_t* buffer, std::uint32_t n) const {
    if (n == 0) {
        return true;
    }
    if (n > m_actualSize) {
        return false;
    }
    std::memcpy(buffer, m_data.get(), n);
    return true;
}

// The data mark is cleared first, so an empty or oversized input leaves the segment without data
// although its bytes stay. A short input leaves the bytes after it unchanged.
bool KM_Segment::SetData(const std::uint8_t* source, std::uint32_t n) {
    m_hasData = false;
    if (n == 0) {
        return true;
    }
    if (n > m_actualSize) {
        return false;
    }
    std::memcpy(m_data.get(), source, n);
    m_hasData = true;
    return true;
}

bool KM_Segment::SetDataAt(const KM_DataField& field, const std::uint8_t* source, std::uint32_t n) {
    if (m_data == nullptr) {
        if (!SetDataActualSize(m_maxSize)) {
            return false;
        }
        std::fill_n(m_data.get(), m_actualSize, 0);
        m_hasData = false;
    }
    // Both ends are tested because n may differ from the field's length, and 64-bit sums keep a
    // large offset from wrapping past the test.
    const std::uint64_t fieldEnd = std::uint64_t{field.offset} + field.length;
    const std::uint64_t copyEnd = std::uint64_t{field.offset} + n;
    if (fieldEnd > m_actualSize || copyEnd > m_actualSize) {
        return false;
    }
    // Clearing the whole field pads a short source: offset 4, length 3 and two source bytes leave
    // byte 6 at 0.
    std::fill_n(m_data.get() + field.offset, field.length, 0);
    if (n != 0) {
        std::memcpy(m_data.get() + field.offset, source, n);
    }
    m_hasData = true;
    return true;
}

bool KM_Segment::CopyDataFrom(const KM_Segment& source, std::uint32_t n) {
    if (n == 0) {
        m_hasData = true;
        return true;
    }
    if (n > source.m_actualSize || n > m_actualSize) {
        m_hasData = false;
        return false;
    }
    // The source may be this very segment, and memmove allows the ranges to overlap.
    std::memmove(m_data.get(), source.m_data.get(), n);
    m_hasData = true;
    return true;
}

void KM_Segment::ResetData() {
    if (m_data != nullptr) {
        std::fill_n(m_data.get(), m_actualSize, 0);
    }
    // Zeroed bytes count as content only when m_canDefault is set; otherwise ReadBits fails until
    // data is written.
    m_hasData = m_canDefault;
}

// byteIndex names the byte with the field's lowest bits, and higher bits lie in the bytes before
// it. Bit position 4 and width 8 give a top bit of 11, so one earlier byte is needed and byteIndex
// must be at least 1, or the index would run below 0.
bool KM_Segment::FieldSpan(const KM_BitLocation& location, std::uint32_t& bytesBefore) const {
    const std::int32_t top = std::int32_t{location.bitPos} + location.bitWidth - 1;
    if (top >= 32) {
        return false;
    }
    const std::int32_t span = top / 8; // a top of -1 (width 0 at bit 0) spans nothing before
    if (location.byteIndex < static_cast<std::uint32_t>(span) ||
        location.byteIndex >= m_actualSize || m_data == nullptr) {
        return false;
    }
    bytesBefore = static_cast<std::uint32_t>(span);
    return true;
}

// Each earlier byte is worth 256 times more: 0x12 in byte 4 and 0x34 in byte 5, read from byte 5
// with one byte before, give 0x1234.
std::uint64_t KM_Segment::ReadNumber(std::uint32_t byteIndex, std::uint32_t bytesBefore) const {
    std::uint64_t number = 0;
    for (std::uint32_t j = 0; j <= bytesBefore; ++j) {
        number |= std::uint64_t{m_data[byteIndex - j]} << (8 * j);
    }
    return number;
}

bool KM_Segment::ReadBits(const KM_BitLocation& location, std::uint32_t& value) const {
    std::uint32_t bytesBefore = 0;
    if (!FieldSpan(location, bytesBefore) || !HasData()) {
        return false;
    }
    const std::uint64_t number = ReadNumber(location.byteIndex, bytesBefore);
    value = static_cast<std::uint32_t>((number >> location.bitPos) & LowBits(location.bitWidth));
    return true;
}

bool KM_Segment::WriteBits(const KM_BitLocation& location, std::uint32_t value) {
    std::uint32_t bytesBefore = 0;
    if (!FieldSpan(location, bytesBefore)) {
        return false;
    }
    // Cutting the value to the field would store another number than the caller meant.
    if (!location.Holds(value)) {
        SEGMENT_FAILURE("WriteBits: segment 0x%04X (%s) byte %" PRIu32
                        " bit %u width %u cannot hold %" PRIu32 "\n",
                        unsigned{GetID()}, DebugName().c_str(), location.byteIndex,
                        unsigned{location.bitPos}, unsigned{location.bitWidth}, value);
        return false;
    }
    // Bits outside the field keep their values. Writing 0xAB at position 4, width 8, into 0x1234
    // clears the field to 0x1004 and gives 0x1AB4, so 0xB4 goes to byteIndex and 0x1A to the byte
    // before it.
    const std::uint64_t fieldMask = LowBits(location.bitWidth) << location.bitPos;
    const std::uint64_t number = (ReadNumber(location.byteIndex, bytesBefore) & ~fieldMask) |
                                 ((std::uint64_t{value} << location.bitPos) & fieldMask);
    for (std::uint32_t j = 0; j <= bytesBefore; ++j) {
        m_data[location.byteIndex - j] = static_cast<std::uint8_t>(number >> (8 * j));
    }
    // Writing does not need earlier data, so the first field written makes the whole segment
    // readable.
    m_hasData = true;
    return true;
}
