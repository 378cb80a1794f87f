/*
 * Checks what a parameter's display shows and permits: its visibility, colour and editability,
 * what an entered text stores, and how a conversion problem is explained. A display holds a
 * parameter id and resolves it through its module, so the tests build a module of parameters, add
 * a display and change bytes, masks, flags or rules underneath it. Show-if rules go through the
 * rule evaluator, which gets its names from a reader that searches the module. Tables whose cases
 * alter the module build a new one for each case, so that nothing carries over.
 */
#include "model/params/KM_ParamDisplayABC.h"

#include "core/model/items/TestItem.h"
#include "core/model/params/DisplayModule.h"
#include "model/items/KM_PublicItems.h"
#include "model/params/KM_MacroParam.h"
#include "model/params/KM_RuleEvaluator.h"
#include "model/params/KM_ValueDisplay.h"
#include "program/KP_Program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exposes the display rules' reader.
class ReaderProbe : public KM_ValueDisplay {
public:
    // Has the signature the evaluator expects of a reader, with the module as untyped context, so
    // it can be called directly or handed to an evaluator.
    static bool Read(const char* name, std::uint32_t& value, void* module) {
        return FindParamValue(name, value, module);
    }
};

class KM_ParamDisplayTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        speed = m.AddByte(10, "Speed", 0);
        m.SetByte(0, 5);
    }
    KM_ValueParam* speed = nullptr;
};

TEST_F(KM_ParamDisplayTest, OneShowIfRuleDecidesVisibilityColourAndEditability) {
    struct Case {
        const char* rule;
        bool visible;
        PARAM_COLOUR colour;
        bool editable;
    };
    // The rule's number decides: 0 hides, 2 is green, 3 red and 4 disabled, while results such as
    // 5 or the wrapped 0-1 show plain black. So "Speed - 1" gives 4 and disables the cell. An
    // empty rule shows the cell, but an invalid one such as "1+" hides it. An unknown name reads
    // as 0, which makes "NoSuchName == 0" true and "NoSuchName" alone hide.
    const Case cases[] = {
        {"", true, PARAM_COLOUR_BLACK, true},
        {"HIDE", false, PARAM_COLOUR_BLACK, true},
        {"RED", true, PARAM_COLOUR_RED, true},
        {"GREEN", true, PARAM_COLOUR_GREEN, true},
        {"BLACK", true, PARAM_COLOUR_BLACK, true},
        {"DISABLE", true, PARAM_COLOUR_DISABLED, false},
        {"1+", false, PARAM_COLOUR_BLACK, true},
        {"A=1", false, PARAM_COLOUR_BLACK, true},
        {"5", true, PARAM_COLOUR_BLACK, true},
        {"0-1", true, PARAM_COLOUR_BLACK, true},
        {"Speed == 5 ? RED : HIDE", true, PARAM_COLOUR_RED, true},
        {"Speed == 6 ? RED : HIDE", false, PARAM_COLOUR_BLACK, true},
        {"Speed", true, PARAM_COLOUR_BLACK, true},
        {"Speed - 1", true, PARAM_COLOUR_DISABLED, false},
        {"NoSuchName == 0", true, PARAM_COLOUR_BLACK, true},
        {"NoSuchName", false, PARAM_COLOUR_BLACK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ParamModule fresh;
        fresh.AddByte(10, "Speed", 0);
        fresh.SetByte(0, 5);
        auto made = std::make_unique<KM_ValueDisplay>();
        made->SetParamID(10);
        made->SetShowIf(c.rule);
        KM_ValueDisplay* display = fresh.Add(20, std::move(made));
        // These are separate answers: a cell hidden by its rule still reports black and editable.
        EXPECT_EQ(display->CanView(), c.visible);
        EXPECT_EQ(display->Colour(), c.colour);
        EXPECT_EQ(display->CanEdit(), c.editable);
    }
}

// Entering a text into a cell of 5-unit steps between the limits 10 and 100: an entry between
// two steps is taken as the step it shows as, so one that shows as the current 30 changes
// nothing; a refusal tells which test refused it.
TEST_F(KM_ParamDisplayTest, EnteringATextTakesTheStepItShowsAsOrTellsWhyItIsRefused) {
    struct Case {
        const char* what;
        std::uint16_t paramId;
        const char* rule;
        const char* text;
        KM_Entry entry;
        std::uint8_t stored;
        PARAM_CHANGE_INDICATOR indicator;
    };
    // Entries go to the nearest multiple of 5: 31 and 28 become 30, 33 becomes 35, and 103 would
    // show as 105, above the maximum. The rule or the access mode stops the two uneditable rows,
    // while parameter 12 gets as far as the write and fails there.
    const Case cases[] = {
        {"the current step", 10, "", "31", KM_Entry::Taken, 30, PARAM_UNCHANGED},
        {"below the current step", 10, "", "28", KM_Entry::Taken, 30, PARAM_UNCHANGED},
        {"the next step", 10, "", "33", KM_Entry::Taken, 35, PARAM_CHANGED_BY_USER},
        {"no number", 10, "", "abc", KM_Entry::NotAValue, 30, PARAM_UNCHANGED},
        {"showing as a step above the maximum", 10, "", "103", KM_Entry::OutsideLimits, 30,
         PARAM_UNCHANGED},
        {"below the minimum", 10, "", "5", KM_Entry::OutsideLimits, 30, PARAM_UNCHANGED},
        {"a disabled cell", 10, "DISABLE", "40", KM_Entry::NotEditable, 30, PARAM_UNCHANGED},
        {"a parameter of another mode", 11, "", "40", KM_Entry::NotEditable, 30, PARAM_UNCHANGED},
        {"a field past the segment's bytes", 12, "", "40", KM_Entry::NotWritten, 30,
         PARAM_UNCHANGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParamModule fresh;
        // Parameters 10 and 11 share byte 0, but 11 belongs to another mode. Parameter 12 starts
        // just past the segment's last byte, so it can be neither read nor written. Equal limits
        // on all three keep the limits from explaining a difference.
        for (KM_ValueParam* param :
             {fresh.AddByte(10, "Timer", 0), fresh.AddByte(11, "Locked", 0, false),
              fresh.AddByte(12, "Beyond", ParamModule::kSegmentSize)}) {
            param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Minimum, 10));
            param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 100));
        }
        fresh.SetByte(0, 30);
        auto made = std::make_unique<KM_ValueDisplay>();
        made->SetParamID(c.paramId);
        made->SetShowIf(c.rule);
        KM_ValueFormat format;
        format.step = 5;
        made->SetFormat(format);
        KM_ValueDisplay* display = fresh.Add(20, std::move(made));
        EXPECT_EQ(ValueOf(*display), c.paramId == 12 ? "(failed)" : "30");
        EXPECT_EQ(display->Enter(c.text), c.entry);
        EXPECT_EQ(fresh.Bytes()[0], c.stored);
        PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
        if (c.paramId == 10) {
            // The indicator comes from reading the value again after the entry, so it tells
            // whether the entry counted as a change.
            ValueOf(*display, &indicator);
            EXPECT_EQ(indicator, c.indicator);
        }
    }
}

TEST_F(KM_ParamDisplayTest, ADisplayIsShownOnlyWhenItsParameterHasDataAndMayBeSeen) {
    KM_ValueDisplay* display = AddDisplay(20, std::make_unique<KM_ValueDisplay>(), 10);
    EXPECT_TRUE(display->CanView());
    EXPECT_TRUE(display->CanEdit());
    display->SetAccessMasks(0, 0);
    EXPECT_TRUE(display->CanView()) << "the display's own masks are not consulted";

    // The first mask governs editing and the second viewing. With the current mode only in the
    // first, the cell can be edited but not seen; swapping the masks turns both answers round.
    speed->SetAccessMasks(CurrentModeBit(), kOtherModeBit);
    EXPECT_FALSE(display->CanView());
    EXPECT_TRUE(display->CanEdit());
    speed->SetAccessMasks(kOtherModeBit, CurrentModeBit());
    EXPECT_TRUE(display->CanView());
    EXPECT_FALSE(display->CanEdit());
    // Both rights are granted again, so the refusals below come from the missing data alone.
    speed->SetAccessMasks(CurrentModeBit(), CurrentModeBit());

    m.DropData();
    EXPECT_FALSE(display->CanView());
    EXPECT_FALSE(display->CanEdit());

    // Id 0 resolves to no parameter: nothing can be seen or edited, yet the colour is still a
    // defined black.
    KM_ValueDisplay* unresolved = AddDisplay(21, std::make_unique<KM_ValueDisplay>(), 0);
    EXPECT_FALSE(unresolved->CanView());
    EXPECT_FALSE(unresolved->CanEdit());
    EXPECT_EQ(unresolved->Colour(), PARAM_COLOUR_BLACK);
}

TEST_F(KM_ParamDisplayTest, TheRuleReaderReadsValueThenMacroParametersByExactName) {
    auto macro = std::make_unique<KM_MacroParam>();
    macro->SetDebugName("Profile");
    macro->SetSubParam(0, speed);
    // The macro has no byte of its own: it answers with the 42 of this entry, which it reaches
    // through Speed.
    macro->AddEntry(KM_MacroParam::Entry{42, {0, 0, 0}, {9, 0, 0}, {}});
    m.Add(30, std::move(macro));
    auto shadowed = std::make_unique<KM_MacroParam>();
    shadowed->SetDebugName("Speed"); // a macro of a value parameter's name is never read
    shadowed->AddEntry(KM_MacroParam::Entry{77, {}, {}, {}});
    m.Add(31, std::move(shadowed));
    KM_ValueParam* unreadable = m.AddByte(12, "Unreadable", 0);
    // The name is still found, but its value cannot be read from this segment.
    unreadable->SetSegmentID(99);
    m.AddByte(13, "Second", 1);
    m.AddByte(14, "Second", 2); // a later parameter of the same name does not count
    m.SetBytes({5, 6, 7, 0, 0, 0, 0, 0});

    struct Case {
        const char* name;
        bool answers;
        std::uint32_t value;
    };
    // The unreadable parameter is the one name refused here, and it leaves the marker 99 in place.
    // Names that match nothing, also through wrong case or a missing letter, are answered with 0
    // and success.
    const Case cases[] = {
        {"Speed", true, 5},
        {"Profile", true, 42},
        {"Second", true, 6},
        {"speed", true, 0},
        {"Spee", true, 0},
        {"Unreadable", false, 99},
        {"programHasModuleID", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t value = 99;
        EXPECT_EQ(ReaderProbe::Read(c.name, value, &m.module), c.answers);
        EXPECT_EQ(value, c.value);
    }
    std::uint32_t value = 99;
    EXPECT_TRUE(ReaderProbe::Read("Speed", value, nullptr)) << "no module: every name is 0";
    EXPECT_EQ(value, 0u);

    // An unreadable parameter lets a rule's variable of its name be read.
    std::uint32_t result = 0;
    // The evaluator turns to its variables when the reader refuses a name, so the refused read
    // finds the assigned 3 and the sum is 4. A variable whose name matches no parameter would read
    // as 0 instead, since the reader does answer such names.
    KM_RuleEvaluator evaluator;
    EXPECT_TRUE(evaluator.Evaluate(result, "Unreadable:=3;Unreadable+1", &m.module,
                                   &ReaderProbe::Read, nullptr));
    EXPECT_EQ(result, 4u);
}

TEST_F(KM_ParamDisplayTest, ProgramHasModuleIdAsksTheOwningProgram) {
    KP_Program program;
    auto* own = new KM_Module;
    own->SetModuleID(0x0A00);
    ASSERT_TRUE(program.AddModule(own));
    auto* other = new KM_Module;
    other->SetModuleID(0x0100);
    ASSERT_TRUE(program.AddModule(other));
    struct Case {
        const char* name;
        std::uint32_t inProgram;
    };
    // The rest of the name is a hexadecimal id in either letter case: 0100 and 100 both mean
    // 0x0100, but 01000 means 0x1000, which the program lacks. A rest that is empty or no number
    // is answered with 0, not refused.
    const Case cases[] = {
        {"programHasModuleID0100", 1}, {"programHasModuleID100", 1},
        {"programHasModuleID0a00", 1}, {"programHasModuleID0A00", 1},
        {"programHasModuleID0200", 0}, {"programHasModuleID01000", 0},
        {"programHasModuleIDx100", 0}, {"programHasModuleID", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t value = 99;
        EXPECT_TRUE(ReaderProbe::Read(c.name, value, own));
        EXPECT_EQ(value, c.inProgram);
        // The variable may still hold 1 from the read before, so the 0 shows that it was really
        // written.
        EXPECT_TRUE(ReaderProbe::Read(c.name, value, &m.module)) << "a module without program";
        EXPECT_EQ(value, 0u);
    }
}

TEST_F(KM_ParamDisplayTest, TheParameterIsReachedAsTheKindAskedForThroughOnePublicLink) {
    m.module.SetModuleID(0x0100);
    m.AddData(11, "Name", 0, 2);
    // Link 41 leads through target 40 to Speed. Link 43 leads through target 42 to item 41, which
    // is a link again; this second hop is not followed, so 43 yields nothing.
    m.Add(40, std::make_unique<KM_PublicTarget>("PublicSpeed", 10));
    m.Add(41, std::make_unique<KM_PublicLink>(0x0100, "PublicSpeed"));
    m.Add(42, std::make_unique<KM_PublicTarget>("PublicLink", 41));
    m.Add(43, std::make_unique<KM_PublicLink>(0x0100, "PublicLink"));
    struct Case {
        std::uint16_t paramId;
        bool data, value, valueABC, param;
    };
    // Id 41 answers like 10, because the link gives way to its parameter. The data parameter 11 is
    // found as data and as the common base, but as neither value kind.
    const Case cases[] = {
        {10, false, true, true, true},    {11, true, false, false, true},
        {41, false, true, true, true},    {43, false, false, false, false},
        {99, false, false, false, false}, {0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paramId);
        KM_ValueDisplay display;
        display.InitItem(&m.module, 50);
        display.SetParamID(c.paramId);
        KM_DataParam otherData; // what the out pointers hold before
        KM_ValueParam otherValue;
        // Each out pointer starts at a wrong object, so a failed call that forgot to write null
        // would be noticed.
        KM_DataParam* data = &otherData;
        KM_ValueParam* value = &otherValue;
        KM_ValueParamABC* valueABC = &otherValue;
        KM_ParamABC* param = &otherData;
        EXPECT_EQ(display.GetParam(&data), c.data);
        EXPECT_EQ(display.GetParam(&value), c.value);
        EXPECT_EQ(display.GetParam(&valueABC), c.valueABC);
        EXPECT_EQ(display.GetParam(&param), c.param);
        EXPECT_EQ(data != nullptr, c.data) << "null on failure";
        EXPECT_NE(data, &otherData);
        EXPECT_NE(param, &otherData);
        EXPECT_EQ(value != nullptr, c.value);
        EXPECT_EQ(valueABC != nullptr, c.valueABC);
        EXPECT_EQ(param != nullptr, c.param);
        // A null out pointer is allowed and asks just whether the parameter can be reached.
        EXPECT_EQ(display.GetParam(static_cast<KM_ParamABC**>(nullptr)), c.param);
    }
    KM_ValueDisplay display;
    display.InitItem(&m.module, 50);
    EXPECT_EQ(display.GetLinkedParam(41), speed);
    EXPECT_EQ(display.GetLinkedParam(99), nullptr);
    KM_ValueDisplay loose;
    EXPECT_EQ(loose.GetLinkedParam(10), nullptr);
}

// A display of any type code, so that the cast is tried on a real display.
class TypedDisplay : public KM_ValueDisplay {
public:
    explicit TypedDisplay(std::int32_t type) { SetItemType(static_cast<ITEM_TYPE>(type)); }
};

TEST_F(KM_ParamDisplayTest, SafeCastAcceptsTheDisplayTypes) {
    for (std::int32_t type = 0; type <= 53; ++type) {
        SCOPED_TRACE(type);
        // The cast goes by the item's type code, so an accepted code needs a real display behind
        // it; the plain test item would be turned into a pointer to something it is not.
        const bool accepted = type >= 8 && type <= 13;
        TestItem item(type);
        TypedDisplay typed(type);
        KM_ItemABC* candidate = accepted ? static_cast<KM_ItemABC*>(&typed) : &item;
        KM_ParamDisplayABC* display = &typed;
        EXPECT_EQ(KM_ParamDisplayABC::SafeCast(candidate, display), accepted);
        EXPECT_EQ(display, accepted ? &typed : nullptr);
    }
    KM_ParamDisplayABC* display = nullptr;
    EXPECT_FALSE(KM_ParamDisplayABC::SafeCast(nullptr, display));
}

TEST_F(KM_ParamDisplayTest, CopiesKeepEveryFieldAndInfoIdsAreSet) {
    KM_ValueDisplay* display = AddDisplay(20, std::make_unique<KM_ValueDisplay>(), 10, "RED");
    display->SetTextIds(7, 8);
    display->SetInfoStrID(9);
    display->SetTextDisplayItemID(21);
    display->SetFormat({0.5, 0, 0, 1, 0.5});
    // Reading takes the snapshot that IsDirty compares with, so it has to happen before the copy.
    // The raw 5 at scale 0.5 shows as 2.5.
    ASSERT_EQ(ValueOf(*display), "2.5");
    KM_ValueDisplay copy(*display);
    std::uint32_t nameId = 0;
    EXPECT_TRUE(copy.GetName(nameId));
    EXPECT_EQ(nameId, 7u);
    EXPECT_EQ(copy.GetDescriptionId(), 9u);
    EXPECT_EQ(copy.GetTextDisplayItemID(), 21);
    EXPECT_EQ(copy.GetParent(), &m.module);
    EXPECT_EQ(copy.GetID(), 20);
    EXPECT_EQ(copy.Colour(), PARAM_COLOUR_RED);
    EXPECT_EQ(ValueOf(copy), "2.5");
    EXPECT_FALSE(copy.IsDirty()) << "the snapshot is copied";
    m.SetByte(0, 6);
    EXPECT_TRUE(copy.IsDirty());
}

// The explanations, tested in their order, for a parameter with the raw limits 20 and 100 shown
// at scale 0.5; the text library has no text for ids 2002 to 2008.
TEST_F(KM_ParamDisplayTest, ConversionProblemsAreExplainedInTheOrderOfTheirTests) {
    constexpr std::uint32_t D = CONVERSION_RULE::SetsValue;
    constexpr std::uint32_t R = CONVERSION_RULE::ChecksRange;
    struct Case {
        const char* name;
        bool hasRule;
        CONVERSION_RULE rule;
        std::uint8_t value;
        bool readable;
        bool cannotModify;
        const char* text;
    };
    // A rule holds its flags, the value to set and its range, all raw: at scale 0.5 the 30 reads
    // 15.0 and the range 10 to 20 reads 5.0 - 10.0. The ban on modifying comes first, then D,
    // which wins even with R set, then the range. The parameter's own limits explain the rows
    // without a rule, so the last row names the rule's range although 150 is outside those limits
    // too.
    const Case cases[] = {
        {"no rule, outside the limits",
         false,
         {},
         150,
         true,
         false,
         "User must set between 10.0 - 50.0"},
        {"no rule, unreadable", false, {}, 50, false, false, "User must set between 10.0 - 50.0"},
        {"no rule, within", false, {}, 50, true, false, "Unknown Conversion Problem!"},
        {"rule, cannot be modified",
         true,
         {D | R, 30, 10, 20},
         50,
         true,
         true,
         "Parameter cannot be changed (to 15.0)"},
        {"D", true, {D | R, 30, 10, 20}, 50, true, false, "Will be set to 15.0"},
        {"no R before a single-value range",
         true,
         {0, 30, 10, 10},
         50,
         true,
         false,
         "Cannot be modified"},
        {"R, one value", true, {R, 30, 10, 10}, 50, true, false, "User must set to 5.0"},
        {"R, a range", true, {R, 30, 10, 20}, 50, true, false, "User must set between 5.0 - 10.0"},
        {"R, a range, outside the limits too",
         true,
         {R, 30, 10, 20},
         150,
         true,
         false,
         "User must set between 5.0 - 10.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamModule fresh;
        KM_ValueParam* param = fresh.AddByte(10, "P", 0);
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Minimum, 20));
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 100));
        fresh.SetByte(0, c.value);
        if (c.hasRule) {
            param->SetVersionExitRule(c.rule);
            ASSERT_TRUE(param->DoExitAction(true, false)); // the rule becomes current
        }
        param->ModifyFlags(0, c.cannotModify ? KM_ItemFlag::CannotModify : 0);
        if (!c.readable) {
            // An unreadable value counts as outside the limits, which is why this row gets the
            // limit text although 50 lies within them.
            fresh.DropData();
        }
        auto made = std::make_unique<KM_ValueDisplay>();
        made->SetParamID(10);
        made->SetFormat({0.5, 0, 0, 1, 0.5});
        KM_ValueDisplay* display = fresh.Add(20, std::move(made));
        std::string text = "old";
        EXPECT_TRUE(display->ExplainConversionProblem(text, nullptr));
        EXPECT_EQ(text, c.text);

        // The same through a standalone display that is given the parameter.
        KM_ValueDisplay standalone;
        standalone.SetFormat({0.5, 0, 0, 1, 0.5});
        text = "old";
        EXPECT_TRUE(standalone.ExplainConversionProblem(text, param));
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(KM_ParamDisplayTest, ExplanationsUseTheMessageTextsAndReadMissingLimitsAsZero) {
    KM_ValueParam bare;
    bare.InitItem(&m.module, 11);
    bare.SetSegmentID(99); // unreadable: outside
    // This display has no format, so the numbers appear without decimals.
    KM_ValueDisplay standalone;
    std::string text;
    EXPECT_TRUE(standalone.ExplainConversionProblem(text, &bare));
    EXPECT_EQ(text, "User must set between 0 - 0");
    bare.AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 9));
    EXPECT_TRUE(standalone.ExplainConversionProblem(text, &bare));
    EXPECT_EQ(text, "User must set between 0 - 9");

    // A text under this id replaces the built-in wording in front of the range, and the numbers
    // still follow it.
    KS_TextCaches::Message().Insert(2002, new std::string("Zwischen"));
    EXPECT_TRUE(standalone.ExplainConversionProblem(text, &bare));
    EXPECT_EQ(text, "Zwischen 0 - 9");
}

} // namespace
