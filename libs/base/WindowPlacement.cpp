/*
 * Turns a window placement into its fixed byte record and back, and adjusts rectangles to a work
 * area. Both conversions walk one list of pointers to the fields, so they cannot disagree on the
 * order. The adjusting functions work on copies and treat the horizontal and vertical axes
 * separately.
 */
#include "WindowPlacement.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kNumbers = WindowPlacement::kRecordSize / 4;

// The order of this list is the stored format: moving an entry would misread existing records. The
// pointers lead into the caller's object and are valid only while it lives.
std::array<std::uint32_t*, kNumbers> NumbersOf(WindowPlacement& placement) {
    return {&placement.length,
            &placement.flags,
            &placement.showCommand,
            reinterpret_cast<std::uint32_t*>(&placement.minimisedPosition.x),
            reinterpret_cast<std::uint32_t*>(&placement.minimisedPosition.y),
            reinterpret_cast<std::uint32_t*>(&placement.maximisedPosition.x),
            reinterpret_cast<std::uint32_t*>(&placement.maximisedPosition.y),
            reinterpret_cast<std::uint32_t*>(&placement.normalPosition.left),
            reinterpret_cast<std::uint32_t*>(&placement.normalPosition.top),
            reinterpret_cast<std::uint32_t*>(&placement.normalPosition.right),
            reinterpret_cast<std::uint32_t*>(&placement.normalPosition.bottom)};
}

} // namespace

std::string WindowPlacement::ToRecord() const {
    // NumbersOf needs a changeable object, hence the copy.
    WindowPlacement copy = *this;
    std::string record;
    for (const std::uint32_t* number : NumbersOf(copy)) {
        // Shifting fixes the byte order whatever the machine's own: 768 (0x300) becomes the bytes
        // 00 03 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            record.push_back(static_cast<char>((*number >> shift) & 0xFFu));
        }
    }
    return record;
}

std::optional<WindowPlacement> WindowPlacement::FromRecord(std::string_view record) {
    if (record.size() != kRecordSize) {
        return std::nullopt;
    }
    WindowPlacement placement;
    std::size_t offset = 0;
    for (std::uint32_t* number : NumbersOf(placement)) {
        *number = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            *number |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[offset++]))
                       << shift;
        }
    }
    return placement;
}

WindowPlacement RestoredPlacement(const WindowPlacement& stored, const WindowRect& workArea) {
    constexpr std::int32_t kMargin = 50;
    WindowPlacement placement = stored;
    if (placement.length != WindowPlacement::kRecordSize) {
        return placement;
    }
    if (placement.showCommand == WindowPlacement::kShowMinimised) {
        placement.showCommand = WindowPlacement::kShowRestored;
    }
    // With a work area ending at 1920, a left edge of 1870 stays and 1871 becomes 0.
    if (placement.normalPosition.left > workArea.right - kMargin) {
        placement.normalPosition.left = 0;
    }
    if (placement.normalPosition.top > workArea.bottom - kMargin) {
        placement.normalPosition.top = 0;
    }
    return placement;
}

namespace {

// The span [low, high) moved into [areaLow, areaHigh), cut to the area's length when longer.
void FitSpan(std::int32_t& low, std::int32_t& high, std::int32_t areaLow, std::int32_t areaHigh) {
    // An inverted span counts as length 0. Capping the length at the area's keeps the clamp's
    // upper bound from falling below areaLow. For 1800 to 2600 in an area 0 to 1920, the length is
    // 800, low becomes 1120 and high 1920.
    const std::int32_t length = std::min(std::max(high - low, 0), areaHigh - areaLow);
    low = std::clamp(low, areaLow, areaHigh - length);
    high = low + length;
}

} // namespace

WindowRect FitIntoWorkArea(const WindowRect& window, const WindowRect& workArea) {
    WindowRect fitted = window;
    FitSpan(fitted.left, fitted.right, workArea.left, workArea.right);
    FitSpan(fitted.top, fitted.bottom, workArea.top, workArea.bottom);
    return fitted;
}
