/*
 * Translates between one macro number and the values of up to three sub-parameters by way of a
 * table of rows. Reading goes through ResolveValue, which collects the sub-values and looks for
 * the first row that holds them; writing goes through SetValueAs, which hands a row's values to
 * the sub-parameters. The macro stores no value of its own, so a read after a write depends on
 * what the sub-parameters then hold. The sub-parameter pointers are not owned and unused places
 * stay null.
 */
#include "model/params/KM_MacroParam.h"

#include "model/params/KM_ValueParam.h"

#include <algorithm>

KM_MacroParam::KM_MacroParam() {
    SetItemType(ITEM_TYPE_MACRO_PARAM);
}

void KM_MacroParam::SetSubParam(int index, KM_ValueParamABC* param) {
    if (index >= 0 && index < kSubParams) {
        m_subParams[static_cast<std::size_t>(index)] = param;
    }
}

KM_ValueParamABC* KM_MacroParam::GetSubParam(int index) const {
    if (index < 0 || index >= kSubParams) {
        return nullptr;
    }
    return m_subParams[static_cast<std::size_t>(index)];
}

bool KM_MacroParam::SetToDefault() {
    return false;
}

// Null places count as having data, so a macro without sub-parameters answers true here and false
// in IsChanged.
bool KM_MacroParam::HasData() {
    return std::all_of(m_subParams.begin(), m_subParams.end(),
                       [](KM_ValueParamABC* sub) { return sub == nullptr || sub->HasData(); });
}

bool KM_MacroParam::IsChanged() const {
    return std::any_of(m_subParams.begin(), m_subParams.end(), [](const KM_ValueParamABC* sub) {
        return sub != nullptr && sub->IsChanged();
    });
}

// Works in two passes: the sub-values are gathered in the wanted mode, then the rows are searched
// in table order. When ranges overlap, the row added first wins, so the order of AddEntry calls
// matters.
bool KM_MacroParam::ResolveValue(Mode mode, std::uint32_t& value, std::uint32_t& indicator) {
    if (m_table.empty()) {
        return false;
    }
    std::array<std::uint32_t, kSubParams> subValues{};
    std::uint32_t largestIndicator = 0;
    for (std::size_t index = 0; index < m_subParams.size(); ++index) {
        KM_ValueParamABC* sub = m_subParams[index];
        if (sub == nullptr) {
            continue;
        }
        std::uint32_t read = 0;
        bool readable = false;
        switch (mode) {
        case Mode::Original:
            readable = sub->GetOriginalValue(read);
            break;
        case Mode::Default:
            readable = sub->GetDefaultValue(read);
            break;
        case Mode::Current: {
            PARAM_CHANGE_INDICATOR subIndicator = PARAM_UNCHANGED;
            readable = sub->GetValueAndIndicator(read, subIndicator);
            if (readable) {
                // The indicators are ordered by their numbers, so the largest is the most
                // pressing: 3 from one sub-parameter and 5 from another give 5.
                largestIndicator =
                    std::max(largestIndicator, static_cast<std::uint32_t>(subIndicator));
            }
            break;
        }
        }
        // An unreadable sub-value still takes part as 0 and can match a row whose low bound is 0.
        subValues[index] = readable ? read : 0;
    }
    for (const Entry& entry : m_table) {
        bool holds = true;
        for (std::size_t index = 0; index < m_subParams.size() && holds; ++index) {
            // A null place puts no condition on the row. With ranges 10 to 20 and 0 to 5,
            // sub-values 15 and 5 match, while 15 and 6 move on to the next row.
            holds = m_subParams[index] == nullptr ||
                    (entry.low[index] <= subValues[index] && subValues[index] <= entry.high[index]);
        }
        if (holds) {
            value = entry.macroValue;
            indicator = largestIndicator;
            return true;
        }
    }
    value = m_fallback;
    indicator = PARAM_UNCHANGED;
    return true;
}

bool KM_MacroParam::GetValueAndIndicator(std::uint32_t& value, PARAM_CHANGE_INDICATOR& indicator) {
    std::uint32_t resolved = 0;
    if (!ResolveValue(Mode::Current, value, resolved)) {
        return false;
    }
    indicator = static_cast<PARAM_CHANGE_INDICATOR>(resolved);
    return true;
}

bool KM_MacroParam::GetValue(std::uint32_t& value) {
    std::uint32_t indicator = 0;
    return ResolveValue(Mode::Current, value, indicator);
}

bool KM_MacroParam::GetOriginalValue(std::uint32_t& value) {
    std::uint32_t indicator = 0;
    return ResolveValue(Mode::Original, value, indicator);
}

bool KM_MacroParam::GetDefaultValue(std::uint32_t& value) {
    std::uint32_t indicator = 0;
    return ResolveValue(Mode::Default, value, indicator);
}

bool KM_MacroParam::SetValue(const std::uint32_t value, std::uint32_t changeMark) {
    return SetValueAs(value, KM_Writer::Anyone, changeMark);
}

// Goes on after the first match, so when several rows share the macro value they are written in
// table order and a later row's values follow an earlier one's.
bool KM_MacroParam::SetValueAs(const std::uint32_t value, std::uint32_t /*writer*/,
                               std::uint32_t changeMark) {
    bool matched = false;
    for (const Entry& entry : m_table) {
        if (entry.macroValue != value) {
            continue;
        }
        matched = true;
        for (std::size_t index = 0; index < m_subParams.size(); ++index) {
            if (m_subParams[index] != nullptr) {
                m_subParams[index]->SetValueAs(entry.set[index], KM_Writer::MacroSubParam,
                                               changeMark);
            }
        }
    }
    return matched;
}

bool KM_MacroParam::GetLimitValues(std::uint32_t& maximum, std::uint32_t& minimum) {
    // The search below returns the end iterator for an empty table, which must not be
    // dereferenced.
    if (m_table.empty()) {
        return false;
    }
    const auto [smallest, largest] =
        std::minmax_element(m_table.begin(), m_table.end(), [](const Entry& a, const Entry& b) {
            return a.macroValue < b.macroValue;
        });
    minimum = smallest->macroValue;
    maximum = largest->macroValue;
    return true;
}
