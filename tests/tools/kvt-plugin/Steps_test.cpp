// The steps language: what each line reads as, the texts quoted as kvt-prog quotes them, and the
// line named for each that does not read.
#include "Steps.h"
#include "shared/ProgramText.h"

#include <gtest/gtest.h>

namespace kvt_plugin {
namespace {

using K = Step::Kind;

TEST(KvtPluginSteps, ReadsEveryStep) {
    struct Case {
        const char* line;
        K kind;
        int id;
        int number;
        bool on;
        const char* text;
    };
    // Fields a step does not use are expected as 0, false or empty. The exceptions are until and
    // focus, whose number becomes 20 when the last word is left out. A control id may be negative,
    // as in dclick -5, while a plain number may not, as the refusal of wait -1 in
    // NamesTheLineThatDoesNotRead shows.
    const Case cases[] = {
        {"box OK", K::Box, 0, 0, false, "OK"},
        {"box \"Don't save\"", K::Box, 0, 0, false, "Don't save"},
        {"wait 250", K::Wait, 0, 250, false, ""},
        {"until 1010 \"counted 3\"", K::Until, 1010, 20, false, "counted 3"},
        {"until 1010 \"\" 5", K::Until, 1010, 5, false, ""},
        {"focus 1018", K::Focus, 1018, 20, false, ""},
        {"focus 2 5", K::Focus, 2, 5, false, ""},
        {"click 1001", K::Click, 1001, 0, false, ""},
        {"dclick -5", K::DClick, -5, 0, false, ""},
        {"select 1008 2", K::Select, 1008, 2, false, ""},
        {"set 1004 \"a \\\"b\\\" \\\\ \\x0D\\xe9\"", K::Set, 1004, 0, false, "a \"b\" \\ \r\xe9"},
        {"key \"ab\\x1B\"", K::Key, 0, 0, false, "ab\x1b"},
        {"check 1005 on", K::Check, 1005, 0, true, ""},
        {"check 1005 off", K::Check, 1005, 0, false, ""},
        {"help", K::Help, 0, 0, false, ""},
        {"close", K::Close, 0, 0, false, ""},
        {"shot plugin-start", K::Shot, 0, 0, false, "plugin-start"},
        {"text 1", K::Text, 1, 0, false, ""},
        {"state 2", K::State, 2, 0, false, ""},
        {"gauge 3", K::Gauge, 3, 0, false, ""},
        {"align 4", K::Align, 4, 0, false, ""},
        {"colours 5", K::Colours, 5, 0, false, ""},
        {"items 6", K::Items, 6, 0, false, ""},
        {"  \tclick   7  ", K::Click, 7, 0, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps;
        std::string error;
        ASSERT_TRUE(ParseSteps(c.line, steps, error)) << c.line << ": " << error;
        // The size is asserted, not just expected, because the checks below read steps[0] and must
        // not run on an empty list.
        ASSERT_EQ(steps.size(), 1U) << c.line;
        EXPECT_EQ(steps[0].kind, c.kind) << c.line;
        EXPECT_EQ(steps[0].id, c.id) << c.line;
        EXPECT_EQ(steps[0].number, c.number) << c.line;
        EXPECT_EQ(steps[0].on, c.on) << c.line;
        EXPECT_EQ(steps[0].text, c.text) << c.line;
        EXPECT_EQ(steps[0].line, 1) << c.line;
    }
}

TEST(KvtPluginSteps, SkipsCommentsAndBlankLinesKeepingLineNumbers) {
    std::vector<Step> steps;
    std::string error;
    ASSERT_TRUE(ParseSteps("# start\r\n\r\nclick 1\n   # indented\n\t\nbox OK", steps, error))
        << error;
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[0].source, "click 1");
    EXPECT_EQ(steps[1].line, 6);
    EXPECT_EQ(steps[1].source, "box OK");
}

TEST(KvtPluginSteps, NamesTheLineThatDoesNotRead) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A message for a wrong count names the most words a step takes: until says 3, although it
    // also reads with two. A \x escape needs two hex digits, so "\x4" is refused as a text, and a
    // shot name may hold neither a path nor quotes.
    const Case cases[] = {
        {"click 1\npress 2", "line 2: no step press"},
        {"click", "line 1: click takes 1 words"},
        {"click 1 2", "line 1: click takes 1 words"},
        {"click x", "line 1: not a control id: x"},
        {"click 1x", "line 1: not a control id: 1x"},
        {"wait -1", "line 1: not a number: -1"},
        {"until 5", "line 1: until takes 3 words"},
        {"until 5 \"a\" 1 2", "line 1: until takes 3 words"},
        {"until 5 a", "line 1: not a quoted text: a"},
        {"set 5 \"open", "line 1: a quote left open"},
        {"set 5 \"a\\qb\"", "line 1: not a quoted text: \"a\\qb\""},
        {"set 5 \"\\x4\"", "line 1: not a quoted text: \"\\x4\""},
        {"key ab", "line 1: not a quoted text: ab"},
        {"check 5 yes", "line 1: on or off, not yes"},
        {"select 5 -1", "line 1: not a number: -1"},
        {"shot ../up", "line 1: not a plain name: ../up"},
        {"shot \"name\"", "line 1: not a plain name: \"name\""},
        {"help now", "line 1: help takes 0 words"},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps;
        std::string error;
        EXPECT_FALSE(ParseSteps(c.text, steps, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(steps.empty()) << c.text;
    }
}

// A text printed by the driver reads back as the same text in a step.
TEST(KvtPluginSteps, UnquotesWhatKvtProgQuotes) {
    // The last text is built from a count because a literal would end at its zero character.
    // Together the texts cover quotes, backslashes, control characters and a byte above 0x7F.
    for (const std::string& text :
         {std::string(""), std::string("plain"), std::string("\"q\" \\ b"),
          std::string("\r\n\x01\x7f\xe9"), std::string(1, '\0')}) {
        EXPECT_EQ(UnquoteText(QuoteText(text)), text) << QuoteText(text);
    }
    // In turn: no quotes at all, one quote that cannot both open and close, bare text, an
    // unescaped quote inside, a closing quote that is escaped and so closes nothing, and an escape
    // whose first digit is not hex.
    for (const char* broken : {"", "\"", "plain", "\"a\"b\"", "\"a\\\"", "\"\\xg0\""}) {
        EXPECT_FALSE(UnquoteText(broken).has_value()) << broken;
    }
}

} // namespace
} // namespace kvt_plugin
