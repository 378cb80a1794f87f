// A conversion form the test answers for: its modules and targets, its results in turn, its
// failure list, and each conversion asked of it.
#pragma once

#include "commands/ConversionForms.h"

#include <deque>
#include <string>
#include <tuple>
#include <vector>

namespace stand_in_conversion {

using Call = std::tuple<std::string, std::string, std::string, bool>;

// Answers the dialogs as the test says and records each conversion asked for.
class StandInForm : public ConversionForm {
public:
    explicit StandInForm(ConversionKind kind) : m_kind(kind) {}

    ConversionKind Kind() const override { return m_kind; }
    bool LoadInfo(std::vector<ConversionInfoStruct>& infos) override {
        infos = this->infos;
        return !infos.empty();
    }
    CONVERSION_RESULT Convert(const std::string& module, const std::string& from,
                              const std::string& to, bool force) override {
        calls.emplace_back(module, from, to, force);
        const CONVERSION_RESULT result = results.empty() ? CONVERSION_DONE : results.front();
        if (!results.empty()) {
            results.pop_front();
        }
        return result;
    }
    const std::vector<ConversionFailureStruct>* Failures(std::string& module, std::string& from,
                                                         std::string& to) const override {
        module = "QV2 Power Module";
        from = "40 A";
        to = "60 A";
        return &failures;
    }

    std::vector<ConversionInfoStruct> infos;
    std::deque<CONVERSION_RESULT> results;
    std::vector<ConversionFailureStruct> failures;
    std::vector<Call> calls;

private:
    ConversionKind m_kind;
};

} // namespace stand_in_conversion
