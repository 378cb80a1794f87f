/*
 * Checks the conversion between XML text and stored bytes in both directions. Attribute values go
 * through a table of cases that are converted, stored and written back, and element content
 * through a second table that is converted to bytes. Separate tests cover what a table cannot show
 * well: storage sizes, the layout of a list, text that is cut, and the line breaks of written
 * content. The last tests cover escaping, which depends on whether the text is meant for an
 * attribute or for an element.
 */
#include "services/xml/TagTreeValue.h"

#include "core/services/xml/TagTreeTestSchema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tagtree_test;

namespace {

// A case that must fail has a null writtenBack, which the test does not read.
struct AttributeCase {
    const char* label;
    const TAG_VALTYPE_T* type;
    const char* text;
    bool converts;
    const char* writtenBack; // what the writer prints for the stored value
};

// Filled with 0xEE rather than 0, so that a byte the code under test did not write can be told
// from one it set to zero.
std::vector<uint8_t> Storage(const TAG_VALTYPE_T& type) {
    return std::vector<uint8_t>(TagValue_StorageSize(type), 0xEE);
}

class AttributeConversion : public testing::TestWithParam<AttributeCase> {};

// The text written back is the normal form of the value, so it often differs from the input: 0x12
// becomes 0x0012, and 5-5 becomes 5.
TEST_P(AttributeConversion, ConvertsAndWritesBack) {
    const AttributeCase& c = GetParam();
    std::vector<uint8_t> storage = Storage(*c.type);
    // Replaces the 0xEE filling, so bytes that a conversion may leave alone are zero when the
    // value is formatted.
    std::fill(storage.begin(), storage.end(), 0);
    // A mismatch ends the test here, so storage from an unexpected failure is not formatted.
    ASSERT_EQ(TagValue_ConvertAttribute(*c.type, c.text, storage.data(), storage.size()),
              c.converts);
    if (c.converts) {
        std::string text;
        ASSERT_TRUE(TagValue_FormatAttribute(*c.type, storage.data(), storage.size(), &text));
        EXPECT_EQ(text, c.writtenBack);
    }
}

// A pair in base 16, where both ends carry their own prefix, as in 0x1-0xff.
const TAG_VALTYPE_T kU16HexPair = {TAG_KIND_U16, 1, 0, 16, nullptr, 0};

// Reading a number stops at the first character that is not a digit: 12abc gives 12, while abc has
// no digit and fails. A list is stricter about what follows an item: 1;2 fails, but 1,,2 ends at
// the missing item and keeps 1. A ninth range is dropped without an error. Limits are tested on
// both sides, such as 65535 and 65536 for 16 bits.
const AttributeCase kAttributeCases[] = {
    // Decimal: leading blanks pass, a sign or a value beyond the kind fails.
    {"DecimalPlain", &TagValType_U16Dec, "12", true, "12"},
    {"DecimalLeadingBlanks", &TagValType_U16Dec, "  12", true, "12"},
    {"DecimalTrailingLetters", &TagValType_U16Dec, "12abc", true, "12"},
    {"DecimalEmptyIsZero", &TagValType_U16Dec, "", true, "0"},
    {"DecimalU16Max", &TagValType_U16Dec, "65535", true, "65535"},
    {"DecimalU16Over", &TagValType_U16Dec, "65536", false, nullptr},
    {"DecimalU8Max", &TagValType_U8Dec, "255", true, "255"},
    {"DecimalU8Over", &TagValType_U8Dec, "256", false, nullptr},
    {"DecimalU32Max", &TagValType_U32Dec, "4294967295", true, "4294967295"},
    {"DecimalU32Over", &TagValType_U32Dec, "4294967296", false, nullptr},
    {"DecimalHuge", &TagValType_U32Dec, "99999999999999999999999", false, nullptr},
    {"DecimalMinus", &TagValType_U32Dec, "-1", false, nullptr},
    {"DecimalPlus", &TagValType_U16Dec, "+1", false, nullptr},
    {"DecimalLetters", &TagValType_U16Dec, "abc", false, nullptr},
    // Hexadecimal: only a lower-case "0x" prefix, digits of either case.
    {"HexWord", &TagValType_U16Hex, "0x12", true, "0x0012"},
    {"HexCapitalX", &TagValType_U16Hex, "0X12", false, nullptr},
    {"HexNoPrefix", &TagValType_U16Hex, "12", false, nullptr},
    {"HexPrefixOnly", &TagValType_U16Hex, "0x", false, nullptr},
    {"HexNoDigit", &TagValType_U16Hex, "0xG1", false, nullptr},
    {"HexMixedCase", &TagValType_U16Hex, "0xaBcD", true, "0xABCD"},
    {"HexWordOver", &TagValType_U16Hex, "0x10000", false, nullptr},
    {"HexByte", &TagValType_U8Hex, "0x1", true, "0x01"},
    {"HexByteOver", &TagValType_U8Hex, "0x100", false, nullptr},
    {"HexLong", &TagValType_U32Hex, "0xdeadBEEF", true, "0xDEADBEEF"},
    {"HexLongOver", &TagValType_U32Hex, "0x100000000", false, nullptr},
    // Names come before numbers; a type with names reads anything else as 0.
    {"BooleanTrue", &TagValType_Boolean, "TRUE", true, "true"},
    {"BooleanFalse", &TagValType_Boolean, "False", true, "false"},
    {"BooleanDigitIsNoName", &TagValType_Boolean, "1", true, "false"},
    {"NamedByName", &kTypeNum, "Unknown", true, "Unknown"},
    {"NamedByNumber", &kTypeNum, "255", true, "All"},
    {"NamedPlainNumber", &kTypeNum, "7", true, "7"},
    {"NamedNegative", &kTypeNum, "-1", false, nullptr},
    {"NamesOnlyUnknownIsZero", &kProtocol, "ZZ", true, "QV"},
    {"NamesOnlyDigitIsZero", &kProtocol, "3", true, "QV"},
    {"NamesOnlyName", &kProtocol, "KV", true, "KV"},
    // Flag sets: every name anywhere in the text, written in table order.
    {"FlagsInOrder", &kAccess, "DMNS", true, "DMNS"},
    {"FlagsAnyOrder", &kAccess, "SNMD", true, "DMNS"},
    {"FlagsOtherLettersIgnored", &kAccess, "DxMq", true, "DM"},
    {"FlagsNone", &kAccess, "", true, ""},
    // Signed kinds.
    {"S8Min", &kS8, "-128", true, "-128"},
    {"S8Over", &kS8, "128", false, nullptr},
    {"S8Under", &kS8, "-129", false, nullptr},
    {"S16Min", &kS16, "-32768", true, "-32768"},
    {"S16Over", &kS16, "32768", false, nullptr},
    {"S32Min", &kS32, "-2147483648", true, "-2147483648"},
    {"S32Over", &kS32, "2147483648", false, nullptr},
    // Doubles are written with three decimals.
    {"Double", &TagValType_Double, "2.5", true, "2.500"},
    {"DoubleExponent", &TagValType_Double, "1e3", true, "1000.000"},
    {"DoubleNegative", &TagValType_Double, "-0.25", true, "-0.250"},
    {"DoubleEmpty", &TagValType_Double, "", true, "0.000"},
    {"DoubleLetters", &TagValType_Double, "abc", false, nullptr},
    // Pairs: a single value stands for both ends.
    {"PairSingle", &TagValType_U16DecPair, "3", true, "3"},
    {"PairRange", &TagValType_U16DecPair, "1-5", true, "1-5"},
    {"PairSameEnds", &TagValType_U16DecPair, "5-5", true, "5"},
    {"PairEmptyHigh", &TagValType_U16DecPair, "1-", false, nullptr},
    {"PairBadHigh", &TagValType_U16DecPair, "1-x", false, nullptr},
    {"PairWide", &TagValType_U32DecPair, "0-4294967295", true, "0-4294967295"},
    {"PairHex", &kU16HexPair, "0x1-0xff", true, "0x0001-0x00FF"},
    // Range lists: no blanks, at most eight ranges.
    {"RangeList", &TagValType_U16DecRangeList, "1-5,7", true, "1-5,7"},
    {"RangeListSameEnds", &TagValType_U16DecRangeList, "1-5,7-7", true, "1-5,7"},
    {"RangeListBlank", &TagValType_U16DecRangeList, "1-5, 7", false, nullptr},
    {"RangeListSingle", &TagValType_U16DecRangeList, "3", true, "3"},
    {"RangeListEmpty", &TagValType_U16DecRangeList, "", true, ""},
    {"RangeListFull", &TagValType_U16DecRangeList, "1,2,3,4,5,6,7,8,9", true, "1,2,3,4,5,6,7,8"},
    {"RangeListEmptyItemEnds", &TagValType_U16DecRangeList, "1,,2", true, "1"},
    {"RangeListBadSeparator", &TagValType_U16DecRangeList, "1;2", false, nullptr},
    {"RangeListOver", &TagValType_U16DecRangeList, "1-65536", false, nullptr},
    {"TypesByName", &kTypes, "1-3,All", true, "1-3,All"},
    {"TypesNamedEnds", &kTypes, "Null-All", true, "Null-All"},
    {"TypesNumberIsName", &kTypes, "255", true, "All"},
    {"HexList", &kHexList, "0x1,0xA", true, "0x00000001,0x0000000A"},
    // Texts keep what fits their field.
    {"Text", &TagValType_Text64, "a b&c", true, "a b&c"},
    {"Identifier", &TagValType_Identifier, "", true, ""},
};

INSTANTIATE_TEST_SUITE_P(TagTreeValue, AttributeConversion, testing::ValuesIn(kAttributeCases),
                         [](const testing::TestParamInfo<AttributeCase>& info) {
                             // The label becomes part of the test name, so it must be unique in
                             // its table and consist of letters, digits or underscores, as the
                             // test library demands.
                             return std::string(info.param.label);
                         });

// A null text stands for an attribute that is neither given nor has a default. It is refused and
// not read as zero.
TEST(TagTreeValue, AbsentAttributeWithoutDefaultFails) {
    std::vector<uint8_t> storage = Storage(TagValType_U16Dec);
    EXPECT_FALSE(
        TagValue_ConvertAttribute(TagValType_U16Dec, nullptr, storage.data(), storage.size()));
}

TEST(TagTreeValue, StorageTooSmallFailsWithoutWriting) {
    // One byte less than the 36 that a list of eight 16-bit ranges needs.
    std::vector<uint8_t> storage(35, 0xEE);
    EXPECT_FALSE(TagValue_ConvertAttribute(TagValType_U16DecRangeList, "1-2", storage.data(),
                                           storage.size()));
    // The size is checked before anything is stored, so the filling is still whole.
    EXPECT_EQ(storage, std::vector<uint8_t>(35, 0xEE));
    std::string text;
    // Formatting has the same size check, so it does not read a list from storage that cannot hold
    // one.
    EXPECT_FALSE(TagValue_FormatAttribute(TagValType_U16DecRangeList, storage.data(),
                                          storage.size(), &text));
}

TEST(TagTreeValue, RangeListHasTheRangeListShape) {
    // The header takes two 16-bit words and the eight ranges take two words each, so 18 words or
    // 36 bytes.
    uint8_t storage[36];
    ASSERT_TRUE(
        TagValue_ConvertAttribute(TagValType_U16DecRangeList, "1-5,7", storage, sizeof storage));
    // Copied into words because a byte array need not be aligned for 16-bit access.
    uint16_t words[18];
    std::memcpy(words, storage, sizeof words);
    EXPECT_EQ(words[0], 2); // count
    EXPECT_EQ(words[1], 8); // capacity
    // Ranges follow the header as low and high end, so the first one is in words 2 and 3.
    EXPECT_EQ(words[2], 1);
    EXPECT_EQ(words[3], 5);
    // A single value is stored as a range with equal ends: 7 becomes 7 and 7.
    EXPECT_EQ(words[4], 7);
    EXPECT_EQ(words[5], 7);
}

TEST(TagTreeValue, TextsAreCutToTheirField) {
    const std::string longText(200, 'x');
    uint8_t shortField[64];
    ASSERT_TRUE(TagValue_ConvertAttribute(TagValType_Text64, longText.c_str(), shortField, 64));
    // The 64-byte field keeps 63 characters and the end mark. Text that is too long is cut, and
    // the conversion still succeeds.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shortField)), std::string(63, 'x'));
    uint8_t longField[128];
    ASSERT_TRUE(TagValue_ConvertAttribute(TagValType_Text128, longText.c_str(), longField, 128));
    // Here 126 characters remain, not 127, so the limit of this type cannot be worked out from the
    // field size as for the 64-byte text.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(longField)), std::string(126, 'x'));
}

TEST(TagTreeValue, ValuesThatCannotBeFormatted) {
    std::string text;
    const uint16_t two = 2;
    // The value 2 is neither true nor false, and a Boolean has no number form to fall back on.
    EXPECT_FALSE(
        TagValue_FormatValue(TagValType_Boolean, reinterpret_cast<const uint8_t*>(&two), &text));
    // A signed kind in base 16 is supported neither for writing nor for reading, although the
    // digit 2 alone would be valid in both bases.
    const TAG_VALTYPE_T hexSigned = {TAG_KIND_S16, 0, 0, 16, nullptr, 0};
    EXPECT_FALSE(TagValue_FormatValue(hexSigned, reinterpret_cast<const uint8_t*>(&two), &text));
    std::size_t consumed = 0;
    uint8_t slot[2];
    EXPECT_FALSE(TagValue_ParseToken(hexSigned, "2", slot, &consumed));
}

// The count lies in the stored bytes and may be larger than the list. Following 500 ranges of 4
// bytes would read 2000 bytes after the header, far past the 36 bytes here.
TEST(TagTreeValue, ListCountBeyondCapacityIsNotReadPastTheList) {
    uint8_t storage[36] = {};
    // Count first, then capacity.
    const uint16_t header[2] = {500, 8};
    std::memcpy(storage, header, sizeof header);
    std::string text;
    ASSERT_TRUE(
        TagValue_FormatAttribute(TagValType_U16DecRangeList, storage, sizeof storage, &text));
    // Output stops after eight ranges. They are all 0 to 0, and equal ends are written as one
    // number.
    EXPECT_EQ(text, "0,0,0,0,0,0,0,0");
}

// For a case that must fail, the bytes are left empty and are not compared.
struct ContentCase {
    const char* label;
    uint32_t type;
    const char* text;
    bool converts;
    std::vector<uint8_t> bytes;
};

class ContentConversion : public testing::TestWithParam<ContentCase> {};

// Tests reading alone. Written content has its own line layout, so it does not give back the input
// text and is tested further down.
TEST_P(ContentConversion, ConvertsText) {
    const ContentCase& c = GetParam();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(TagValue_ConvertContent(c.type, c.text, &bytes), c.converts);
    if (c.converts) {
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Numbers are separated by any run of blanks, tabs or line ends, but not by commas. Byte order
// applies to words: 1234 is stored as 12 34 in big-endian and as 34 12 in little-endian content.
// The run 000012 is refused for its length, although its value would fit a word.
const ContentCase kContentCases[] = {
    {"HexBytes", TAG_CONTENT_HEX_BYTES, "0A ff\t1\n", true, {0x0A, 0xFF, 0x01}},
    {"HexByteOver", TAG_CONTENT_HEX_BYTES, "100", false, {}},
    {"HexByteNotHex", TAG_CONTENT_HEX_BYTES, "GG", false, {}},
    {"DecBytes", TAG_CONTENT_DEC_BYTES, "  0 255  7", true, {0, 255, 7}},
    {"DecByteOver", TAG_CONTENT_DEC_BYTES, "256", false, {}},
    {"DecByteHexDigit", TAG_CONTENT_DEC_BYTES, "1A", false, {}},
    {"HexWordsBigEndian", TAG_CONTENT_HEX_WORDS_BE, "1234 abcd", true, {0x12, 0x34, 0xAB, 0xCD}},
    {"HexWordsLittleEndian", TAG_CONTENT_HEX_WORDS_LE, "1234", true, {0x34, 0x12}},
    {"DecWordsBigEndian", TAG_CONTENT_DEC_WORDS_BE, "65535 1", true, {0xFF, 0xFF, 0x00, 0x01}},
    {"DecWordsLittleEndian", TAG_CONTENT_DEC_WORDS_LE, "\r\n\t\t1\n\t", true, {0x01, 0x00}},
    {"DecWordOver", TAG_CONTENT_DEC_WORDS_LE, "65536", false, {}},
    {"RunTooLong", TAG_CONTENT_HEX_WORDS_BE, "000012", false, {}},
    {"CommaSeparated", TAG_CONTENT_DEC_WORDS_BE, "1,2", false, {}},
    {"Empty", TAG_CONTENT_HEX_WORDS_BE, "", true, {}},
    {"TextIsNotNumeric", TAG_CONTENT_TEXT, "12", false, {}},
};

// The prefix is the same as for the attribute cases. The names stay distinct because the suite
// name after it differs.
INSTANTIATE_TEST_SUITE_P(TagTreeValue, ContentConversion, testing::ValuesIn(kContentCases),
                         [](const testing::TestParamInfo<ContentCase>& info) {
                             return std::string(info.param.label);
                         });

// Builds the expected text for the words 1 to count, in the layout the writer uses at an indent of
// two tabs.
std::string Words(std::size_t count) {
    std::string words;
    for (std::size_t index = 0; index < count; ++index) {
        char word[24];
        // The precision pads to four digits, so index 0 gives 0001. The buffer has room for the 16
        // digits of a 64-bit number.
        std::snprintf(word, sizeof word, "%.4zX", index + 1);
        words += word;
        // No separator follows the last word, because what comes after it depends on whether its
        // line is full.
        if (index + 1 < count) {
            // The break comes after words 16, 32 and so on, and it carries the indent of the next
            // line.
            words += (index + 1) % 16 == 0 ? "\n\t\t" : " ";
        }
    }
    return words;
}

// The same numbers as in Words, high byte first: word 33 becomes 00 21 and word 256 would become
// 01 00.
std::vector<uint8_t> BigEndianWords(std::size_t count) {
    std::vector<uint8_t> bytes;
    for (std::size_t index = 0; index < count; ++index) {
        bytes.push_back(static_cast<uint8_t>((index + 1) >> 8));
        bytes.push_back(static_cast<uint8_t>(index + 1));
    }
    return bytes;
}

TEST(TagTreeValue, WordContentIsWrittenSixteenWordsALine) {
    std::string text;
    // Two full lines and one word more, so the last line is not full.
    const std::vector<uint8_t> words33 = BigEndianWords(33);
    ASSERT_TRUE(
        TagValue_FormatContent(TAG_CONTENT_HEX_WORDS_BE, words33.data(), words33.size(), 2, &text));
    // The content starts on a new line at the given indent of two tabs. After a line that is not
    // full comes a break with one tab less, where the end tag stands.
    EXPECT_EQ(text, "\n\t\t" + Words(33) + "\n\t");

    // A full last line is followed directly by the end tag.
    const std::vector<uint8_t> words16 = BigEndianWords(16);
    ASSERT_TRUE(
        TagValue_FormatContent(TAG_CONTENT_HEX_WORDS_BE, words16.data(), words16.size(), 2, &text));
    EXPECT_EQ(text, "\n\t\t" + Words(16));
}

// Two bytes read in different ways. As a big-endian word they are 0x01F2 = 498, as a little-endian
// word 0xF201 = 61953. Decimal bytes are padded to three places and decimal words to five, while
// hexadecimal numbers keep their leading zeros.
TEST(TagTreeValue, ContentNumberFormats) {
    const uint8_t bytes[] = {0x01, 0xF2};
    std::string text;
    ASSERT_TRUE(TagValue_FormatContent(TAG_CONTENT_HEX_BYTES, bytes, 2, 1, &text));
    EXPECT_EQ(text, "\n\t01 F2\n");
    // The same string is passed again and then compared as a whole, so a call replaces its
    // contents and does not append.
    ASSERT_TRUE(TagValue_FormatContent(TAG_CONTENT_DEC_BYTES, bytes, 2, 1, &text));
    EXPECT_EQ(text, "\n\t  1 242\n");
    ASSERT_TRUE(TagValue_FormatContent(TAG_CONTENT_HEX_WORDS_LE, bytes, 2, 1, &text));
    EXPECT_EQ(text, "\n\tF201\n");
    ASSERT_TRUE(TagValue_FormatContent(TAG_CONTENT_DEC_WORDS_BE, bytes, 2, 1, &text));
    EXPECT_EQ(text, "\n\t  498\n");
    ASSERT_TRUE(TagValue_FormatContent(TAG_CONTENT_DEC_WORDS_LE, bytes, 2, 1, &text));
    EXPECT_EQ(text, "\n\t61953\n");
    // One byte is not a whole word.
    EXPECT_FALSE(TagValue_FormatContent(TAG_CONTENT_HEX_WORDS_BE, bytes, 1, 1, &text));
    // Plain text has no number format, so it is refused here as it is in reading.
    EXPECT_FALSE(TagValue_FormatContent(TAG_CONTENT_TEXT, bytes, 2, 1, &text));
}

// A line holds 32 bytes, which is as much data as the 16 words of word content.
TEST(TagTreeValue, ThirtyTwoBytesMakeOneFullLine) {
    std::vector<uint8_t> bytes(33, 0xAB);
    std::string text;
    ASSERT_TRUE(TagValue_FormatContent(TAG_CONTENT_HEX_BYTES, bytes.data(), 33, 1, &text));
    std::string line;
    for (int index = 0; index < 32; ++index) {
        line += index == 0 ? "AB" : " AB";
    }
    // The 33rd byte starts a second line with the same indent. The end tag then goes to column 0,
    // one level less than 1.
    EXPECT_EQ(text, "\n\t" + line + "\n\tAB\n");
}

TEST(TagTreeValue, EscapesTheFiveCharactersAndTheWhiteSpaceAReaderWouldChange) {
    std::string escaped;
    for (const TagEscapeContext context :
         {TagEscapeContext::Attribute, TagEscapeContext::ElementText}) {
        // Bytes from 0x7F upwards pass unchanged, and the five characters are escaped alike in
        // both contexts.
        ASSERT_TRUE(TagValue_Escape("a\"b&c'd<e>f\xE9\x7F", &escaped, context));
        EXPECT_EQ(escaped, "a&quot;b&amp;c&apos;d&lt;e&gt;f\xE9\x7F");
    }
    // A reader turns tab, line feed and carriage return of an attribute into blanks, and a
    // carriage return of element text into a line feed.
    ASSERT_TRUE(TagValue_Escape("1\t2\n3\r4", &escaped, TagEscapeContext::Attribute));
    // The numbers are the decimal character codes: 9 for tab, 10 for line feed and 13 for carriage
    // return.
    EXPECT_EQ(escaped, "1&#9;2&#10;3&#13;4");
    ASSERT_TRUE(TagValue_Escape("1\t2\n3\r\n4", &escaped, TagEscapeContext::ElementText));
    // Of a carriage return and line feed pair, just the first is escaped here.
    EXPECT_EQ(escaped, "1\t2\n3&#13;\n4");
}

// XML has no way at all to carry these, so a text holding one cannot be written.
TEST(TagTreeValue, RefusesTheControlCharactersXmlCannotCarry) {
    std::string escaped;
    // Of the 32 codes below 0x20, tab, line feed and carriage return are skipped, which leaves 29
    // to refuse.
    for (int byte = 0; byte < 0x20; ++byte) {
        if (byte == '\t' || byte == '\n' || byte == '\r') {
            continue;
        }
        // The character stands in the middle of the text. For code 0 this also shows that the
        // whole length is examined and not just the part before the first zero byte.
        const std::string text = std::string("Chair 7 ") + static_cast<char>(byte) + "[1m";
        for (const TagEscapeContext context :
             {TagEscapeContext::Attribute, TagEscapeContext::ElementText}) {
            EXPECT_FALSE(TagValue_Escape(text, &escaped, context)) << "byte " << byte;
        }
    }
}

} // namespace
