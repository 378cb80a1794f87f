// A macro parameter: one number that stands for a combination of up to three value parameters
// of the module (a "drive profile" that sets speed, acceleration and turn rate at once).
#pragma once

#include "KVT_Export.h"
#include "model/params/KM_ParamABC.h"

#include <array>
#include <cstdint>
#include <vector>

class KVT_CORE_API KM_MacroParam : public KM_ValueParamABC {
public:
    static constexpr int kSubParams = 3;

    // One row of the macro table: the macro value stands for every combination of sub-values
    // within the ranges; setting it writes the row's values.
    struct Entry {
        std::uint32_t macroValue = 0;
        std::array<std::uint32_t, kSubParams> low{};
        std::array<std::uint32_t, kSubParams> high{};
        std::array<std::uint32_t, kSubParams> set{};
    };

    // Which value of the sub-parameters ResolveValue combines.
    enum class Mode { Original, Default, Current };

    KM_MacroParam();

    bool SetToDefault() override;
    // Every present sub-parameter has data.
    bool HasData() override;
    // Any present sub-parameter is changed; the macro's own flag is not consulted.
    bool IsChanged() const override;

    bool GetValueAndIndicator(std::uint32_t& value, PARAM_CHANGE_INDICATOR& indicator) override;
    bool GetValue(std::uint32_t& value) override;
    bool SetValue(const std::uint32_t value, std::uint32_t changeMark) override;
    // Writes the sub-values of every row of the value; true when a row matched. Neither the
    // writer nor the macro's own edit right plays a part: the sub-parameters are written as the
    // macro's trusted writer, within their own limits.
    bool SetValueAs(const std::uint32_t value, std::uint32_t writer,
                    std::uint32_t changeMark) override;
    bool GetOriginalValue(std::uint32_t& value) override;
    bool GetDefaultValue(std::uint32_t& value) override;
    // The smallest and largest macro value of the table.
    bool GetLimitValues(std::uint32_t& maximum, std::uint32_t& minimum) override;

    // The macro value of the first row whose ranges hold the sub-values of the mode (a value
    // that cannot be read counts 0), else the fallback with indicator 2. In the current mode
    // the indicator is the largest of the sub-parameters'; 0 in the others. False for an empty
    // table.
    bool ResolveValue(Mode mode, std::uint32_t& value, std::uint32_t& indicator);

    // Filled by the builder; the sub-parameters belong to the module.
    void SetSubParam(int index, KM_ValueParamABC* param);
    KM_ValueParamABC* GetSubParam(int index) const;
    void AddEntry(const Entry& entry) { m_table.push_back(entry); }
    void SetFallbackValue(std::uint32_t value) { m_fallback = value; }

private:
    std::array<KM_ValueParamABC*, kSubParams> m_subParams{};
    std::vector<Entry> m_table;
    std::uint32_t m_fallback = 0;
};
