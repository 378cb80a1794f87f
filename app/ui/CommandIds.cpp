#include "ui/CommandIds.h"

#include <array>

namespace command_ids {

namespace {

// One block of consecutive ids and where its wx ids start. The wx ids lie above wx's own
// standard ids (up to 5999) and apart from one another, so a block can grow without a clash.
struct Block {
    std::uint32_t first;
    std::uint32_t last;
    int wxFirst;
};

constexpr std::array kBlocks{
    Block{kFirstMenuCommand, kLastMenuCommand, 10000},
    Block{kNew, kPrintPreview, 10100},
    Block{kStatusBar, kStatusBar, 10200},
    Block{kFirstPane, kFirstPane, 10201},
    Block{kUnaddressed, kUnaddressed, 10202},
    Block{kFirstPlugInCommand, kLastPlugInCommand, 12000},
};

} // namespace

std::optional<int> WxIdOf(std::uint32_t commandId) {
    for (const Block& block : kBlocks) {
        if (commandId >= block.first && commandId <= block.last) {
            return block.wxFirst + static_cast<int>(commandId - block.first);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> CommandIdOf(int wxId) {
    for (const Block& block : kBlocks) {
        const int wxLast = block.wxFirst + static_cast<int>(block.last - block.first);
        if (wxId >= block.wxFirst && wxId <= wxLast) {
            return block.first + static_cast<std::uint32_t>(wxId - block.wxFirst);
        }
    }
    return std::nullopt;
}

} // namespace command_ids
