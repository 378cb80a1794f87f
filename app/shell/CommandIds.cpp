#include "shell/CommandIds.h"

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
    Block{32771, 32807, 10000},   // menu commands
    Block{57600, 57607, 10100},   // the frame's standard file and print commands
    Block{0xE801, 0xE801, 10200}, // status bar
    Block{0xE900, 0xE900, 10201}, // the frame's first pane
    Block{0xFFFF, 0xFFFF, 10202}, // a control no one addresses
    Block{0xB000, 0xBFFF, 12000}, // plug-in commands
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
