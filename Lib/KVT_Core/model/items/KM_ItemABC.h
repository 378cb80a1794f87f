// The base of every item of a module's data model (parameters, displays, segments, blocks,
// tables, properties...): its kind, texts, access masks, owner, ID and state bits; and the base
// of the items that keep an ordered list of child item IDs.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KM_Module;

class KVT_CORE_API KM_ItemABC {
public:
    KM_ItemABC() = default;
    virtual ~KM_ItemABC() = default;
    // Copies every field, parent, ID and flags included.
    KM_ItemABC(const KM_ItemABC&) = default;
    KM_ItemABC& operator=(const KM_ItemABC&) = default;

    // The module-level access test with the view or the edit mask; a mask of 0 passes only
    // while the test is switched off.
    virtual bool CanView() const;
    virtual bool CanEdit() const;
    // Empties the text, then the text library's text of the description; the look-up's result.
    virtual bool GetDescription(std::string& text);
    // A kind that can keep a copy of its state overrides both; the base keeps nothing.
    virtual bool SaveItemState(std::unique_ptr<KM_ItemABC>& saved) const;
    virtual bool RestoreItemState(const KM_ItemABC* saved);

    ITEM_TYPE GetItemType() const { return m_itemType; }
    std::uint16_t GetID() const { return m_id; }
    KM_Module* GetParent() const { return m_parent; }

    ITEM_FLAGS GetFlags() const { return m_flags; }
    bool IsFlagSet(ITEM_FLAGS mask) const { return (m_flags & mask) != 0; }
    bool AllFlagsAreSet(ITEM_FLAGS mask) const { return (m_flags & mask) == mask; }
    // flags = (flags AND keep) OR set. Const: the state bits are bookkeeping, not the item's
    // value.
    void ModifyFlags(ITEM_FLAGS keep, ITEM_FLAGS set) const { m_flags = (m_flags & keep) | set; }

    const std::string& DebugName() const { return m_debugName; }
    void SetDebugName(const std::string& name) { m_debugName = name; }
    // The name text id; true when it is not 0.
    bool GetName(std::uint32_t& textId) const;
    // The text library's text of the name, else the debug name; always true.
    bool GetName(std::string& name) const;
    bool LookupString(std::uint32_t textId, TEXT_CLASS textClass, std::string& text) const;

    void SetTextIds(std::uint32_t nameId, std::uint32_t descriptionId);
    std::uint32_t GetDescriptionId() const { return m_descriptionId; }
    // A display placed in a display row is shown with the row's description.
    void SetDescriptionId(std::uint32_t descriptionId) { m_descriptionId = descriptionId; }

    // Whether the item was visible when its visibility was last looked at: the program view
    // compares it with CanView to learn that the view must be rebuilt. False when made.
    bool GetLastVisibility() const { return m_lastVisibility; }
    void SetLastVisibility(bool visible) { m_lastVisibility = visible; }
    void SetAccessMasks(std::uint16_t editMask, std::uint16_t viewMask);
    std::uint16_t GetEditMask() const { return m_editMask; }
    std::uint16_t GetViewMask() const { return m_viewMask; }

    // The item of that ID in the same module, or null.
    KM_ItemABC* GetPointerToItem(std::uint16_t id) const;
    // (module ID << 16) OR item ID: unique within a program.
    std::uint32_t GetUniqueHash() const;

    // Accepts every valid item type, 1 to 52.
    static bool SafeCast(KM_ItemABC* item, KM_ItemABC*& out);

    // Gives the item its module and ID, before it is added to the module's map; called by
    // whoever hands out the ID (the builder, the program, the module's own late additions).
    void InitItem(KM_Module* parent, std::uint16_t id);

protected:
    // Each concrete constructor sets its own kind, after its base's.
    void SetItemType(ITEM_TYPE type) { m_itemType = type; }

    // Stores the item in out when it is not null and its type lies in [low, high]; else null.
    template <class Target>
    static bool CastInRange(KM_ItemABC* item, Target*& out, std::int32_t low, std::int32_t high) {
        const bool accepted =
            item != nullptr && item->m_itemType >= low && item->m_itemType <= high;
        out = accepted ? static_cast<Target*>(item) : nullptr;
        return accepted;
    }

private:
    ITEM_TYPE m_itemType = ITEM_TYPE_NONE;
    std::uint32_t m_nameId = 0;
    std::uint32_t m_descriptionId = 0;
    std::uint16_t m_editMask = 0;
    std::uint16_t m_viewMask = 0;
    std::string m_debugName = "<null>";
    KM_Module* m_parent = nullptr;
    std::uint16_t m_id = 0;
    mutable ITEM_FLAGS m_flags = KM_ItemFlag::Exists;
    bool m_lastVisibility = false;
};

// An item with a related item's ID and an ordered list of child item IDs (segments list their
// parameters, blocks their segments, groups their rows...).
class KVT_CORE_API KM_ItemWithListABC : public KM_ItemABC {
public:
    // Appends the ID; duplicates are kept. Always true.
    virtual bool AddChild(std::uint16_t id);
    virtual int GetNumChildren() const;
    // The ID at the index, or 0 outside the list.
    virtual std::uint16_t GetChild(int index) const;
    virtual void ClearChildren();

    std::uint16_t GetReferenceID() const { return m_referenceId; }
    void SetReferenceID(std::uint16_t id) { m_referenceId = id; }

    // Accepts item types 28 to 35.
    static bool SafeCast(KM_ItemABC* item, KM_ItemWithListABC*& out);

private:
    std::uint16_t m_referenceId = 0;
    std::vector<std::uint16_t> m_children;
};
