#include "base/PrefsKey.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace {

using namespace std::string_literals;

struct LineCase {
    std::string line;
    bool parses;
    PrefsValue value;
};

// What one line of a preferences file gives: the value, or nothing (the value counts as missing).
TEST(PrefsKey, EachLineIsOneTypedValueOrMissing) {
    const LineCase cases[] = {
        {R"("A"=dword:000000ff)", true, PrefsValue::Dword(255)},
        {R"("A"=dword:FFFFFFFE)", true, PrefsValue::Dword(0xFFFFFFFEu)},
        {R"(  "A"=dword:00000001  )", true, PrefsValue::Dword(1)},
        {"\"A\"=dword:00000001\r", true, PrefsValue::Dword(1)},
        {R"("A"=sz:"COM1\0")", true, PrefsValue::Sz("COM1")},
        {R"("A"=sz:"no zero")", true, {PrefsType::Sz, "no zero"}},
        {R"("A"=expand_sz:"%HOME%\0")", true, {PrefsType::ExpandSz, "%HOME%\0"s}},
        {R"("A"=sz:"q\"b\\s\x01\x7f\0")", true, {PrefsType::Sz, "q\"b\\s\x01\x7f\0"s}},
        {"\"A\"=sz:\"J\xF6rg\\0\"", true, PrefsValue::Sz("J\xF6rg")},
        {R"("A"=binary:)", true, PrefsValue::Binary("")},
        {R"("A"=binary:00ff2C)", true, PrefsValue::Binary("\x00\xff\x2c"s)},
        {R"("A"=sz:"")", true, {PrefsType::Sz, ""}},
        // Malformed: each of these is as if the value were not there.
        {R"("A"=dword:ff)", false, {}},
        {R"("A"=dword:0000000g)", false, {}},
        {R"("A"=dword:000000001)", false, {}},
        {R"("A"=sz:COM1)", false, {}},
        {R"("A"=sz:"open)", false, {}},
        {R"("A"=sz:"bad\q")", false, {}},
        {R"("A"=sz:"short\x4")", false, {}},
        {"\"A\"=sz:\"tab\there\"", false, {}},
        {R"("A"=sz:"x" trailing)", false, {}},
        {R"("A"=binary:abc)", false, {}},
        {R"("A"=qword:0000000000000001)", false, {}},
        {R"("A"=SZ:"x\0")", false, {}},
        {R"(A=sz:"x\0")", false, {}},
        {R"("A" = sz:"x\0")", false, {}},
        {R"("A"=sz)", false, {}},
        {"", false, {}},
        {"# \"A\"=dword:00000001", false, {}},
    };
    for (const LineCase& test : cases) {
        SCOPED_TRACE(test.line);
        const PrefsKey key = PrefsKey::Parse(test.line + "\n");
        const PrefsValue* value = key.Find("A");
        ASSERT_EQ(value != nullptr, test.parses);
        if (value != nullptr) {
            EXPECT_EQ(value->type, test.value.type);
            EXPECT_EQ(value->bytes, test.value.bytes);
        }
        EXPECT_FALSE(key.Changed());
    }
}

// Every byte, in a name, a string and a binary value, comes back from the file exactly.
TEST(PrefsKey, EveryByteSurvivesTheFile) {
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte) {
        allBytes.push_back(static_cast<char>(byte));
    }
    PrefsKey key;
    key.Set("Odd \"name\"\\\n", {PrefsType::ExpandSz, allBytes});
    key.Set("Bytes", PrefsValue::Binary(allBytes));
    key.Set("Number", PrefsValue::Dword(0x01020304));
    const std::string text = key.Serialise();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << "a heading and one line a value";

    const PrefsKey again = PrefsKey::Parse(text);
    ASSERT_NE(again.Find("Odd \"name\"\\\n"), nullptr);
    EXPECT_EQ(*again.Find("Odd \"name\"\\\n"), (PrefsValue{PrefsType::ExpandSz, allBytes}));
    ASSERT_NE(again.Find("Bytes"), nullptr);
    EXPECT_EQ(again.Find("Bytes")->bytes, allBytes);
    EXPECT_EQ(again.Serialise(), text);
    EXPECT_NE(text.find("\"Number\"=dword:01020304\n"), std::string::npos) << text;
}

// Names are matched as the registry matches them, without regard to case; the last line of a
// name wins and stays in the first one's place; Set reports only a real change.
TEST(PrefsKey, NamesIgnoreCaseLastLineWinsChangesAreTracked) {
    PrefsKey key = PrefsKey::Parse("\"LogFilter\"=dword:00000001\n"
                                   "\"Other\"=sz:\"x\\0\"\n"
                                   "\"LOGFILTER\"=dword:00000002\n");
    ASSERT_NE(key.Find("logfilter"), nullptr);
    EXPECT_EQ(*key.Find("logfilter"), PrefsValue::Dword(2));
    EXPECT_EQ(key.Serialise().find("\"LogFilter\""),
              key.Serialise().find("\"LogFilter\"=dword:00000002"));
    EXPECT_LT(key.Serialise().find("LogFilter"), key.Serialise().find("Other"));

    EXPECT_FALSE(key.Changed());
    key.Set("LOGfilter", PrefsValue::Dword(2));
    EXPECT_FALSE(key.Changed());
    key.Set("LogFilter", PrefsValue::Dword(3));
    EXPECT_TRUE(key.Changed());
}

} // namespace
