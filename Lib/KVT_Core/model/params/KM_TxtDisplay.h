// A fixed line of text in a display table: a heading, a note, or the label in front of a
// parameter display, with its unit in brackets.
#pragma once

#include "KVT_Export.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <cstdint>
#include <string>

class KVT_CORE_API KM_TxtDisplay : public KM_ParamDisplayABC {
public:
    KM_TxtDisplay();
    // Takes its built text out of the text-line cache.
    ~KM_TxtDisplay() override;
    KM_TxtDisplay(const KM_TxtDisplay&) = default;
    KM_TxtDisplay& operator=(const KM_TxtDisplay&) = default;

    // Its own view mask, then the ShowIf rule.
    bool CanView() const override;
    // Never editable.
    bool CanEdit() const override;
    // The labelled display's colour, else the rule's.
    PARAM_COLOUR Colour() const override;
    // The text (the debug name when it has none) and " (unit)", built once and cached by the
    // item's unique hash; indicator 2. Always true.
    bool GetValue(std::string& text, PARAM_CHANGE_INDICATOR& indicator) override;
    // An empty text.
    bool GetInfoValue(std::string& text) override;
    // A text line has no parameter.
    bool SetValue(const std::string& text) override;

    void SetTextID(std::uint32_t textId) { m_textId = textId; }
    std::uint32_t GetTextID() const { return m_textId; }
    void SetUnitsTextID(std::uint32_t textId) { m_unitsId = textId; }
    // The display this text labels, which belongs to the same module; null for a plain line.
    void SetLabelledDisplay(KM_ParamDisplayABC* display) { m_labelled = display; }
    KM_ParamDisplayABC* GetLabelledDisplay() const { return m_labelled; }

private:
    std::string BuildText() const;

    std::uint32_t m_textId = 0;
    std::uint32_t m_unitsId = 0;
    KM_ParamDisplayABC* m_labelled = nullptr;
};
