/*
 * Checks a parameter with no bytes of its own, whose value is looked up from up to three
 * sub-parameters. Reading compares their values with the ranges of each table row and gives the
 * value of the first row that fits, or the fallback. Setting goes the other way and writes the
 * sub-values of the rows that carry the wanted value. The fixture keeps the sub-parameters in a
 * module and the macro beside it, so tests can change the bytes, the marks or the sub-parameters
 * and look at the macro again.
 */
#include "model/params/KM_MacroParam.h"

#include "core/model/params/ParamModule.h"

#include <gtest/gtest.h>

namespace {

using Entry = KM_MacroParam::Entry;

// A macro over three byte parameters (bytes 0, 1, 2) with a table of three rows and the
// fallback 99:
//   10: sub 1 in 0..4,  sub 2 in 0..9, sub 3 in 0..255; sets 1, 2, 3
//   20: sub 1 in 5..9,  sub 2 in 0..9, sub 3 in 0..255; sets 6, 7, 8
//   30: sub 1 in 0..9,  sub 2 in 0..9, sub 3 in 0..255; sets 9, 9, 9 (shadowed by the first two)
class KM_MacroParamTest : public testing::Test {
protected:
    void SetUp() override {
        for (int index = 0; index < 3; ++index) {
            subs[index] =
                m.AddByte(static_cast<std::uint16_t>(10 + index), "Sub" + std::to_string(index + 1),
                          static_cast<std::uint32_t>(index));
            macro.SetSubParam(index, subs[index]);
        }
        // An entry holds the macro value, the lower ends of the three ranges, their upper ends and
        // the values to write. The order of the calls matters, because the ranges of the last row
        // include those of the first two.
        macro.AddEntry(Entry{10, {0, 0, 0}, {4, 9, 255}, {1, 2, 3}});
        macro.AddEntry(Entry{20, {5, 0, 0}, {9, 9, 255}, {6, 7, 8}});
        macro.AddEntry(Entry{30, {0, 0, 0}, {9, 9, 255}, {9, 9, 9}});
        macro.SetFallbackValue(99);
    }

    // Resolves the value and fails the test if there is none, so it suits only macros with at
    // least one row. The indicator is a plain number here, not the enum that GetValueAndIndicator
    // returns.
    std::uint32_t Resolve(KM_MacroParam::Mode mode, std::uint32_t* indicator = nullptr) {
        std::uint32_t value = 0;
        std::uint32_t shown = 0;
        EXPECT_TRUE(macro.ResolveValue(mode, value, shown));
        if (indicator != nullptr) {
            *indicator = shown;
        }
        return value;
    }

    // The macro only points to sub-parameters kept by the module. Members are destroyed in reverse
    // order, so with the module declared first the macro goes while they still exist.
    ParamModule m;
    KM_ValueParam* subs[3] = {};
    KM_MacroParam macro;
};

TEST_F(KM_MacroParamTest, TheFirstRowWhoseRangesHoldTheSubValuesWins) {
    struct Case {
        std::uint8_t b0, b1, b2;
        std::uint32_t value;
    };
    // Both ends of a range belong to it: 4, 9, 255 still fits the first row, and 5 in the first
    // byte moves on to the second. A single value outside is enough to lose a row, so 10 in the
    // second byte fails all three and gives 99.
    const Case cases[] = {
        {0, 0, 0, 10}, {4, 9, 255, 10}, {5, 0, 0, 20},
        {9, 9, 1, 20}, {3, 10, 0, 99},  {10, 0, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.b0) << " " << int(c.b1) << " " << int(c.b2));
        m.SetBytes({c.b0, c.b1, c.b2, 0, 0, 0, 0, 0});
        EXPECT_EQ(Resolve(KM_MacroParam::Mode::Current), c.value);
        std::uint32_t value = 0;
        EXPECT_TRUE(macro.GetValue(value));
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(KM_MacroParamTest, MissingAndUnreadableSubParametersCountAsTheyShould) {
    m.SetBytes({7, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Resolve(KM_MacroParam::Mode::Current), 20u);
    subs[0]->SetSegmentID(99); // unreadable: counts 0
    EXPECT_EQ(Resolve(KM_MacroParam::Mode::Current), 10u);
    macro.SetSubParam(0, nullptr); // absent: its ranges are not tested
    m.SetBytes({7, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Resolve(KM_MacroParam::Mode::Current), 10u);
    // With the first sub-parameter gone, the others are still tested: 12 lies outside 0..9 in
    // every row.
    m.SetBytes({7, 12, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Resolve(KM_MacroParam::Mode::Current), 99u);
}

TEST_F(KM_MacroParamTest, TheFallbackHasIndicatorTwoAndAMatchTheLargestOfTheSubParameters) {
    m.SetBytes({1, 1, 1, 0, 0, 0, 0, 0});
    std::uint32_t indicator = 0;
    EXPECT_EQ(Resolve(KM_MacroParam::Mode::Current, &indicator), 10u);
    EXPECT_EQ(indicator, 2u);
    // Both new values stay within the first row, so only the marks change. The user mark on the
    // third sub-parameter outranks the program mark on the second, and the macro shows 4.
    ASSERT_TRUE(subs[1]->SetValue(2, KM_ChangeMark::Program));
    ASSERT_TRUE(subs[2]->SetValue(2, KM_ChangeMark::User));
    EXPECT_EQ(Resolve(KM_MacroParam::Mode::Current, &indicator), 10u);
    EXPECT_EQ(indicator, 4u);
    ASSERT_TRUE(subs[1]->SetValue(12, KM_ChangeMark::Program)); // no row holds it
    EXPECT_EQ(Resolve(KM_MacroParam::Mode::Current, &indicator), 99u);
    // The third sub-parameter still carries its user mark, but the fallback does not take over
    // marks.
    EXPECT_EQ(indicator, 2u);
    std::uint32_t value = 0;
    PARAM_CHANGE_INDICATOR shown = PARAM_OUTSIDE_LIMITS;
    EXPECT_TRUE(macro.GetValueAndIndicator(value, shown));
    EXPECT_EQ(value, 99u);
    EXPECT_EQ(shown, PARAM_UNCHANGED);
    EXPECT_EQ(Resolve(KM_MacroParam::Mode::Original, &indicator), 10u) << "1, 1, 1 first read";
    EXPECT_EQ(indicator, 0u);
}

TEST_F(KM_MacroParamTest, DefaultAndOriginalCombineTheSubParametersOfTheirKind) {
    subs[0]->SetDefaultValue(6);
    std::uint32_t value = 0;
    EXPECT_TRUE(macro.GetDefaultValue(value));
    EXPECT_EQ(value, 20u);
    EXPECT_TRUE(macro.GetOriginalValue(value));
    EXPECT_EQ(value, 10u) << "no originals read: all count 0";
    m.SetBytes({8, 0, 0, 0, 0, 0, 0, 0});
    // Reading the macro reads its sub-parameters, and that fixes their originals at 8, 0, 0.
    // Asking for the original above did not fix them at 0, and the later byte 1 would give 10 as
    // the current value but leaves the original at 20.
    EXPECT_TRUE(macro.GetValue(value));
    m.SetBytes({1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(macro.GetOriginalValue(value));
    EXPECT_EQ(value, 20u);
}

TEST_F(KM_MacroParamTest, SettingAValueWritesEveryMatchingRowsSubValues) {
    m.SetBytes({0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(macro.SetValue(20, KM_ChangeMark::User));
    EXPECT_EQ(m.Bytes()[0], 6);
    EXPECT_EQ(m.Bytes()[1], 7);
    EXPECT_EQ(m.Bytes()[2], 8);
    EXPECT_TRUE(subs[0]->HasUserChangeMark());
    EXPECT_TRUE(macro.IsChanged());
    // No row has the value 21, so the call fails and the bytes stay at 6, 7, 8.
    EXPECT_FALSE(macro.SetValue(21, KM_ChangeMark::User));
    EXPECT_EQ(m.Bytes()[0], 6);

    // Locked sub-parameters are written all the same; their limits still hold.
    ParamModule locked;
    KM_MacroParam other;
    KM_ValueParam* sub = locked.AddValue(10, "Sub", KM_BitLocation{0, 0, 4}, false);
    other.SetSubParam(1, sub);
    other.AddEntry(Entry{1, {}, {}, {0, 5, 0}});
    other.AddEntry(Entry{2, {}, {}, {0, 50, 0}});
    other.AddEntry(Entry{1, {}, {}, {0, 6, 0}}); // a second row of the same value also writes
    // Rows of the same value are applied in table order, 5 first and then 6, so the last one
    // stands. Reading is the opposite, where the first fitting row wins.
    EXPECT_TRUE(other.SetValueAs(1, 0, KM_ChangeMark::Program));
    EXPECT_EQ(locked.Bytes()[0], 6);
    // 50 is beyond the limits of the sub-parameter, so the byte keeps its 6 although the macro
    // reports success. Callers cannot take true as proof that the sub-values were stored.
    EXPECT_TRUE(other.SetValue(2, KM_ChangeMark::Program)) << "sub-results are ignored";
    EXPECT_EQ(locked.Bytes()[0], 6);
}

TEST_F(KM_MacroParamTest, EmptyTablesFailAndLimitsSpanTheMacroValues) {
    KM_MacroParam empty;
    std::uint32_t value = 5;
    std::uint32_t indicator = 5;
    EXPECT_FALSE(empty.ResolveValue(KM_MacroParam::Mode::Current, value, indicator));
    EXPECT_FALSE(empty.GetValue(value));
    EXPECT_FALSE(empty.SetValue(0, KM_ChangeMark::User));
    std::uint32_t maximum = 1;
    std::uint32_t minimum = 2;
    EXPECT_FALSE(empty.GetLimitValues(maximum, minimum));
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(maximum, 1u);
    EXPECT_TRUE(empty.HasData()) << "no sub-parameter lacks data";
    EXPECT_FALSE(empty.IsChanged());

    // The lower ends lie above the upper ones, so the row can never fit these sub-parameters, yet
    // its 5 counts as the minimum. The limits come from the macro values of the rows alone: the
    // fallback 99 does not raise the maximum above 30.
    macro.AddEntry(Entry{5, {1, 1, 1}, {0, 0, 0}, {}});
    EXPECT_TRUE(macro.GetLimitValues(maximum, minimum));
    EXPECT_EQ(minimum, 5u);
    EXPECT_EQ(maximum, 30u);
}

TEST_F(KM_MacroParamTest, DataAndChangesComeFromTheSubParameters) {
    EXPECT_TRUE(macro.HasData());
    EXPECT_FALSE(macro.IsChanged());
    EXPECT_TRUE(subs[2]->SetValue(1, KM_ChangeMark::Program));
    EXPECT_TRUE(macro.IsChanged());
    // The macro counts as changed when one of its sub-parameters is, so clearing it alone is not
    // enough; the mark has to be cleared on the sub-parameter too.
    macro.ClearChanged();
    EXPECT_TRUE(macro.IsChanged()) << "only the macro's own flag is cleared";
    subs[2]->ClearChanged();
    EXPECT_FALSE(macro.IsChanged());
    // One sub-parameter without data is enough for the macro to have none, although ResolveValue
    // would still count it as 0.
    subs[1]->SetSegmentID(99);
    EXPECT_FALSE(macro.HasData());
    EXPECT_FALSE(macro.SetToDefault());
}

} // namespace
