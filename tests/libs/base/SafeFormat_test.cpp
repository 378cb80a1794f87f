/*
 * Checks the three formatters that fill texts with arguments without handing those texts to
 * printf. Numbers fills integer directives, Texts fills %s, and both take their arguments in turn;
 * Numbered fills %1 to %9 by position. What a formatter does not accept, or has no argument for,
 * stays in the result as it was written, so a faulty text shows its directive and cannot read an
 * argument that is not there.
 */
#include "base/SafeFormat.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string text;
    std::string result;
};

// Status texts: the one number fills printf's number directives; everything else is text.
TEST(SafeFormat, NumbersFillOnlyNumberDirectives) {
    // With the single argument 42, a second directive stays as text. Length modifiers, a * width
    // and widths above 256 are not accepted either. After a directive that breaks off, the scan
    // goes on at the next percent sign: in "%-%d" the "%-" is kept and "%d" becomes 42.
    const Case cases[] = {
        {"Idle", "Idle"},
        {"Power Cycle in %d secends", "Power Cycle in 42 secends"},
        {"Found module 0x%04X.", "Found module 0x002A."},
        {"%s in a status text", "%s in a status text"},
        {"%d%d", "42%d"},
        {"%n", "%n"},
        {"%hn%ln%lld", "%hn%ln%lld"},
        {"100%%", "100%"},
        {"%%d", "%d"},
        {"%", "%"},
        {"50% done", "50 42one"}, // printf reads "% d" as a directive too
        {"50%, done", "50%, done"},
        {"%*d", "%*d"},
        {"%5d|", "   42|"},
        {"%-5d|", "42   |"},
        {"%05d", "00042"},
        {"%+d", "+42"},
        {"% d", " 42"},
        {"%x", "2a"},
        {"%#x", "0x2a"},
        {"%#o", "052"},
        {"%o", "52"},
        {"%.4u", "0042"},
        {"%.0d", "42"},
        {"%-%d", "%-42"},
        {"%99999999999999999999d", "%99999999999999999999d"},
        {"%257d", "%257d"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(SafeFormat::Numbers(test.text, {42}), test.result);
    }
}

TEST(SafeFormat, NumbersAsPrintfPrintsAnInt) {
    // %u and %X show the same 32 bits unsigned, so -1 becomes 4294967295 and FFFFFFFF.
    EXPECT_EQ(SafeFormat::Numbers("%d %i %u %X", {-1, -7, -1, -1}), "-1 -7 4294967295 FFFFFFFF");
    // As in printf, a zero with precision 0 prints no digits, and # puts no 0x before a zero.
    EXPECT_EQ(SafeFormat::Numbers("%.0d|%.0x|%#x|%#o", {0, 0, 0, 0}), "||0|0");
    // The width counts the sign: -42 in %08d gets five zeros to make 8 characters. In %6.3d the
    // precision first makes 007, then blanks fill up to the width.
    EXPECT_EQ(SafeFormat::Numbers("%08d|%-+4d|%6.3d", {-42, 5, -7}), "-0000042|+5  |  -007");
    EXPECT_EQ(SafeFormat::Numbers("%d", {INT32_MIN}), "-2147483648");
    EXPECT_EQ(SafeFormat::Numbers("%256d", {1}).size(), 256u);
    EXPECT_EQ(SafeFormat::Numbers("%d and %d", {}), "%d and %d") << "too few arguments";
}

// Texts 118, 131, 172 and 173: the texts fill printf's %s directives in turn.
TEST(SafeFormat, TextsFillOnlyTextDirectives) {
    EXPECT_EQ(SafeFormat::Texts("_%s configuration", {"QV"}), "_QV configuration");
    EXPECT_EQ(SafeFormat::Texts("_%s is out of range. Current value of %s should be between %s "
                                "and %s.",
                                {"Speed", "Speed", "0", "100"}),
              "_Speed is out of range. Current value of Speed should be between 0 and 100.");
    EXPECT_EQ(SafeFormat::Texts("%s %s %s", {"a"}), "a %s %s") << "too few arguments";
    EXPECT_EQ(SafeFormat::Texts("%d %n %x %% %s", {"a"}), "%d %n %x % a");
    // The 0 flag is not accepted for a text, so %05s stays and the fourth argument goes unused.
    EXPECT_EQ(SafeFormat::Texts("[%5s|%-5s|%.2s|%05s]", {"ab", "ab", "abc", "ab"}),
              "[   ab|ab   |ab|%05s]");
    EXPECT_EQ(SafeFormat::Texts("%s", {"%s%n%d"}), "%s%n%d") << "an argument is never a format";
}

// Text 52 and the updater's texts: %1 to %9, each as often as it occurs.
TEST(SafeFormat, NumberedPlacesFillEachTimeTheyOccur) {
    // A place is one digit, so "%10" is %1 followed by a 0. Unlike in the other two formatters,
    // "%%" is not reduced to a single percent sign here.
    const Case cases[] = {
        {"_Do you want to save the changes to %1?", "_Do you want to save the changes to A?"},
        {"%1 from %2", "A from B"},
        {"%1% of %2 Completed", "A% of B Completed"},
        {"%1 and %1 again", "A and A again"},
        {"%2%1", "BA"},
        {"%3 is missing", "%3 is missing"},
        {"%10", "A0"},
        {"%0 %% %s %d %n", "%0 %% %s %d %n"},
        {"ends with %", "ends with %"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(SafeFormat::Numbered(test.text, {"A", "B"}), test.result);
    }
    EXPECT_EQ(SafeFormat::Numbered("%1 of %2", {"%2"}), "%2 of %2") << "arguments stay as given";
}

TEST(SafeFormat, WideTextsFormatTheSame) {
    const std::wstring_view arguments[] = {L"\u00e9t\u00e9"};
    EXPECT_EQ(SafeFormat::Numbered<wchar_t>(L"%1 \u2013 %2", arguments),
              L"\u00e9t\u00e9 \u2013 %2");
    const std::int32_t numbers[] = {7};
    EXPECT_EQ(SafeFormat::Numbers<wchar_t>(L"%03d %s", numbers), L"007 %s");
    EXPECT_EQ(SafeFormat::Texts<wchar_t>(L"%s%s", arguments), L"\u00e9t\u00e9%s");
}

} // namespace
