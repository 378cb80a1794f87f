/*
 * Checks a display that turns raw numbers into option texts and back. The fixture puts one display
 * over a one-byte parameter, so a test can convert a number directly or set the byte and read
 * through the display. Texts come from the text library where it knows the id, otherwise from the
 * option's literal. The display also keeps pointers to the texts of its options, which is why
 * language changes and copies are tested separately.
 */
#include "model/params/KM_OptionDisplay.h"

#include "core/model/params/DisplayModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Options 0 "Off", 1 the text library's text 1002 (default "Slow"), 2 "Fast" (info text 1000),
// 3 an id without a text (default "Turbo"); the no-match text "Unknown".
class KM_OptionDisplayTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        param = m.AddByte(10, "Mode", 0);
        auto made = std::make_unique<KM_OptionDisplay>();
        made->SetDefaultText(0, "Unknown");
        made->AddOption(OPTION_ENTRY{0, 0, "Off", "", 0});
        made->AddOption(OPTION_ENTRY{1, TextLibrary::kDatabaseErrorId, "Slow", "", 0});
        made->AddOption(OPTION_ENTRY{2, 0, "Fast", "", TextLibrary::kUnknownErrorId});
        made->AddOption(OPTION_ENTRY{3, TextLibrary::kMissingId, "Turbo", "", 0});
        made->SetTextIds(0, TextLibrary::kDatabaseErrorId - 1); // "General error ..."
        display = AddDisplay(20, std::move(made), 10);
    }

    // Reads through the stored pointers instead of the options themselves; a null entry becomes a
    // visible "(null)" rather than a crash.
    std::vector<std::string> OptionTexts(const KM_OptionDisplay& shown) {
        std::vector<std::string> texts;
        for (const std::string* text : shown.m_optionTexts) {
            texts.push_back(text == nullptr ? "(null)" : *text);
        }
        return texts;
    }

    KM_ValueParam* param = nullptr;
    KM_OptionDisplay* display = nullptr;
};

TEST_F(KM_OptionDisplayTest, RawValuesShowTheirOptionOrTheNoMatchText) {
    struct Case {
        std::uint32_t raw;
        const char* text;
    };
    // Raw 1 shows the library's text instead of "Slow", while raw 3 falls back to "Turbo". A
    // number without an option still converts successfully, even one that the byte could not hold.
    const Case cases[] = {{0, "Off"},   {1, "Database error"}, {2, "Fast"},
                          {3, "Turbo"}, {4, "Unknown"},        {0xFFFFFFFF, "Unknown"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        std::string text;
        EXPECT_TRUE(display->FromRawValue(c.raw, text));
        EXPECT_EQ(text, c.text);
    }
    m.SetByte(0, 2);
    EXPECT_EQ(ValueOf(*display), "Fast");
    EXPECT_EQ(OptionTexts(*display),
              (std::vector<std::string>{"Off", "Database error", "Fast", "Turbo"}));
}

TEST_F(KM_OptionDisplayTest, TextsBecomeTheValueOfTheFirstOptionOfExactlyThatText) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t raw;
    };
    // "Slow" is refused because the library's text has replaced it. Letter case and trailing
    // blanks count, and the no-match text is no value of its own.
    const Case cases[] = {
        {"Off", true, 0},   {"Database error", true, 1}, {"Slow", false, 0}, {"off", false, 0},
        {"Off ", false, 0}, {"Unknown", false, 0},       {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t raw = 99;
        EXPECT_EQ(display->ToRawValue(c.text, raw), c.ok);
        EXPECT_EQ(raw, c.ok ? c.raw : 99u);
    }
    // Once an option carries it, "Unknown" converts to 7. The second "Off" with value 8 is not
    // reached by its text, because value 0 comes first.
    display->AddOption(OPTION_ENTRY{7, 0, "Unknown", "", 0});
    display->AddOption(OPTION_ENTRY{8, 0, "Off", "", 0});
    std::uint32_t raw = 99;
    EXPECT_TRUE(display->ToRawValue("Unknown", raw)) << "an option carries the no-match text";
    EXPECT_EQ(raw, 7u);
    EXPECT_TRUE(display->ToRawValue("Off", raw));
    EXPECT_EQ(raw, 0u) << "the first option of the text";

    m.SetByte(0, 0);
    EXPECT_TRUE(display->SetValue("Fast"));
    EXPECT_EQ(m.Bytes()[0], 2);
    EXPECT_TRUE(display->IsFlagSet(KM_ItemFlag::ChangedByUser));
    EXPECT_FALSE(display->SetValue("Slow"));
    EXPECT_EQ(m.Bytes()[0], 2);
}

TEST_F(KM_OptionDisplayTest, TextsFollowTheLanguageAtEveryConversion) {
    EXPECT_EQ(ValueOf(*display), "Off");
    ASSERT_TRUE(TextLibrary().Use("German"));
    // Texts looked up earlier are cached, so the cache is emptied after the language switch to let
    // the new ones appear.
    StringCache::ClearAll();
    std::string text;
    EXPECT_TRUE(display->FromRawValue(1, text));
    EXPECT_EQ(text, "Datenbankfehler");
    EXPECT_EQ(OptionTexts(*display)[1], "Datenbankfehler");
    ASSERT_TRUE(TextLibrary().Use("English"));
    StringCache::ClearAll();
    display->SetDefaultText(TextLibrary::kUnknownErrorId, "Unknown");
    EXPECT_TRUE(display->FromRawValue(9, text));
    EXPECT_EQ(text, "Unknown error");
    EXPECT_EQ(display->GetNoMatchText(), "Unknown error");
}

TEST_F(KM_OptionDisplayTest, DescriptionsAreTheCurrentOptionsInfoTextOrTheDisplays) {
    std::string text = "old";
    m.SetByte(0, 2);
    EXPECT_TRUE(display->GetDescription(text));
    EXPECT_EQ(text, "Unknown error") << "the option's info text";
    m.SetByte(0, 0);
    EXPECT_TRUE(display->GetDescription(text));
    EXPECT_EQ(text, "General error - should never happen (possibly database related)")
        << "an option without info text takes the display's";
    m.SetByte(0, 9);
    EXPECT_TRUE(display->GetDescription(text));
    EXPECT_EQ(text, "General error - should never happen (possibly database related)");
    // Without data there is no current option, which is handled like an unmatched value and not as
    // a failure.
    m.DropData();
    EXPECT_TRUE(display->GetDescription(text));
    EXPECT_EQ(text, "General error - should never happen (possibly database related)");
    // Now neither an option nor the display has a text, so the call fails and also empties the
    // caller's string.
    display->SetInfoStrID(TextLibrary::kMissingId);
    EXPECT_FALSE(display->GetDescription(text));
    EXPECT_EQ(text, "");
}

TEST_F(KM_OptionDisplayTest, OptionDisplaysHaveNoLimitsOrUnitsAndCopiesOwnTheirTexts) {
    KM_LimitTexts limits{"u", "l"};
    // Unlike a failed description, refused limits and units leave the caller's strings as they
    // were.
    EXPECT_FALSE(display->GetLimits(limits));
    EXPECT_EQ(limits.upper, "u");
    EXPECT_EQ(limits.lower, "l");
    std::string units = "old";
    EXPECT_FALSE(display->GetUnits(units));
    EXPECT_EQ(units, "old");

    std::string text;
    display->FromRawValue(0, text);
    // The pointers must refer to texts inside their own object. A plain memberwise copy would keep
    // pointing into the source, so copy construction and assignment are both compared by address.
    auto copy = std::make_unique<KM_OptionDisplay>(*display);
    KM_OptionDisplay assigned;
    assigned = *copy;
    ASSERT_EQ(copy->m_optionTexts.size(), 4u);
    EXPECT_EQ(copy->m_optionTexts[0], &copy->GetOptions()[0].text);
    EXPECT_EQ(assigned.m_optionTexts[2], &assigned.GetOptions()[2].text);
    // Destroying the middle object of the chain shows that the assigned one borrows nothing from
    // it.
    copy.reset();
    EXPECT_EQ(OptionTexts(assigned), OptionTexts(*display));
}

TEST_F(KM_OptionDisplayTest, DefaultAndOriginalAreOptionTexts) {
    param->SetDefaultValue(2);
    std::string text;
    EXPECT_TRUE(display->GetDefault(text));
    EXPECT_EQ(text, "Fast");
    param->SetDefaultValue(5);
    EXPECT_TRUE(display->GetDefault(text));
    EXPECT_EQ(text, "Unknown");
    m.SetByte(0, 3);
    EXPECT_EQ(ValueOf(*display), "Turbo");
    // The byte held 3 before this entry, so the original stays "Turbo" although 0 is now stored.
    EXPECT_TRUE(display->SetValue("Off"));
    EXPECT_TRUE(display->GetOriginal(text));
    EXPECT_EQ(text, "Turbo");
}

} // namespace
