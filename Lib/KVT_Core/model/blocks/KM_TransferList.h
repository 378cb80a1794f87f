// The blocks of one module that move together to or from one kind of transfer target for one
// purpose, in transfer order, each with its switches (TRANSFER_ENTRY).
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_TransferIF.h"
#include "model/blocks/KM_TransferClass.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>
#include <string>
#include <vector>

class KM_Block;

class KVT_CORE_API KM_TransferList : public KM_ItemWithListABC {
public:
    // device: the target kind the list is for ("Controller", "File").
    KM_TransferList(std::string device, std::uint32_t transferClass);
    ~KM_TransferList() override;

    // Refuses every ID: blocks enter only through AddBlock, which keeps children and entries in
    // step.
    bool AddChild(std::uint16_t id) override;
    // Also forgets the entries.
    void ClearChildren() override;
    bool AddBlock(std::uint16_t blockId, const TRANSFER_ENTRY& entry);

    const std::string& GetDevice() const { return m_device; }
    std::uint32_t GetTransferClass() const { return m_transferClass; }
    const std::vector<TRANSFER_ENTRY>& GetEntries() const { return m_entries; }

    // Clears the transferred flag (0x200) of every block of the list.
    void ClearTransferFlags();
    // Whether the child at the index is a block still to move in the direction: not yet
    // transferred, present at the target (input) or valid (output), and taking part in that
    // direction by its entry.
    bool BlockExists(std::int32_t index, KS_TransferIF& target, std::int32_t direction);
    // Whether a critical block is still to move in the direction.
    bool BlockExists(KS_TransferIF& target, std::int32_t direction);
    std::int32_t CountBlockToTransfer(KS_TransferIF& target, std::int32_t direction);
    // Moves every block still to move, in list order, in the target's direction. A critical
    // block that fails ends the transfer with false. A non-critical one that fails, or whose
    // own framing tolerated its failure, is marked done (so a second run does not retry it),
    // logged as a warning and its ID added to skipped when given.
    bool DoTransfer(KS_TransferIF& target, std::vector<std::uint16_t>* skipped = nullptr);
    // Whether the target's name is the device and the class the list's.
    bool Matches(KS_TransferIF* target, std::uint32_t transferClass);

private:
    KM_Block* BlockAt(std::int32_t index) const;
    std::uint16_t ModuleID() const;

    std::string m_device;
    std::uint32_t m_transferClass;
    std::vector<TRANSFER_ENTRY> m_entries;
};
