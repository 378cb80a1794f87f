// Evaluates the rule texts of displays (whether a cell is shown, its colour, whether it may be
// edited) to one unsigned 32-bit number, by splitting the text at its loosest-binding token.
#pragma once

#include "KVT_Export.h"
#include "model/params/KM_RuleToken.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class KVT_CORE_API KM_RuleEvaluator {
public:
    // Answers true when it knows the name and has written its value.
    using Reader = bool (*)(const char* name, std::uint32_t& value, void* context);
    // Answers true when it has taken the value; false lets the evaluator keep it as a variable.
    using Writer = bool (*)(const char* name, std::uint32_t value, void* context);
    using Variables = std::map<std::string, std::uint32_t>;

    // Rule texts come from a 128-byte field of the module definition. A longer text cannot be a
    // rule and is refused whole, which also bounds how deep the splitting recurses and how long
    // it takes.
    static constexpr std::size_t kMaxRuleLength = 127;

    // The process-wide evaluator whose variables every display rule shares; built when the
    // library loads, its variables emptied when it unloads.
    static KM_RuleEvaluator& Default();

    // Appends a token to the process-wide token list; only the library's load step calls it.
    static void RegisterToken(const char* text, KM_RuleHandler handler, int tokenClass);
    static const KM_RuleTokenList& Tokens();

    // Evaluates a zero-terminated rule text. The context is handed back to the reader and the
    // writer, either of which may be null; all three stay in place until the next evaluation.
    // True with the value in result when the whole text is valid; otherwise false with result
    // untouched (assignments and ClearAll done before the failure stay done).
    bool Evaluate(std::uint32_t& result, const char* text, void* context, Reader reader,
                  Writer writer);

    // One step of the evaluation: the handlers call it for their pieces. An empty text is
    // invalid and sets the value to 0.
    bool EvaluateText(std::uint32_t& value, const std::string& text);

    // A letter, "_", "[" or "]" followed by any of these or digits.
    static bool IsName(const std::string& text);
    // The reader's value of the name when it answers, else the variable's; false when neither.
    bool ReadName(const std::string& name, std::uint32_t& value);
    // Hands the value to the writer; when it does not take it, stores it as a variable.
    void AssignName(const std::string& name, std::uint32_t value);
    // Stores the value under the name, inserting or overwriting.
    void SetVariable(const std::string& name, std::uint32_t value);
    void ClearVariables() { m_variables.clear(); }
    const Variables& GetVariables() const { return m_variables; }

private:
    // The token to split at and its first position in the text; null when no token occurs.
    static const KM_RuleToken* FindToken(const std::string& text, std::size_t& position);
    // False when the token does not stand at the position.
    static bool SplitAtToken(const std::string& text, const KM_RuleToken& token,
                             std::size_t position, std::string& left, std::string& right);
    // A text of digits only, within 32 bits.
    static bool ReadLiteral(const std::string& text, std::uint32_t& value);

    Variables m_variables;
    void* m_context = nullptr;
    Reader m_reader = nullptr;
    Writer m_writer = nullptr;
};
