#include "model/params/KM_ValueDisplay.h"

#include "core/model/params/DisplayModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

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
    const KM_ValueFormat one{};
    const Case cases[] = {
        {"3.5", half, true, 7},
        {"-2", half, true, 0},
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
        {"1e12", one, true, 0xFFFFFFFF},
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
        std::uint32_t raw = 12345;
        EXPECT_EQ(display.ToRawValue(c.text, raw), c.ok);
        EXPECT_EQ(raw, c.ok ? c.raw : 12345u);
    }
}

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
    const Case cases[] = {
        {50, "Too high", "Too low", "50", PARAM_UNCHANGED},
        {200, "Too high", "Too low", "Too high", PARAM_UNCHANGED},
        {200, "", "Too low", "200", PARAM_OUTSIDE_LIMITS},
        {5, "Too high", "Too low", "Too low", PARAM_UNCHANGED},
        {5, "Too high", "", "5", PARAM_OUTSIDE_LIMITS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stored) << " " << c.overMax << "/" << c.underMin);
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

    display->SetFormat({-1, 0, 0, 0, 1});
    m.SetByte(0, 5);
    EXPECT_EQ(ValueOf(*display), "-5");
    EXPECT_TRUE(display->GetLimits(limits));
    EXPECT_EQ(limits.upper, "-10") << "the minimum raw value shows as the larger number";
    EXPECT_EQ(limits.lower, "-100");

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
    display->SetUnitsTextID(TextLibrary::kMissingId);
    EXPECT_FALSE(display->GetUnits(units));
    EXPECT_EQ(units, "old");
    display->SetUnitsTextID(TextLibrary::kDatabaseErrorId);
    EXPECT_TRUE(display->GetUnits(units));
    EXPECT_EQ(units, "Database error");
}

TEST_F(KM_ValueDisplayTest, DefaultAndOriginalAreFormattedLikeTheValue) {
    display->SetFormat({0.5, 0, 0, 1, 0.5});
    param->SetDefaultValue(30);
    std::string text = "old";
    EXPECT_TRUE(display->GetDefault(text));
    EXPECT_EQ(text, "15.0");
    text = "old";
    EXPECT_FALSE(display->GetOriginal(text)) << "nothing read yet";
    EXPECT_EQ(text, "old");
    m.SetByte(0, 21);
    EXPECT_EQ(ValueOf(*display), "10.5");
    EXPECT_TRUE(display->SetValue("20"));
    EXPECT_EQ(ValueOf(*display), "20.0");
    EXPECT_TRUE(display->GetOriginal(text));
    EXPECT_EQ(text, "10.5");
}

TEST_F(KM_ValueDisplayTest, SetValueWritesAsTheUserAndMarksTheDisplay) {
    m.SetByte(0, 50);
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

    KM_ValueParam* locked = m.AddByte(11, "Locked", 1, false);
    KM_ValueDisplay* lockedDisplay = AddDisplay(21, std::make_unique<KM_ValueDisplay>(), 11);
    EXPECT_FALSE(lockedDisplay->SetValue("60"));
    EXPECT_FALSE(lockedDisplay->CanEdit());
    (void)locked;
}

TEST_F(KM_ValueDisplayTest, IsDirtyAnswersOnceForEachChange) {
    m.SetByte(0, 50);
    EXPECT_FALSE(display->IsDirty()) << "nothing seen yet: the first look takes the snapshot";
    EXPECT_FALSE(display->IsDirty());
    m.SetByte(0, 51);
    EXPECT_TRUE(display->IsDirty());
    EXPECT_FALSE(display->IsDirty());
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
    EXPECT_TRUE(standalone.FromRawValue(7, text));
    EXPECT_EQ(text, "3.5");
}

} // namespace
