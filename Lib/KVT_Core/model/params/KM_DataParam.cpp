/*
 * Reads and writes a parameter that is a byte range inside a segment of the module. Nothing is
 * cached except the original bytes: each access looks the segment up by ID again and checks that
 * the range lies within its data. The original is captured once, by the first successful GetData
 * or by GetOriginalData, and kept until the location is set again. SetData skips writes that would
 * change nothing, and its change mark decides which flags are raised.
 */
#include "model/params/KM_DataParam.h"

#include "model/segments/KM_Segment.h"
#include "services/KS_Log.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char kDataParamSource[] = "Lib\\KVT_Core\\KM_DataParam";

} // namespace

KM_DataParam::KM_DataParam() {
    SetItemType(ITEM_TYPE_DATA_PARAM);
}

void KM_DataParam::SetLocation(std::uint16_t segmentId, std::uint32_t address, std::uint32_t size) {
    m_segmentId = segmentId;
    m_address = address;
    m_size = size;
    // The kept copy has the old size; reading it with a larger new size would run past its end.
    m_original.reset();
}

KM_Segment* KM_DataParam::FindSegment() const {
    KM_ItemABC* item = GetPointerToItem(m_segmentId);
    // The type test must come before the static_cast, which checks nothing itself.
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_SEGMENT) {
        return nullptr;
    }
    return static_cast<KM_Segment*>(item);
}

const KM_Segment* KM_DataParam::SegmentWithBytes() const {
    const KM_Segment* segment = FindSegment();
    if (segment == nullptr || !segment->HasData()) {
        return nullptr;
    }
    // The 64-bit sum cannot wrap: address 0xFFFFFFFF with size 2 gives 0x100000001, whereas 32
    // bits would give 1 and pass the test.
    const std::uint64_t end = std::uint64_t{m_address} + m_size;
    return end <= segment->GetDataActualSize() ? segment : nullptr;
}

void KM_DataParam::KeepOriginal(const std::uint8_t* bytes) {
    // make_unique zeroes the array, so a null source leaves an original of zeros. Even at size 0
    // the pointer is not null, which marks the original as taken.
    m_original = std::make_unique<std::uint8_t[]>(m_size);
    if (bytes != nullptr && m_size != 0) {
        std::memcpy(m_original.get(), bytes, m_size);
    }
}

bool KM_DataParam::SetToDefault() {
    return false;
}

bool KM_DataParam::HasData() {
    const KM_Segment* segment = FindSegment();
    return segment != nullptr && segment->HasData();
}

bool KM_DataParam::GetData(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t& size,
                           PARAM_CHANGE_INDICATOR& indicator) {
    // The user's change outranks the program's when both are set. The indicator is filled in even
    // if the read then fails.
    indicator = m_userChange != 0      ? PARAM_CHANGED_BY_USER
                : m_programChange != 0 ? PARAM_CHANGED_BY_PROGRAM
                                       : PARAM_UNCHANGED;
    const KM_Segment* segment = SegmentWithBytes();
    if (bufferSize < m_size || segment == nullptr) {
        return false;
    }
    const std::uint8_t* bytes = segment->Data() + m_address;
    if (m_size != 0) {
        std::memcpy(buffer, bytes, m_size);
    }
    if (m_original == nullptr) {
        KeepOriginal(bytes);
    }
    size = m_size;
    return true;
}

bool KM_DataParam::GetOriginalData(std::uint8_t* buffer, std::uint32_t bufferSize,
                                   std::uint32_t& size) {
    if (bufferSize < m_size) {
        return false;
    }
    if (m_original == nullptr) {
        const KM_Segment* segment = SegmentWithBytes();
        KeepOriginal(segment == nullptr ? nullptr : segment->Data() + m_address);
    }
    if (m_size != 0) {
        std::memcpy(buffer, m_original.get(), m_size);
    }
    size = m_size;
    return true;
}

bool KM_DataParam::FieldAlreadyHolds(const std::uint8_t* data, std::uint32_t size) const {
    const KM_Segment* current = SegmentWithBytes();
    if (current == nullptr) {
        return false;
    }
    // A write clears the whole field before it copies the bytes, so the field is unchanged only
    // when it holds the bytes followed by zeros: a shorter text must clear the old tail.
    const std::uint8_t* field = current->Data() + m_address;
    // Needs size to be at most m_size, which SetData checks first. A field of 41 42 43 00 does not
    // already hold 41 42, because 43 remains in the tail.
    return (size == 0 || std::memcmp(field, data, size) == 0) &&
           std::all_of(field + size, field + m_size, [](std::uint8_t byte) { return byte == 0; });
}

bool KM_DataParam::SetData(const std::uint8_t* data, std::uint32_t size, std::uint32_t changeMark) {
    // Only the internal mark gets past the edit test.
    if (!CanEdit() && changeMark != KM_ChangeMark::Internal) {
        return false;
    }
    KM_Segment* segment = FindSegment();
    if (size > m_size || segment == nullptr) {
        return false;
    }
    // Equal bytes count as success, but no flag is raised and the segment is not touched.
    if (FieldAlreadyHolds(data, size)) {
        return true;
    }
    if (!segment->SetDataAt(KM_DataField{m_address, m_size}, data, size)) {
        return false;
    }
    KS_VERIFY_MSG(kDataParamSource, KS_LogType::V, "SetData: %s\n", DebugName().c_str());
    // An internal write passes both branches, so the bytes change without any change flag being
    // set here.
    if (changeMark == KM_ChangeMark::User) {
        MarkProgramChanged();
        m_userChange = 1;
        SetChanged(true);
    } else if (changeMark == KM_ChangeMark::Program) {
        MarkProgramChanged();
        m_programChange = 1;
        SetChanged(true);
    }
    return true;
}
