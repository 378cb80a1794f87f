// Shows a value parameter as one of a list of option texts ("Off", "Slow", "Fast"), in the
// current language.
#pragma once

#include "KVT_Export.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <cstdint>
#include <string>
#include <vector>

// One option: the raw value and its text (from the text library, else the default text).
struct KVT_CORE_API OPTION_ENTRY {
    std::uint32_t value = 0;
    std::uint32_t textId = 0;
    std::string defaultText;
    std::string text;
    std::uint32_t infoTextId = 0;
};

class KVT_CORE_API KM_OptionDisplay : public KM_ParamDisplayABC {
public:
    KM_OptionDisplay();
    // A copy's option texts point at its own options.
    KM_OptionDisplay(const KM_OptionDisplay& other);
    KM_OptionDisplay& operator=(const KM_OptionDisplay& other);

    // The info text of the option of the current value, else the display's description.
    bool GetDescription(std::string& text) override;
    // The text of the first option of the value, else the no-match text. Always true.
    bool FromRawValue(std::uint32_t raw, std::string& text) override;
    // The value of the first option whose text is exactly the text.
    bool ToRawValue(const std::string& text, std::uint32_t& raw) override;

    // Takes every option's text and the no-match text in the current language anew and rebuilds
    // m_optionTexts.
    void RefreshTexts();

    void SetDefaultText(std::uint32_t textId, const std::string& text);
    void AddOption(const OPTION_ENTRY& option);
    const std::vector<OPTION_ENTRY>& GetOptions() const { return m_options; }
    const std::string& GetNoMatchText() const { return m_noMatchText; }

    // The text of each option in option order, for the GUI's selection list; valid until the
    // next conversion or change of the options.
    std::vector<const std::string*> m_optionTexts;

private:
    void PointAtOptionTexts();

    std::uint32_t m_defaultTextId = 0;
    std::string m_defaultText;
    std::string m_noMatchText;
    std::vector<OPTION_ENTRY> m_options;
};
