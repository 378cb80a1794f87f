// The rule language's tokens: each token's handler, and its class and place in the registration
// order.
#include "model/params/KM_RuleToken.h"

#include "model/params/KM_RuleEvaluator.h"

#include <string>
#include <utility>

namespace {

using Value = std::uint32_t;

// The operators that combine two values evaluate the left piece, then the right one.
template <Value (*Combine)(Value, Value)>
bool LeftThenRight(KM_RuleEvaluator& evaluator, Value& result, std::string left,
                   std::string right) {
    // There is no short cut, not even for "&&" and "||": the right piece is evaluated whatever the
    // left one gave, so its assignments happen and an invalid right piece spoils the whole. Only
    // an invalid left piece stops the right one from being evaluated.
    Value a = 0;
    Value b = 0;
    if (!evaluator.EvaluateText(a, left) || !evaluator.EvaluateText(b, right)) {
        return false;
    }
    result = Combine(a, b);
    return true;
}

// Serves ";", whose left piece matters for its assignments alone. With a held as a variable,
// a:=2;a+1 first stores 2 and then yields 3. A trailing ";" is invalid because its right piece is
// empty.
Value Second(Value, Value b) {
    return b;
}
Value LogicalOr(Value a, Value b) {
    return (a != 0 || b != 0) ? 1 : 0;
}
// Compares truth, not bits: 2 xor 1 is 0, while 2^1 is 3.
Value LogicalXor(Value a, Value b) {
    return ((a != 0) != (b != 0)) ? 1 : 0;
}
Value LogicalAnd(Value a, Value b) {
    return (a != 0 && b != 0) ? 1 : 0;
}
Value BitwiseOr(Value a, Value b) {
    return a | b;
}
Value BitwiseXor(Value a, Value b) {
    return a ^ b;
}
Value BitwiseAnd(Value a, Value b) {
    return a & b;
}
Value Equal(Value a, Value b) {
    return a == b ? 1 : 0;
}
Value NotEqual(Value a, Value b) {
    return a != b ? 1 : 0;
}
// The comparisons are unsigned, so 0-1 counts as 4294967295 and is above 5.
Value AtLeast(Value a, Value b) {
    return a >= b ? 1 : 0;
}
Value AtMost(Value a, Value b) {
    return a <= b ? 1 : 0;
}
Value Above(Value a, Value b) {
    return a > b ? 1 : 0;
}
Value Below(Value a, Value b) {
    return a < b ? 1 : 0;
}
// Wraps modulo 2 to the 32nd, as sum and difference do: 65536*65536 is 0.
Value Product(Value a, Value b) {
    return a * b;
}

// Sum and difference evaluate the right piece first; a difference with nothing on its left is
// the negation of the right value.
bool Add(KM_RuleEvaluator& evaluator, Value& result, std::string left, std::string right) {
    Value a = 0;
    Value b = 0;
    // Unlike a difference, a sum needs its left piece: +5 is invalid.
    if (!evaluator.EvaluateText(b, right) || !evaluator.EvaluateText(a, left)) {
        return false;
    }
    result = a + b;
    return true;
}

bool Subtract(KM_RuleEvaluator& evaluator, Value& result, std::string left, std::string right) {
    Value a = 0;
    Value b = 0;
    if (!evaluator.EvaluateText(b, right)) {
        return false;
    }
    // With an empty left piece a stays 0, so -5 becomes 4294967291.
    if (!left.empty() && !evaluator.EvaluateText(a, left)) {
        return false;
    }
    result = a - b;
    return true;
}

template <Value (*Combine)(Value, Value)>
bool ByNonZero(KM_RuleEvaluator& evaluator, Value& result, std::string left, std::string right) {
    Value a = 0;
    Value b = 0;
    // The zero test must precede Combine, since dividing by zero is undefined; the expression
    // becomes invalid instead of getting a value.
    if (!evaluator.EvaluateText(a, left) || !evaluator.EvaluateText(b, right) || b == 0) {
        return false;
    }
    result = Combine(a, b);
    return true;
}

Value Quotient(Value a, Value b) {
    return a / b;
}
Value Remainder(Value a, Value b) {
    return a % b;
}

// The prefix operators ignore whatever stands on their left.
template <Value (*Apply)(Value)>
bool RightOnly(KM_RuleEvaluator& evaluator, Value& result, std::string, std::string right) {
    Value b = 0;
    // The right piece may begin with another prefix operator: !!0 evaluates !0 to 1 and then
    // yields 0. Comparisons bind more loosely, so !1==0 compares 0 with 0 and yields 1.
    if (!evaluator.EvaluateText(b, right)) {
        return false;
    }
    result = Apply(b);
    return true;
}

Value Complement(Value b) {
    return ~b;
}
Value Not(Value b) {
    return b == 0 ? 1 : 0;
}

// The keywords stand alone: anything beside them makes the expression invalid.
template <Value kValue>
bool Keyword(KM_RuleEvaluator&, Value& result, std::string left, std::string right) {
    // Tokens are also found inside longer words, so a name that contains a keyword, such as xRED,
    // is split here and refused.
    if (!left.empty() || !right.empty()) {
        return false;
    }
    result = kValue;
    return true;
}

bool ClearAll(KM_RuleEvaluator& evaluator, Value& result, std::string left, std::string right) {
    if (!Keyword<1>(evaluator, result, std::move(left), std::move(right))) {
        return false;
    }
    // Reached only when the word stands alone in its piece. Class 23 lies just below the 24 of
    // ";", so ClearAll;a:=1 is first split at the ";" and clears before it assigns.
    evaluator.ClearVariables();
    return true;
}

bool Invalid(KM_RuleEvaluator&, Value&, std::string, std::string) {
    return false;
}

// Position of the ")" that closes a group opened just before the text, or npos.
std::size_t ClosingParenthesis(const std::string& text) {
    // Counts the groups opened inside this one. For ((1+2)*3) the text is (1+2)*3) and the result
    // is 7, the last position, because the ")" at 4 closes the inner group.
    std::size_t open = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++open;
        } else if (text[i] == ')') {
            if (open == 0) {
                return i;
            }
            --open;
        }
    }
    return std::string::npos;
}

// The group's value, printed as an unsigned decimal number, takes the group's place in the text,
// which is then evaluated again.
bool Group(KM_RuleEvaluator& evaluator, Value& result, std::string left, std::string right) {
    const std::size_t close = ClosingParenthesis(right);
    if (close == std::string::npos) {
        return false;
    }
    Value inner = 0;
    // Class 20 lies above "?" and ":=", so groups are worked out before a choice or an assignment,
    // including groups in a branch that is not taken. A ";" binds more loosely still and therefore
    // cannot stand inside a group.
    if (!evaluator.EvaluateText(inner, right.substr(0, close))) {
        return false;
    }
    // 2*(3+4) becomes 2*7 and yields 14. The digits join whatever touches them, so a[(1+1)]
    // becomes the name a[2]. Unsigned printing matters: a minus sign would be found as a token of
    // its own. Each pass removes one "(" and adds none, so the recursion ends.
    return evaluator.EvaluateText(result, left + std::to_string(inner) + right.substr(close + 1));
}

// Chosen only when the piece holds no "(", whose class is higher; Group has by then taken out the
// matched pairs.
bool CloseGroup(KM_RuleEvaluator& evaluator, Value& result, std::string left, std::string) {
    return evaluator.EvaluateText(result, left);
}

bool Assign(KM_RuleEvaluator& evaluator, Value& result, std::string left, std::string right) {
    Value value = 0;
    // The value comes first, so a:=b:=3 assigns b and then a, and assignments on the right stay
    // done when the left is no name. IsName sees the left piece with its blanks, so the name must
    // touch the ":=".
    if (!evaluator.EvaluateText(value, right) || !KM_RuleEvaluator::IsName(left)) {
        return false;
    }
    evaluator.AssignName(left, value);
    result = value;
    return true;
}

// Only the branch that the condition chooses is evaluated.
bool Choice(KM_RuleEvaluator& evaluator, Value& result, std::string left, std::string right) {
    Value condition = 0;
    if (!evaluator.EvaluateText(condition, left)) {
        return false;
    }
    // The first ":" ends the first branch, so c?1:d?2:3 chains through the second one. A choice
    // nested in the first branch needs parentheses, which resolve it beforehand.
    const std::size_t colon = right.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    return evaluator.EvaluateText(result, condition != 0 ? right.substr(0, colon)
                                                         : right.substr(colon + 1));
}

// Removing the blank joins its neighbours.
bool Join(KM_RuleEvaluator& evaluator, Value& result, std::string left, std::string right) {
    // Handles the first blank and leaves the others to further passes: 1 + 2 becomes 1+ 2, then
    // 1+2. The word operators contain their blanks and have higher classes than this token, so
    // they are split off before their blanks could be removed.
    return evaluator.EvaluateText(result, left + right);
}

// The values that the colour words stand for.
constexpr Value kHide = 0;
// These four equal the PARAM_COLOUR values and must change together with them, while the 0 of HIDE
// is what makes a ShowIf rule hide its cell.
constexpr Value kBlack = 1;
constexpr Value kGreen = 2;
constexpr Value kRed = 3;
constexpr Value kDisable = 4;

struct TokenEntry {
    const char* text;
    KM_RuleHandler handler;
    // A token that contains a shorter one needs the higher class: "&&" has 13 and "&" has 10,
    // otherwise a&&b would be split into a and &b.
    int tokenClass;
};

// Registration order decides between two tokens of one class found at one position.
const TokenEntry kLanguageTokens[] = {
    {"+", Add, 5},
    {":=", Assign, 18},
    {"&", LeftThenRight<BitwiseAnd>, 10},
    {"|", LeftThenRight<BitwiseOr>, 12},
    {"^", LeftThenRight<BitwiseXor>, 11},
    {"ClearAll", ClearAll, 23},
    {")", CloseGroup, 19},
    {"BLACK", Keyword<kBlack>, 2},
    {"DISABLE", Keyword<kDisable>, 2},
    {"GREEN", Keyword<kGreen>, 2},
    {"HIDE", Keyword<kHide>, 2},
    {"RED", Keyword<kRed>, 2},
    {",", Invalid, 1},
    {"~", RightOnly<Complement>, 3},
    {":", Invalid, 16},
    {"?", Choice, 17},
    {"/", ByNonZero<Quotient>, 4},
    {"==", LeftThenRight<Equal>, 9},
    {"=", Invalid, 1},
    {";", LeftThenRight<Second>, 24},
    {">=", LeftThenRight<AtLeast>, 8},
    {" GE ", LeftThenRight<AtLeast>, 8},
    {">", LeftThenRight<Above>, 7},
    {" GT ", LeftThenRight<Above>, 7},
    {"<=", LeftThenRight<AtMost>, 8},
    {" LE ", LeftThenRight<AtMost>, 8},
    {"<", LeftThenRight<Below>, 7},
    {" LT ", LeftThenRight<Below>, 7},
    {"&&", LeftThenRight<LogicalAnd>, 13},
    {" and ", LeftThenRight<LogicalAnd>, 13},
    {"||", LeftThenRight<LogicalOr>, 15},
    {" or ", LeftThenRight<LogicalOr>, 15},
    {"^^", LeftThenRight<LogicalXor>, 14},
    {" xor ", LeftThenRight<LogicalXor>, 14},
    {"%", ByNonZero<Remainder>, 4},
    {"*", LeftThenRight<Product>, 4},
    {"!", RightOnly<Not>, 3},
    {"!=", LeftThenRight<NotEqual>, 9},
    {"(", Group, 20},
    {" ", Join, 6},
    {"-", Subtract, 5},
    // Reserved characters.
    {"'", Invalid, 1},
    {".", Invalid, 1},
    {"`", Invalid, 1},
    {"@", Invalid, 1},
    {"#", Invalid, 1},
    {"$", Invalid, 1},
    {"\\", Invalid, 1},
    {"{", Invalid, 1},
    {"}", Invalid, 1},
};

} // namespace

void KM_RuleToken::RegisterLanguageTokens() {
    for (const TokenEntry& entry : kLanguageTokens) {
        KM_RuleEvaluator::RegisterToken(entry.text, entry.handler, entry.tokenClass);
    }
}
