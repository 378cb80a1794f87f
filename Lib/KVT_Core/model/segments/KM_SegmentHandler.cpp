/*
 * Gives the handler kinds their shared steps for sizing, filling, writing out and copying a
 * segment, plus the simple kinds that mostly pick one step per operation. A step that fills a
 * segment clears its data-present flag before it touches the bytes and sets it last, so a failure
 * on the way leaves it clear. That flag is separate from the segment's own record of valid bytes,
 * which the write step and the copy tests look at. ReadBytes leaves setting the flag to its
 * caller, which may have more to do first.
 */
#include "model/segments/KM_SegmentHandler.h"

#include "model/segments/KM_Segment.h"
#include "services/KS_Log.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char kSegmentHandlerSource[] = "Lib\\KVT_Core\\KM_SegmentHandler";

} // namespace

void KM_SegmentHandlerABC::ClearDataPresent(const KM_Segment& segment) {
    segment.ModifyFlags(~KM_ItemFlag::DataPresent, 0);
}

bool KM_SegmentHandlerABC::SetDataPresent(const KM_Segment& segment) {
    segment.ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
    return true;
}

// Nothing is checked here. Until this is called all four words are 0, so it has to run before a
// handler that depends on them reads or writes: a non-zero user word, for one, makes
// KM_StringHandler exchange bytes.
void KM_SegmentHandlerABC::SetRecordWords(std::uint16_t variant, std::uint16_t options,
                                          std::uint16_t entries, std::uint16_t user) {
    m_variant = variant;
    m_options = options;
    m_entries = entries;
    m_user = user;
}

bool KM_SegmentHandlerABC::HasData(const KM_Segment& segment) const {
    return segment.HasData();
}

bool KM_SegmentHandlerABC::ClearSegment(KM_Segment& segment) {
    return segment.SetDataActualSize(0);
}

bool KM_SegmentHandlerABC::WriteData(KM_Segment& segment, std::uint8_t* buffer,
                                     std::uint32_t bufferSize, std::uint32_t& written) {
    return PlainWrite(segment, buffer, bufferSize, written);
}

bool KM_SegmentHandlerABC::SafeCast(KM_ItemABC* item, KM_SegmentHandlerABC*& out) {
    return CastInRange(item, out, ITEM_TYPE_HANDLER_FIRST, ITEM_TYPE_HANDLER_LAST);
}

// Resizing comes before ResetData so that the bytes being zeroed are the final ones. For a segment
// that cannot default, the zeroed bytes do not count as valid, so the flag can be set here while
// HasData still answers false.
bool KM_SegmentHandlerABC::StandardInit(KM_Segment& segment) {
    ClearDataPresent(segment);
    if (!segment.SetDataActualSize(segment.GetMaxSize())) {
        return false;
    }
    segment.ResetData();
    return SetDataPresent(segment);
}

bool KM_SegmentHandlerABC::SizeTo(KM_Segment& segment, std::uint32_t size) {
    ClearDataPresent(segment);
    return segment.SetDataActualSize(size) && SetDataPresent(segment);
}

bool KM_SegmentHandlerABC::FixedRead(KM_Segment& segment, const std::uint8_t* input,
                                     std::uint32_t available, std::uint32_t& consumed) {
    ClearDataPresent(segment);
    consumed = 0;
    // The resize runs first, so input that is too short still leaves the segment at its maximum
    // size, with the flag clear and nothing consumed. Longer input is fine: a maximum of 8 with 20
    // bytes available takes 8 and leaves 12 for the next segment.
    if (!segment.SetDataActualSize(segment.GetMaxSize()) || segment.GetMaxSize() > available) {
        return false;
    }
    segment.SetData(input, segment.GetMaxSize());
    consumed = segment.GetMaxSize();
    return SetDataPresent(segment);
}

bool KM_SegmentHandlerABC::VariableRead(KM_Segment& segment, const std::uint8_t* input,
                                        std::uint32_t available, std::uint32_t& consumed) {
    ClearDataPresent(segment);
    consumed = 0;
    // Input above the maximum is refused rather than cut, and before the resize, so the segment
    // keeps its old size.
    if (available > segment.GetMaxSize() || !segment.SetDataActualSize(available)) {
        return false;
    }
    segment.SetData(input, available);
    consumed = available;
    return SetDataPresent(segment);
}

bool KM_SegmentHandlerABC::PlainWrite(const KM_Segment& segment, std::uint8_t* buffer,
                                      std::uint32_t bufferSize, std::uint32_t& written) {
    written = 0;
    if (!segment.HasData()) {
        return true;
    }
    // All or nothing: 10 bytes for a buffer of 8 fail with the buffer untouched and written at 0.
    if (segment.GetDataActualSize() > bufferSize) {
        return false;
    }
    std::memcpy(buffer, segment.Data(), segment.GetDataActualSize());
    written = segment.GetDataActualSize();
    return true;
}

bool KM_SegmentHandlerABC::SameSize(const KM_Segment& destination, const KM_Segment& source) {
    return !source.HasData() || destination.GetDataActualSize() == source.GetDataActualSize();
}

// Weighs the destination's maximum, not its current size, against the source's bytes: an empty
// destination with a maximum of 100 accepts 60. SameSize compares the two current sizes instead.
bool KM_SegmentHandlerABC::Fits(const KM_Segment& destination, const KM_Segment& source) {
    return !source.HasData() || destination.GetMaxSize() >= source.GetDataActualSize();
}

bool KM_SegmentHandlerABC::StandardCopy(KM_Segment& destination, const KM_Segment& source) {
    if (!source.HasData()) {
        return true;
    }
    // The destination grows to its maximum and stays there. With a maximum of 10 and a source of
    // 6, bytes 0 to 5 are replaced and bytes 6 to 9 keep what the resize left in them.
    if (!destination.SetDataActualSize(destination.GetMaxSize()) ||
        source.GetDataActualSize() > destination.GetDataActualSize()) {
        return false;
    }
    return destination.CopyDataFrom(source, source.GetDataActualSize());
}

bool KM_SegmentHandlerABC::HeaderCopy(KM_Segment& destination, const KM_Segment& source) {
    // Grows the destination only when the source is longer; the resize result can be ignored
    // because the shared length is taken from the size actually reached. Size 4 with maximum 8 and
    // a source of 12 grows to 8 and takes 8 bytes; size 16 takes 12 and keeps its last 4.
    if (destination.GetDataActualSize() < source.GetDataActualSize()) {
        destination.SetDataActualSize(destination.GetMaxSize());
    }
    const std::uint32_t shared =
        std::min(destination.GetDataActualSize(), source.GetDataActualSize());
    if (shared != 0) {
        destination.CopyDataFrom(source, shared);
    }
    return true;
}

KM_FixedLengthHandlerABC::KM_FixedLengthHandlerABC() {
    SetItemType(ITEM_TYPE_FIXED_LENGTH_HANDLER);
}

bool KM_FixedLengthHandlerABC::InitSegment(KM_Segment& segment) {
    return StandardInit(segment);
}

bool KM_FixedLengthHandlerABC::WriteData(KM_Segment& segment, std::uint8_t* buffer,
                                         std::uint32_t bufferSize, std::uint32_t& written) {
    written = 0;
    // Looks at valid bytes, not at the flag: a segment that was merely initialised and cannot
    // default fails here.
    if (!segment.HasData() && segment.GetMaxSize() != 0) {
        return false;
    }
    return PlainWrite(segment, buffer, bufferSize, written);
}

bool KM_FixedLengthHandlerABC::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                        std::uint32_t available, std::uint32_t& consumed) {
    return FixedRead(segment, input, available, consumed);
}

KM_VariableLengthHandlerABC::KM_VariableLengthHandlerABC() {
    SetItemType(ITEM_TYPE_VARIABLE_LENGTH_HANDLER);
}

bool KM_VariableLengthHandlerABC::ReadBytes(std::uint32_t count, KM_Segment& segment,
                                            const std::uint8_t* input, std::uint32_t available,
                                            std::uint32_t& consumed) {
    ClearDataPresent(segment);
    // Both limits are tested before the resize, so a count that is too large leaves the size
    // alone. On failure consumed is not written.
    if (count <= segment.GetMaxSize() && count <= available && segment.SetDataActualSize(count)) {
        segment.SetData(input, count);
        consumed = count;
        return true;
    }
    KS_LOG_MSG(kSegmentHandlerSource, KS_LogType::E, "ReadBytes: failed\n");
    return false;
}

KM_StdHandler::KM_StdHandler() {
    // The base constructor has already stored the fixed-length type; this later call replaces it,
    // so the most derived kind's type remains.
    SetItemType(ITEM_TYPE_STD_HANDLER);
}

// The equal-size rule lives here alone: CopySegment also takes a shorter source, so callers have
// to ask first.
bool KM_StdHandler::CanCopySegment(KM_Segment& destination, std::uint32_t /*reserved*/,
                                   const KM_Segment& source) {
    return SameSize(destination, source);
}

bool KM_StdHandler::CopySegment(KM_Segment& destination, std::uint32_t /*reserved*/,
                                const KM_Segment& source) {
    return StandardCopy(destination, source);
}

KM_AdjustHandler::KM_AdjustHandler() {
    SetItemType(ITEM_TYPE_ADJUST_HANDLER);
}

bool KM_AdjustHandler::CanCopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                      const KM_Segment& /*source*/) {
    return false;
}

bool KM_AdjustHandler::CopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                   const KM_Segment& /*source*/) {
    return false;
}

KM_HeaderHandler::KM_HeaderHandler() {
    SetItemType(ITEM_TYPE_HEADER_HANDLER);
}

bool KM_HeaderHandler::CanCopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                      const KM_Segment& /*source*/) {
    return true;
}

bool KM_HeaderHandler::CopySegment(KM_Segment& destination, std::uint32_t /*reserved*/,
                                   const KM_Segment& source) {
    return HeaderCopy(destination, source);
}

KM_StdVariableLengthHandler::KM_StdVariableLengthHandler() {
    SetItemType(ITEM_TYPE_STD_VARIABLE_LENGTH_HANDLER);
}

bool KM_StdVariableLengthHandler::InitSegment(KM_Segment& segment) {
    // Unlike StandardInit this does not mark bytes valid, so a fresh segment passes WriteData with
    // nothing written.
    return SizeTo(segment, segment.GetMaxSize());
}

bool KM_StdVariableLengthHandler::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                           std::uint32_t available, std::uint32_t& consumed) {
    return VariableRead(segment, input, available, consumed);
}

bool KM_StdVariableLengthHandler::CanCopySegment(KM_Segment& destination,
                                                 std::uint32_t /*reserved*/,
                                                 const KM_Segment& source) {
    return Fits(destination, source);
}

bool KM_StdVariableLengthHandler::CopySegment(KM_Segment& /*destination*/,
                                              std::uint32_t /*reserved*/,
                                              const KM_Segment& /*source*/) {
    return true;
}

KM_ProgPropHandler::KM_ProgPropHandler() {
    SetItemType(ITEM_TYPE_PROG_PROP_HANDLER);
}

bool KM_ProgPropHandler::InitSegment(KM_Segment& segment) {
    ClearDataPresent(segment);
    // Fails when the maximum is below 69 bytes. Even on success the flag stays clear, since no
    // content has been supplied yet.
    return segment.SetDataActualSize(kRecordSize);
}

bool KM_ProgPropHandler::ReadData(KM_Segment& segment, const std::uint8_t* /*input*/,
                                  std::uint32_t /*available*/, std::uint32_t& /*consumed*/) {
    ClearDataPresent(segment);
    return false;
}

bool KM_ProgPropHandler::CanCopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                        const KM_Segment& /*source*/) {
    return false;
}

bool KM_ProgPropHandler::CopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                     const KM_Segment& /*source*/) {
    return false;
}
