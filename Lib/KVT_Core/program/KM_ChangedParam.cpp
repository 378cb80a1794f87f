/*
 * Builds a parameter that is marked changed at construction and refuses to read or write a value,
 * leaving the caller's output arguments as they were.
 */
#include "program/KM_ChangedParam.h"

KM_ChangedParam::KM_ChangedParam() {
    SetItemType(ITEM_TYPE_CHANGED_PARAM);
    SetDebugName("KM_ChangedParam");
    // SetValue refuses its input and marks nothing, so this call is what makes the parameter count
    // as changed.
    SetChanged(true);
}

bool KM_ChangedParam::GetValueAndIndicator(std::uint32_t& /*value*/,
                                           PARAM_CHANGE_INDICATOR& /*indicator*/) {
    return false;
}

bool KM_ChangedParam::GetValue(std::uint32_t& /*value*/) {
    return false;
}

// The change mark is dropped with the value.
bool KM_ChangedParam::SetValue(const std::uint32_t /*value*/, std::uint32_t /*changeMark*/) {
    return false;
}

bool KM_ChangedParam::SetValueAs(const std::uint32_t /*value*/, std::uint32_t /*writer*/,
                                 std::uint32_t /*changeMark*/) {
    return false;
}

bool KM_ChangedParam::GetOriginalValue(std::uint32_t& /*value*/) {
    return false;
}

bool KM_ChangedParam::GetDefaultValue(std::uint32_t& /*value*/) {
    return false;
}

bool KM_ChangedParam::GetLimitValues(std::uint32_t& /*maximum*/, std::uint32_t& /*minimum*/) {
    return false;
}
