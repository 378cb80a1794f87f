// A value parameter for the model's tests: a value held in the object, readable unless the test
// says otherwise, with any item type code.
#pragma once

#include "model/params/KM_ParamABC.h"

class TestValueParam : public KM_ValueParamABC {
public:
    explicit TestValueParam(std::int32_t type = ITEM_TYPE_VALUE_PARAM, std::uint32_t value = 0)
        : m_value(value) {
        SetItemType(static_cast<ITEM_TYPE>(type));
    }

    bool GetValueAndIndicator(std::uint32_t& value, PARAM_CHANGE_INDICATOR& indicator) override {
        indicator = PARAM_UNCHANGED;
        return GetValue(value);
    }
    bool GetValue(std::uint32_t& value) override {
        value = m_value;
        return m_readable;
    }
    bool SetValue(const std::uint32_t value, std::uint32_t changeMark) override {
        return SetValueAs(value, 0, changeMark);
    }
    bool SetValueAs(const std::uint32_t value, std::uint32_t /*writer*/,
                    std::uint32_t /*changeMark*/) override {
        if (!m_writable || !CanEdit()) {
            return false;
        }
        m_value = value;
        return true;
    }
    bool GetOriginalValue(std::uint32_t& value) override { return GetValue(value); }
    bool GetDefaultValue(std::uint32_t& value) override { return GetValue(value); }
    bool GetLimitValues(std::uint32_t& /*maximum*/, std::uint32_t& /*minimum*/) override {
        return false;
    }

    std::uint32_t m_value;
    bool m_readable = true;
    bool m_writable = true;
};
