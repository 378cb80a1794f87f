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

bool KM_ValueDisplay::FromRawValue(std::uint32_t raw, std::string& text) {
    const KM_ValueFormat& f = m_format;
    double value = (static_cast<double>(raw) + f.offset) * f.scale + f.displayOffset;
    if (f.step > 0.0) {
        if (value > 0.0) {
            value += f.step / 2;
        } else if (value < 0.0) {
            value -= f.step / 2;
        }
        value = std::trunc(value / f.step) * f.step;
    }
    const int decimals = f.prec % 100;
    // Room for the largest double with 99 decimals: a sign, 309 digits, the point and 99 more.
    char printed[416];
    const int length = std::snprintf(printed, sizeof printed, "%.*f", decimals, value);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof printed) {
        return false;
    }
    text.assign(printed, static_cast<std::size_t>(length));
    return true;
}

bool KM_ValueDisplay::ToRawValue(const std::string& text, std::uint32_t& raw) {
    double entered = 0.0;
    if (!ReadLeadingNumber(text, entered) || !std::isfinite(entered) || m_format.scale == 0.0) {
        return false;
    }
    const double value =
        (entered - m_format.displayOffset) / m_format.scale - m_format.offset + 0.5;
    if (std::isnan(value)) {
        return false;
    }
    if (value <= 0.0) {
        raw = 0;
    } else if (value >= 4294967295.0) {
        raw = 0xFFFFFFFFu;
    } else {
        raw = static_cast<std::uint32_t>(value); // toward zero
    }
    return true;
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
