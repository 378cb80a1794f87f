// The items of one module by 16-bit item ID, in ascending order, with the counter of automatic
// IDs. A module's map owns what it is given; a temporary map of another module's items (the
// conversion's copy maps) only refers to them.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>
#include <map>
#include <memory>

class KVT_CORE_API KM_ItemMap {
public:
    static constexpr std::uint16_t kFirstAutomaticID = 0x8000;
    static constexpr std::uint16_t kAutomaticIDsExhausted = 0xFFFF;

    KM_ItemMap() = default;
    // Deletes the items the map owns; items it only refers to are left alone.
    virtual ~KM_ItemMap();
    KM_ItemMap(const KM_ItemMap&) = delete;
    KM_ItemMap& operator=(const KM_ItemMap&) = delete;

    // Takes the item over. False for a null item, ID 0 or an ID already present: the map stays
    // unchanged and the refused item is deleted, so no caller can leak it.
    bool AddItem(std::unique_ptr<KM_ItemABC> item);
    // Refers to an item that stays another's (a module's). False for a null item or ID 0; an ID
    // already present keeps the first item and still answers true, which the conversion's copy
    // maps rely on when they collect two modules' parameters.
    bool AddItemReference(KM_ItemABC* item);
    // Takes the item over, deleting an item the map owned under the same ID first. False for a
    // null item or ID 0 (the refused item is deleted).
    bool ReplaceItem(std::unique_ptr<KM_ItemABC> item);
    // The next automatic ID, 0x8000 to 0xFFFE; false for good once they are all handed out.
    bool AllocateID(std::uint16_t& id);
    KM_ItemABC* FindItem(std::uint16_t id) const;
    // Erases the entry without deleting the item, which belongs to whoever removed it; false
    // when the ID is absent.
    bool RemoveItem(std::uint16_t id);
    // Deletes every item the map owns, empties it and starts the automatic IDs again.
    void Clear();

    std::size_t Size() const { return m_entries.size(); }

private:
    friend class KM_ItemIteratorABC;
    friend class KM_MapIterator;

    struct Entry {
        KM_ItemABC* item = nullptr;
        bool owned = false;
    };
    using Entries = std::map<std::uint16_t, Entry>;

    static void DeleteIfOwned(const Entry& entry);

    Entries m_entries;
    std::uint16_t m_nextAutomaticID = kFirstAutomaticID;
};
