// The one UTF-8 to ISO-8859-1 conversion of the reader and the tools: what Expat hands over
// converts exactly; a character beyond ISO-8859-1 or bytes that are not UTF-8 fail the strict
// conversion and show as one "?" each in the lossy one, without taking the next character along.
#include "services/xml/Latin1Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Latin1Case {
    const char* what;
    std::string utf8;
    // The strict conversion's text; none when it fails.
    std::optional<std::string> latin1;
    std::string lossy;
};

const Latin1Case kCases[] = {
    {"empty", "", "", ""},
    {"ASCII", "Seat 12", "Seat 12", "Seat 12"},
    {"ISO-8859-1's upper half", "caf\xC3\xA9 \xC2\xA0\xC3\xBF", "caf\xE9 \xA0\xFF",
     "caf\xE9 \xA0\xFF"},
    {"two bytes beyond it", "\xC4\x80x", std::nullopt, "?x"},
    {"three bytes", "5\xE2\x82\xAC", std::nullopt, "5?"},
    {"four bytes",
     "a\xF0\x9F\x98\x80"
     "b",
     std::nullopt, "a?b"},
    {"a lead without its continuation",
     "\xC3"
     "A",
     std::nullopt, "?A"},
    {"a cut-off three-byte lead",
     "\xE2\x82"
     "b",
     std::nullopt, "?b"},
    {"a four-byte lead before ASCII",
     "\xF0"
     "abc",
     std::nullopt, "?abc"},
    {"a stray continuation byte after a character", "\xC3\xA9\xA9", std::nullopt, "\xE9?"},
    {"two stray continuation bytes", "\x80\xBFz", std::nullopt, "??z"},
    {"an overlong ASCII", "\xC1\x81", std::nullopt, "??"},
    {"an overlong three-byte", "\xE0\x81\x81", std::nullopt, "?"},
    {"a byte no UTF-8 has",
     "\xFF"
     "a",
     std::nullopt, "?a"},
};

} // namespace

TEST(Latin1Text, StrictAndLossyAgreeOnWhatConverts) {
    for (const Latin1Case& c : kCases) {
        std::string latin1 = "before";
        const bool converted = Utf8ToLatin1(c.utf8, &latin1);
        EXPECT_EQ(converted, c.latin1.has_value()) << c.what;
        if (c.latin1) {
            EXPECT_EQ(latin1, *c.latin1) << c.what;
        }
        EXPECT_EQ(Utf8ToLatin1Lossy(c.utf8), c.lossy) << c.what;
    }
}

// A run that fails keeps what came before it, for the reader to take off again.
TEST(Latin1Text, AppendingStopsAtTheFirstCharacterThatDoesNotConvert) {
    std::string text = "ab";
    EXPECT_FALSE(AppendUtf8AsLatin1("c\xC3\xA9\xE2\x82\xAC"
                                    "d",
                                    &text));
    EXPECT_EQ(text, "abc\xE9");
    EXPECT_TRUE(AppendUtf8AsLatin1("\xC3\xA9", &text));
    EXPECT_EQ(text, "abc\xE9\xE9");
}
