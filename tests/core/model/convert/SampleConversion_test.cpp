// Conversions of the sample master module (0x0800) between its versions and types, as the
// program layer runs them: the current module is first copied into a baseline built the same,
// and the baseline is converted, so the current module is never touched.
#include "core/model/builder/BuilderDatabase.h"
#include "model/convert/KM_ModuleMethods.h"
#include "model/items/KM_ItemIterator.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ValueParam.h"
#include "model/segments/KM_Segment.h"
#include "services/KP_Errors.h"
#include "services/KS_Security.h"
#include "support/LogCapture.h"
#include "support/SegmentSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace sample_conversion_test {

using builder_test::BuiltModule;
using builder_test::IdOf;

constexpr std::uint16_t kMaster = 0x0800;
constexpr ITEM_FLAGS kConversionFlags = 0xF0;

// The module is built for its version first and gets its type second. False from either step means
// it is not ready for use.
bool Build(BuiltModule& module, std::uint16_t version, std::uint16_t type) {
    return module.BuildUntyped(kMaster, version) && module.AddType(type);
}

// Looks the ID up by name in the module at hand, so a test can name a parameter without knowing
// its ID in each version. Callers check for null.
KM_ValueParam* Param(const BuiltModule& module, const std::string& name) {
    return module.Item<KM_ValueParam>(IdOf(module, name));
}

// A missing or unreadable parameter is recorded as a failure with its name, but the test goes on
// with the marker value.
std::uint32_t Value(const BuiltModule& module, const std::string& name) {
    std::uint32_t value = 0xDEADBEEF;
    KM_ValueParam* param = Param(module, name);
    EXPECT_TRUE(param != nullptr && param->GetValue(value)) << name;
    return value;
}

// The mask leaves at most 0xF0, so 0xFFFF for a missing item cannot equal an expected flag value.
ITEM_FLAGS Flags(const BuiltModule& module, const std::string& name) {
    const KM_ItemABC* item = module->GetItem(IdOf(module, name));
    return item == nullptr ? 0xFFFF : item->GetFlags() & kConversionFlags;
}

struct Findings {
    bool ok = false;
    bool mustAdjust = false;
    bool mustApprove = false;
    bool cannotModify = false;
};

// Findings of exit rules are marked on the module given as from, so it should be a baseline and
// not the current module.
Findings Convert(BuiltModule& from, BuiltModule& to, std::uint32_t mode, bool checkLimits) {
    Findings f;
    KM_ConversionFindings found;
    f.ok = KM_ModuleMethods::CopyAndConvert(from.Get(), to.Get(),
                                            {.whenFound = mode, .checkLimits = checkLimits}, found);
    f.mustAdjust = found.mustAdjust;
    f.mustApprove = found.mustApprove;
    f.cannotModify = found.cannotModify;
    return f;
}

// The current module of a program (values set as a technician would), its baseline and the
// converted module.
struct Scenario {
    BuiltModule current;
    BuiltModule baseline;
    BuiltModule converted;
    std::map<std::uint16_t, std::vector<std::uint8_t>> before;

    // The values are set first, then the snapshot is taken, then the baseline is filled. In that
    // order the snapshot holds the user's values and would reveal a change to the current module
    // by either conversion. A finding during the plain copy also counts as a failure, because the
    // baseline would then not be a faithful start.
    bool Prepare(std::uint16_t version, std::uint16_t type, std::uint16_t toVersion,
                 std::uint16_t toType, const std::map<std::string, std::uint32_t>& values) {
        if (!Build(current, version, type) || !Build(baseline, version, type) ||
            !Build(converted, toVersion, toType)) {
            return false;
        }
        for (const auto& [name, value] : values) {
            KM_ValueParam* param = Param(current, name);
            // Sets the value through the parameter as a user change, so one it refuses ends the
            // preparation here rather than giving odd results later.
            if (param == nullptr || !param->SetValue(value, KM_ChangeMark::User)) {
                ADD_FAILURE() << "cannot set " << name;
                return false;
            }
        }
        before = SegmentSnapshot(*current.Get());
        KM_ConversionFindings found;
        return KM_ModuleMethods::CopyAndConvert(
                   current.Get(), baseline.Get(),
                   {.whenFound = KM_ModuleMethods::eUserToIntervene, .checkLimits = false},
                   found) &&
               !found.Any();
    }
};

struct Expected {
    const char* name;
    std::uint32_t value;
    ITEM_FLAGS flags;
};

class SampleConversion : public testing::Test {
protected:
    void SetUp() override {
        // The security object is shared by the whole process, and what may be edited depends on
        // its mode. The DualControl case below relies on the standard mode.
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
        KP_Errors::GetAdditionalErrorInfo();
    }
    void TearDown() override { KP_Errors::GetAdditionalErrorInfo(); }

    static void ExpectParams(const BuiltModule& module, const std::vector<Expected>& expected) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(Value(module, e.name), e.value);
            EXPECT_EQ(Flags(module, e.name), e.flags);
        }
    }
};

// P1Torque is not set by the test, so its 100 without a flag shows a value carried as it stood.
// TiltDriveLimit has no namesake in version 14, which is why it gets its default 30 and the
// new-value bit 0x40.
TEST_F(SampleConversion, VersionUpKeepsValuesDefaultsNewOnesAndReportsADroppedValue) {
    Scenario s;
    ASSERT_TRUE(s.Prepare(14, 1, 15, 1,
                          {{"MaxReverseSpeed", 55}, {"P1SoftStop", 50}, {"P1PowerBoost", 10}}));
    LogCapture log(KS_LogType::All);
    const Findings f = Convert(s.baseline, s.converted, 1, true);
    const std::vector<std::string> lines = log.CloseToLines();
    ASSERT_TRUE(f.ok);
    EXPECT_TRUE(f.mustAdjust) << "P1PowerBoost is gone in version 15 and was not 0";
    EXPECT_FALSE(f.mustApprove);
    EXPECT_FALSE(f.cannotModify);
    // The dropped parameter has no place in the converted module, so its mark can be found in the
    // baseline alone.
    EXPECT_EQ(Flags(s.baseline, "P1PowerBoost"), 0x20u);
    ExpectParams(s.converted, {{"MaxReverseSpeed", 55, 0},
                               {"P1SoftStop", 50, 0},
                               {"TiltDriveLimit", 30, 0x40}, // new in 15: its default
                               {"P1Torque", 100, 0}});
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "CopyAndConvertItems: User Must Adjust param 'P1PowerBoost'"),
              lines.end());
    EXPECT_EQ(SegmentSnapshot(*s.current.Get()), s.before) << "the current module is left alone";
}

// The limit pass marks P1Torque with 0x20 but does not cut 130 down to 100; the user has to do
// that. MaxReverseSpeed stays unmarked at 22.
TEST_F(SampleConversion, VersionDownChecksTheLimitsOfTheOlderVersion) {
    Scenario s;
    ASSERT_TRUE(s.Prepare(15, 1, 13, 1, {{"P1Torque", 130}, {"MaxReverseSpeed", 22}}));
    const Findings f = Convert(s.baseline, s.converted, 1, true);
    ASSERT_TRUE(f.ok);
    EXPECT_TRUE(f.mustAdjust);
    EXPECT_FALSE(f.mustApprove);
    // Version 13 allows at most 100: carried, then found outside the limits.
    ExpectParams(s.converted, {{"P1Torque", 130, 0x20}, {"MaxReverseSpeed", 22, 0}});
    EXPECT_EQ(SegmentSnapshot(*s.current.Get()), s.before);

    // Without the limit pass the same conversion reports nothing.
    Scenario quiet;
    ASSERT_TRUE(quiet.Prepare(15, 1, 13, 1, {{"P1Torque", 130}}));
    const Findings g = Convert(quiet.baseline, quiet.converted, 1, false);
    ASSERT_TRUE(g.ok);
    EXPECT_FALSE(g.mustAdjust || g.mustApprove || g.cannotModify);
}

TEST_F(SampleConversion, ATypeChangeAppliesTheTypeEntryRulesWhereTheModeMayEdit) {
    Scenario s;
    // One value lies outside the new type's range and one inside: 55 becomes 40 with the new-value
    // bit, and 12 passes unchanged without a flag.
    ASSERT_TRUE(s.Prepare(15, 1, 15, 2, {{"MaxReverseSpeed", 55}, {"P1MaxReverse", 12}}));
    const Findings f = Convert(s.baseline, s.converted, 1, true);
    ASSERT_TRUE(f.ok);
    EXPECT_FALSE(f.mustAdjust || f.mustApprove || f.cannotModify);
    // Type 2 allows 10 to 40: the rule sets 40 to a value outside, keeps one inside.
    ExpectParams(s.converted, {{"MaxReverseSpeed", 40, 0x40}, {"P1MaxReverse", 12, 0}});

    Scenario back;
    ASSERT_TRUE(back.Prepare(15, 2, 15, 1, {{"DualControl", 1}}));
    const Findings g = Convert(back.baseline, back.converted, 1, true);
    ASSERT_TRUE(g.ok);
    // Type 1's rule sets 0, but type 1 lets only the "D" mode edit it: the value stays and
    // cannot be modified in the current mode.
    EXPECT_TRUE(g.cannotModify);
    EXPECT_FALSE(g.mustAdjust || g.mustApprove);
    // The finding of an entry rule is marked on the converted module, with 0x80, and the 1 carried
    // over stays.
    ExpectParams(back.converted, {{"DualControl", 1, 0x80}});
}

TEST_F(SampleConversion, DataParametersTravelAndModeZeroStopsAtTheFirstFinding) {
    Scenario s;
    ASSERT_TRUE(s.Prepare(14, 1, 15, 1, {{"P1PowerBoost", 10}}));
    // The text goes into the baseline after Prepare, since that is the module being converted. The
    // size of 8 covers the seven characters and the closing zero.
    KM_DataParam* name = s.baseline.Item<KM_DataParam>(IdOf(s.baseline, "ProgramName"));
    ASSERT_NE(name, nullptr);
    const std::uint8_t text[] = "Chair 7";
    ASSERT_TRUE(name->SetData(text, sizeof text, KM_ChangeMark::User));

    LogCapture log(KS_LogType::All);
    // In mode 0 the dropped P1PowerBoost, holding 10, is the finding that ends the conversion.
    const Findings f = Convert(s.baseline, s.converted, 0, false);
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.cannotModify);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "CopyAndConvertItems: Aborting Conversion at calling process's request"),
              lines.end());
    // The data parameters were carried before the value parameters stopped.
    KM_DataParam* carried = s.converted.Item<KM_DataParam>(IdOf(s.converted, "ProgramName"));
    ASSERT_NE(carried, nullptr);
    // The zeroed buffer is longer than the text, which keeps the string built from it below
    // properly ended.
    std::uint8_t bytes[32] = {};
    std::uint32_t size = 0;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    ASSERT_TRUE(carried->GetData(bytes, sizeof bytes, size, indicator));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes)), "Chair 7");
}

} // namespace sample_conversion_test
