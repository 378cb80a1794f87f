// A block's full address, on its own for those who name blocks without the block cache.
#pragma once

#include <compare>
#include <cstdint>

// Identifies a block by its module, block and sub-block numbers in full, so that numbers of 256
// and more never make two blocks share an entry.
struct KS_BlockKey {
    std::uint16_t module = 0;
    std::uint16_t block = 0;
    std::uint16_t subBlock = 0;

    auto operator<=>(const KS_BlockKey&) const = default;
    // The packed form the cache log shows; it merges large numbers, so it only ever names.
    std::uint32_t LogValue() const {
        return (static_cast<std::uint32_t>(module) << 16) |
               (static_cast<std::uint32_t>(block) << 8) | subBlock;
    }
};
