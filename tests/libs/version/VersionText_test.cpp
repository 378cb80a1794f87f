#include "version/VersionText.h"

#include <gtest/gtest.h>

TEST(ReadVersionText, ReadsThreeNumbersAndStopsAtTheFirstItCannotRead) {
    struct Case {
        const char* text;
        VersionNumbers expected;
    };
    const Case cases[] = {
        {"6.0.12.0", {6, 0, 12}},
        {"6, 0, 12, 0", {6, 0, 12}},
        {"1.2", {1, 2, 0}},
        {"", {0, 0, 0}},
        {"  7 . 8 ,9 trailing words", {7, 8, 9}},
        {"6.x.3", {6, 0, 0}}, // every number after an unreadable one is 0
        {"6..3", {6, 0, 0}},  // one separator, then no number
        {"x.1.2", {0, 0, 0}},
        {"-1.+2.3", {-1, 2, 3}},
        {"32767.-32768.0", {32767, -32768, 0}},
        {"32768.1.1", {0, 0, 0}}, // beyond a 16-bit number: unreadable, not wrapped round
        {"1.2.99999999999999999999", {1, 2, 0}},
        {"6.0.12abc", {6, 0, 12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadVersionText(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ToLowerCopy, LowersOnlyTheAsciiCapitals) {
    EXPECT_EQ(ToLowerCopy("KVT_Core.DLL"), "kvt_core.dll");
    EXPECT_EQ(ToLowerCopy("@AZ[`az{09"), "@az[`az{09");
    // Bytes of other character sets stay, whatever a locale would say of them.
    EXPECT_EQ(ToLowerCopy("\xC4\xD6\xDC-\xC3\x84"), "\xC4\xD6\xDC-\xC3\x84");
    EXPECT_EQ(ToLowerCopy(std::string("A\0B", 3)), std::string("a\0b", 3));
}
