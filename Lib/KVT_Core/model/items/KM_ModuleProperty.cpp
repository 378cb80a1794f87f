/*
 * Gives each kind of module property its item type and its copy operation. Each CopyFrom passes
 * its own value member to the base template, which compares item types before it casts, so the
 * type set in the constructor is what makes that cast valid.
 */
#include "model/items/KM_ModuleProperty.h"

bool KM_ModulePropertyABC::SafeCast(KM_ItemABC* item, KM_ModulePropertyABC*& out) {
    return CastInRange(item, out, ITEM_TYPE_PROPERTY_FIRST, ITEM_TYPE_PROPERTY_LAST);
}

KM_ModulePropertyWords::KM_ModulePropertyWords(std::uint32_t propertyId)
    : KM_ModulePropertyABC(propertyId) {
    SetItemType(ITEM_TYPE_PROPERTY_WORDS);
}

bool KM_ModulePropertyWords::CopyFrom(const KM_ModulePropertyABC* source) {
    return CopyValueFrom(source, &KM_ModulePropertyWords::m_words);
}

void KM_ModulePropertyWords::SetWords(std::uint32_t count, const std::uint16_t* words) {
    if (words == nullptr) {
        m_words.clear();
        return;
    }
    // The words must not lie in this property's own array, because assign may overwrite or free
    // that storage while copying.
    m_words.assign(words, words + count);
}

KM_ModulePropertyString::KM_ModulePropertyString(std::uint32_t propertyId)
    : KM_ModulePropertyABC(propertyId) {
    SetItemType(ITEM_TYPE_PROPERTY_STRING);
}

bool KM_ModulePropertyString::CopyFrom(const KM_ModulePropertyABC* source) {
    return CopyValueFrom(source, &KM_ModulePropertyString::m_text);
}

KM_ModulePropertyItemID::KM_ModulePropertyItemID(std::uint32_t propertyId)
    : KM_ModulePropertyABC(propertyId) {
    SetItemType(ITEM_TYPE_PROPERTY_ITEM_ID);
}

bool KM_ModulePropertyItemID::CopyFrom(const KM_ModulePropertyABC* source) {
    return CopyValueFrom(source, &KM_ModulePropertyItemID::m_itemId);
}
