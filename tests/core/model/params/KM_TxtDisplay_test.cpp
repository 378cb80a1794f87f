/*
 * Checks a display line that holds only text: how its string is composed from text library
 * entries, a debug name and a unit, how long that string stays cached, and what decides whether
 * the line is seen and in which colour. Lines are set up through setters and handed to a module,
 * and the tests keep a plain pointer to ask them questions. Built strings live in a shared cache
 * keyed by the line's unique hash, so a test that changes the language has to clear the caches
 * before it can expect a newly built text.
 */
#include "model/params/KM_TxtDisplay.h"

#include "core/model/params/DisplayModule.h"
#include "model/params/KM_ValueDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class KM_TxtDisplayTest : public DisplayTest {
protected:
    // A text line under the ID with the name text id (also its text id) and units text id.
    KM_TxtDisplay* AddLine(std::uint16_t id, std::uint32_t textId, std::uint32_t unitsId,
                           const std::string& showIf = "") {
        auto line = std::make_unique<KM_TxtDisplay>();
        line->SetTextIds(textId, 0);
        line->SetTextID(textId);
        line->SetUnitsTextID(unitsId);
        line->SetDebugName("Line" + std::to_string(id));
        line->SetShowIf(showIf);
        // The current mode is in both masks, so a line starts out viewable; CanEdit still answers
        // false for it.
        line->SetAccessMasks(CurrentModeBit(), CurrentModeBit());
        return m.Add(id, std::move(line));
    }
};

TEST_F(KM_TxtDisplayTest, TheTextIsTheLinesTextOrDebugNameWithItsUnitInBrackets) {
    constexpr std::uint32_t known = TextLibrary::kDatabaseErrorId;
    constexpr std::uint32_t units = TextLibrary::kUnknownErrorId;
    constexpr std::uint32_t missing = TextLibrary::kMissingId;
    struct Case {
        std::uint32_t textId;
        std::uint32_t unitsId;
        const char* text;
    };
    // With text id 0 or a missing one the debug name stands in: {0, units} gives "Line30" plus "
    // (Unknown error)". A missing unit drops the brackets as well, not just the words in them.
    const Case cases[] = {
        {known, 0, "Database error"},
        {known, units, "Database error (Unknown error)"},
        {known, missing, "Database error"},
        {0, units, "Line30 (Unknown error)"},
        {missing, 0, "Line30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParamModule fresh;
        auto made = std::make_unique<KM_TxtDisplay>();
        made->SetTextIds(c.textId, 0);
        made->SetTextID(c.textId);
        made->SetUnitsTextID(c.unitsId);
        made->SetDebugName("Line30");
        KM_TxtDisplay* line = fresh.Add(30, std::move(made));
        // Starts at a value the call has to overwrite, so an indicator left alone would fail the
        // check below.
        PARAM_CHANGE_INDICATOR indicator = PARAM_OUTSIDE_LIMITS;
        EXPECT_EQ(ValueOf(*line, &indicator), c.text);
        EXPECT_EQ(indicator, PARAM_UNCHANGED);
        std::string info = "old";
        EXPECT_TRUE(line->GetInfoValue(info));
        EXPECT_EQ(info, "");
        // Drops the text built under ID 30 before the next round builds a different one under the
        // same ID.
        StringCache::ClearAll();
    }
}

TEST_F(KM_TxtDisplayTest, TheBuiltTextIsCachedUntilTheCachesAreClearedOrTheLineGoes) {
    m.module.SetModuleID(0x0A00);
    KM_TxtDisplay* line = AddLine(30, TextLibrary::kDatabaseErrorId, 0);
    const std::uint32_t hash = line->GetUniqueHash();
    // The module ID fills the upper 16 bits and the item ID the lower: 30 is 0x1E, giving
    // 0x0A00001E.
    EXPECT_EQ(hash, 0x0A00001Eu);
    EXPECT_EQ(ValueOf(*line), "Database error");
    ASSERT_NE(KS_TextCaches::TextLine().Get(hash), nullptr);
    EXPECT_EQ(*KS_TextCaches::TextLine().Get(hash), "Database error");

    ASSERT_TRUE(TextLibrary().Use("German"));
    EXPECT_EQ(ValueOf(*line), "Database error") << "cached";
    StringCache::ClearAll();
    EXPECT_EQ(ValueOf(*line), "Datenbankfehler");

    // A text that no library entry could produce shows that GetValue answers from the cache when
    // the hash is present.
    KS_TextCaches::TextLine().Insert(hash, new std::string("Planted"));
    EXPECT_EQ(ValueOf(*line), "Planted");
    // RemoveItem gives up the item without destroying it, so the test has to delete it and can
    // watch the destructor at work.
    ASSERT_TRUE(m.module.GetItemMap().RemoveItem(30));
    delete line;
    EXPECT_EQ(KS_TextCaches::TextLine().Get(hash), nullptr) << "the destructor removes its text";
}

TEST_F(KM_TxtDisplayTest, ALineIsShownByItsOwnMaskAndRuleAndColouredLikeWhatItLabels) {
    KM_TxtDisplay* line = AddLine(30, 0, 0);
    EXPECT_TRUE(line->CanView());
    EXPECT_FALSE(line->CanEdit());
    EXPECT_EQ(line->Colour(), PARAM_COLOUR_BLACK);
    line->SetShowIf("HIDE");
    EXPECT_FALSE(line->CanView());
    line->SetShowIf("GREEN");
    EXPECT_TRUE(line->CanView());
    EXPECT_EQ(line->Colour(), PARAM_COLOUR_GREEN);
    // The GREEN rule still allows the line; changing the second mask to another mode is enough to
    // hide it.
    line->SetAccessMasks(CurrentModeBit(), kOtherModeBit);
    EXPECT_FALSE(line->CanView());
    line->SetAccessMasks(CurrentModeBit(), CurrentModeBit());

    KM_ValueParam* speed = m.AddByte(10, "Speed", 0);
    KM_ValueDisplay* display = AddDisplay(20, std::make_unique<KM_ValueDisplay>(), 10, "RED");
    line->SetLabelledDisplay(display);
    EXPECT_EQ(line->Colour(), PARAM_COLOUR_RED) << "the labelled display's, not its own";
    display->SetShowIf("");
    // The line's own rule is still GREEN here, yet black is answered, because a labelled display
    // takes over the colour completely.
    EXPECT_EQ(line->Colour(), PARAM_COLOUR_BLACK);
    EXPECT_FALSE(line->CanEdit());
    EXPECT_FALSE(line->SetValue("1"));
    (void)speed;
}

TEST_F(KM_TxtDisplayTest, ALineHasNoParameterValues) {
    KM_TxtDisplay* line = AddLine(30, TextLibrary::kDatabaseErrorId, TextLibrary::kUnknownErrorId);
    std::string text = "old";
    EXPECT_FALSE(line->GetDefault(text));
    EXPECT_FALSE(line->GetOriginal(text));
    EXPECT_FALSE(line->GetUnits(text));
    std::uint32_t raw = 5;
    EXPECT_FALSE(line->ToRawValue("1", raw));
    EXPECT_FALSE(line->FromRawValue(1, text));
    KM_LimitTexts limits{"u", "l"};
    EXPECT_FALSE(line->GetLimits(limits));
    EXPECT_EQ(text, "old");
    EXPECT_EQ(raw, 5u);
    EXPECT_FALSE(line->IsDirty());
    EXPECT_FALSE(line->IsDirty()) << "a fixed line never changes";
    EXPECT_EQ(line->GetItemType(), ITEM_TYPE_TXT_DISPLAY);
}

} // namespace
