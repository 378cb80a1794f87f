// Evaluates arbitrary bytes as a rule text, with a reader and a writer that answer some names.
// Every evaluation must end; an invalid rule leaves the result alone; a second evaluator in the
// same state gives the same answer and the same variables; a value printed in decimal reads back
// unchanged.
#include "model/params/KM_RuleEvaluator.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint32_t kUntouched = 0xDEADBEEFu;

// Names of even length read as their length; the writer takes the names that begin with "W".
bool Read(const char* name, std::uint32_t& value, void*) {
    const std::string text(name);
    if (text.size() % 2 != 0) {
        return false;
    }
    value = static_cast<std::uint32_t>(text.size());
    return true;
}

bool Write(const char* name, std::uint32_t, void*) {
    return name[0] == 'W';
}

struct Outcome {
    bool valid = false;
    std::uint32_t value = kUntouched;
    KM_RuleEvaluator::Variables variables;
};

Outcome Evaluate(const std::string& text, bool withReader, bool withWriter) {
    KM_RuleEvaluator evaluator;
    evaluator.SetVariable("v", 5);
    Outcome outcome;
    outcome.valid = evaluator.Evaluate(outcome.value, text.c_str(), nullptr,
                                       withReader ? &Read : nullptr, withWriter ? &Write : nullptr);
    outcome.variables = evaluator.GetVariables();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte switches the reader and the writer on or off; the rest is the rule, which
    // ends at its first zero byte as a text field would.
    const bool withReader = (data[0] & 1) != 0;
    const bool withWriter = (data[0] & 2) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const Outcome first = Evaluate(text, withReader, withWriter);
    const Outcome second = Evaluate(text, withReader, withWriter);
    if (first.valid != second.valid || first.value != second.value ||
        first.variables != second.variables) {
        std::abort();
    }
    if (!first.valid) {
        if (first.value != kUntouched) {
            std::abort();
        }
        return 0;
    }
    const Outcome printed = Evaluate(std::to_string(first.value), false, false);
    if (!printed.valid || printed.value != first.value) {
        std::abort();
    }
    return 0;
}
