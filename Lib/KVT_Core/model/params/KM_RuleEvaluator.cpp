/*
 * Turns a rule text into one unsigned 32-bit number by splitting it recursively. Evaluate keeps
 * the caller's context, reader and writer in the object and passes the text to EvaluateText, which
 * splits it at the token FindToken chooses and leaves the rest to that token's handler. The
 * handler calls EvaluateText again for its pieces, until a piece holds no token and is read as a
 * name or a decimal literal. The token list must be filled before the first evaluation, since
 * without it a text such as 1+2 is neither name nor literal.
 */
#include "model/params/KM_RuleEvaluator.h"

#include "model/KM_ModelObjects.h"

#include <cstring>
#include <limits>
#include <utility>

namespace {

// Brackets count as letters, so a[2] is one plain name and not an indexing.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '[' || c == ']';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

KM_RuleEvaluator& KM_RuleEvaluator::Default() {
    return KM_ModelObjects::Process().RuleEvaluator();
}

void KM_RuleEvaluator::RegisterToken(const char* text, KM_RuleHandler handler, int tokenClass) {
    KM_ModelObjects::Process().RuleTokens().push_back(
        KM_RuleToken{text, std::strlen(text), handler, tokenClass});
}

const KM_RuleTokenList& KM_RuleEvaluator::Tokens() {
    return KM_ModelObjects::Process().RuleTokens();
}

bool KM_RuleEvaluator::Evaluate(std::uint32_t& result, const char* text, void* context,
                                Reader reader, Writer writer) {
    // Stored before the text is checked, so a refused text replaces them too. Handlers are given
    // none of the three and reach them through ReadName and AssignName.
    m_context = context;
    m_reader = reader;
    m_writer = writer;
    if (text == nullptr) {
        return false;
    }
    // Looks at no more than 128 bytes: a field with no zero among them gives 128 and is refused
    // without reading on.
    const std::size_t length = strnlen(text, kMaxRuleLength + 1);
    if (length > kMaxRuleLength) {
        return false;
    }
    std::uint32_t value = 0;
    if (!EvaluateText(value, std::string(text, length))) {
        return false;
    }
    result = value;
    return true;
}

bool KM_RuleEvaluator::EvaluateText(std::uint32_t& value, const std::string& text) {
    if (text.empty()) {
        value = 0;
        return false;
    }
    std::size_t position = 0;
    if (const KM_RuleToken* token = FindToken(text, position)) {
        std::string left;
        std::string right;
        if (!SplitAtToken(text, *token, position, left, right)) {
            return false;
        }
        return token->handler(*this, value, std::move(left), std::move(right));
    }
    if (IsName(text)) {
        return ReadName(text, value);
    }
    return ReadLiteral(text, value);
}

// Every token's first occurrence counts, wherever it stands (inside a name, a group or another
// token): the highest class wins, then the position furthest right, then the earlier
// registration.
const KM_RuleToken* KM_RuleEvaluator::FindToken(const std::string& text, std::size_t& position) {
    const KM_RuleToken* chosen = nullptr;
    for (const KM_RuleToken& token : Tokens()) {
        const std::size_t found = text.find(token.text);
        if (found == std::string::npos) {
            continue;
        }
        // In 2+3*4 the "+" of class 5 beats the "*" of class 4, giving 2+12 = 14. In 7-2+1 both
        // tokens have class 5 and the "+" stands further right, giving 5+1 = 6.
        if (chosen == nullptr || token.tokenClass > chosen->tokenClass ||
            (token.tokenClass == chosen->tokenClass && found > position)) {
            chosen = &token;
            position = found;
        }
    }
    return chosen;
}

bool KM_RuleEvaluator::SplitAtToken(const std::string& text, const KM_RuleToken& token,
                                    std::size_t position, std::string& left, std::string& right) {
    // The size test comes first because compare throws for a position beyond the end.
    if (position > text.size() || text.compare(position, token.length, token.text) != 0) {
        return false;
    }
    left = text.substr(0, position);
    right = text.substr(position + token.length);
    return true;
}

bool KM_RuleEvaluator::IsName(const std::string& text) {
    if (text.empty() || !IsNameStart(text.front())) {
        return false;
    }
    for (const char c : text) {
        if (!IsNameStart(c) && !IsDigit(c)) {
            return false;
        }
    }
    return true;
}

bool KM_RuleEvaluator::ReadName(const std::string& name, std::uint32_t& value) {
    // A separate local keeps value unchanged when a reader writes something but answers false.
    std::uint32_t read = 0;
    if (m_reader != nullptr && m_reader(name.c_str(), read, m_context)) {
        value = read;
        return true;
    }
    const auto variable = m_variables.find(name);
    if (variable == m_variables.end()) {
        return false;
    }
    value = variable->second;
    return true;
}

void KM_RuleEvaluator::AssignName(const std::string& name, std::uint32_t value) {
    if (m_writer != nullptr && m_writer(name.c_str(), value, m_context)) {
        return;
    }
    SetVariable(name, value);
}

void KM_RuleEvaluator::SetVariable(const std::string& name, std::uint32_t value) {
    m_variables[name] = value;
}

// A literal that does not fit in 32 bits is invalid rather than wrapped into another value.
bool KM_RuleEvaluator::ReadLiteral(const std::string& text, std::uint32_t& value) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t number = 0;
    for (const char c : text) {
        if (!IsDigit(c)) {
            return false;
        }
        // The number is at most 4294967295 before each step, so the 64-bit arithmetic cannot
        // overflow; 4294967296 is refused.
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
        if (number > kMax) {
            return false;
        }
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}
