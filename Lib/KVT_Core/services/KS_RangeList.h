// Sets of 16-bit numbers (module types, versions) held as sorted, merged low-high ranges, in the
// packed shape that the typed XML tree also keeps in its data blocks.
#pragma once

#include "KVT_Export.h"

#include <cstdint>
#include <type_traits>

// The most pairs a range list has room for; its capacity may be set lower.
inline constexpr std::uint16_t RANGE_LIST_MAX_PAIRS = 8;

#pragma pack(push, 1)

// One range, from low to high inclusive.
struct RANGE_PAIR {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};

struct RANGE_LIST {
    std::uint16_t count = 0;                       // pairs in use
    std::uint16_t capacity = RANGE_LIST_MAX_PAIRS; // pairs the list may hold
    RANGE_PAIR pairs[RANGE_LIST_MAX_PAIRS] = {};
};

#pragma pack(pop)

static_assert(sizeof(RANGE_PAIR) == 4);
static_assert(sizeof(RANGE_LIST) == 36);
static_assert(std::is_standard_layout_v<RANGE_LIST> && std::is_trivially_copyable_v<RANGE_LIST>);

// Adds the range, keeping the pairs sorted by low and merging ranges that overlap or touch. A
// full list drops a range that touches none of its pairs; a reversed range (low above high)
// holds no number and is ignored.
KVT_CORE_API void AddToRangeList(RANGE_LIST* list, RANGE_PAIR range);

// Whether one of the pairs in use holds the value.
KVT_CORE_API bool IsInRangeList(const RANGE_LIST& list, std::uint16_t value);
