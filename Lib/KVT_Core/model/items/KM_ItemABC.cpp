/*
 * Answers the shared questions about a data-model item: who may see or edit it, what its texts
 * are, and which module it belongs to. Access, sibling look-up and the hash go through the parent
 * module that InitItem sets, with a fallback for an item that has none, while texts come from the
 * KD_Resource singleton. The list variant adds an ordered list of child IDs, which it stores as
 * plain numbers and does not check against the module.
 */
#include "model/items/KM_ItemABC.h"

#include "model/items/KM_Module.h"
#include "services/KD_Resource.h"
#include "services/KS_Security.h"

namespace {

// The access test of a module-less item asks the GUI-mode model with module ID 0.
bool PassesAccessTest(const KM_Module* parent, std::uint16_t mask) {
    if (parent != nullptr) {
        return parent->HasAccess(mask);
    }
    const KS_Security* security = CSingleton<KS_Security>::Instance();
    return security != nullptr && security->HasPermission(0, mask);
}

} // namespace

bool KM_ItemABC::CanView() const {
    return PassesAccessTest(m_parent, m_viewMask);
}

bool KM_ItemABC::CanEdit() const {
    return PassesAccessTest(m_parent, m_editMask);
}

bool KM_ItemABC::GetDescription(std::string& text) {
    text.clear();
    return LookupString(m_descriptionId, TEXT_CLASS_DESCRIPTION, text);
}

bool KM_ItemABC::SaveItemState(std::unique_ptr<KM_ItemABC>& /*saved*/) const {
    return false;
}

bool KM_ItemABC::RestoreItemState(const KM_ItemABC* /*saved*/) {
    return false;
}

bool KM_ItemABC::GetName(std::uint32_t& textId) const {
    textId = m_nameId;
    return m_nameId != 0;
}

bool KM_ItemABC::GetName(std::string& name) const {
    std::string text;
    if (m_nameId != 0 && LookupString(m_nameId, TEXT_CLASS_NAME, text)) {
        name = text;
    } else {
        name = m_debugName;
    }
    return true;
}

bool KM_ItemABC::LookupString(std::uint32_t textId, TEXT_CLASS /*textClass*/,
                              std::string& text) const {
    KD_Resource* resource = CSingleton<KD_Resource>::Instance();
    return resource != nullptr && resource->GetResourceString(textId, text);
}

void KM_ItemABC::SetTextIds(std::uint32_t nameId, std::uint32_t descriptionId) {
    m_nameId = nameId;
    m_descriptionId = descriptionId;
}

// The edit mask comes first; both parameters have the same type, so a swapped call compiles and
// exchanges the two rights.
void KM_ItemABC::SetAccessMasks(std::uint16_t editMask, std::uint16_t viewMask) {
    m_editMask = editMask;
    m_viewMask = viewMask;
}

KM_ItemABC* KM_ItemABC::GetPointerToItem(std::uint16_t id) const {
    return m_parent == nullptr ? nullptr : m_parent->GetItem(id);
}

std::uint32_t KM_ItemABC::GetUniqueHash() const {
    const std::uint32_t moduleId = m_parent == nullptr ? 0 : m_parent->GetModuleID();
    // Module 0x0012 with item 0x8003 gives 0x00128003; without a parent the high half is 0, so the
    // hash is the bare item ID.
    return (moduleId << 16) | m_id;
}

bool KM_ItemABC::SafeCast(KM_ItemABC* item, KM_ItemABC*& out) {
    return CastInRange(item, out, ITEM_TYPE_FIRST, ITEM_TYPE_LAST);
}

// A module's map takes its key from this ID when the item is added, so changing the ID afterwards
// would leave the item filed under the old one.
void KM_ItemABC::InitItem(KM_Module* parent, std::uint16_t id) {
    m_parent = parent;
    m_id = id;
}

bool KM_ItemWithListABC::AddChild(std::uint16_t id) {
    m_children.push_back(id);
    return true;
}

int KM_ItemWithListABC::GetNumChildren() const {
    return static_cast<int>(m_children.size());
}

std::uint16_t KM_ItemWithListABC::GetChild(int index) const {
    // The list itself, not the count a kind reports: a display group the GUI mode may not see
    // counts no children and still answers by index.
    if (index < 0 || static_cast<std::size_t>(index) >= m_children.size()) {
        return 0;
    }
    return m_children[static_cast<std::size_t>(index)];
}

void KM_ItemWithListABC::ClearChildren() {
    m_children.clear();
}

bool KM_ItemWithListABC::SafeCast(KM_ItemABC* item, KM_ItemWithListABC*& out) {
    // Type 36, the module header, lies just past this range and is refused.
    return CastInRange(item, out, ITEM_TYPE_WITH_LIST_FIRST, ITEM_TYPE_WITH_LIST_LAST);
}
