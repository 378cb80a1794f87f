/*
 * Holds blocks and their switches as two sequences joined by index, the children and the entries,
 * and moves the blocks one at a time. DoTransfer asks BlockExists about each index, passes the
 * block its entry through TransferBlock, and lets the entry's Critical switch decide whether a
 * failure ends the run. The transferred flag sits on the block item, not in the list, so it
 * outlasts a run: ClearTransferFlags has to come first when blocks already moved are to move
 * again.
 */
#include "model/blocks/KM_TransferList.h"

#include "model/blocks/KM_Block.h"
#include "model/items/KM_Module.h"
#include "services/KS_Log.h"

namespace {

constexpr const char kTransferListSource[] = "Lib\\KVT_Core\\KM_TransferList";

#define LIST_LOG(typeBits, ...) KS_LOG_MSG(kTransferListSource, typeBits, __VA_ARGS__)

} // namespace

KM_TransferList::KM_TransferList(std::string device, std::uint32_t transferClass)
    : m_device(std::move(device)), m_transferClass(transferClass) {
    SetItemType(ITEM_TYPE_TRANSFER_LIST);
}

KM_TransferList::~KM_TransferList() = default;

bool KM_TransferList::AddChild(std::uint16_t /*id*/) {
    return false;
}

void KM_TransferList::ClearChildren() {
    // Both sequences are emptied together. With only the children gone, the next AddBlock would
    // put its child at index 0 but its entry behind the old ones, and BlockExists would read
    // another block's switches.
    KM_ItemWithListABC::ClearChildren();
    m_entries.clear();
}

bool KM_TransferList::AddBlock(std::uint16_t blockId, const TRANSFER_ENTRY& entry) {
    // The child goes in first, so an ID the base class refuses leaves no entry behind to shift the
    // later ones.
    if (!KM_ItemWithListABC::AddChild(blockId)) {
        return false;
    }
    m_entries.push_back(entry);
    return true;
}

void KM_TransferList::ClearTransferFlags() {
    for (int i = 0; i < GetNumChildren(); ++i) {
        if (KM_Block* block = BlockAt(i)) {
            block->ModifyFlags(~KM_ItemFlag::Transferred, 0);
        }
    }
}

bool KM_TransferList::BlockExists(std::int32_t index, KS_TransferIF& target,
                                  std::int32_t direction) {
    KM_Block* block = BlockAt(index);
    if (block == nullptr || block->IsFlagSet(KM_ItemFlag::Transferred)) {
        return false;
    }
    switch (direction) {
    case KS_TransferIF::eInput: {
        std::uint16_t number = 0;
        std::uint16_t subBlock = 0;
        block->GetBlockIDs(number, subBlock);
        if (!target.BlockExistsToInput(ModuleID(), number, subBlock)) {
            return false;
        }
        break;
    }
    case KS_TransferIF::eOutput:
        if (!block->IsValid()) {
            return false;
        }
        break;
    // A preload asks neither the target nor the block's validity, so the entry's InCase alone
    // decides below.
    case KS_TransferIF::eInputPreload:
        break;
    default:
        LIST_LOG(KS_LogType::E, "BlockExists: unknown direction\n");
        return false;
    }
    // BlockAt checked the index against the children; this checks it against the entries before
    // one is read.
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) {
        return false;
    }
    const TRANSFER_ENTRY& entry = m_entries[static_cast<std::size_t>(index)];
    return direction == KS_TransferIF::eOutput ? entry.OutCase : entry.InCase;
}

bool KM_TransferList::BlockExists(KS_TransferIF& target, std::int32_t direction) {
    for (int i = 0; i < GetNumChildren(); ++i) {
        // BlockExists has to be asked first: its true answer also proves that the index lies
        // within m_entries.
        if (BlockExists(i, target, direction) && m_entries[static_cast<std::size_t>(i)].Critical) {
            return true;
        }
    }
    return false;
}

std::int32_t KM_TransferList::CountBlockToTransfer(KS_TransferIF& target, std::int32_t direction) {
    std::int32_t count = 0;
    for (int i = 0; i < GetNumChildren(); ++i) {
        // A block still to move lacks the transferred flag by definition.
        if (BlockExists(i, target, direction)) {
            ++count;
        }
    }
    LIST_LOG(KS_LogType::V, "CountBlockToTransfer: TransferList %s = %d\n", DebugName().c_str(),
             count);
    return count;
}

// With three blocks still to move, of which the second is non-critical and fails, the result is
// true, skipped gains the second block's ID, and CountBlockToTransfer then gives 0. If the second
// is critical, the result is false and the third is never tried.
bool KM_TransferList::DoTransfer(KS_TransferIF& target, std::vector<std::uint16_t>* skipped) {
    LIST_LOG(KS_LogType::T, "DoTransfer:\n");
    for (int i = 0; i < GetNumChildren(); ++i) {
        const std::int32_t direction = target.GetDirection();
        if (!BlockExists(i, target, direction)) {
            continue;
        }
        KM_Block* block = BlockAt(i);
        const TRANSFER_ENTRY& entry = m_entries[static_cast<std::size_t>(i)];
        LIST_LOG(KS_LogType::I, "DoTransfer: ModID=0x%x Block=%s\n", unsigned{ModuleID()},
                 block->DebugName().c_str());
        const bool transferred = block->TransferBlock(target, entry);
        // The blocks moved before this one keep their flag, so a later run passes over them unless
        // ClearTransferFlags is called first.
        if (!transferred && entry.Critical) {
            LIST_LOG(KS_LogType::E,
                     "DoTransfer: - FAILED to transfer critical block ModID=0x%x Block=%s\n",
                     unsigned{ModuleID()}, block->DebugName().c_str());
            return false;
        }
        // A block whose own framing tolerated its failure answers true but stays unmarked.
        if (!transferred || !block->IsFlagSet(KM_ItemFlag::Transferred)) {
            block->ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::Transferred);
            LIST_LOG(KS_LogType::W,
                     "DoTransfer: - FAILED to transfer non-critical block ModID=0x%x Block=%s\n",
                     unsigned{ModuleID()}, block->DebugName().c_str());
            if (skipped != nullptr) {
                skipped->push_back(block->GetID());
            }
        }
    }
    return true;
}

bool KM_TransferList::Matches(KS_TransferIF* target, std::uint32_t transferClass) {
    if (target == nullptr) {
        return false;
    }
    std::string name;
    target->GetName(name);
    return name == m_device && transferClass == m_transferClass;
}

KM_Block* KM_TransferList::BlockAt(std::int32_t index) const {
    if (index < 0 || index >= GetNumChildren()) {
        return nullptr;
    }
    KM_Block* block = nullptr;
    KM_Block::SafeCast(GetPointerToItem(GetChild(index)), block);
    return block;
}

std::uint16_t KM_TransferList::ModuleID() const {
    return GetParent() == nullptr ? 0 : GetParent()->GetModuleID();
}
