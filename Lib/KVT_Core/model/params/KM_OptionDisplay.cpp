/*
 * Converts between raw values and option texts by searching the option list in order. Both
 * conversions and GetDescription call RefreshTexts first, so they work with the texts of the
 * current language. m_optionTexts holds pointers into m_options, so each step that changes or
 * copies the list must end by rebuilding them through PointAtOptionTexts.
 */
#include "model/params/KM_OptionDisplay.h"

#include "services/StringCache.h"

namespace {

// The text cache's text of the id, else the default.
const std::string& TextOr(std::uint32_t textId, const std::string& fallback) {
    // A text id of 0 means the option has no library text, so the cache is not asked.
    const std::string* text = textId == 0 ? nullptr : KS_TextCaches::Text().Get(textId);
    return text == nullptr ? fallback : *text;
}

} // namespace

KM_OptionDisplay::KM_OptionDisplay() {
    SetItemType(ITEM_TYPE_OPTION_DISPLAY);
}

KM_OptionDisplay::KM_OptionDisplay(const KM_OptionDisplay& other)
    : KM_ParamDisplayABC(other), m_defaultTextId(other.m_defaultTextId),
      m_defaultText(other.m_defaultText), m_noMatchText(other.m_noMatchText),
      m_options(other.m_options) {
    // The pointers are rebuilt, not copied, since the other object's pointers would lead to its
    // own strings and dangle once it is gone.
    PointAtOptionTexts();
}

KM_OptionDisplay& KM_OptionDisplay::operator=(const KM_OptionDisplay& other) {
    if (this != &other) {
        KM_ParamDisplayABC::operator=(other);
        m_defaultTextId = other.m_defaultTextId;
        m_defaultText = other.m_defaultText;
        m_noMatchText = other.m_noMatchText;
        m_options = other.m_options;
        PointAtOptionTexts();
    }
    return *this;
}

void KM_OptionDisplay::PointAtOptionTexts() {
    m_optionTexts.clear();
    for (const OPTION_ENTRY& option : m_options) {
        m_optionTexts.push_back(&option.text);
    }
}

void KM_OptionDisplay::SetDefaultText(std::uint32_t textId, const std::string& text) {
    m_defaultTextId = textId;
    m_defaultText = text;
}

void KM_OptionDisplay::AddOption(const OPTION_ENTRY& option) {
    m_options.push_back(option);
    PointAtOptionTexts(); // the vector may have moved
}

void KM_OptionDisplay::RefreshTexts() {
    for (OPTION_ENTRY& option : m_options) {
        option.text = TextOr(option.textId, option.defaultText);
        // An option without an info text takes the display's description id. The id is stored in
        // the option, so later refreshes find it set and leave it.
        if (option.infoTextId == 0) {
            option.infoTextId = GetDescriptionId();
        }
    }
    PointAtOptionTexts();
    m_noMatchText = TextOr(m_defaultTextId, m_defaultText);
}

bool KM_OptionDisplay::FromRawValue(std::uint32_t raw, std::string& text) {
    RefreshTexts();
    for (const OPTION_ENTRY& option : m_options) {
        if (option.value == raw) {
            text = option.text;
            return true;
        }
    }
    text = m_noMatchText;
    return true;
}

// With two options of the same text, the earlier one's value is returned. On a miss raw is left
// untouched.
bool KM_OptionDisplay::ToRawValue(const std::string& text, std::uint32_t& raw) {
    RefreshTexts();
    for (const OPTION_ENTRY& option : m_options) {
        if (option.text == text) {
            raw = option.value;
            return true;
        }
    }
    return false;
}

bool KM_OptionDisplay::GetDescription(std::string& text) {
    RefreshTexts();
    text.clear();
    // The display's own description stands unless the parameter can be read and its value is among
    // the options.
    std::uint32_t textId = GetDescriptionId();
    KM_ValueParamABC* param = nullptr;
    std::uint32_t value = 0;
    if (GetParam(&param) && param->GetValue(value)) {
        for (const OPTION_ENTRY& option : m_options) {
            if (option.value == value) {
                textId = option.infoTextId;
                break;
            }
        }
    }
    return LookupString(textId, TEXT_CLASS_DESCRIPTION, text);
}
