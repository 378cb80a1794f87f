// The main window's placement as the preferences keep it: the 44-byte record of eleven 32-bit
// numbers, low byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct WindowPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const WindowPoint&) const = default;
};

struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const WindowRect&) const = default;
};

struct WindowPlacement {
    static constexpr std::size_t kRecordSize = 44;
    static constexpr std::uint32_t kShowNormal = 5;

    std::uint32_t length = kRecordSize;
    std::uint32_t flags = 0;
    std::uint32_t showCommand = kShowNormal;
    WindowPoint minimisedPosition;
    WindowPoint maximisedPosition;
    // 768 wide and 1366 high: the default keeps the record's numbers as they always were.
    WindowRect normalPosition{0, 0, 768, 1366};

    std::string ToRecord() const;
    // Nothing unless the record has exactly 44 bytes.
    static std::optional<WindowPlacement> FromRecord(std::string_view record);

    bool operator==(const WindowPlacement&) const = default;
};
