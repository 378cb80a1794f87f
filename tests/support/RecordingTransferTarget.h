// An in-memory transfer target for tests: keeps every sub-block written to it, serves them back
// for input, records what was scheduled and in which order everything was asked, and can be told
// to refuse chosen sub-blocks. Named "File" or "Controller" as the test needs.
#pragma once

#include "comms/thread/KS_TransferIF.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Stores sub-blocks in a map keyed by the selected module, block and sub-block, so SelectModule
// decides where later writes, reads and schedule entries land. OutputBlock and Put fill the map,
// InputBlock copies out of it, and ScheduleInputBlock only notes the request. Operations that
// select, move or schedule data, or start, end or abort a transfer, append a text line before
// acting, so refused calls appear in the log too. No lock guards this state.
class RecordingTransferTarget : public KS_TransferIF {
public:
    // Module, block, sub-block.
    using Key = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;

    // Put replaces only the bytes, while OutputBlock replaces all three fields with what its
    // caller passed.
    struct Stored {
        std::vector<std::uint8_t> bytes;
        BLOCK_INFO info;
        TRANSFER_ENTRY entry;
    };

    struct Scheduled {
        Key key;
        BLOCK_INFO info;
        TRANSFER_ENTRY entry;
        std::uint32_t length = 0;
    };

    explicit RecordingTransferTarget(std::string name = "File") : m_name(std::move(name)) {}

    // --- what the test sets up ---
    void Put(std::uint16_t block, std::uint16_t subBlock, std::vector<std::uint8_t> bytes) {
        // The key takes the module selected now, so select the module first; with none selected
        // the bytes are filed under module 0, where a later read for module 0x0800 won't find
        // them.
        m_blocks[Key{m_selected, block, subBlock}].bytes = std::move(bytes);
    }
    // The refusal holds for this block and sub-block in whichever module is selected, and lasts as
    // long as the target.
    void FailOutputOf(std::uint16_t block, std::uint16_t subBlock) {
        m_refusedOutput.insert({block, subBlock});
    }
    void FailInputOf(std::uint16_t block, std::uint16_t subBlock) {
        m_refusedInput.insert({block, subBlock});
    }
    void RefuseStart() { m_refuseStart = true; }
    void SetMaster(std::uint16_t moduleId) { m_master = moduleId; }

    // --- what the test reads back ---
    const std::map<Key, Stored>& Blocks() const { return m_blocks; }
    // Looks in the selected module only, so after DeselectModule it searches module 0. Null means
    // nothing is stored; an empty sub-block gives a pointer to an empty vector. The pointer stays
    // valid because entries are never erased, but a later write to the same key changes what it
    // shows.
    const std::vector<std::uint8_t>* Find(std::uint16_t block, std::uint16_t subBlock) const {
        const auto found = m_blocks.find(Key{m_selected, block, subBlock});
        return found == m_blocks.end() ? nullptr : &found->second.bytes;
    }
    const std::vector<Scheduled>& Schedule() const { return m_scheduled; }
    // One line per call, such as "OutputBlock 3.0 12" or "SelectModule 0x0800".
    const std::vector<std::string>& Calls() const { return m_calls; }
    std::uint16_t Selected() const { return m_selected; }

    // --- the interface ---
    void GetName(std::string& name) override { name = m_name; }
    bool StartTransfer(std::int32_t direction) override {
        Record("StartTransfer " + std::to_string(direction));
        if (m_refuseStart) {
            return false;
        }
        // A refused start leaves the previous direction in place.
        m_direction = direction;
        return true;
    }
    bool EndTransfer() override {
        Record("EndTransfer");
        return true;
    }
    std::int32_t GetDirection() override { return m_direction; }
    bool GetMasterModule(std::uint16_t& moduleId) override {
        moduleId = m_master;
        // Module 0 stands for no master, so this returns false until SetMaster or MarkMasterModule
        // gives another number.
        return m_master != 0;
    }
    bool SelectModule(std::uint16_t moduleId, std::uint16_t /*version*/, std::int32_t /*direction*/,
                      const RANGE_LIST* /*compatibleTypes*/) override {
        Record("SelectModule " + Hex(moduleId));
        m_selected = moduleId;
        return true;
    }
    bool DeselectModule(std::uint16_t moduleId) override {
        Record("DeselectModule " + Hex(moduleId));
        m_selected = 0;
        return true;
    }
    bool GetSelectedModule(std::uint16_t& moduleId, std::uint16_t& version) override {
        moduleId = m_selected;
        // The version is the descriptor's first word, 0xFFFF until a descriptor is set. One
        // descriptor serves every module, and selecting another doesn't reset it.
        version = m_descriptor[0];
        return m_selected != 0;
    }
    bool
    GetSelectedModuleVerDescriptor(std::uint16_t descriptor[kVersionDescriptorWords]) override {
        // The size comes from the member because the array parameter is really a pointer, whose
        // sizeof would not be the array's.
        std::memcpy(descriptor, m_descriptor, sizeof(m_descriptor));
        return true;
    }
    bool SetSelectedModuleVerDescriptor(
        const std::uint16_t descriptor[kVersionDescriptorWords]) override {
        std::memcpy(m_descriptor, descriptor, sizeof(m_descriptor));
        return true;
    }
    bool OutputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                     const TRANSFER_ENTRY& entry, const std::uint8_t* data,
                     std::uint32_t length) override {
        Record("OutputBlock " + Address(block, subBlock) + " " + std::to_string(length));
        // A refused write leaves any earlier contents of the sub-block untouched.
        if (m_refusedOutput.count({block, subBlock}) != 0) {
            return false;
        }
        m_blocks[Key{m_selected, block, subBlock}] =
            Stored{std::vector<std::uint8_t>(data, data + length), info, entry};
        return true;
    }
    bool InputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& /*info*/,
                    const TRANSFER_ENTRY& /*entry*/, std::uint8_t* buffer, std::uint32_t bufferSize,
                    std::uint32_t& length) override {
        Record("InputBlock " + Address(block, subBlock) + " " + std::to_string(bufferSize));
        // Cleared first so that every failure reports zero bytes: 12 stored bytes asked for with
        // an 8-byte buffer give false and length 0, with nothing copied.
        length = 0;
        const auto found = m_blocks.find(Key{m_selected, block, subBlock});
        if (m_refusedInput.count({block, subBlock}) != 0 || found == m_blocks.end() ||
            found->second.bytes.size() > bufferSize) {
            return false;
        }
        length = static_cast<std::uint32_t>(found->second.bytes.size());
        // An empty sub-block is a success of length 0 and skips the copy, as its data pointer may
        // be null.
        if (length != 0) {
            std::memcpy(buffer, found->second.bytes.data(), length);
        }
        return true;
    }
    void ScheduleInputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                            const TRANSFER_ENTRY& entry, std::uint32_t length) override {
        Record("ScheduleInputBlock " + Address(block, subBlock) + " " + std::to_string(length));
        m_scheduled.push_back(Scheduled{Key{m_selected, block, subBlock}, info, entry, length});
    }
    bool MarkMasterModule(std::uint16_t moduleId) override {
        m_master = moduleId;
        return true;
    }
    bool BlockExistsToInput(std::uint16_t moduleId, std::uint16_t block,
                            std::uint16_t subBlock) override {
        // Takes the module from its argument, not the selection, and ignores input refusals, so a
        // sub-block can exist here and still fail in InputBlock.
        return m_blocks.count(Key{moduleId, block, subBlock}) != 0;
    }
    void Abort() override { Record("Abort"); }

private:
    static std::string Hex(std::uint16_t value) {
        static const char digits[] = "0123456789ABCDEF";
        std::string text = "0x";
        // Goes from the top four bits down, so leading zeros are kept: 0x0800 gives the digits 0,
        // 8, 0, 0.
        for (int shift = 12; shift >= 0; shift -= 4) {
            text += digits[(value >> shift) & 0xF];
        }
        return text;
    }
    static std::string Address(std::uint16_t block, std::uint16_t subBlock) {
        return std::to_string(block) + "." + std::to_string(subBlock);
    }
    void Record(std::string call) { m_calls.push_back(std::move(call)); }

    std::string m_name;
    std::int32_t m_direction = 0;
    std::uint16_t m_selected = 0;
    std::uint16_t m_master = 0;
    std::uint16_t m_descriptor[kVersionDescriptorWords] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                           0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    bool m_refuseStart = false;
    std::map<Key, Stored> m_blocks;
    std::set<std::pair<std::uint16_t, std::uint16_t>> m_refusedOutput;
    std::set<std::pair<std::uint16_t, std::uint16_t>> m_refusedInput;
    std::vector<Scheduled> m_scheduled;
    std::vector<std::string> m_calls;
};
