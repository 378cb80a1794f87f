/*
 * Checks the evaluator that computes a number from a rule written as text. A rule is split at its
 * operators until literals and names remain. Names are asked of the caller's reader first and then
 * of the evaluator's variables, and assignments are offered to the caller's writer before they
 * become variables. Variables outlast an evaluation, so tests use their own evaluator unless the
 * shared one is their subject. Large tables pin down the splitting, and small structs play the
 * caller and record what was read or written.
 */
#include "model/params/KM_RuleEvaluator.h"

#include "facade/KI_LibraryLifetime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Values = std::map<std::string, std::uint32_t>;

// No row expects this number as its result, so a write by an invalid rule shows.
constexpr std::uint32_t kUntouched = 0xDEADBEEFu;
// Unsigned arithmetic wraps here: 0-1 is kMax and 7-10 is kMax - 2.
constexpr std::uint32_t kMax = 0xFFFFFFFFu;

// What a caller's reader knows, and the names it was asked for, in order.
struct Names {
    Values known;
    std::vector<std::string> asked;

    // Plays the caller's reader, with the struct itself as context. The name is recorded before
    // the lookup, so refused names appear in the list too.
    static bool Read(const char* name, std::uint32_t& value, void* context) {
        auto* names = static_cast<Names*>(context);
        names->asked.emplace_back(name);
        const auto found = names->known.find(name);
        if (found == names->known.end()) {
            value = 77; // a reader that refuses a name may still scribble on the value
            return false;
        }
        value = found->second;
        return true;
    }
};

struct RuleCase {
    // The place of the split decides the grouping. A repeated operator splits at its first place,
    // so 10-3-2 is 10-(3-2) = 9 and 8/4/2 is 8/(4/2) = 4. Different operators of one class split
    // at the last, so 10-3+2 is (10-3)+2 = 9.
    const char* text;
    Values known;                          // what the reader answers
    std::optional<std::uint32_t> expected; // nullopt: invalid
    // Compared for invalid rules as well, because an assignment made before the failure stays:
    // "x:=5;" fails at its empty last piece but leaves x at 5.
    Values variablesAfter;
};

std::string Describe(const RuleCase& c) {
    // The quotes keep outer blanks visible, and these matter: " ClearAll" is invalid while " RED "
    // is not.
    return std::string("rule \"") + c.text + "\"";
}

// Each case starts from an evaluator without variables; the reader answers the known names.
const RuleCase kRuleCases[] = {
    // Literals and names.
    {"", {}, std::nullopt, {}},
    {"0", {}, 0u, {}},
    {"007", {}, 7u, {}},
    {"4294967295", {}, kMax, {}},
    {"00004294967295", {}, kMax, {}},
    {"4294967296", {}, std::nullopt, {}},
    {"99999999999999999999999", {}, std::nullopt, {}},
    {"A", {{"A", 5}}, 5u, {}},
    {"A", {}, std::nullopt, {}},
    {"a_1[b]", {{"a_1[b]", 9}}, 9u, {}},
    {"1A", {{"1A", 9}}, std::nullopt, {}},
    // The colour words stand alone; blanks around them go first.
    {"HIDE", {}, 0u, {}},
    {"BLACK", {}, 1u, {}},
    {"GREEN", {}, 2u, {}},
    {"RED", {}, 3u, {}},
    {"DISABLE", {}, 4u, {}},
    {" RED ", {}, 3u, {}},
    {"RED1", {}, std::nullopt, {}},
    {"SPEED_RED", {{"SPEED_RED", 1}}, std::nullopt, {}},
    {"1+RED", {}, 4u, {}},
    // A repeated token splits at its first occurrence, different tokens of one class at the
    // rightmost; a lower class binds tighter.
    {"10-3-2", {}, 9u, {}},
    {"10-3+2", {}, 9u, {}},
    {"8/4/2", {}, 4u, {}},
    {"6/3*2", {}, 4u, {}},
    {"2*3%4", {}, 2u, {}},
    {"2 GT 1 LT 1", {}, 0u, {}},
    {"1+2*3", {}, 7u, {}},
    {"2*3+1", {}, 7u, {}},
    {"1|2&&0", {}, 0u, {}},
    // Removing a blank joins its neighbours.
    {"1 2", {}, 12u, {}},
    {"1 2 3", {}, 123u, {}},
    {"A == 1", {{"A", 1}}, 1u, {}},
    {"A==1", {{"A", 1}}, 1u, {}},
    {"5GT3", {}, std::nullopt, {}},
    {"5 GT 3", {}, 1u, {}},
    // Arithmetic wraps; comparison, division and modulo are unsigned.
    {"7-10", {}, kMax - 2, {}},
    {"-1", {}, kMax, {}},
    {"+1", {}, std::nullopt, {}},
    {"1+", {}, std::nullopt, {}},
    {"1-", {}, std::nullopt, {}},
    {"4294967295+1", {}, 0u, {}},
    {"65537*65537", {}, 131073u, {}},
    {"0-1 > 5", {}, 1u, {}},
    {"(0-6)/2", {}, 2147483645u, {}},
    {"(0-1)%10", {}, 5u, {}},
    {"7/2", {}, 3u, {}},
    {"7%2", {}, 1u, {}},
    {"7/0", {}, std::nullopt, {}},
    {"7%0", {}, std::nullopt, {}},
    {"7/(1-1)", {}, std::nullopt, {}},
    // Comparison and logic yield exactly 0 or 1.
    {"3 LT 5", {}, 1u, {}},
    {"5 GE 5", {}, 1u, {}},
    {"4 LE 3", {}, 0u, {}},
    {"2!=3", {}, 1u, {}},
    {"2>=3", {}, 0u, {}},
    {"3<=3", {}, 1u, {}},
    {"3<2", {}, 0u, {}},
    {"1===1", {}, std::nullopt, {}},
    {"1 && 0", {}, 0u, {}},
    {"2 || 0", {}, 1u, {}},
    {"2 ^^ 3", {}, 0u, {}},
    {"2 ^^ 0", {}, 1u, {}},
    {"1 and 2", {}, 1u, {}},
    {"0 or 0", {}, 0u, {}},
    {"1 xor 1", {}, 0u, {}},
    {"6&3", {}, 2u, {}},
    {"6|3", {}, 7u, {}},
    {"6^3", {}, 5u, {}},
    {"~0", {}, kMax, {}},
    {"5~0", {}, kMax, {}},
    {"!0", {}, 1u, {}},
    {"!7", {}, 0u, {}},
    {"!!5", {}, 1u, {}},
    // Groups go before every operator but ";" and ClearAll; their value replaces them as text.
    {"(1+2)-3", {}, 0u, {}},
    {"((1+2))-3", {}, 0u, {}},
    {"(1+(2+3))-4", {}, 2u, {}},
    {"1+(0-3)", {}, kMax - 1, {}},
    {"(4294967295)+1", {}, 0u, {}},
    {"2(3)", {}, 23u, {}},
    {"(1+2", {}, std::nullopt, {}},
    {"1+2)-3", {}, 3u, {}},
    {"()", {}, std::nullopt, {}},
    {"(1;2)", {}, std::nullopt, {}},
    // The choice evaluates only the branch it takes.
    {"1 ? 2 : 3", {}, 2u, {}},
    {"0 ? 2 : 3", {}, 3u, {}},
    {"0 ? 2 : 1 ? 4 : 5", {}, 4u, {}},
    {"1 ? 0 ? 2 : 3 : 4", {}, std::nullopt, {}},
    {"1 ? (0 ? 2 : 3) : 4", {}, 3u, {}},
    {"1 ? 2 : 7/0", {}, 2u, {}},
    {"0 ? 7/0 : 3", {}, 3u, {}},
    {"1 ? 2", {}, std::nullopt, {}},
    {"B ? 2 : 3", {}, std::nullopt, {}},
    {"1:2", {}, std::nullopt, {}},
    // Assignment and the variables.
    {"x:=5", {}, 5u, {{"x", 5}}},
    {"x := 5", {}, std::nullopt, {}},
    {":=5", {}, std::nullopt, {}},
    {"x:=5;", {}, std::nullopt, {{"x", 5}}},
    {"x:=1;x+1", {}, 2u, {{"x", 1}}},
    {"x:=2;x:=x*3;x", {}, 6u, {{"x", 6}}},
    {"x:=5;x", {{"x", 9}}, 9u, {{"x", 5}}},
    {"1+x:=2", {}, std::nullopt, {}},
    {"x:=(0-1)", {}, kMax, {{"x", kMax}}},
    {"SPEED_RED:=5", {}, 5u, {{"SPEED_RED", 5}}},
    {"x:=y", {}, std::nullopt, {}},
    {"ClearAll", {}, 1u, {}},
    {"ClearAll;1", {}, 1u, {}},
    {"x:=5;ClearAll", {}, 1u, {}},
    {"x:=5;ClearAll;y:=2", {}, 2u, {{"y", 2}}},
    {"ClearAll1", {}, std::nullopt, {}},
    {" ClearAll", {}, std::nullopt, {}},
    // Reserved characters, unless a looser token splits them away first.
    {"A=1", {{"A", 1}}, std::nullopt, {}},
    {"1,2", {}, std::nullopt, {}},
    {"1.5", {}, std::nullopt, {}},
    {"'1'", {}, std::nullopt, {}},
    {"`1", {}, std::nullopt, {}},
    {"@1", {}, std::nullopt, {}},
    {"#1", {}, std::nullopt, {}},
    {"$1", {}, std::nullopt, {}},
    {"\\1", {}, std::nullopt, {}},
    {"{1}", {}, std::nullopt, {}},
    {"x:=1", {}, 1u, {{"x", 1}}},
    {"1;2,3", {}, std::nullopt, {}},
    {"2*\"3\"", {}, std::nullopt, {}},
};

// Some rows need tracing. "2(3)" becomes "23", because a group's value is put back as digits.
// "1+2)-3" is 3, since the part after the unmatched bracket is dropped. "1 ? 0 ? 2 : 3 : 4" is
// invalid: the first ":" ends the taken branch and leaves "0 ? 2" without its other half. "-1"
// wraps to kMax, because an empty left side of minus counts as 0.
TEST(KM_RuleEvaluator, TableOfRules) {
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(Describe(c));
        // Variables left by one rule could answer the names of the next, so no evaluator is
        // reused.
        KM_RuleEvaluator evaluator;
        Names names{c.known, {}};
        std::uint32_t result = kUntouched;
        // Without a writer, assignments go into the evaluator's variables, where the last check
        // finds them.
        const bool valid = evaluator.Evaluate(result, c.text, &names, &Names::Read, nullptr);
        if (c.expected) {
            EXPECT_TRUE(valid);
            EXPECT_EQ(result, *c.expected);
        } else {
            EXPECT_FALSE(valid);
            EXPECT_EQ(result, kUntouched) << "an invalid rule leaves the result alone";
        }
        EXPECT_EQ(evaluator.GetVariables(), c.variablesAfter);
    }
}

// Results are not compared: "A ? B" is invalid, yet the names read before the failure still show
// the order.
struct OrderCase {
    const char* text;
    Values known;
    std::vector<std::string> asked;
};

// Which pieces each operator evaluates, and in which order, seen from the names it reads.
TEST(KM_RuleEvaluator, PiecesAreEvaluatedInTheirOperatorsOrder) {
    // Plus and minus evaluate their right side first, so A+B asks for B and then A, while "*", ";"
    // and the logical operators go from left to right. "&&" and "||" read both sides whatever the
    // first one gives. The choice reads just the branch it takes, "~" ignores what stands to its
    // left, and an assignment does not read its target.
    const OrderCase cases[] = {
        {"A+B", {{"A", 1}, {"B", 2}}, {"B", "A"}},
        {"A-B", {{"A", 1}, {"B", 2}}, {"B", "A"}},
        {"A*B", {{"A", 1}, {"B", 2}}, {"A", "B"}},
        {"A;B", {{"A", 1}, {"B", 2}}, {"A", "B"}},
        {"A && B", {{"A", 0}, {"B", 2}}, {"A", "B"}},
        {"A || B", {{"A", 1}, {"B", 2}}, {"A", "B"}},
        {"A ? B : C", {{"A", 1}, {"B", 2}, {"C", 3}}, {"A", "B"}},
        {"A ? B : C", {{"A", 0}, {"B", 2}, {"C", 3}}, {"A", "C"}},
        {"A ? B", {{"A", 1}, {"B", 2}}, {"A"}},
        {"B~A", {{"A", 1}, {"B", 2}}, {"A"}},
        {"A)B", {{"A", 1}, {"B", 2}}, {"A"}},
        {"A:=B", {{"B", 2}}, {"B"}},
        {"(B)+A", {{"A", 1}, {"B", 2}}, {"B", "A"}},
        {"B+A)", {{"A", 1}, {"B", 2}}, {"A", "B"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.text);
        KM_RuleEvaluator evaluator;
        Names names{c.known, {}};
        std::uint32_t result = 0;
        evaluator.Evaluate(result, c.text, &names, &Names::Read, nullptr);
        EXPECT_EQ(names.asked, c.asked);
    }
}

TEST(KM_RuleEvaluator, ReaderThatRefusesFallsBackToTheVariables) {
    KM_RuleEvaluator evaluator;
    evaluator.SetVariable("x", 7);
    // This reader knows no names, so it refuses x after writing 77, and the stored 7 has to win.
    Names names;
    std::uint32_t result = 0;
    ASSERT_TRUE(evaluator.Evaluate(result, "x", &names, &Names::Read, nullptr));
    EXPECT_EQ(result, 7u) << "the value the refusing reader wrote is not taken";
    EXPECT_EQ(names.asked, std::vector<std::string>{"x"});
    ASSERT_TRUE(evaluator.Evaluate(result, "x+1", nullptr, nullptr, nullptr));
    EXPECT_EQ(result, 8u) << "without a reader only the variables answer";
}

// A writer that takes the names beginning with "W" and records what it took.
struct Taken {
    std::vector<std::pair<std::string, std::uint32_t>> values;

    // Returning true claims the assignment, and the evaluator then stores no variable; false hands
    // it back. Even an empty name has a first character to test, its closing zero.
    static bool Write(const char* name, std::uint32_t value, void* context) {
        if (name[0] != 'W') {
            return false;
        }
        static_cast<Taken*>(context)->values.emplace_back(name, value);
        return true;
    }
};

TEST(KM_RuleEvaluator, WriterTakesAssignmentsOrLeavesThemToTheVariables) {
    KM_RuleEvaluator evaluator;
    Taken taken;
    std::uint32_t result = 0;
    EXPECT_FALSE(evaluator.Evaluate(result, "W1:=5;x:=W1+1", &taken, nullptr, &Taken::Write))
        << "W1 was taken by the writer, not stored, so it cannot be read back";
    ASSERT_TRUE(evaluator.Evaluate(result, "W2:=6;x:=3;x*2", &taken, nullptr, &Taken::Write));
    EXPECT_EQ(result, 6u);
    // The value taken during the failed first rule is still there, so a failure does not undo what
    // the writer did.
    EXPECT_EQ(taken.values,
              (std::vector<std::pair<std::string, std::uint32_t>>{{"W1", 5}, {"W2", 6}}));
    EXPECT_EQ(evaluator.GetVariables(), (Values{{"x", 3}}));
}

TEST(KM_RuleEvaluator, VariablesLastAcrossEvaluationsUntilClearAll) {
    KM_RuleEvaluator evaluator;
    std::uint32_t result = 0;
    ASSERT_TRUE(evaluator.Evaluate(result, "x:=4", nullptr, nullptr, nullptr));
    // The right side is computed before the name is stored, so x goes from 4 to 16.
    ASSERT_TRUE(evaluator.Evaluate(result, "x:=x*x", nullptr, nullptr, nullptr));
    ASSERT_TRUE(evaluator.Evaluate(result, "x", nullptr, nullptr, nullptr));
    EXPECT_EQ(result, 16u);
    EXPECT_FALSE(evaluator.Evaluate(result, "y:=1;7/0", nullptr, nullptr, nullptr));
    EXPECT_EQ(evaluator.GetVariables(), (Values{{"x", 16}, {"y", 1}}))
        << "effects before a failure stay";
    ASSERT_TRUE(evaluator.Evaluate(result, "ClearAll", nullptr, nullptr, nullptr));
    EXPECT_TRUE(evaluator.GetVariables().empty());
    // A cleared variable has no value at all, which makes the rule invalid instead of giving 0.
    EXPECT_FALSE(evaluator.Evaluate(result, "x", nullptr, nullptr, nullptr));
}

TEST(KM_RuleEvaluator, DefaultEvaluatorSharesItsVariablesAcrossCallers) {
    KM_RuleEvaluator& shared = KM_RuleEvaluator::Default();
    EXPECT_EQ(&shared, &KM_RuleEvaluator::Default());
    std::uint32_t result = 0;
    ASSERT_TRUE(shared.Evaluate(result, "sharedVariable:=3", nullptr, nullptr, nullptr));
    ASSERT_TRUE(KM_RuleEvaluator::Default().Evaluate(result, "sharedVariable+1", nullptr, nullptr,
                                                     nullptr));
    EXPECT_EQ(result, 4u);
    // The shared evaluator lives on after this test, so its variable is removed to keep it from
    // later tests in the process.
    KM_RuleEvaluator::Default().ClearVariables();
}

TEST(KM_RuleEvaluator, NullTextIsInvalid) {
    KM_RuleEvaluator evaluator;
    std::uint32_t result = kUntouched;
    EXPECT_FALSE(evaluator.Evaluate(result, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(result, kUntouched);
}

// A rule as long as its field holds evaluates, however deeply it nests; anything longer is no
// rule and is refused before any splitting.
TEST(KM_RuleEvaluator, RulesBeyondTheFieldLengthAreRefused) {
    KM_RuleEvaluator evaluator;
    std::uint32_t result = 0;

    // 63 brackets, one digit and 63 brackets make 127 characters, exactly the limit, so nesting
    // has no lower limit of its own.
    const std::string nested = std::string(63, '(') + "5" + std::string(63, ')');
    ASSERT_EQ(nested.size(), KM_RuleEvaluator::kMaxRuleLength);
    ASSERT_TRUE(evaluator.Evaluate(result, nested.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(result, 5u);

    // One character and 63 times "+1" also make 127 characters, and the 64 ones sum to 64.
    std::string sum = "1";
    while (sum.size() + 2 <= KM_RuleEvaluator::kMaxRuleLength) {
        sum += "+1";
    }
    ASSERT_EQ(sum.size(), KM_RuleEvaluator::kMaxRuleLength);
    ASSERT_TRUE(evaluator.Evaluate(result, sum.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(result, 64u);

    // A leading zero does not alter the value, so the length of 128 alone causes the refusal.
    const std::string tooLong = "0" + sum;
    result = kUntouched;
    EXPECT_FALSE(evaluator.Evaluate(result, tooLong.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(result, kUntouched);

    // This makes 600,000 characters with 200,000 unclosed groups. Working through them one inside
    // another would go very deep, so the length has to be tested first.
    std::string hostile;
    for (int i = 0; i < 200000; ++i) {
        hostile += "(1;";
    }
    EXPECT_FALSE(evaluator.Evaluate(result, hostile.c_str(), nullptr, nullptr, nullptr));
}

TEST(KM_RuleEvaluator, LanguageHasItsFiftyTokensWithTheirClasses) {
    const KM_RuleTokenList& tokens = KM_RuleEvaluator::Tokens();
    ASSERT_EQ(tokens.size(), 50u);
    // Counting by class catches a token that moved to another class, which would change how
    // tightly it binds while the total stays 50.
    std::map<int, int> perClass;
    for (const KM_RuleToken& token : tokens) {
        EXPECT_EQ(token.length, token.text.size()) << token.text;
        ++perClass[token.tokenClass];
    }
    // Classes 21 and 22 are unused; eleven reserved characters share class 1.
    EXPECT_EQ(perClass, (std::map<int, int>{{1, 11}, {2, 5},  {3, 2},  {4, 3},  {5, 2},  {6, 1},
                                            {7, 4},  {8, 4},  {9, 2},  {10, 1}, {11, 1}, {12, 1},
                                            {13, 2}, {14, 2}, {15, 2}, {16, 1}, {17, 1}, {18, 1},
                                            {19, 1}, {20, 1}, {23, 1}, {24, 1}}));
}

// Shutdown ends the library's objects for good, so it runs in a child process.
TEST(KM_RuleEvaluatorDeathTest, ShutdownEmptiesTheTokensAndTheSharedVariables) {
    // This style starts the test program anew for the child, so the child begins with fresh
    // library objects and its shutdown cannot reach the tests of the parent process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::uint32_t result = 0;
            KM_RuleEvaluator& shared = KM_RuleEvaluator::Default();
            if (!shared.Evaluate(result, "x:=1+2", nullptr, nullptr, nullptr) || result != 3) {
                // Exit code 2 means the rule failed before the shutdown, 3 that something was left
                // after it. The evaluation also makes sure that there are tokens and a variable to
                // lose. _exit runs no static destructors, which would otherwise meet objects that
                // the shutdown has already ended.
                _exit(2);
            }
            KI_LibraryLifetime::Shutdown();
            const bool emptied = KM_RuleEvaluator::Tokens().empty() &&
                                 KM_RuleEvaluator::Default().GetVariables().empty();
            _exit(emptied ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
