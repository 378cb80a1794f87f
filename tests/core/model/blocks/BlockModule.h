// A module for the block tests: a fixed-length segment handler, segments filled with chosen bytes,
// and blocks made of them with their command and framings.
#pragma once

#include "core/model/blocks/FramingOptions.h"
#include "core/model/segments/SegmentBytes.h"
#include "model/blocks/KM_Block.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_SegmentHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

// Hands out references to items that the module owns, so a segment or block can be used only as
// long as this object lives. A block names its children by id, not by pointer, and the caller
// picks the ids.
class BlockModule {
public:
    static constexpr std::uint16_t kFixedHandler = 100;

    // Version word 0x0305: its low byte 0x05 is the version byte (DFVN) blocks write.
    BlockModule() {
        const std::uint16_t descriptor[KM_Module::kDescriptorWords] = {0x0305, 0, 0, 0, 0, 0, 0, 0};
        module.SetVerDescriptor(descriptor);
        module.SetModuleID(0x0800);
        // Goes in under the id that Segment uses by default, so a test can ask for a segment
        // straight after construction.
        Add(std::make_unique<KM_StdHandler>(), kFixedHandler, "Fixed");
    }

    // A segment holding the bytes (valid, flag 0x08 set) whose maximum is their count.
    KM_Segment& Segment(std::uint16_t id, const Bytes& bytes,
                        std::uint16_t handler = kFixedHandler) {
        auto made =
            std::make_unique<KM_Segment>(handler, static_cast<std::uint32_t>(bytes.size()), false);
        // Taken before the move: afterwards made is null and the module holds the segment.
        KM_Segment& segment = *made;
        Add(std::move(made), id, "Seg" + std::to_string(id));
        if (!bytes.empty()) {
            Fill(segment, bytes);
        }
        // Set after the fill and outside the condition, so a segment of no bytes also counts as
        // holding data.
        segment.ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
        return segment;
    }

    // Children are added in the order of the list. A framing or command left out is passed on as
    // null; a block without a command refuses to transfer.
    KM_Block& Block(std::uint16_t id, std::initializer_list<std::uint16_t> children,
                    std::unique_ptr<KM_Framing> blockFraming = nullptr,
                    std::unique_ptr<TRANSFER_CMD> command = nullptr,
                    std::unique_ptr<KM_Framing> transferFraming = nullptr) {
        auto made = std::make_unique<KM_Block>();
        KM_Block& block = *made;
        for (std::uint16_t child : children) {
            block.AddChild(child);
        }
        block.SetBlockFraming(std::move(blockFraming));
        block.SetTransferCmd(std::move(command));
        block.SetTransferFraming(std::move(transferFraming));
        Add(std::move(made), id, "Block" + std::to_string(id));
        return block;
    }

    template <class Item>
    void Add(std::unique_ptr<Item> item, std::uint16_t id, const std::string& name) {
        // Module, id and name are set while item still owns the object, since AddItem takes it
        // away. ASSERT_TRUE needs a function that returns void, so the check sits here and not in
        // Segment or Block.
        item->InitItem(&module, id);
        item->SetDebugName(name);
        ASSERT_TRUE(module.AddItem(std::move(item)));
    }

    KM_Module module;
};

inline std::unique_ptr<TRANSFER_CMD> Command(std::uint16_t block, std::uint16_t subBlock,
                                             std::uint16_t lastSubBlock, std::uint16_t length,
                                             std::string readCmd = "U%02X%02X",
                                             std::string writeCmd = "@%02X%02X") {
    auto command = std::make_unique<TRANSFER_CMD>();
    command->Block = block;
    command->SubBlock = subBlock;
    command->LastSubBlock = lastSubBlock;
    command->Length = length;
    command->ReadCmd = std::move(readCmd);
    command->WriteCmd = std::move(writeCmd);
    return command;
}

inline std::unique_ptr<KM_Framing> Framing(const KM_FramingOptions& options) {
    return std::make_unique<KM_Framing>(options);
}
