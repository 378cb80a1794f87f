// Feeds controller bytes to the segment handlers' reads, as a block hands them its bytes, and
// checks that what a handler took comes out again unchanged; then reads and writes a bit field
// named by the input over the bytes.
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<KM_SegmentHandlerABC> MakeHandler(std::uint8_t kind) {
    switch (kind % 5) {
    case 0:
        return std::make_unique<KM_StdHandler>();
    case 1:
        return std::make_unique<KM_AdjustHandler>();
    case 2:
        return std::make_unique<KM_HeaderHandler>();
    case 3:
        return std::make_unique<KM_StdVariableLengthHandler>();
    default:
        return std::make_unique<KM_ProgPropHandler>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kind, maximum size, bit location (4 + 1 + 1 bytes), can default.
    constexpr std::size_t kHead = 9;
    if (size < kHead) {
        return 0;
    }
    std::unique_ptr<KM_SegmentHandlerABC> handler = MakeHandler(data[0]);
    KM_Segment segment(1, data[1], (data[8] & 1) != 0);
    KM_BitLocation location;
    std::memcpy(&location.byteIndex, data + 2, sizeof location.byteIndex);
    location.bitPos = data[6];
    location.bitWidth = data[7];
    const std::uint8_t* input = data + kHead;
    const auto available = static_cast<std::uint32_t>(size - kHead);

    handler->InitSegment(segment);
    std::uint32_t consumed = 0;
    if (handler->ReadData(segment, input, available, consumed)) {
        if (consumed > available || segment.GetDataActualSize() != consumed) {
            __builtin_trap();
        }
        std::vector<std::uint8_t> out(consumed + 1);
        std::uint32_t written = 0;
        if (!handler->WriteData(segment, out.data(), static_cast<std::uint32_t>(out.size()),
                                written) ||
            written != consumed || std::memcmp(out.data(), input, consumed) != 0) {
            __builtin_trap();
        }
    }
    std::uint32_t value = 0;
    if (segment.WriteBits(location, 0xFFFFFFFF) && !segment.ReadBits(location, value)) {
        __builtin_trap();
    }
    return 0;
}
