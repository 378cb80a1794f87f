/*
 * Supplies what the GUI's tables ask of groups, rows and module headers: titles, header switches
 * and visibility. A group's title is cached under its unique hash and removed when the group is
 * destroyed, while a module header asks its module for the name on each call. A row's visibility
 * is worked out from its children whenever it is asked for.
 */
#include "model/items/KM_DisplayGroup.h"

#include "model/items/KM_Module.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "services/StringCache.h"

KM_DisplayGroup::KM_DisplayGroup() {
    SetItemType(ITEM_TYPE_DISPLAY_GROUP);
}

KM_DisplayGroup::~KM_DisplayGroup() {
    // GetName looks titles up by hash alone, so an entry left behind could give its title to a
    // later group with the same hash.
    KS_TextCaches::GroupName().Remove(GetUniqueHash());
}

int KM_DisplayGroup::GetNumChildren() const {
    return CanView() ? KM_ItemWithListABC::GetNumChildren() : 0;
}

bool KM_DisplayGroup::IsDisplayGroup() const {
    return true;
}

bool KM_DisplayGroup::GetName(std::string& title) const {
    StringCache& names = KS_TextCaches::GroupName();
    const std::uint32_t hash = GetUniqueHash();
    if (const std::string* cached = names.Get(hash)) {
        title = *cached;
        return true;
    }
    std::string name;
    KM_ItemABC::GetName(name);
    names.Insert(hash, new std::string(name));
    title = name;
    return true;
}

bool KM_DisplayGroup::HasHeaderRow() const {
    return m_headerRow != 0;
}

bool KM_DisplayGroup::HasHeaderColumn() const {
    return m_headerColumn != 0;
}

bool KM_DisplayGroup::SafeCast(KM_ItemABC* item, KM_DisplayGroup*& out) {
    return CastInRange(item, out, ITEM_TYPE_DISPLAY_GROUP, ITEM_TYPE_DISPLAY_GROUP);
}

KM_DisplayRow::KM_DisplayRow() {
    SetItemType(ITEM_TYPE_DISPLAY_ROW);
}

bool KM_DisplayRow::CanView() const {
    if (!KM_ItemABC::CanView()) {
        return false;
    }
    bool holdsDisplay = false;
    for (int index = 0; index < KM_ItemWithListABC::GetNumChildren(); ++index) {
        KM_ParamDisplayABC* display = nullptr;
        if (KM_ParamDisplayABC::SafeCast(GetPointerToItem(GetChild(index)), display)) {
            holdsDisplay = true;
            if (display->CanView()) {
                return true;
            }
        }
    }
    // Reached when no display is visible: a row whose two displays are both hidden disappears,
    // while a row without displays stays.
    return !holdsDisplay;
}

KM_ModuleHeader::KM_ModuleHeader(KM_Module* module) : m_module(module) {
    InitItem(module, 0);
    SetItemType(ITEM_TYPE_DISPLAY_GROUP);
    SetItemType(ITEM_TYPE_MODULE_HEADER);
}

int KM_ModuleHeader::GetNumChildren() const {
    return 0;
}

bool KM_ModuleHeader::IsDisplayGroup() const {
    return true;
}

bool KM_ModuleHeader::GetName(std::string& title) const {
    // Without a module the title is left as the caller passed it, and the answer is still true.
    if (m_module != nullptr) {
        m_module->GetModuleStrings(&title, nullptr, nullptr);
    }
    return true;
}

bool KM_ModuleHeader::HasHeaderRow() const {
    return false;
}

bool KM_ModuleHeader::HasHeaderColumn() const {
    return false;
}
