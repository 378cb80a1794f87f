// Feeds arbitrary bytes to the block reader as a framed block, the way a saved program or a
// controller delivers them. Bytes 0-1 pick the block framing's options, byte 2 the size of the
// block's one fixed segment; the rest is the block. Reading must stay inside the bytes, and a
// block that reads must have consumed no more than it was given.
#include "core/model/blocks/FramingOptions.h"
#include "model/blocks/KM_Block.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > KM_Block::kBufferSize) {
        return 0;
    }
    const unsigned bits = (data[0] << 8) | data[1];
    KM_Module module;
    auto handler = std::make_unique<KM_StdHandler>();
    handler->InitItem(&module, 1);
    module.AddItem(std::move(handler));
    auto segment = std::make_unique<KM_Segment>(1, data[2], false);
    segment->InitItem(&module, 2);
    module.AddItem(std::move(segment));
    auto block = std::make_unique<KM_Block>();
    block->InitItem(&module, 3);
    block->AddChild(2);
    block->SetBlockFraming(std::make_unique<KM_Framing>(OptionsFromBits(bits)));
    auto command = std::make_unique<TRANSFER_CMD>();
    command->ReadCmd = "U%04X%04X#x";
    block->SetTransferCmd(std::move(command));
    KM_Block* reader = block.get();
    module.AddItem(std::move(block));

    // An exact copy, so that reading one byte past the input is caught.
    const std::vector<std::uint8_t> input(data + 3, data + size);
    std::uint32_t consumed = 0;
    if (reader->DecomposeBlock(input.data(), static_cast<std::uint32_t>(input.size()), consumed) &&
        consumed > input.size()) {
        std::abort();
    }
    return 0;
}
