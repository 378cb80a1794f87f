// The marker a program gives each of its modules so that a freshly opened program reports
// itself changed until its change indicators are cleared: a value parameter that is changed from
// the start and has no value.
#pragma once

#include "KVT_Export.h"
#include "model/params/KM_ParamABC.h"

class KVT_CORE_API KM_ChangedParam : public KM_ValueParamABC {
public:
    KM_ChangedParam();

    // It has no value: every value operation answers false and changes nothing.
    bool GetValueAndIndicator(std::uint32_t& value, PARAM_CHANGE_INDICATOR& indicator) override;
    bool GetValue(std::uint32_t& value) override;
    bool SetValue(const std::uint32_t value, std::uint32_t changeMark) override;
    bool SetValueAs(const std::uint32_t value, std::uint32_t writer,
                    std::uint32_t changeMark) override;
    bool GetOriginalValue(std::uint32_t& value) override;
    bool GetDefaultValue(std::uint32_t& value) override;
    bool GetLimitValues(std::uint32_t& maximum, std::uint32_t& minimum) override;
};
