// Feeds arbitrary bytes to the block reader, the way a saved program or a controller delivers
// them. Bytes 0-1 pick the framing options (bits 0x0800 and 0x1000 add the transfer length and its
// 0xFC form), byte 2 the size of the block's one fixed segment and the sub-block Length. The rest
// is read twice: as one framed block, and as sub-blocks, each a length byte and that many bytes,
// joined by the input transfer under a transfer framing of the same options. Reading must stay
// inside the bytes, and what reads must not claim more bytes than it was given.
#include "core/model/blocks/FramingOptions.h"
#include "model/blocks/KM_Block.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"
#include "services/KP_Errors.h"
#include "support/RecordingTransferTarget.h"

#include <algorithm>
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
    KM_FramingOptions transfer = OptionsFromBits(bits);
    transfer.SetHasTransferLength((bits & 0x0800) == 0 ? 0 : (bits & 0x1000) == 0 ? 1 : 2);
    block->SetTransferFraming(std::make_unique<KM_Framing>(transfer));
    auto command = std::make_unique<TRANSFER_CMD>();
    command->Length = data[2];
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

    RecordingTransferTarget target;
    std::uint16_t subBlock = 0;
    for (std::size_t pos = 0; pos < input.size(); ++subBlock) {
        const std::size_t length = std::min<std::size_t>(input[pos], input.size() - pos - 1);
        target.Put(
            0, subBlock,
            std::vector<std::uint8_t>(input.begin() + pos + 1, input.begin() + pos + 1 + length));
        pos += 1 + length;
    }
    // The joined data goes into a buffer of exactly the size given.
    std::vector<std::uint8_t> joined(data[2]);
    std::uint32_t length = 0;
    TRANSFER_ENTRY entry;
    if (reader->InputTransfer(target, joined.data(), static_cast<std::uint32_t>(joined.size()),
                              length, entry) &&
        length > joined.size()) {
        std::abort();
    }
    // The failures' error context is handed over as a user interface would take it, so the
    // process's memory tells of the reader and not of a store nobody reads.
    (void)KP_Errors::GetAdditionalErrorInfo();
    return 0;
}
