// Shows a value parameter as a decimal number: raw value plus offset, times scale, plus the
// display offset, rounded to the step and printed with a fixed number of decimals.
#pragma once

#include "KVT_Export.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <cstdint>
#include <string>

// How a raw value becomes a displayed number.
struct KVT_CORE_API KM_ValueFormat {
    double scale = 1.0;
    double offset = 0.0;
    double displayOffset = 0.0;
    std::uint16_t prec = 0; // decimals, modulo 100
    double step = 1.0;      // 0 or less: no rounding to a step
};

class KVT_CORE_API KM_ValueDisplay : public KM_ParamDisplayABC {
public:
    KM_ValueDisplay();

    // The number, or the over-maximum or under-minimum text (with indicator 2) for a value
    // outside a limit of that kind when the text is not empty.
    bool GetValue(std::string& text, PARAM_CHANGE_INDICATOR& indicator) override;
    // The texts of the parameter's limits; a negative scale swaps them, so upper is always the
    // larger displayed number.
    bool GetLimits(KM_LimitTexts& limits) override;
    bool GetUnits(std::string& text) override;
    // Reads a number from the start of the text and rounds it half up to a raw value; false for
    // no number, a number that is not finite, a scale of 0, or a number beyond the raw values.
    bool ToRawValue(const std::string& text, std::uint32_t& raw) override;
    // A number that rounds below 0 or above 2^32 - 1 (a half at either end rounds outward).
    bool IsBeyondRawValues(const std::string& text) override;
    bool FromRawValue(std::uint32_t raw, std::string& text) override;

    void SetFormat(const KM_ValueFormat& format) { m_format = format; }
    const KM_ValueFormat& GetFormat() const { return m_format; }
    void SetUnitsTextID(std::uint32_t textId) { m_unitsId = textId; }
    void SetOverMaxText(const std::string& text) { m_overMax = text; }
    void SetUnderMinText(const std::string& text) { m_underMin = text; }

protected:
    std::string AsShown(const std::string& text) override;

private:
    // The value rounded half away from zero to the step; the value itself for a step of 0 or
    // less (or no number).
    double RoundedToStep(double value) const;
    // The value with the format's decimals.
    bool PrintNumber(double value, std::string& text) const;

    enum class RawReading { Value, NotANumber, BeyondRawValues };
    // The raw value of the text; raw is left alone unless the reading is a value.
    RawReading ReadRawValue(const std::string& text, std::uint32_t& raw) const;

    KM_ValueFormat m_format;
    std::uint32_t m_unitsId = 0;
    std::string m_overMax;
    std::string m_underMin;
};
