/*
 * Builds a line of text on the first read and serves later reads from the shared text-line cache
 * under the item's unique hash, until the destructor removes the entry. Text and unit are looked
 * up by id in the text cache, and writing is refused.
 */
#include "model/params/KM_TxtDisplay.h"

#include "services/StringCache.h"

#include <memory>

KM_TxtDisplay::KM_TxtDisplay() {
    SetItemType(ITEM_TYPE_TXT_DISPLAY);
}

KM_TxtDisplay::~KM_TxtDisplay() {
    KS_TextCaches::TextLine().Remove(GetUniqueHash());
}

bool KM_TxtDisplay::CanView() const {
    return KM_ItemABC::CanView() && ShowIfAllows();
}

bool KM_TxtDisplay::CanEdit() const {
    return false;
}

PARAM_COLOUR KM_TxtDisplay::Colour() const {
    return m_labelled != nullptr ? m_labelled->Colour() : KM_ParamDisplayABC::Colour();
}

std::string KM_TxtDisplay::BuildText() const {
    std::uint32_t nameId = 0;
    // GetName only decides whether the cache is asked; the text itself is found by m_textId. A
    // failed lookup falls back to the debug name, and a missing unit adds no brackets: "Delay"
    // with unit "ms" gives "Delay (ms)".
    const std::string* found = GetName(nameId) ? KS_TextCaches::Text().Get(m_textId) : nullptr;
    std::string text = found != nullptr ? *found : DebugName();
    const std::string* units = m_unitsId == 0 ? nullptr : KS_TextCaches::Text().Get(m_unitsId);
    if (units != nullptr) {
        text += " (" + *units + ")";
    }
    return text;
}

bool KM_TxtDisplay::GetValue(std::string& text, PARAM_CHANGE_INDICATOR& indicator) {
    indicator = PARAM_UNCHANGED;
    StringCache& lines = KS_TextCaches::TextLine();
    const std::uint32_t hash = GetUniqueHash();
    if (const std::string* cached = lines.Get(hash)) {
        text = *cached;
        return true;
    }
    text = BuildText();
    lines.Insert(hash, new std::string(text));
    return true;
}

bool KM_TxtDisplay::GetInfoValue(std::string& text) {
    text.clear();
    return true;
}

bool KM_TxtDisplay::SetValue(const std::string& /*text*/) {
    return false;
}
