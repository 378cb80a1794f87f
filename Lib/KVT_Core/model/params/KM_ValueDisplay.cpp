#include "model/params/KM_ValueDisplay.h"

#include "model/params/KM_ValueParam.h"
#include "services/StringCache.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A double read from the start of the text as the C library reads "%lf" in the C locale:
// leading white space, an optional sign, decimal or "0x" hexadecimal digits, an exponent. Any
// locale the GUI sets plays no part.
bool ReadLeadingNumber(const std::string& text, double& number) {
    const char* position = text.c_str();
    const char* end = position + std::char_traits<char>::length(position);
    while (position != end && (*position == ' ' || (*position >= '\t' && *position <= '\r'))) {
        ++position;
    }
    bool negative = false;
    if (position != end && (*position == '+' || *position == '-')) {
        negative = *position == '-';
        ++position;
    }
    if (position == end || *position == '+' || *position == '-') {
        return false;
    }
    double read = 0.0;
    std::from_chars_result result{position, std::errc::invalid_argument};
    if (end - position > 2 && position[0] == '0' && (position[1] == 'x' || position[1] == 'X') &&
        position[2] != '+' && position[2] != '-') {
        result = std::from_chars(position + 2, end, read, std::chars_format::hex);
    }
    if (result.ec == std::errc::invalid_argument) { // not hexadecimal: "0x" reads as 0
        result = std::from_chars(position, end, read, std::chars_format::general);
    }
    if (result.ec == std::errc::invalid_argument) {
        return false;
    }
    if (result.ec == std::errc::result_out_of_range) {
        read = HUGE_VAL; // refused below, as is every number that is not finite
    }
    number = negative ? -read : read;
    return true;
}

} // namespace

KM_ValueDisplay::KM_ValueDisplay() {
    SetItemType(ITEM_TYPE_VALUE_DISPLAY);
}

double KM_ValueDisplay::RoundedToStep(double value) const {
    const double step = m_format.step;
    if (!(step > 0.0)) {
        return value;
    }
    if (value > 0.0) {
        value += step / 2;
    } else if (value < 0.0) {
        value -= step / 2;
    }
    return std::trunc(value / step) * step;
}

bool KM_ValueDisplay::PrintNumber(double value, std::string& text) const {
    const int decimals = m_format.prec % 100;
    // Room for the largest double with 99 decimals: a sign, 309 digits, the point and 99 more.
    char printed[416];
    const int length = std::snprintf(printed, sizeof printed, "%.*f", decimals, value);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof printed) {
        return false;
    }
    text.assign(printed, static_cast<std::size_t>(length));
    return true;
}

bool KM_ValueDisplay::FromRawValue(std::uint32_t raw, std::string& text) {
    const KM_ValueFormat& f = m_format;
    const double value = (static_cast<double>(raw) + f.offset) * f.scale + f.displayOffset;
    return PrintNumber(RoundedToStep(value), text);
}

// A number beyond the raw values may still lie nearer to a step that is one than to any other
// step: -2 on a display of 5-unit steps from 0 is taken as 0, as 2 is.
std::string KM_ValueDisplay::AsShown(const std::string& text) {
    double entered = 0.0;
    std::string nearestStep;
    std::uint32_t raw = 0;
    std::string shown;
    if (IsBeyondRawValues(text) && ReadLeadingNumber(text, entered) &&
        PrintNumber(RoundedToStep(entered), nearestStep) && ToRawValue(nearestStep, raw) &&
        FromRawValue(raw, shown)) {
        return shown;
    }
    return KM_ParamDisplayABC::AsShown(text);
}

KM_ValueDisplay::RawReading KM_ValueDisplay::ReadRawValue(const std::string& text,
                                                          std::uint32_t& raw) const {
    double entered = 0.0;
    if (!ReadLeadingNumber(text, entered) || !std::isfinite(entered) || m_format.scale == 0.0) {
        return RawReading::NotANumber;
    }
    const double value =
        (entered - m_format.displayOffset) / m_format.scale - m_format.offset + 0.5;
    if (std::isnan(value)) {
        return RawReading::NotANumber;
    }
    // Half a raw step beyond either end is beyond it, as 2^32 - 0.5 rounds up to 2^32: a number
    // no raw value stands for is never taken as the nearest end, which a limit would then pass.
    if (value <= 0.0 || value >= 4294967296.0) {
        return RawReading::BeyondRawValues;
    }
    raw = static_cast<std::uint32_t>(value); // toward zero
    return RawReading::Value;
}

bool KM_ValueDisplay::ToRawValue(const std::string& text, std::uint32_t& raw) {
    return ReadRawValue(text, raw) == RawReading::Value;
}

bool KM_ValueDisplay::IsBeyondRawValues(const std::string& text) {
    std::uint32_t raw = 0;
    return ReadRawValue(text, raw) == RawReading::BeyondRawValues;
}

bool KM_ValueDisplay::GetValue(std::string& text, PARAM_CHANGE_INDICATOR& indicator) {
    std::string shown;
    PARAM_CHANGE_INDICATOR state = PARAM_UNCHANGED;
    if (!ReadValueText(shown, state)) {
        return false;
    }
    KM_ValueParam* param = nullptr;
    if (state == PARAM_OUTSIDE_LIMITS && GetParam(&param)) {
        const std::uint32_t kind = param->GetFailedLimitKind();
        const std::string* replacement = kind == KM_LimitABC::Minimum   ? &m_underMin
                                         : kind == KM_LimitABC::Maximum ? &m_overMax
                                                                        : nullptr;
        if (replacement != nullptr && !replacement->empty()) {
            shown = *replacement;
            state = PARAM_UNCHANGED;
        }
    }
    text = shown;
    indicator = state;
    TakeFirstSnapshot(text, indicator);
    return true;
}

bool KM_ValueDisplay::GetLimits(KM_LimitTexts& limits) {
    KM_ValueParamABC* param = nullptr;
    std::uint32_t maximum = 0;
    std::uint32_t minimum = 0;
    if (!GetParam(&param) || !param->GetLimitValues(maximum, minimum)) {
        return false;
    }
    if (m_format.scale < 0) {
        std::swap(maximum, minimum);
    }
    std::string upper;
    std::string lower;
    if (!FromRawValue(maximum, upper) || !FromRawValue(minimum, lower)) {
        return false;
    }
    limits.upper = upper;
    limits.lower = lower;
    return true;
}

bool KM_ValueDisplay::GetUnits(std::string& text) {
    if (m_unitsId == 0) {
        return false;
    }
    const std::string* units = KS_TextCaches::Text().Get(m_unitsId);
    if (units == nullptr) {
        return false;
    }
    text = *units;
    return true;
}
