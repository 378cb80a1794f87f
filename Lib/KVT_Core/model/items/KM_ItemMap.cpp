/*
 * Stores items by ID, with a mark on each entry that says whether the map deletes the item. Items
 * handed over in a unique_ptr become owned entries, references do not, and Clear, ReplaceItem and
 * the destructor delete only the owned ones.
 */
#include "model/items/KM_ItemMap.h"

KM_ItemMap::~KM_ItemMap() {
    Clear();
}

bool KM_ItemMap::AddItem(std::unique_ptr<KM_ItemABC> item) {
    if (item == nullptr || item->GetID() == 0) {
        return false;
    }
    // The entry borrows the raw pointer first; ownership is released only after a successful
    // insertion, so a duplicate is still deleted by the unique_ptr.
    const bool inserted = m_entries.try_emplace(item->GetID(), Entry{item.get(), true}).second;
    if (inserted) {
        item.release();
    }
    return inserted;
}

bool KM_ItemMap::AddItemReference(KM_ItemABC* item) {
    if (item == nullptr || item->GetID() == 0) {
        return false;
    }
    m_entries.try_emplace(item->GetID(), Entry{item, false});
    return true;
}

bool KM_ItemMap::ReplaceItem(std::unique_ptr<KM_ItemABC> item) {
    if (item == nullptr || item->GetID() == 0) {
        return false;
    }
    const std::uint16_t id = item->GetID();
    const auto existing = m_entries.find(id);
    if (existing != m_entries.end()) {
        DeleteIfOwned(existing->second);
        m_entries.erase(existing);
    }
    m_entries.emplace(id, Entry{item.release(), true});
    return true;
}

bool KM_ItemMap::AllocateID(std::uint16_t& id) {
    // Stopping at 0xFFFF keeps the counter from wrapping to 0, the ID that AddItem refuses.
    if (m_nextAutomaticID == kAutomaticIDsExhausted) {
        return false;
    }
    id = m_nextAutomaticID++;
    return true;
}

KM_ItemABC* KM_ItemMap::FindItem(std::uint16_t id) const {
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : found->second.item;
}

bool KM_ItemMap::RemoveItem(std::uint16_t id) {
    return m_entries.erase(id) != 0;
}

void KM_ItemMap::Clear() {
    for (const auto& entry : m_entries) {
        DeleteIfOwned(entry.second);
    }
    m_entries.clear();
    m_nextAutomaticID = kFirstAutomaticID;
}

void KM_ItemMap::DeleteIfOwned(const Entry& entry) {
    if (entry.owned) {
        delete entry.item;
    }
}
