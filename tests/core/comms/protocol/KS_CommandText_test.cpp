/*
 * Pins down KS_CommandText::Format, which expands a printf-like format and two 32-bit integers
 * into a command text. One table lists formats with their exact output, a second lists formats
 * that must be refused, and the last test probes the length limit, 59 characters by default.
 */
#include "comms/protocol/KS_CommandText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(KS_CommandText, FormatsLikePrintfForIntegerConversions) {
    struct Case {
        const char* format;
        std::int32_t first;
        std::int32_t second;
        const char* expected;
    };
    // Arguments are used in order and surplus ones are ignored. A precision cancels the zero flag,
    // so 42 under %08.3d is 042 after five spaces. Zero with precision 0 prints no digits, except
    // under %#.0o. Shorter lengths cut the value: 0x1234 under %hhX leaves 34, and 0xFF under %hhd
    // reads as -1.
    const Case cases[] = {
        {"U%02X%02X#x0010", 0x12, 0, "U1200#x0010"},
        {"@%02x%02X", 0xab, 0xcd, "@abCD"},
        {"plain text", 1, 2, "plain text"},
        {"", 1, 2, ""},
        {"100%% %d", 7, 0, "100% 7"},
        {"%d-%i", 5, -3, "5--3"},
        {"[%5d]", 42, 0, "[   42]"},
        {"[%-5d]", 42, 0, "[42   ]"},
        {"[%05d]", -42, 0, "[-0042]"},
        {"[%+d][% d]", 42, 42, "[+42][ 42]"},
        {"[%+ d]", 42, 0, "[+42]"},
        {"[%.3d]", 42, 0, "[042]"},
        {"[%08.3d]", 42, 0, "[     042]"},
        {"[%.0d][%.0x]", 0, 0, "[][]"},
        {"[%3.0d]", 0, 0, "[   ]"},
        {"[%#x][%#X]", 255, 255, "[0xff][0XFF]"},
        {"[%#x]", 0, 0, "[0]"},
        {"[%#o][%o]", 8, 8, "[010][10]"},
        {"[%#.0o]", 0, 0, "[0]"},
        {"[%#06x]", 0x1F, 0, "[0x001f]"},
        {"[%-#6x]", 0x1F, 0, "[0x1f  ]"},
        {"%u", -1, 0, "4294967295"},
        {"%d", INT32_MIN, 0, "-2147483648"},
        {"%hhX %hX", 0x1234, 0x12345, "34 2345"},
        {"%hhd %hd", 0xFF, 0xFFFF, "-1 -1"},
        {"%lX %lu", 0x12, 7, "12 7"},
        {"%x%x", 0x12, 0, "120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The old content shows that Format replaces the text instead of appending to it.
        std::string text = "old";
        ASSERT_TRUE(KS_CommandText::Format(c.format, c.first, c.second, text));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(KS_CommandText, RefusesEverythingElse) {
    // Besides non-integer conversions this covers unfinished ones, widths taken from an argument,
    // and a third conversion, for which there is no value.
    const char* const refused[] = {
        "U%s", "%n", "%c", "%p",     "%f",   "%e",   "%*d", "%.*d", "%lld", "%q",  "%",    "abc%",
        "%5",  "%.", "%-", "%d%d%d", "%%%s", "%hhh", "%Lf", "%zu",  "%jd",  "%'d", "%1$d", "%ls",
    };
    for (const char* format : refused) {
        SCOPED_TRACE(format);
        std::string text = "old";
        EXPECT_FALSE(KS_CommandText::Format(format, 1, 2, text));
        EXPECT_TRUE(text.empty());
    }
}

TEST(KS_CommandText, BoundedToTheLongestCommand) {
    std::string text;
    EXPECT_TRUE(KS_CommandText::Format(std::string(59, 'a'), 0, 0, text));
    EXPECT_EQ(text.size(), 59u);
    EXPECT_FALSE(KS_CommandText::Format(std::string(60, 'a'), 0, 0, text));
    EXPECT_TRUE(KS_CommandText::Format("%059d", 1, 0, text));
    EXPECT_EQ(text, std::string(58, '0') + "1");
    EXPECT_FALSE(KS_CommandText::Format("%060d", 1, 0, text));
    EXPECT_FALSE(KS_CommandText::Format("%.60d", 1, 0, text));
    // 57 letters and the three digits of 100 make 60, one too many; with 10 the text is 59 long
    // and fits.
    EXPECT_FALSE(KS_CommandText::Format(std::string(57, 'a') + "%d", 100, 0, text));
    EXPECT_TRUE(KS_CommandText::Format(std::string(57, 'a') + "%d", 10, 0, text));
    // A width no text could hold is refused without its digits overflowing.
    EXPECT_FALSE(KS_CommandText::Format("%99999999999999999999999d", 1, 0, text));
    EXPECT_TRUE(KS_CommandText::Format("%3d", 1, 0, text, 3));
    EXPECT_FALSE(KS_CommandText::Format("%4d", 1, 0, text, 3));
}

} // namespace
