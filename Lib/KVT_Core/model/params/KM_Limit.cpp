/*
 * Tests unsigned 32-bit values against a minimum or a maximum. CheckAgainstLimit and Keeps both
 * take the number from the virtual GetLimit and leave the comparison to KindKeeps, so a new sort
 * of limit only has to supply GetLimit. A linked limit reads the other parameter on every call and
 * so follows its current value.
 */
#include "model/params/KM_Limit.h"

#include "model/items/KM_ItemMap.h"
#include "model/params/KM_ValueParam.h"
#include "services/KP_Errors.h"
#include "services/KS_Log.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char kLimitSource[] = "Lib\\KVT_Core\\KM_LimitABC";

// The failure text; the limit and the value are printed as the log has always shown them.
std::string FailureText(std::uint32_t kind, std::uint32_t limit, std::uint32_t value) {
    // The longest text, with two eleven-character numbers, fits the buffer. Numbers print as
    // signed, so a limit of 4294967295 appears as -1 though the comparison is unsigned.
    char text[96];
    if (kind == KM_LimitABC::Minimum) {
        std::snprintf(text, sizeof text, "Limits Failure: minLimit = %d, value = %d",
                      static_cast<std::int32_t>(limit), static_cast<std::int32_t>(value));
    } else {
        std::snprintf(text, sizeof text, "Limits Failure: maxLimit = %d, value = %d",
                      static_cast<std::int32_t>(limit), static_cast<std::int32_t>(value));
    }
    return text;
}

// Both bounds are inclusive: a value of 10 keeps a minimum of 10 and a maximum of 10.
bool KindKeeps(std::uint32_t kind, std::uint32_t limit, std::uint32_t value) {
    switch (kind) {
    case KM_LimitABC::Minimum:
        return limit <= value;
    case KM_LimitABC::Maximum:
        return value <= limit;
    default:
        return true;
    }
}

} // namespace

bool KM_LimitABC::CheckAgainstLimit(std::uint32_t value, std::uint32_t& kind) {
    KP_ErrorInfoScope scope("KM_LimitABC::CheckAgainstLimit");
    // Set before any test, so the caller learns the kind on success as well.
    kind = m_kind;
    std::uint32_t limit = 0;
    if (m_kind == None || !GetLimit(limit) || KindKeeps(m_kind, limit, value)) {
        scope.SetSuccess();
        return true;
    }
    const std::string text = FailureText(m_kind, limit, value);
    if (KS_Log* log = CSingleton<KS_Log>::Instance()) {
        log->Msg(kLimitSource, KS_LogType::I, "CheckAgainstLimit: %s\n", text.c_str());
    }
    scope.AddText("", text);
    return false;
}

bool KM_LimitABC::Keeps(std::uint32_t value) {
    std::uint32_t limit = 0;
    return m_kind == None || !GetLimit(limit) || KindKeeps(m_kind, limit, value);
}

bool KM_FixedLimit::GetLimit(std::uint32_t& limit) {
    limit = m_limit;
    return true;
}

bool KM_LinkedLimit::GetLimit(std::uint32_t& limit) {
    KM_ItemABC* item = m_items == nullptr ? nullptr : m_items->FindItem(m_linkedId);
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_VALUE_PARAM) {
        return false;
    }
    std::uint32_t linked = 0;
    if (!static_cast<KM_ValueParam*>(item)->GetValue(linked)) {
        return false;
    }
    // The added 0.5 makes the later truncation round half up: 5 x 0.5 + 0 + 0.5 is 3.0 and gives
    // 3.
    const double computed = static_cast<double>(linked) * m_scale + m_offset + 0.5;
    // NaN fails both range tests below and would reach the integer conversion, which is undefined
    // for it.
    if (std::isnan(computed)) {
        return false;
    }
    constexpr double kLargest = 4294967295.0;
    if (computed <= 0.0) {
        limit = 0;
    } else if (computed >= kLargest) {
        limit = 0xFFFFFFFFu;
    } else {
        limit = static_cast<std::uint32_t>(computed); // toward zero
    }
    return true;
}
