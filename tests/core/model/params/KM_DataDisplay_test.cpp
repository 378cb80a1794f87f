/*
 * Enters text through string and hex displays over a data parameter and checks the raw bytes, the
 * text read back and the marks left behind. DataFixture holds a module of its own for each case,
 * and the tests work on that module rather than on the one inherited from DisplayTest; from the
 * base they take the set-up and ValueOf. The string and hex tables go entered text, then bytes,
 * then shown text, since the last two can both differ from what was typed. The later tests replace
 * the bytes under a live display, or give it a parameter that refuses it.
 */
#include "model/params/KM_DataDisplay.h"

#include "core/model/params/DisplayModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A data parameter of the size at byte 2 of a module (the bytes around it 0xEE) with a display.
template <class Display> struct DataFixture {
    // The module has 8 bytes and the field starts at byte 2, so a size of at most 5 leaves a 0xEE
    // byte behind the field (2 + 5 = 7, the last index). The tests use that byte to detect a write
    // past the end, so a larger size needs more bytes here.
    DataFixture(std::uint32_t size, std::unique_ptr<Display> made) {
        m.SetBytes(Bytes(8, 0xEE));
        param = m.AddData(10, "Name", 2, size);
        made->SetParamID(10);
        display = m.Add(20, std::move(made));
    }
    // Cuts the field out of a copy of the module's bytes. The module must hold at least 2 + size
    // bytes, or the end iterator would lie beyond the copy.
    Bytes Field() const {
        const Bytes all = m.Bytes();
        return Bytes(all.begin() + 2, all.begin() + 2 + param->GetSize());
    }

    ParamModule m;
    KM_DataParam* param = nullptr;
    Display* display = nullptr;
};

using KM_DataDisplayTest = DisplayTest;

// One entry into a string display. The fill bytes belong to the text that is read back unless a
// zero comes first: "ABC" in 5 bytes filled with '*' is shown as "ABC**", whereas a terminated
// "AB" hides the fill behind its zero.
struct StringCase {
    const char* name;
    std::uint32_t size;
    bool nullTerminated;
    bool msb;
    std::uint8_t fill;
    const char* entered;
    Bytes written;
    const char* shown;
};

TEST_F(KM_DataDisplayTest, StringDisplaysWriteTheTextWithTheirTerminatorFillAndTopBit) {
    // With a terminator, size 4 leaves room for three characters, and size 1 for none, so "A"
    // becomes a lone zero. Where both options meet at size 3, the zero replaces 'C' and the top
    // bit then lands on that zero, giving 0x80; reading clears the bit, finds zero again and shows
    // "AB". Empty text has no last character, so its fill bytes stay without the bit.
    const StringCase cases[] = {
        {"null-terminated, full", 4, true, false, ' ', "ABCD", {'A', 'B', 'C', 0}, "ABC"},
        {"null-terminated, short", 4, true, false, ' ', "AB", {'A', 'B', 0, ' '}, "AB"},
        {"null-terminated, too long", 4, true, false, ' ', "ABCDEF", {'A', 'B', 'C', 0}, "ABC"},
        {"null-terminated, empty", 4, true, false, ' ', "", {0, ' ', ' ', ' '}, ""},
        {"plain, full: no terminator in the bytes",
         4,
         false,
         false,
         ' ',
         "ABCD",
         {'A', 'B', 'C', 'D'},
         "ABCD"},
        {"plain, odd length, filled",
         5,
         false,
         false,
         '*',
         "ABC",
         {'A', 'B', 'C', '*', '*'},
         "ABC**"},
        {"plain, zero fill", 4, false, false, 0, "AB", {'A', 'B', 0, 0}, "AB"},
        {"top bit on the last character",
         4,
         false,
         true,
         ' ',
         "AB",
         {'A', 'B' | 0x80, ' ', ' '},
         "AB  "},
        {"top bit, full", 3, false, true, ' ', "ABC", {'A', 'B', 'C' | 0x80}, "ABC"},
        {"top bit after the terminator took the last byte",
         3,
         true,
         true,
         ' ',
         "ABC",
         {'A', 'B', 0x80},
         "AB"},
        {"top bit, empty text", 3, false, true, '-', "", {'-', '-', '-'}, "---"},
        {"size 1, null-terminated", 1, true, false, ' ', "A", {0}, ""},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = std::make_unique<KM_StringDisplay>();
        made->SetNullTerminated(c.nullTerminated);
        made->SetMsbOnLastChar(c.msb);
        made->SetFillChar(c.fill);
        DataFixture<KM_StringDisplay> f(c.size, std::move(made));
        KM_StringDisplay* display = f.display;
        EXPECT_TRUE(display->SetValue(c.entered));
        EXPECT_EQ(f.Field(), c.written);
        // The bytes on both sides of the field must still be 0xEE, which catches a wrong start as
        // well as a terminator or fill byte too many.
        EXPECT_EQ(f.m.Bytes()[1], 0xEE);
        EXPECT_EQ(f.m.Bytes()[2 + c.size], 0xEE) << "nothing written past the parameter";
        EXPECT_TRUE(display->IsFlagSet(KM_ItemFlag::ChangedByUser));
        PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
        EXPECT_EQ(ValueOf(*display, &indicator), c.shown);
        // The field starts as 0xEE bytes, which no case writes, so every entry really changes it
        // and must leave the user mark on the parameter.
        EXPECT_EQ(indicator, PARAM_CHANGED_BY_USER);
    }
}

TEST_F(KM_DataDisplayTest, StringDisplaysReadUpToTheFirstZeroOrTheEndOfTheParameter) {
    DataFixture<KM_StringDisplay> f(4, std::make_unique<KM_StringDisplay>());
    KM_StringDisplay* display = f.display;
    ParamModule& m = f.m;
    m.SetBytes({0xEE, 0xEE, 'W', 'X', 'Y', 'Z', 'Q', 'Q'});
    // This first read also fixes the original bytes, which is why GetOriginal further down still
    // gives "WXYZ" when the current text is only "W".
    EXPECT_EQ(ValueOf(*display), "WXYZ") << "no terminator: the text ends with the parameter";
    m.SetBytes({0xEE, 0xEE, 'W', 0, 'Y', 'Z', 'Q', 'Q'});
    EXPECT_EQ(ValueOf(*display), "W");
    std::string text;
    EXPECT_TRUE(display->GetOriginal(text));
    EXPECT_EQ(text, "WXYZ") << "the bytes first read";
    EXPECT_TRUE(display->GetDefault(text));
    EXPECT_EQ(text, "");
    m.DropData();
    EXPECT_EQ(ValueOf(*display), "(failed)");

    display->SetMsbOnLastChar(true);
    // The parameter covers bytes 2 to 5. Without bit 7, 0xC1 is 'A' and 0x80 is zero, so the
    // fourth byte ends the text after "ABA"; the bit has to be cleared before the search for the
    // terminator.
    m.SetBytes({0xEE, 0xEE, 'A', 'B' | 0x80, 0xC1, 0x80, 0, 0});
    EXPECT_EQ(ValueOf(*display), "ABA") << "bit 7 cleared on every byte";
}

TEST_F(KM_DataDisplayTest, HexDisplaysWriteCharacterPairsAndShowTwoDigitsAByte) {
    struct Case {
        std::uint32_t size;
        const char* entered;
        Bytes written;
        const char* shown;
    };
    // A digit without a partner is dropped, so "0A1" gives 0A and a zeroed second byte, and pairs
    // beyond the size are ignored. Within a pair the digits count up to the first character that
    // is not one: "1G" is 1 and "G1" is 0. A space or sign also ends the number, unlike in
    // strtoul, which would read " 1" as 1.
    const Case cases[] = {
        {2, "0A1", {0x0A, 0x00}, "0A00"},
        {2, "0AFF", {0x0A, 0xFF}, "0AFF"},
        {2, "0aff", {0x0A, 0xFF}, "0AFF"},
        {2, "0AFF12", {0x0A, 0xFF}, "0AFF"},
        {3, "", {0, 0, 0}, "000000"},
        {3, "1", {0, 0, 0}, "000000"},
        {1, "G1", {0x00}, "00"},
        {1, "1G", {0x01}, "01"},
        {1, " 1", {0x00}, "00"},
        {2, "-1+2", {0x00, 0x00}, "0000"},
        {5, "0123456789", {0x01, 0x23, 0x45, 0x67, 0x89}, "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        DataFixture<KM_HexDisplay> f(c.size, std::make_unique<KM_HexDisplay>());
        EXPECT_TRUE(f.display->SetValue(c.entered));
        EXPECT_EQ(f.Field(), c.written);
        EXPECT_EQ(f.m.Bytes()[2 + c.size], 0xEE);
        EXPECT_EQ(ValueOf(*f.display), c.shown);
    }
}

TEST_F(KM_DataDisplayTest, HexDisplaysShowTheBytesAndRememberThemForIsDirty) {
    DataFixture<KM_HexDisplay> f(2, std::make_unique<KM_HexDisplay>());
    KM_HexDisplay* display = f.display;
    ParamModule& m = f.m;
    EXPECT_EQ(display->GetItemType(), ITEM_TYPE_STRING_DISPLAY);
    m.SetBytes({0, 0, 0x0A, 0xFF, 0, 0, 0, 0});
    EXPECT_FALSE(display->IsDirty());
    EXPECT_EQ(ValueOf(*display), "0AFF");
    EXPECT_FALSE(display->IsDirty());
    m.SetBytes({0, 0, 0x0B, 0xFF, 0, 0, 0, 0});
    EXPECT_TRUE(display->IsDirty());
    // IsDirty takes the bytes it has just seen as its new basis, so a second call without a change
    // in between answers false. A caller that drops the first answer misses the change.
    EXPECT_FALSE(display->IsDirty());
    std::string text;
    EXPECT_TRUE(display->GetOriginal(text));
    EXPECT_EQ(text, "0AFF");
}

TEST_F(KM_DataDisplayTest, DataDisplaysRefuseWhatTheirParameterRefuses) {
    DataFixture<KM_StringDisplay> f(2, std::make_unique<KM_StringDisplay>());
    KM_StringDisplay* display = f.display;
    // The first mask governs writing and the second viewing: the display can still be viewed but
    // not edited. The refused entry must not leave the display flagged as changed by the user.
    f.param->SetAccessMasks(kOtherModeBit, CurrentModeBit());
    EXPECT_FALSE(display->SetValue("AB"));
    EXPECT_FALSE(display->IsFlagSet(KM_ItemFlag::ChangedByUser));
    EXPECT_FALSE(display->CanEdit());
    EXPECT_TRUE(display->CanView());

    // The ID leads to an existing parameter, but one that holds a value instead of bytes. Each
    // call has to notice the kind and fail; "old" and 5 are preset to show that failing calls
    // leave the caller's variables alone.
    auto onValue = std::make_unique<KM_HexDisplay>();
    f.m.AddByte(11, "Value", 0);
    onValue->SetParamID(11);
    KM_HexDisplay* wrongKind = f.m.Add(21, std::move(onValue));
    std::string text = "old";
    EXPECT_FALSE(wrongKind->SetValue("00"));
    EXPECT_FALSE(wrongKind->GetOriginal(text));
    EXPECT_EQ(ValueOf(*wrongKind), "(failed)");
    EXPECT_EQ(text, "old");
    std::uint32_t raw = 5;
    EXPECT_FALSE(wrongKind->ToRawValue("00", raw));
    EXPECT_FALSE(wrongKind->FromRawValue(0, text));
    KM_LimitTexts limits{"u", "l"};
    EXPECT_FALSE(wrongKind->GetLimits(limits));
    EXPECT_EQ(raw, 5u);
    EXPECT_EQ(text, "old");
}

} // namespace
