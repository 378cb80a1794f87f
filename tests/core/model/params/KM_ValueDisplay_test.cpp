/*
 * Checks how a numeric display turns raw field values into text and typed text back into raw
 * values, and how it passes entries on to the parameter behind it. Conversion needs nothing but a
 * format, so the first tests use a display without any parameter. The later ones put a parameter
 * with limits in a module, attach a display to it by ID, and follow an entry from text through
 * rounding and the limit check to the stored value. Failed calls have to leave their output
 * arguments alone, which is why outputs are filled with marker values such as "old" or 12345
 * beforehand.
 */
#include "model/params/KM_ValueDisplay.h"

#include "core/model/params/DisplayModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Formats (scale, offset, displayOffset, prec, step) whose edges lie apart from the field's.
const KM_ValueFormat one{};
// Raw 5 shows as 0.5, so half a raw value is 0.05 on screen, and that is where entries start to
// round to the next raw value.
const KM_ValueFormat tenths{0.1, 0, 0, 1, 0.1};
// Raw 0 shows as -40, so a negative text can be a perfectly good raw value while -41 lies below
// the field.
const KM_ValueFormat fromMinus40{1, 0, -40, 0, 1};
// Raw 5 shows as -5. The displayed numbers run downwards as raw values grow, so positive texts are
// the ones no raw value stands for.
const KM_ValueFormat negated{-1, 0, 0, 0, 1};

KM_ValueDisplay DisplayWith(const KM_ValueFormat& format) {
    KM_ValueDisplay display;
    display.SetFormat(format);
    return display;
}

TEST(KM_ValueDisplay, RawValuesArePrintedScaledRoundedToTheStepWithPrecDecimals) {
    struct Case {
        std::uint32_t raw;
        KM_ValueFormat format; // scale, offset, displayOffset, prec, step
        const char* text;
    };
    // The shown number is (raw + offset) * scale + displayOffset, rounded to a multiple of the
    // step: raw 7 with {2, 3, 0.5, 1, 1} is (7 + 3) * 2 + 0.5 = 20.5, shown as "21.0". With step
    // 5, 7 is 1.4 steps and shows as 5, while 8 is 1.6 steps and shows as 10. Negative numbers go
    // to the nearest step too: -7 becomes -5 and -8 becomes -10. A prec of 102 prints two
    // decimals, unlike 12, which prints twelve.
    const Case cases[] = {
        {10, {0.1, 0, 0, 1, 0.1}, "1.0"},
        {5, {-1, 0, 0, 0, 1}, "-5"},
        {7, {0.5, 0, 0, 1, 0.5}, "3.5"},
        {7, {1, 0, 0, 0, 1}, "7"},
        {7, {1, 0, 0, 2, 1}, "7.00"},
        {7, {1, 0, 0, 12, 1}, "7.000000000000"},
        {7, {1, 0, 0, 102, 1}, "7.00"},
        {7, {1, 3, 0, 0, 1}, "10"},
        {7, {2, 3, 0.5, 1, 1}, "21.0"},
        {7, {1, 0, 0, 0, 5}, "5"},
        {8, {1, 0, 0, 0, 5}, "10"},
        {0, {1, 0, -7, 0, 5}, "-5"},
        {0, {1, 0, -8, 0, 5}, "-10"},
        {0, {1, 0, 0, 1, 0.5}, "0.0"},
        {0xFFFFFFFF, {1, 0, 0, 0, 1}, "4294967295"},
        // No stepping for a step of 0 or less, or no number: the value as it is.
        {7, {0.5, 0, 0, 2, 0}, "3.50"},
        {7, {0.5, 0, 0, 2, -1}, "3.50"},
        {7, {0.5, 0, 0, 2, kNan}, "3.50"},
        {7, {0.25, 0, 0, 1, 0}, "1.8"},
        {1, {kInf, 0, 0, 0, 0}, "inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw << " scale " << c.format.scale << " step "
                                        << c.format.step << " prec " << c.format.prec);
        KM_ValueDisplay display = DisplayWith(c.format);
        std::string text = "old";
        EXPECT_TRUE(display.FromRawValue(c.raw, text));
        EXPECT_EQ(text, c.text);
    }
}

TEST(KM_ValueDisplay, AHugeNumberWithManyDecimalsIsPrintedWhole) {
    // 4294967295 * 1e298 is about 4.29e307, which has 308 digits before the point. With the point
    // and 99 decimals the text is 408 characters long, so a short fixed buffer for the formatted
    // number would cut it off.
    KM_ValueDisplay display = DisplayWith({1e298, 0, 0, 99, 0});
    std::string text;
    EXPECT_TRUE(display.FromRawValue(0xFFFFFFFF, text));
    EXPECT_EQ(text.size(), 308u + 1 + 99);
    EXPECT_EQ(text.substr(0, 5), "42949");
}

TEST(KM_ValueDisplay, EnteredTextsBecomeRawValuesWithinThirtyTwoBits) {
    struct Case {
        const char* text;
        KM_ValueFormat format;
        bool ok;
        std::uint32_t raw;
    };
    const KM_ValueFormat half{0.5, 0, 0, 0, 1};
    // Entry runs the display formula backwards and rounds half up: "25" with {2, 3, 5, 0, 1} is
    // (25 - 5) / 2 - 3 = 7. The number at the start of the text counts and what follows it is
    // ignored, so "12abc" is 12, "1,5" is 1 and "0x10" is 16. The step plays no part here: "2.5"
    // with step 7 gives 3. A scale of 0 fails, whereas an infinite scale divides down to raw 0.
    const Case cases[] = {
        {"3.5", half, true, 7},
        {"-2", half, false, 0},
        {"abc", half, false, 0},
        {"", half, false, 0},
        {"   ", half, false, 0},
        {"3.5", {0, 0, 0, 0, 1}, false, 0},
        {"nan", one, false, 0},
        {"-nan", one, false, 0},
        {"inf", one, false, 0},
        {"-infinity", one, false, 0},
        {"1e999", one, false, 0},
        {"-1e999", one, false, 0},
        {" 12", one, true, 12},
        {"\t+4", one, true, 4},
        {"12abc", one, true, 12},
        {"1,5", one, true, 1},
        {"0x10", one, true, 16},
        {"0x", one, true, 0},
        {"0xZ", one, true, 0},
        {"+-3", one, false, 0},
        {".5", one, true, 1},
        {"1e12", one, false, 0},
        {"4294967294.4", one, true, 4294967294},
        {"4294967295", one, true, 0xFFFFFFFF},
        {"25", {2, 3, 5, 0, 1}, true, 7},
        {"-5", {-1, 0, 0, 0, 1}, true, 5},
        {"2.5", {1, 0, 0, 3, 7}, true, 3},
        {"1", {kNan, 0, 0, 0, 1}, false, 0},
        {"1", {kInf, 0, 0, 0, 1}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KM_ValueDisplay display = DisplayWith(c.format);
        // A value no case expects, so a failed conversion that still wrote to raw would be
        // noticed.
        std::uint32_t raw = 12345;
        EXPECT_EQ(display.ToRawValue(c.text, raw), c.ok);
        EXPECT_EQ(raw, c.ok ? c.raw : 12345u);
    }
}

// A number rounds half up to a raw value; one that rounds below 0 or above 2^32 - 1 is no raw
// value (a half at either end rounds outward) and is told apart from a text that is no number.
TEST(KM_ValueDisplay, NumbersNoRawValueStandsForAreToldApartFromTextsThatAreNone) {
    // ToRawValue answers false for both Beyond and NoNumber; IsBeyondRawValues is what separates a
    // number out of reach from a text that cannot be read.
    enum Reading { Raw, Beyond, NoNumber };
    struct Case {
        const char* text;
        KM_ValueFormat format; // scale, offset, displayOffset, prec, step
        Reading reading;
        std::uint32_t raw;
    };
    // The edges are those of the raw value, not of the text. In tenths "-0.04" is raw -0.4 and
    // still rounds to 0, but "-0.05" is raw -0.5 and counts as beyond. From minus 40, "-41" is raw
    // -1. An infinity typed as text is no number at all, while the finite 1e300 is a number beyond
    // the field.
    const Case cases[] = {
        {"-0", one, Raw, 0},
        {"-0.4", one, Raw, 0},
        {"-0.5", one, Beyond, 0},
        {"-5", one, Beyond, 0},
        {"-1000000", one, Beyond, 0},
        {"-1e300", one, Beyond, 0},
        {"-0x10", one, Beyond, 0},
        {" -5", one, Beyond, 0},
        {"4294967295.4", one, Raw, 0xFFFFFFFF},
        {"4294967295.5", one, Beyond, 0},
        {"1e300", one, Beyond, 0},
        {"-0.04", tenths, Raw, 0},
        {"-0.05", tenths, Beyond, 0},
        {"-0.5", tenths, Beyond, 0},
        {"0.5", tenths, Raw, 5},
        {"-40", fromMinus40, Raw, 0},
        {"-41", fromMinus40, Beyond, 0},
        {"-5", negated, Raw, 5},
        {"5", negated, Beyond, 0},
        {"-", one, NoNumber, 0},
        {"-abc", one, NoNumber, 0},
        {"-inf", one, NoNumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " scale " << c.format.scale);
        KM_ValueDisplay display = DisplayWith(c.format);
        std::uint32_t raw = 12345;
        EXPECT_EQ(display.ToRawValue(c.text, raw), c.reading == Raw);
        EXPECT_EQ(raw, c.reading == Raw ? c.raw : 12345u);
        EXPECT_EQ(display.IsBeyondRawValues(c.text), c.reading == Beyond);
    }
}

using KM_ValueDisplayEntryTest = DisplayTest;

// A parameter of a 16-bit field holding 200 with the limits MINIMUM to 2500, shown by a value
// display of the format.
struct ShownParameter {
    ShownParameter(std::uint32_t minimum, const KM_ValueFormat& format) {
        param = m.AddValue(10, "Time", KM_BitLocation{1, 0, 16});
        // Limits are held as raw values, not as displayed numbers: with the tenths format the
        // maximum of 2500 is shown as 250.0.
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Minimum, minimum));
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 2500));
        // The internal mark keeps this preparation from counting as a change by the user. 200 lies
        // within both minimums used below and differs from every value a case expects to be taken,
        // so a refusal is visible.
        EXPECT_TRUE(param->SetValue(200, KM_ChangeMark::Internal));
        auto made = std::make_unique<KM_ValueDisplay>();
        made->SetParamID(10);
        made->SetFormat(format);
        display = m.Add(20, std::move(made));
    }
    // Reads the parameter itself rather than the display's text, so rounding or formatting cannot
    // hide what was really stored.
    std::uint32_t Stored() const {
        std::uint32_t value = 0;
        EXPECT_TRUE(param->GetValue(value));
        return value;
    }

    // Holds the items that param and display point to, so both pointers are good only as long as
    // this object lives.
    ParamModule m;
    KM_ValueParam* param = nullptr;
    KM_ValueDisplay* display = nullptr;
};

// A number outside the limits is refused however far outside it lies, below as above: typed
// into a cell (SetValue) or set by the tool (Enter, which says it lies outside the limits), the
// value stays. None becomes the lowest (or highest) value the field holds.
TEST_F(KM_ValueDisplayEntryTest, ANumberOutsideTheLimitsIsRefusedHoweverFarOutside) {
    struct Case {
        std::uint32_t minimum;
        KM_ValueFormat format; // scale, offset, displayOffset, prec, step
        const char* text;
        bool taken;
        std::uint32_t stored;
    };
    // A refused text can fail at either of two places. "-5" in the plain format has no raw value
    // at all, whereas "2501" converts and then fails the maximum; "250.1" in tenths is raw 2501
    // and fails the same way. Both must end alike, with 200 still stored. With the negated format
    // "-2500" is raw 2500 and is taken.
    const Case cases[] = {
        {0, one, "-5", false, 200},
        {0, one, "-1000000", false, 200},
        {0, one, "-99999999999999999999", false, 200},
        {0, one, "-0.5", false, 200},
        {0, one, "-0x10", false, 200},
        {0, one, "-0", true, 0},
        {0, one, "0", true, 0},
        {0, one, "2500", true, 2500},
        {0, one, "2501", false, 200},
        {0, one, "1e12", false, 200},
        {100, one, "99", false, 200},
        {100, one, "-150", false, 200},
        {100, one, "-1000000", false, 200},
        {100, one, "100", true, 100},
        {100, one, "2500", true, 2500},
        {100, one, "2501", false, 200},
        {0, tenths, "-0.5", false, 200},
        {0, tenths, "-0.1", false, 200},
        {0, tenths, "0.0", true, 0},
        {0, tenths, "250.1", false, 200},
        {0, fromMinus40, "-41", false, 200},
        {0, fromMinus40, "-40", true, 0},
        {0, negated, "1", false, 200},
        {0, negated, "-2500", true, 2500},
        {0, negated, "-2501", false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.text << " minimum " << c.minimum << " scale " << c.format.scale
                     << " display offset " << c.format.displayOffset);
        for (const bool byCell : {true, false}) {
            SCOPED_TRACE(byCell ? "typed into a cell" : "set by the tool");
            // Built anew for each way of entry, because an entry that is taken would change the
            // starting value for the next one.
            ShownParameter shown(c.minimum, c.format);
            if (byCell) {
                EXPECT_EQ(shown.display->SetValue(c.text), c.taken);
            } else {
                // Enter tells why an entry was not taken, where SetValue can only answer false.
                EXPECT_EQ(shown.display->Enter(c.text),
                          c.taken ? KM_Entry::Taken : KM_Entry::OutsideLimits);
            }
            EXPECT_EQ(shown.Stored(), c.stored);
        }
    }
}

// The tool takes an entry between two steps as the nearest step, and a negative number is no
// different: one nearer to the step 0 than to the one below it is taken as 0, as its mirror
// image above 0 is; one nearer to the step below is refused.
TEST_F(KM_ValueDisplayEntryTest, TheToolTakesANegativeNumberAsItsNearestStepWhenThatIsAValue) {
    struct Case {
        const char* text;
        KM_Entry entry;
        std::uint32_t stored;
    };
    // With step 5, "-2.4" is -0.48 steps and goes to 0, "-3" is -0.6 steps and goes to -5, and the
    // exact half "-2.5" goes down as well, so both of the latter are refused. At the top "2502" is
    // 500.4 steps and becomes 2500, while "2503" is 500.6 steps, becomes 2505 and exceeds the
    // maximum.
    const Case cases[] = {
        {"-2", KM_Entry::Taken, 0},
        {"2", KM_Entry::Taken, 0},
        {"-0", KM_Entry::Taken, 0},
        {"-2.4", KM_Entry::Taken, 0},
        {"-3", KM_Entry::OutsideLimits, 200},
        {"-2.5", KM_Entry::OutsideLimits, 200},
        {"2502", KM_Entry::Taken, 2500},
        {"2503", KM_Entry::OutsideLimits, 200},
        {"-1000000", KM_Entry::OutsideLimits, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A scale of 1 makes raw and displayed numbers equal, so the step of 5 is the one thing
        // that alters an entry.
        ShownParameter shown(0, {1, 0, 0, 0, 5});
        EXPECT_EQ(shown.display->Enter(c.text), c.entry);
        EXPECT_EQ(shown.Stored(), c.stored);
    }
}

// Gives each test an editable byte parameter at index 0 with the limits 10 to 100 and a display
// for it in the default format. The items are added to the module of the base fixture, whose SetUp
// therefore runs first; the pointers here do not own them.
class KM_ValueDisplayTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        param = m.AddByte(10, "Speed", 0);
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Minimum, 10));
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 100));
        display = AddDisplay(20, std::make_unique<KM_ValueDisplay>(), 10);
    }

    KM_ValueParam* param = nullptr;
    KM_ValueDisplay* display = nullptr;
};

TEST_F(KM_ValueDisplayTest, ValuesOutsideALimitShowItsTextWhenThereIsOne) {
    struct Case {
        std::uint8_t stored;
        const char* overMax;
        const char* underMin;
        const char* text;
        PARAM_CHANGE_INDICATOR indicator;
    };
    // A limit text replaces the number and also takes away the outside-limits indicator, since the
    // text already tells the user. An empty text falls back to the number with the indicator: 200
    // with no upper text shows "200" and PARAM_OUTSIDE_LIMITS.
    const Case cases[] = {
        {50, "Too high", "Too low", "50", PARAM_UNCHANGED},
        {200, "Too high", "Too low", "Too high", PARAM_UNCHANGED},
        {200, "", "Too low", "200", PARAM_OUTSIDE_LIMITS},
        {5, "Too high", "Too low", "Too low", PARAM_UNCHANGED},
        {5, "Too high", "", "5", PARAM_OUTSIDE_LIMITS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stored) << " " << c.overMax << "/" << c.underMin);
        // Written straight into the segment's bytes, which bypasses the limit check and allows 200
        // and 5 to be stored at all.
        m.SetByte(0, c.stored);
        display->SetOverMaxText(c.overMax);
        display->SetUnderMinText(c.underMin);
        PARAM_CHANGE_INDICATOR indicator = PARAM_CHANGED_BY_USER;
        EXPECT_EQ(ValueOf(*display, &indicator), c.text);
        EXPECT_EQ(indicator, c.indicator);
        std::string info;
        EXPECT_TRUE(display->GetInfoValue(info));
        EXPECT_EQ(info, c.text);
    }
}

TEST_F(KM_ValueDisplayTest, LimitsAreTheLargerAndSmallerDisplayedValues) {
    KM_LimitTexts limits{"old upper", "old lower"};
    EXPECT_TRUE(display->GetLimits(limits));
    EXPECT_EQ(limits.upper, "100");
    EXPECT_EQ(limits.lower, "10");

    // With a scale of -1 the raw limits 10 and 100 show as -10 and -100. Upper and lower are
    // sorted by what is displayed, so the raw minimum supplies the upper text.
    display->SetFormat({-1, 0, 0, 0, 1});
    m.SetByte(0, 5);
    EXPECT_EQ(ValueOf(*display), "-5");
    EXPECT_TRUE(display->GetLimits(limits));
    EXPECT_EQ(limits.upper, "-10") << "the minimum raw value shows as the larger number";
    EXPECT_EQ(limits.lower, "-100");

    // A byte parameter brings a maximum from its width but no minimum. GetLimits needs both and
    // must not hand out half a result.
    KM_ValueParam* onlyMaximum = m.AddByte(11, "OnlyMaximum", 1);
    KM_ValueDisplay* other = AddDisplay(21, std::make_unique<KM_ValueDisplay>(), 11);
    KM_LimitTexts untouched{"u", "l"};
    EXPECT_FALSE(other->GetLimits(untouched));
    EXPECT_EQ(untouched.upper, "u");
    EXPECT_EQ(untouched.lower, "l");
    (void)onlyMaximum;
}

TEST_F(KM_ValueDisplayTest, UnitsComeFromTheTextLibrary) {
    std::string units = "old";
    EXPECT_FALSE(display->GetUnits(units)) << "no units text id";
    // An id that the library does not have counts like no id: the call fails and the old text
    // stays.
    display->SetUnitsTextID(TextLibrary::kMissingId);
    EXPECT_FALSE(display->GetUnits(units));
    EXPECT_EQ(units, "old");
    display->SetUnitsTextID(TextLibrary::kDatabaseErrorId);
    EXPECT_TRUE(display->GetUnits(units));
    EXPECT_EQ(units, "Database error");
}

TEST_F(KM_ValueDisplayTest, DefaultAndOriginalAreFormattedLikeTheValue) {
    display->SetFormat({0.5, 0, 0, 1, 0.5});
    // A default is a raw value, so 30 at scale 0.5 reads "15.0".
    param->SetDefaultValue(30);
    std::string text = "old";
    EXPECT_TRUE(display->GetDefault(text));
    EXPECT_EQ(text, "15.0");
    text = "old";
    EXPECT_FALSE(display->GetOriginal(text)) << "nothing read yet";
    EXPECT_EQ(text, "old");
    // The read that follows is the parameter's first and fixes raw 21, shown as "10.5", as the
    // original. The later entry of "20" stores raw 40 and leaves that original alone.
    m.SetByte(0, 21);
    EXPECT_EQ(ValueOf(*display), "10.5");
    EXPECT_TRUE(display->SetValue("20"));
    EXPECT_EQ(ValueOf(*display), "20.0");
    EXPECT_TRUE(display->GetOriginal(text));
    EXPECT_EQ(text, "10.5");
}

TEST_F(KM_ValueDisplayTest, SetValueWritesAsTheUserAndMarksTheDisplay) {
    m.SetByte(0, 50);
    // Three refusals for different reasons: no number in the text, a number above the maximum, and
    // a text that spells not-a-number. None may write the byte or set the changed flag.
    EXPECT_FALSE(display->SetValue("abc"));
    EXPECT_FALSE(display->SetValue("101")) << "above the maximum";
    EXPECT_FALSE(display->SetValue("nan"));
    EXPECT_FALSE(display->IsFlagSet(KM_ItemFlag::ChangedByUser));
    EXPECT_EQ(m.Bytes()[0], 50);
    EXPECT_TRUE(display->SetValue("60"));
    EXPECT_EQ(m.Bytes()[0], 60);
    EXPECT_TRUE(display->IsFlagSet(KM_ItemFlag::ChangedByUser));
    EXPECT_TRUE(param->HasUserChangeMark());
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    EXPECT_EQ(ValueOf(*display, &indicator), "60");
    EXPECT_EQ(indicator, PARAM_CHANGED_BY_USER);

    // The last argument makes the parameter not editable. It has no added limits and 60 fits a
    // byte, so the refusal comes from the access test alone.
    KM_ValueParam* locked = m.AddByte(11, "Locked", 1, false);
    KM_ValueDisplay* lockedDisplay = AddDisplay(21, std::make_unique<KM_ValueDisplay>(), 11);
    EXPECT_FALSE(lockedDisplay->SetValue("60"));
    EXPECT_FALSE(lockedDisplay->CanEdit());
    (void)locked;
}

TEST_F(KM_ValueDisplayTest, IsDirtyAnswersOnceForEachChange) {
    m.SetByte(0, 50);
    // Each call compares with the snapshot of the call before and then replaces it, so asking is
    // itself a change of state: a second call without a new change answers false.
    EXPECT_FALSE(display->IsDirty()) << "nothing seen yet: the first look takes the snapshot";
    EXPECT_FALSE(display->IsDirty());
    m.SetByte(0, 51);
    EXPECT_TRUE(display->IsDirty());
    EXPECT_FALSE(display->IsDirty());
    // The byte is 51 already, so the text stays the same and the mark is the only thing that
    // differs. The mark takes effect because 51 is not the original value 50.
    ASSERT_TRUE(param->SetValue(51, KM_ChangeMark::Program));
    EXPECT_TRUE(display->IsDirty()) << "the same text with the program's mark";
    EXPECT_FALSE(display->IsDirty());
    ASSERT_TRUE(param->SetValue(51, KM_ChangeMark::User));
    EXPECT_TRUE(display->IsDirty()) << "the user's mark";
    EXPECT_FALSE(display->IsDirty());
    m.DropData();
    EXPECT_FALSE(display->IsDirty()) << "an unreadable value is not dirty";
}

TEST_F(KM_ValueDisplayTest, WithoutAParameterTheDisplayOnlyFormats) {
    KM_ValueDisplay standalone;
    standalone.SetFormat({0.5, 0, 0, 1, 0.5});
    std::string text = "old";
    PARAM_CHANGE_INDICATOR indicator = PARAM_CHANGED_BY_USER;
    // Everything that needs the parameter fails without touching text or indicator, which the two
    // checks further down confirm together for all these calls.
    EXPECT_FALSE(standalone.GetValue(text, indicator));
    EXPECT_FALSE(standalone.GetDefault(text));
    EXPECT_FALSE(standalone.GetOriginal(text));
    EXPECT_FALSE(standalone.SetValue("1"));
    EXPECT_FALSE(standalone.CanView());
    EXPECT_FALSE(standalone.CanEdit());
    EXPECT_FALSE(standalone.IsDirty());
    EXPECT_FALSE(standalone.ExplainConversionProblem(text, nullptr));
    EXPECT_EQ(text, "old");
    EXPECT_EQ(indicator, PARAM_CHANGED_BY_USER);
    // Conversion depends on the format alone: 7 * 0.5 is printed as "3.5".
    EXPECT_TRUE(standalone.FromRawValue(7, text));
    EXPECT_EQ(text, "3.5");
}

} // namespace
