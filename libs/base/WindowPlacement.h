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
    // The shown states a record may hold.
    static constexpr std::uint32_t kShowRestored = 1;
    static constexpr std::uint32_t kShowMinimised = 2;
    static constexpr std::uint32_t kShowMaximised = 3;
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

// The placement the main window opens at from the stored one: a minimised window opens normal,
// and a rectangle whose left or top edge lies within 50 pixels of the work area's far edge (or
// beyond) starts at 0 on that axis, its right and bottom edges kept. A record whose length
// field is not 44 is answered unchanged: it is not to be applied.
WindowPlacement RestoredPlacement(const WindowPlacement& stored, const WindowRect& workArea);

// The rectangle moved, and cut where it is larger, so that it lies wholly in the work area. No
// window manager is bound to keep a window on the screen, so the program does it itself.
WindowRect FitIntoWorkArea(const WindowRect& window, const WindowRect& workArea);
