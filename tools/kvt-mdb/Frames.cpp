/*
 * Builds one module with default values and prints the bytes its transfer lists would send to a
 * device, without any device. PrintModuleFrames checks the device name and builds; PrintListFrames
 * walks the module's transfer lists and, for each block they write, has WriteBlock compose the
 * data and output it to a FrameRecorder. The recorder takes the place of a real transfer target
 * and keeps the sub-blocks, which PrintFrames writes out as hex. One recorder serves the whole
 * walk, so its frames are taken after each block, before the next one adds its own.
 */
#include "Frames.h"

#include "Build.h"

#include "comms/thread/KS_TransferIF.h"
#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_TransferList.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A write-only target under the device's name that keeps the sub-blocks it is given, in order.
class FrameRecorder : public KS_TransferIF {
public:
    struct Frame {
        std::uint16_t block = 0;
        std::uint16_t subBlock = 0;
        std::vector<std::uint8_t> bytes;
    };

    explicit FrameRecorder(std::string device) : m_device(std::move(device)) {}

    // Hands over what was written since the last call.
    std::vector<Frame> TakeFrames() { return std::move(m_frames); }

    void GetName(std::string& name) override { name = m_device; }
    // Only output can be started, in line with GetDirection.
    bool StartTransfer(std::int32_t direction) override { return direction == eOutput; }
    bool EndTransfer() override { return true; }
    std::int32_t GetDirection() override { return eOutput; }
    bool GetMasterModule(std::uint16_t& /*moduleId*/) override { return false; }
    bool SelectModule(std::uint16_t /*moduleId*/, std::uint16_t /*version*/,
                      std::int32_t /*direction*/, const RANGE_LIST* /*types*/) override {
        return true;
    }
    bool DeselectModule(std::uint16_t /*moduleId*/) override { return true; }
    bool GetSelectedModule(std::uint16_t& /*moduleId*/, std::uint16_t& /*version*/) override {
        return false;
    }
    bool
    GetSelectedModuleVerDescriptor(std::uint16_t descriptor[kVersionDescriptorWords]) override {
        // The descriptor is reported as 0xFFFF words whatever module is selected, and
        // SetSelectedModuleVerDescriptor keeps nothing.
        std::fill_n(descriptor, kVersionDescriptorWords, std::uint16_t{0xFFFF});
        return true;
    }
    bool SetSelectedModuleVerDescriptor(
        const std::uint16_t /*descriptor*/[kVersionDescriptorWords]) override {
        return true;
    }
    bool OutputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& /*info*/,
                     const TRANSFER_ENTRY& /*entry*/, const std::uint8_t* data,
                     std::uint32_t length) override {
        // The bytes are copied because the composed buffer in WriteBlock is gone by the time
        // PrintFrames runs.
        m_frames.push_back(Frame{block, subBlock, std::vector<std::uint8_t>(data, data + length)});
        return true;
    }
    // Nothing is ever read from it.
    bool InputBlock(std::uint16_t /*block*/, std::uint16_t /*subBlock*/, const BLOCK_INFO& /*info*/,
                    const TRANSFER_ENTRY& /*entry*/, std::uint8_t* /*buffer*/,
                    std::uint32_t /*bufferSize*/, std::uint32_t& length) override {
        length = 0;
        return false;
    }
    void ScheduleInputBlock(std::uint16_t /*block*/, std::uint16_t /*subBlock*/,
                            const BLOCK_INFO& /*info*/, const TRANSFER_ENTRY& /*entry*/,
                            std::uint32_t /*length*/) override {}
    bool MarkMasterModule(std::uint16_t /*moduleId*/) override { return false; }
    bool BlockExistsToInput(std::uint16_t /*moduleId*/, std::uint16_t /*block*/,
                            std::uint16_t /*subBlock*/) override {
        return false;
    }
    void Abort() override {}

private:
    std::string m_device;
    std::vector<Frame> m_frames;
};

// Composes the block and writes it to the recorder; false when either step fails.
bool WriteBlock(KM_Block& block, const TRANSFER_ENTRY& entry, FrameRecorder& recorder) {
    // The buffer holds KM_Block::kBufferSize bytes, while length receives how much ComposeBlock
    // filled; only that length goes to OutputTransfer, which is not called when composing fails.
    std::vector<std::uint8_t> composed(KM_Block::kBufferSize);
    std::uint32_t length = 0;
    std::uint32_t written = 0;
    return block.ComposeBlock(composed.data(), static_cast<std::uint32_t>(composed.size()),
                              length) &&
           block.OutputTransfer(recorder, composed.data(), length, written, entry);
}

void PrintFrames(std::uint16_t listId, std::uint16_t blockId,
                 const std::vector<FrameRecorder::Frame>& frames) {
    for (const FrameRecorder::Frame& frame : frames) {
        // One line per sub-block: list ID, block ID, block and sub-block number, then the bytes.
        // Bytes 01 and FF for list 0x0010, block ID 0x0020, block 5 and sub-block 1 print as
        // "0x0010 0x0020 5 1: 01FF".
        std::printf("0x%04" PRIX16 " 0x%04" PRIX16 " %" PRIu16 " %" PRIu16 ":", listId, blockId,
                    frame.block, frame.subBlock);
        if (!frame.bytes.empty()) {
            std::printf(" ");
        }
        for (const std::uint8_t byte : frame.bytes) {
            std::printf("%02X", byte);
        }
        std::printf("\n");
    }
}

// Every block that the module's lists for the device write, lists in ascending ID and blocks in
// list order; false when one of them could not be written.
bool PrintListFrames(KM_Module& module, const std::string& device) {
    FrameRecorder recorder(device);
    bool allWritten = true;
    KM_IsAValidator lists(ITEM_TYPE_TRANSFER_LIST);
    KM_MapIterator walk(module.GetItemMap());
    walk.SetValidator(&lists);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        auto* list = dynamic_cast<KM_TransferList*>(walk.GetCurrentItem());
        if (list == nullptr || list->GetDevice() != device) {
            continue;
        }
        // Entry i describes child i. A child without an entry is not skipped as read-only; it
        // fails the size test below and is reported.
        const std::vector<TRANSFER_ENTRY>& entries = list->GetEntries();
        for (int i = 0; i < list->GetNumChildren(); ++i) {
            // A block the list only reads is never written.
            if (static_cast<std::size_t>(i) < entries.size() &&
                !entries[static_cast<std::size_t>(i)].OutCase) {
                continue;
            }
            const std::uint16_t blockId = list->GetChild(i);
            KM_Block* block = nullptr;
            // The terms run in this order so that block is set before WriteBlock follows it and
            // the index is checked before the entry is used.
            const bool written = KM_Block::SafeCast(module.GetItem(blockId), block) &&
                                 static_cast<std::size_t>(i) < entries.size() &&
                                 WriteBlock(*block, entries[static_cast<std::size_t>(i)], recorder);
            if (!written) {
                std::fprintf(stderr,
                             "kvt-mdb: list 0x%04" PRIX16 ": block 0x%04" PRIX16
                             " %s could not be written\n",
                             list->GetID(), blockId,
                             block == nullptr ? "(no block)" : block->DebugName().c_str());
                allWritten = false;
            }
            // Sub-blocks recorded before a failure are printed as well, and taking them empties
            // the recorder, so they cannot show up under the next block.
            PrintFrames(list->GetID(), blockId, recorder.TakeFrames());
        }
    }
    return allWritten;
}

} // namespace

int PrintModuleFrames(const std::string& folder, const std::string& moduleId,
                      const std::string& version, const std::string& type,
                      const std::string& device) {
    if (device != "File" && device != "Controller") {
        std::fprintf(stderr, "kvt-mdb: DEVICE is \"File\" or \"Controller\"\n");
        return 2;
    }
    DefaultModule built;
    int status = built.Build(folder, moduleId, version, type);
    // No module means there is nothing to print; a status of 0 is then turned into 1, so the
    // caller does not see success.
    if (built.Module() == nullptr) {
        return status != 0 ? status : 1;
    }
    // Frames are printed only after a build that returned 0; with any other status that status is
    // returned as it is.
    if (status == 0 && !PrintListFrames(*built.Module(), device)) {
        status = 1;
    }
    return status;
}
