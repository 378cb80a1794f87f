/*
 * Builds four small items that keep the values given to their constructors, each constructor also
 * setting the item type by which code holding a plain item pointer can tell them apart.
 */
#include "model/items/KM_PublicItems.h"

KM_PublicTarget::KM_PublicTarget(const std::string& publicName, std::uint16_t targetId)
    : m_publicName(publicName), m_targetId(targetId) {
    SetItemType(ITEM_TYPE_PUBLIC_TARGET);
}

KM_PublicLink::KM_PublicLink(std::uint16_t moduleId, const std::string& publicName)
    : m_moduleId(moduleId), m_publicName(publicName) {
    SetItemType(ITEM_TYPE_PUBLIC_LINK);
}

KM_Bitmap::KM_Bitmap(const std::string& bitmapName) : m_bitmapName(bitmapName) {
    SetItemType(ITEM_TYPE_BITMAP);
}

KM_Icon::KM_Icon(std::uint16_t iconNumber) : m_iconNumber(iconNumber) {
    SetItemType(ITEM_TYPE_ICON);
}
