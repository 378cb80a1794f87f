// One operator or keyword of the rule language, and the registration of the language's tokens.
#pragma once

#include "KVT_Export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KM_RuleEvaluator;

// Works out the value of an expression split at its token from the text left and right of it;
// false when the expression is invalid. It evaluates its pieces with the evaluator it is handed,
// whose reader, writer and variables they use.
using KM_RuleHandler = bool (*)(KM_RuleEvaluator& evaluator, std::uint32_t& result,
                                std::string left, std::string right);

struct KVT_CORE_API KM_RuleToken {
    // Matched byte for byte and case-sensitively, blanks included.
    std::string text;
    // Of the text: the right piece starts this many bytes after the token's position.
    std::size_t length = 0;
    KM_RuleHandler handler = nullptr;
    // 1 to 24: a higher class binds more loosely, so the text is split at it first.
    int tokenClass = 0;

    // Registers every token of the language with KM_RuleEvaluator::RegisterToken, one call per
    // token in the order that settles ties. Run once, when the library loads.
    static void RegisterLanguageTokens();
};

// Every token in registration order.
using KM_RuleTokenList = std::vector<KM_RuleToken>;
