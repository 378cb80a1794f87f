/*
 * Checks the parameter that keeps a number in a bit field of a segment: reading and writing it,
 * its limits, its default and original values, the marks that tell who changed it, and the rules
 * applied when a module is converted. A normal write passes an access test and then a limit check
 * before it reaches the segment's bytes, and several tests pin down which of the special write
 * paths skips which step. Failed limit checks leave frames in a global error record, so that
 * record is emptied around each fixture test. The final test looks at the module-wide clearing of
 * flags, marks and originals.
 */
#include "model/params/KM_ValueParam.h"

#include "core/model/params/ParamModule.h"
#include "program/KP_Program.h"
#include "services/KP_Errors.h"
#include "services/KS_Security.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<std::string>;

// Provides a module to build parameters in and two reading helpers. The error record is shared by
// the whole process and is emptied by reading it, so both SetUp and TearDown read it and drop the
// result; otherwise frames from one test could appear in the next one's comparison.
class KM_ValueParamTest : public testing::Test {
protected:
    void SetUp() override { KP_Errors::GetAdditionalErrorInfo(); }
    void TearDown() override { KP_Errors::GetAdditionalErrorInfo(); }

    // Reads the indicator the way a display would, and insists that the value itself is readable.
    PARAM_CHANGE_INDICATOR Indicator(KM_ValueParam& param) {
        std::uint32_t value = 0;
        PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
        EXPECT_TRUE(param.GetValueAndIndicator(value, indicator));
        return indicator;
    }
    // The odd starting number keeps a read that wrote nothing from looking like a stored 0.
    std::uint32_t Value(KM_ValueParamABC& param) {
        std::uint32_t value = 0xDEAD;
        EXPECT_TRUE(param.GetValue(value));
        return value;
    }

    ParamModule m;
};

TEST_F(KM_ValueParamTest, AWidthEightParameterRefusesTheValueAboveItsMaximum) {
    KM_ValueParam* speed = m.AddByte(10, "Speed", 2);
    m.SetByte(2, 40);
    LogCapture log;
    EXPECT_TRUE(speed->SetValue(255, KM_ChangeMark::User));
    // Empties the record, so that the frames compared below can stem only from the refused write
    // of 256.
    KP_Errors::GetAdditionalErrorInfo();
    EXPECT_FALSE(speed->SetValue(256, KM_ChangeMark::User));
    EXPECT_EQ(Value(*speed), 255u) << "a refused value is not written";
    // AddByte was given no limit, yet a maximum fails: the limit of 255 follows from the field's
    // eight bits.
    EXPECT_EQ(speed->GetFailedLimitKind(), KM_LimitABC::Maximum);

    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "CheckAgainstLimit: Limits Failure: maxLimit = 255, value = 256"}));
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    // The outer operation comes first and the limit that failed second, so the record reads from
    // the general to the particular.
    EXPECT_EQ(frames, (KP_ErrorFrames{Frame{"KM_ValueParam::CheckAgainstLimits", "Name: Speed"},
                                      Frame{"KM_LimitABC::CheckAgainstLimit",
                                            " Limits Failure: maxLimit = 255, value = 256"}}));
}

TEST_F(KM_ValueParamTest, AMinimumFailureNamesTheMinimumAndPassingChecksLeaveNoContext) {
    KM_ValueParam* speed = m.AddByte(10, "Speed", 2);
    // The parameter now has three limits, tested in the order they were added: the width's
    // maximum, this minimum, and one of kind None that refuses nothing.
    speed->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Minimum, 10));
    speed->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::None, 0));
    LogCapture log;
    EXPECT_TRUE(speed->CheckAgainstLimits(10));
    // The kind is noted for each limit as it is tested, so after a passing check it merely names
    // the last one. It says something about a failure only after a check that returned false.
    EXPECT_EQ(speed->GetFailedLimitKind(), KM_LimitABC::None) << "the last limit tested";
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty());
    EXPECT_FALSE(speed->CheckAgainstLimits(9));
    // 9 passes the maximum and stops at the minimum of 10; the None limit behind it is not
    // reached, or the kind would read None here.
    EXPECT_EQ(speed->GetFailedLimitKind(), KM_LimitABC::Minimum);
    EXPECT_EQ(
        log.CloseToLines(),
        (std::vector<std::string>{"CheckAgainstLimit: Limits Failure: minLimit = 10, value = 9"}));
    EXPECT_EQ(KP_Errors::GetAdditionalErrorInfo().size(), 2u);

    KM_ValueParam bare;
    EXPECT_TRUE(bare.CheckAgainstLimits(0xFFFFFFFF)) << "no limits always pass";
}

// Inside an operation that fails, a check that passes adds nothing to its record, and one that
// fails adds its own frame and that of the limit it failed, but not those of the limits before,
// which it passed. A linked limit follows its parameter from one check to the next.
TEST_F(KM_ValueParamTest, ALimitsCheckInsideAFailingOperationAddsFramesOnlyWhenItFails) {
    struct Case {
        const char* what;
        std::uint8_t top;
        std::uint32_t value;
        std::vector<std::string> failure; // the failing limit's text; empty: the check passes
    };
    // The linked maximum follows byte 1. At 100 it refuses 150, and raised to 200 it lets the same
    // 150 through. 256 exceeds both maximums, but the message names 255 because the field's own
    // limit was added first.
    const Case cases[] = {
        {"below both", 100, 50, {}},
        {"above the linked maximum", 100, 150, {"Limits Failure: maxLimit = 100, value = 150"}},
        {"the linked maximum raised", 200, 150, {}},
        {"above the field's maximum, tested first",
         200,
         256,
         {"Limits Failure: maxLimit = 255, value = 256"}},
    };
    KM_ValueParam* speed = m.AddByte(10, "Speed", 2);
    m.AddByte(20, "Top", 1);
    // Holds the item map and ID 20 instead of a number, so the maximum is looked up again at each
    // check.
    speed->AddLimit(
        std::make_unique<KM_LinkedLimit>(KM_LimitABC::Maximum, &m.module.GetItemMap(), 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.SetByte(1, c.top);
        LogCapture log;
        {
            // The scope has to close before the record is read below, so that the frames are
            // complete and the operation's own frame stands in front.
            KP_ErrorInfoScope operation("Operation");
            EXPECT_EQ(speed->CheckAgainstLimits(c.value), c.failure.empty());
        }
        KP_ErrorFrames expected{Frame{"Operation"}};
        std::vector<std::string> logged;
        for (const std::string& text : c.failure) {
            expected.push_back(Frame{"KM_ValueParam::CheckAgainstLimits", "Name: Speed"});
            expected.push_back(Frame{"KM_LimitABC::CheckAgainstLimit", " " + text});
            logged.push_back("CheckAgainstLimit: " + text);
        }
        EXPECT_EQ(KP_Errors::GetAdditionalErrorInfo(), expected);
        EXPECT_EQ(log.CloseToLines(), logged);
        // Holds for the passing cases too, as the last limit tested is a maximum as well.
        EXPECT_EQ(speed->GetFailedLimitKind(), KM_LimitABC::Maximum);
    }
}

TEST_F(KM_ValueParamTest, GetValueReadsTheFieldAndKeepsTheFirstValueAsTheOriginal) {
    // The location means byte 1, starting at bit 4, four bits wide: from 0xA5 the parameter reads
    // 0xA, and from 0x35 it reads 0x3.
    KM_ValueParam* field = m.AddValue(10, "Field", KM_BitLocation{1, 4, 4});
    std::uint32_t value = 77;
    // No original exists until the value has been read once, and the failed call leaves 77 in
    // place.
    EXPECT_FALSE(field->GetOriginalValue(value));
    EXPECT_EQ(value, 77u);
    m.SetByte(1, 0xA5);
    EXPECT_EQ(Value(*field), 0xAu);
    EXPECT_TRUE(field->GetOriginalValue(value));
    EXPECT_EQ(value, 0xAu);
    m.SetByte(1, 0x35);
    EXPECT_EQ(Value(*field), 0x3u);
    EXPECT_TRUE(field->GetOriginalValue(value));
    EXPECT_EQ(value, 0xAu) << "fixed by the first read";

    // Reads the field again and makes the result, 3, the new original. If that read fails, as
    // after DropData below, the previous original is kept rather than lost.
    field->ResetChangeState();
    EXPECT_TRUE(field->GetOriginalValue(value));
    EXPECT_EQ(value, 0x3u) << "a reset takes the value read now";
    m.DropData();
    field->ResetChangeState();
    EXPECT_TRUE(field->GetOriginalValue(value));
    EXPECT_EQ(value, 0x3u) << "an unreadable value keeps the original";
}

TEST_F(KM_ValueParamTest, OperationsFailWithoutASegmentWithData) {
    struct Case {
        const char* name;
        std::uint16_t segmentId;
        bool dropData;
    };
    const Case cases[] = {
        {"no item of the segment ID", 99, false},
        {"the item is not a segment", 5, false},
        {"the segment holds no data", ParamModule::kSegmentId, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamModule fresh;
        // Gives segment ID 5 an item of the wrong type, so that the lookup finds something that
        // cannot be used as a segment.
        fresh.Add(5, std::make_unique<KM_DataParam>()); // not a segment
        KM_ValueParam* param = fresh.AddByte(10, "P", 0);
        param->SetSegmentID(c.segmentId);
        if (c.dropData) {
            fresh.DropData();
        }
        std::uint32_t value = 42;
        // Deliberately not the default: a failed read must leave the value and the indicator as
        // the caller had them.
        PARAM_CHANGE_INDICATOR indicator = PARAM_OUTSIDE_LIMITS;
        EXPECT_FALSE(param->HasData());
        EXPECT_FALSE(param->GetValue(value));
        EXPECT_FALSE(param->GetValueAndIndicator(value, indicator));
        EXPECT_EQ(value, 42u);
        EXPECT_EQ(indicator, PARAM_OUTSIDE_LIMITS);
        // A value that cannot be read does not pass its limits either, so an absent segment is not
        // mistaken for a valid value.
        EXPECT_FALSE(param->CheckValueAgainstLimits());
        if (!c.dropData) {
            EXPECT_FALSE(param->SetValue(1, KM_ChangeMark::User));
            EXPECT_FALSE(param->IsChanged());
        }
    }
}

TEST_F(KM_ValueParamTest, MarksFollowWhoWroteAndTheOriginalValueSetsNone) {
    KP_Program program;
    // Built by hand instead of with the helper module, because the module must belong to a program
    // for the program's own changed state to be observed. AddModule takes the pointer over;
    // nothing here deletes it.
    auto* module = new KM_Module;
    ASSERT_TRUE(program.AddModule(module));
    auto segment = std::make_unique<KM_Segment>(0, 4, false);
    segment->InitItem(module, 1);
    // The plain pointer is taken before the segment is moved into the module, and serves
    // afterwards to fill its bytes.
    KM_Segment* bytes = segment.get();
    ASSERT_TRUE(module->AddItem(std::move(segment)));
    ASSERT_TRUE(bytes->SetDataActualSize(4));
    const std::uint8_t start[4] = {0, 5, 0, 0};
    ASSERT_TRUE(bytes->SetData(start, 4));
    auto made = std::make_unique<KM_ValueParam>();
    made->InitItem(module, 10);
    // Ties the parameter to the segment that was initialised with ID 1; location byte 1 then
    // selects the 5 from the start data.
    made->SetSegmentID(1);
    made->SetLocation(KM_BitLocation{1, 0, 8});
    made->SetAccessMasks(CurrentModeBit(), CurrentModeBit());
    KM_ValueParam* param = made.get();
    ASSERT_TRUE(module->AddItem(std::move(made)));

    struct Step {
        const char* name;
        std::uint32_t value;
        std::uint32_t mark;
        bool result;
        PARAM_CHANGE_INDICATOR indicator;
        bool changed;
    };
    // The steps run on one parameter, so each builds on the marks left by the one before. Writing
    // the original 5 back first sets nothing. After 7 by the user and 8 by the program, writing 5
    // again does not undo the program's mark. The unknown mark 3 stores its 6 but makes the call
    // fail, so a false result does not prove that nothing was written.
    const Step steps[] = {
        {"the original value written back", 5, KM_ChangeMark::User, true, PARAM_UNCHANGED, false},
        {"by the user", 7, KM_ChangeMark::User, true, PARAM_CHANGED_BY_USER, true},
        {"by the program", 8, KM_ChangeMark::Program, true, PARAM_CHANGED_BY_PROGRAM, true},
        {"internal keeps the marks", 9, KM_ChangeMark::Internal, true, PARAM_CHANGED_BY_PROGRAM,
         true},
        {"the original again keeps the marks", 5, KM_ChangeMark::User, true,
         PARAM_CHANGED_BY_PROGRAM, true},
        {"an unknown mark writes but fails", 6, 3, false, PARAM_CHANGED_BY_PROGRAM, true},
        {"by the user again", 4, KM_ChangeMark::User, true, PARAM_CHANGED_BY_USER, true},
    };
    // This first read fixes 5 as the original value, which the first step relies on.
    EXPECT_EQ(Value(*param), 5u);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (!s.changed) {
            EXPECT_FALSE(program.IsChanged());
        }
        EXPECT_EQ(param->SetValue(s.value, s.mark), s.result);
        EXPECT_EQ(Value(*param), s.value);
        EXPECT_EQ(Indicator(*param), s.indicator);
        EXPECT_EQ(param->IsChanged(), s.changed);
        EXPECT_EQ(program.IsChanged(), s.changed);
    }
    // Clears the changed state without touching who changed it, so the indicator still names the
    // user.
    param->ClearChanged();
    EXPECT_FALSE(param->IsChanged());
    EXPECT_EQ(Indicator(*param), PARAM_CHANGED_BY_USER) << "the marks stay";
}

TEST_F(KM_ValueParamTest, AStoredValueOutsideItsLimitsShowsIndicatorFive) {
    KM_ValueParam* param = m.AddByte(10, "P", 0);
    param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 100));
    // Puts the value in the bytes directly, since a write through the parameter would be refused
    // by the maximum of 100.
    m.SetByte(0, 200);
    std::uint32_t value = 0;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    EXPECT_TRUE(param->GetValueAndIndicator(value, indicator));
    // A value outside its limits is still delivered; only the indicator warns of it.
    EXPECT_EQ(value, 200u);
    EXPECT_EQ(indicator, PARAM_OUTSIDE_LIMITS);
    EXPECT_FALSE(param->CheckValueAgainstLimits());
    m.SetByte(0, 100);
    EXPECT_TRUE(param->GetValueAndIndicator(value, indicator));
    EXPECT_EQ(indicator, PARAM_UNCHANGED);
}

TEST_F(KM_ValueParamTest, LinkedLimitsRoundHalfUpAndClampToThirtyTwoBits) {
    struct Case {
        const char* name;
        double scale;
        double offset;
        std::uint8_t linked;
        bool computed;
        std::uint32_t limit;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The limit is linked value * scale + offset, then 0.5 is added and the fraction cut off: 3 *
    // 0.5 = 1.5 gives 2, and 4 * 0.5 = 2.0 stays 2. Results below 0 become 0, as with 3 - 10, and
    // results above 2^32 - 1 become that largest value, infinities included. Infinity times a
    // linked 0 is not a number, so no limit can be computed and the output stays as it was.
    const Case cases[] = {
        {"1.5 + 0.5 is 2.0", 0.5, 0, 3, true, 2},
        {"2.5 truncated", 0.5, 0, 4, true, 2},
        {"scale 1 offset 0", 1, 0, 200, true, 200},
        {"a fractional offset", 1, 0.49, 7, true, 7},
        {"an offset that rounds up", 1, 0.5, 7, true, 8},
        {"a negative result is 0", 1, -10, 3, true, 0},
        {"a result just below 0 is 0", 1, -0.6, 0, true, 0},
        {"a huge result is the largest", 1e12, 0, 5, true, 0xFFFFFFFFu},
        {"2^32 - 1 exactly", 1, 4294967295.0 - 0.5, 0, true, 0xFFFFFFFFu},
        {"2^32 is the largest", 1, 4294967296.0, 0, true, 0xFFFFFFFFu},
        {"an infinite scale", inf, 0, 1, true, 0xFFFFFFFFu},
        {"minus infinity", -inf, 0, 1, true, 0},
        {"not a number", nan, 0, 1, false, 0},
        {"infinity times zero", inf, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamModule fresh;
        fresh.AddByte(20, "Linked", 0);
        fresh.SetByte(0, c.linked);
        KM_LinkedLimit limit(KM_LimitABC::Minimum, &fresh.module.GetItemMap(), 20, c.scale,
                             c.offset);
        std::uint32_t value = 12345;
        EXPECT_EQ(limit.GetLimit(value), c.computed);
        EXPECT_EQ(value, c.computed ? c.limit : 12345u);
    }
}

TEST_F(KM_ValueParamTest, ALinkedLimitThatCannotBeComputedDoesNotBlock) {
    KM_ValueParam* param = m.AddByte(10, "P", 0);
    // A data parameter has no number to link to, so ID 30 stands for an item of the wrong kind.
    // The loop below adds it between ID 29, which no item has, and ID 31, whose value cannot be
    // read.
    m.Add(30, std::make_unique<KM_DataParam>());
    KM_ValueParam* unreadable = m.AddByte(31, "Unreadable", 0);
    unreadable->SetSegmentID(99);
    for (const std::uint16_t linked : {std::uint16_t{29}, std::uint16_t{30}, std::uint16_t{31}}) {
        param->AddLimit(
            std::make_unique<KM_LinkedLimit>(KM_LimitABC::Minimum, &m.module.GetItemMap(), linked));
    }
    // The fourth way to fail: without an item map there is nothing to look the ID up in.
    param->AddLimit(std::make_unique<KM_LinkedLimit>(KM_LimitABC::Minimum, nullptr, 10));
    // 0 would be refused by any working minimum above 0, so passing shows that the four broken
    // ones are skipped.
    EXPECT_TRUE(param->CheckAgainstLimits(0));
    std::uint32_t maximum = 0;
    std::uint32_t minimum = 77;
    // Each output is filled on its own: the maximum of 255 from the field's width is delivered
    // although the call answers false for want of a minimum.
    EXPECT_FALSE(param->GetLimitValues(maximum, minimum)) << "no computable minimum";
    EXPECT_EQ(minimum, 77u);
    EXPECT_EQ(maximum, 255u);

    // A negative linked result used to wrap into a minimum that refused every value.
    m.AddByte(32, "Link", 1);
    // 3 - 100 is -97, which becomes a minimum of 0 and lets 0 pass. With 110 stored the same limit
    // becomes 10, so 9 fails and 10 passes.
    m.SetByte(1, 3);
    param->AddLimit(std::make_unique<KM_LinkedLimit>(KM_LimitABC::Minimum, &m.module.GetItemMap(),
                                                     32, 1.0, -100.0));
    EXPECT_TRUE(param->CheckAgainstLimits(0));
    m.SetByte(1, 110);
    EXPECT_FALSE(param->CheckAgainstLimits(9));
    EXPECT_TRUE(param->CheckAgainstLimits(10));
}

TEST_F(KM_ValueParamTest, LimitValuesNeedAMinimumAndAMaximumAndTheLaterOfAKindWins) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> limits; // kind, value
        bool result;
        std::uint32_t maximum;
        std::uint32_t minimum;
    };
    // Kind 1 is a minimum, 2 a maximum and 0 neither. In the last row 50 and then 40 are given as
    // maximums, 5 and then 7 as minimums, and the result is 40 and 7. The starting values 1 and 2
    // remain wherever a kind is absent.
    const Case cases[] = {
        {"none", {}, false, 1, 2},
        {"only maximums", {{2, 10}, {2, 20}}, false, 20, 2},
        {"only a minimum", {{1, 5}}, false, 1, 5},
        {"both", {{1, 5}, {2, 50}}, true, 50, 5},
        {"later ones overwrite", {{2, 50}, {1, 5}, {2, 40}, {1, 7}, {0, 99}}, true, 40, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created without a module or location, so no maximum from a field's width joins the
        // limits of the case.
        KM_ValueParam param;
        for (const auto& [kind, value] : c.limits) {
            param.AddLimit(std::make_unique<KM_FixedLimit>(kind, value));
        }
        std::uint32_t maximum = 1;
        std::uint32_t minimum = 2;
        EXPECT_EQ(param.GetLimitValues(maximum, minimum), c.result);
        EXPECT_EQ(maximum, c.maximum);
        EXPECT_EQ(minimum, c.minimum);
    }
}

TEST_F(KM_ValueParamTest, OnlyTheTrustedWritersSkipTheEditTestAndNoneSkipsTheLimits) {
    struct Case {
        std::uint32_t writer;
        bool passes;
    };
    // Of the writers tried here, 4, 5 and 53 may write a locked parameter, while their neighbours
    // 3, 6 and 54 may not.
    const Case cases[] = {{0, false}, {1, false}, {3, false}, {4, true},
                          {5, true},  {6, false}, {53, true}, {54, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        ParamModule fresh;
        KM_ValueParam* locked = fresh.AddByte(10, "Locked", 0, false);
        EXPECT_EQ(locked->SetValueAs(9, c.writer, KM_ChangeMark::Program), c.passes);
        EXPECT_EQ(Value(*locked), c.passes ? 9u : 0u);
        // 300 does not fit the byte's maximum of 255, so it is refused for the writers that pass
        // the access test as well.
        EXPECT_FALSE(locked->SetValueAs(300, c.writer, KM_ChangeMark::Program));
        KM_ValueParam* open = fresh.AddByte(11, "Open", 1);
        EXPECT_TRUE(open->SetValueAs(9, c.writer, KM_ChangeMark::Program));
    }
    ParamModule fresh;
    KM_ValueParam* locked = fresh.AddByte(10, "Locked", 0, false);
    EXPECT_FALSE(locked->SetValue(9, KM_ChangeMark::User));
    // Leaving out the limits does not leave out the access test: the internal write fails on a
    // locked parameter just like the normal one.
    EXPECT_FALSE(locked->SetValueInternal(9, KM_ChangeMark::User));
    {
        // Switches the access test off until the end of this block, after which the lock applies
        // again.
        KS_Security::DisableScope off;
        EXPECT_TRUE(locked->SetValue(9, KM_ChangeMark::User));
    }
    locked->SetDefaultValue(4);
    // Restoring the default works on a locked parameter and counts as the program's change. The
    // limits still hold, so the default of 400 set further down is refused.
    EXPECT_TRUE(locked->SetToDefault());
    EXPECT_EQ(Value(*locked), 4u);
    EXPECT_EQ(Indicator(*locked), PARAM_CHANGED_BY_PROGRAM);
    std::uint32_t value = 0;
    EXPECT_TRUE(locked->GetDefaultValue(value));
    EXPECT_EQ(value, 4u);
    locked->SetDefaultValue(400);
    EXPECT_FALSE(locked->SetToDefault()) << "a default above the maximum is refused";
}

TEST_F(KM_ValueParamTest, SetValueInternalSkipsOnlyTheLimitsAndRawWritesAreVerified) {
    KM_ValueParam* param = m.AddValue(10, "Nibble", KM_BitLocation{0, 0, 4});
    param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 9));
    // Captures the separate verification log, where each write that reached the field leaves a
    // line.
    LogCapture verify(KS_LogType::V, CSingleton<KS_VerifyLog>::Instance());
    EXPECT_FALSE(param->SetValue(12, KM_ChangeMark::User));
    // 12 is above the limit of 9 but fits into four bits, so the internal write stores it. 20
    // needs five bits and is refused, whichever path it takes.
    EXPECT_TRUE(param->SetValueInternal(12, KM_ChangeMark::User));
    EXPECT_EQ(Value(*param), 12u);
    EXPECT_FALSE(param->SetValueInternal(20, KM_ChangeMark::User)) << "wider than the field";
    EXPECT_EQ(Value(*param), 12u);
    EXPECT_TRUE(param->SetRawValue(3));
    // The refused 12 and 20 left no line; the successful internal write and the raw write left one
    // each.
    EXPECT_EQ(verify.CloseToLines(),
              (std::vector<std::string>{"SetValue: Nibble => 12", "SetValue: Nibble => 3"}));
}

// A parameter in a module for the conversion actions: a byte at index 0, editable unless told.
struct ValueRuleCase {
    const char* name;
    bool editable;
    bool withSource;
    std::uint8_t sourceValue;
    // Replaces the source's flags completely before the action, to see which of them the
    // destination inherits.
    ITEM_FLAGS sourceFlags;
    bool applyRules;
    bool hasRule;
    CONVERSION_RULE rule;
    std::uint8_t before; // the destination's own value
    std::uint32_t defaultValue;
    // Expected:
    std::uint32_t after;
    // As the cases show, 0x40 stands for a default or rule value that was written, 0x10 for one
    // needing approval, 0x20 for a value the user has to adjust and 0x80 for one that could not be
    // written or changed.
    ITEM_FLAGS flags; // of 0x10, 0x20, 0x40, 0x80
    bool programMark;
    // Whether the parameter counts as changed, which a copied source value does even though it
    // sets no mark of the program.
    bool changed;
};

constexpr std::uint32_t D = CONVERSION_RULE::SetsValue;
constexpr std::uint32_t R = CONVERSION_RULE::ChecksRange;
constexpr std::uint32_t U = CONVERSION_RULE::UserApproves;
// Limits the flag comparisons to the four conversion bits, so other flags of a parameter cannot
// disturb them.
constexpr ITEM_FLAGS kConversionFlags = 0xF0;

TEST_F(KM_ValueParamTest, EntryActionsTakeTheSourceOrTheDefaultAndApplyTheRule) {
    // The rule tests the source's value, or the default if there is no source. With D and R, a
    // value of 25 outside 10 to 20 is replaced by 15, flagged 0x40 and marked as the program's; 12
    // is inside and nothing happens. When rules are applied the source's value itself is not
    // written, so the destination then keeps its own 1.
    const CONVERSION_RULE none{};
    // One case a row, its fields in the order the comment below names.
    // clang-format off
    const ValueRuleCase cases[] = {
        // name, editable, source?, source value, source flags, apply, rule?, rule, before,
        // default, after, flags, program mark, changed
        {"source copied, no rules", true, true, 25, 0, false, false, none, 1, 9, 25, 0, false,
         true},
        {"source copied into a locked parameter", false, true, 25, 0, false, false, none, 1, 9, 25,
         0, false, true},
        {"the source's flags replace the destination's", true, true, 25, 0x20 | 0x400, false,
         false, none, 1, 9, 25, 0x20, false, true},
        {"default written without a source", true, false, 0, 0, false, false, none, 1, 9, 9, 0x40,
         true, true},
        {"default written into a locked parameter", false, false, 0, 0, false, false, none, 1, 9,
         9, 0x40, true, true},
        {"a default above the limits cannot be written", true, false, 0, 0, false, false, none, 1,
         300, 1, 0x80, false, false},
        {"rules without a rule keep the source value unwritten", true, true, 25, 0, true, false,
         none, 1, 9, 1, 0, false, false},
        {"D and R, in range: stays", true, true, 12, 0, true, true, {D | R, 15, 10, 20}, 1, 9, 1,
         0, false, false},
        {"D and R, out of range: set", true, true, 25, 0, true, true, {D | R, 15, 10, 20}, 1, 9,
         15, 0x40, true, true},
        {"D, R and U, out of range: set for approval", true, true, 25, 0, true, true,
         {D | R | U, 15, 10, 20}, 1, 9, 15, 0x50, true, true},
        {"R only, out of range, editable: the user adjusts", true, true, 25, 0, true, true,
         {R, 15, 10, 20}, 1, 9, 1, 0x20, false, false},
        {"R only, out of range, locked: cannot be modified", false, true, 25, 0, true, true,
         {R, 15, 10, 20}, 1, 9, 1, 0x80, false, false},
        {"D only, a different value: set", true, true, 25, 0, true, true, {D, 15, 0, 0}, 1, 9, 15,
         0x40, true, true},
        {"D only, the same value: nothing", true, true, 15, 0, true, true, {D, 15, 0, 0}, 1, 9, 1,
         0, false, false},
        {"D and U on a locked parameter: approval asked, the write refused", false, true, 25, 0,
         true, true, {D | U, 15, 0, 0}, 1, 9, 1, 0x90, false, false},
        {"no flags: nothing", true, true, 25, 0, true, true, {0, 15, 0, 0}, 1, 9, 1, 0, false,
         false},
        {"rule on the default without a source", true, false, 0, 0, true, true, {D, 15, 0, 0}, 1,
         9, 15, 0x40, true, true},
    };
    // clang-format on
    for (const ValueRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParamModule fresh;
        KM_ValueParam* destination = fresh.AddByte(10, "Destination", 0, c.editable);
        fresh.SetByte(0, c.before);
        destination->SetDefaultValue(c.defaultValue);
        if (c.hasRule) {
            destination->SetVersionEntryRule(c.rule);
            // A decoy: if the type rule were used although the version was asked for, the
            // destination would end up at 99.
            destination->SetTypeEntryRule(CONVERSION_RULE{D, 99, 0, 0}); // never chosen here
        }
        KM_ValueParam* source = fresh.AddByte(20, "Source", 4);
        fresh.SetByte(4, c.sourceValue);
        // The first argument says which old flags to keep, here none, and the second which to set.
        source->ModifyFlags(0, c.sourceFlags);
        // The action answers true even where the write is refused; the outcome has to be read from
        // the flags.
        EXPECT_TRUE(
            destination->DoEntryAction(c.withSource ? source : nullptr, true, false, c.applyRules));
        EXPECT_EQ(Value(*destination), c.after);
        EXPECT_EQ(destination->GetFlags() & kConversionFlags, c.flags);
        EXPECT_EQ(destination->HasProgramChangeMark(), c.programMark);
        EXPECT_EQ(destination->IsChanged(), c.changed);
        // A rule becomes current only if rules are applied and one was found, and it stays current
        // after the action.
        EXPECT_EQ(destination->GetCurrentRule() != nullptr, c.applyRules && c.hasRule);
        EXPECT_TRUE(CSingleton<KS_Security>::Instance()->HasPermission(0, kOtherModeBit) == false)
            << "the access test is on again";
    }
}

TEST_F(KM_ValueParamTest, EntryActionCopiesTheSourcesMarksAndChoosesTheRuleByVersionThenType) {
    KM_ValueParam* destination = m.AddByte(10, "Destination", 0);
    KM_ValueParam* source = m.AddByte(20, "Source", 4);
    m.SetByte(4, 30);
    // Leaves the user's mark on the source, which the first entry action is then expected to carry
    // over.
    EXPECT_TRUE(source->SetValue(31, KM_ChangeMark::User));
    destination->SetVersionEntryRule(CONVERSION_RULE{D, 1, 0, 0});
    destination->SetTypeEntryRule(CONVERSION_RULE{D, 2, 0, 0});

    // Rules are to be applied, but neither the version nor the type is named, so none is chosen:
    // the marks are copied while the value stays 0.
    EXPECT_TRUE(destination->DoEntryAction(source, false, false, true));
    EXPECT_TRUE(destination->HasUserChangeMark()) << "copied from the source";
    EXPECT_TRUE(destination->OriginalRead());
    EXPECT_EQ(Value(*destination), 0u) << "no rule chosen, nothing written";
    std::uint32_t original = 0;
    // OriginalRead is copied along with the marks, but the original number remains the
    // destination's own 0, not the source's.
    EXPECT_TRUE(destination->GetOriginalValue(original));
    EXPECT_EQ(original, 0u) << "the original value itself is not copied";

    // Asking for the type alone selects the rule with 2. Asking for both, as the next call does,
    // selects the version's rule with 1.
    EXPECT_TRUE(destination->DoEntryAction(source, false, true, true));
    EXPECT_EQ(Value(*destination), 2u);
    EXPECT_TRUE(destination->DoEntryAction(source, true, true, true));
    EXPECT_EQ(Value(*destination), 1u);
    EXPECT_EQ(Indicator(*destination), PARAM_CHANGED_BY_USER)
        << "the user's mark copied from the source beats the program's the rule set";
    EXPECT_TRUE(destination->HasProgramChangeMark());

    // The source's value is carried over without the limit check; only a failed write is
    // flagged.
    destination->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 20));
    // 31 exceeds the maximum of 20 added just above and is stored all the same, without a
    // conversion flag.
    EXPECT_TRUE(destination->DoEntryAction(source, false, false, false));
    EXPECT_EQ(Value(*destination), 31u);
    EXPECT_EQ(destination->GetFlags() & kConversionFlags, 0u);
    // No segment has this ID, so the copy cannot be written. The action still returns true and
    // reports the failure through flag 0x80.
    destination->SetSegmentID(99);
    EXPECT_TRUE(destination->DoEntryAction(source, false, false, false));
    EXPECT_EQ(destination->GetFlags() & kConversionFlags, 0x80u);
}

TEST_F(KM_ValueParamTest, ExitActionsClearTheConversionFlagsFirstAndApplyTheExitRule) {
    struct Case {
        const char* name;
        bool editable;
        bool byVersion;
        bool byType;
        bool hasRule;
        CONVERSION_RULE rule;
        std::uint8_t before;
        std::uint32_t after;
        ITEM_FLAGS flags;
        // Each case starts with the program's mark set. It survives where nothing is done, is
        // cleared together with the flags as soon as a rule is chosen, and comes back only when
        // that rule writes its value.
        bool programMark;
    };
    // One case a row, its fields in the order of Case.
    // clang-format off
    const Case cases[] = {
        {"neither: nothing, not even the flags", true, false, false, true, {D, 5, 0, 0}, 25, 25,
         0xF0, true},
        {"no rule: nothing", true, true, false, false, {}, 25, 25, 0xF0, true},
        {"D: set, flags cleared first", true, true, false, true, {D, 5, 0, 0}, 25, 5, 0x40, true},
        {"D and U: set for approval", true, true, false, true, {D | U, 5, 0, 0}, 25, 5, 0x50,
         true},
        {"D on a locked parameter: refused", false, true, false, true, {D, 5, 0, 0}, 25, 25, 0x80,
         false},
        {"D, same value: only cleared", true, true, false, true, {D, 25, 0, 0}, 25, 25, 0, false},
        {"R only, out of range, editable", true, false, true, true, {R, 5, 10, 20}, 25, 25, 0x20,
         false},
        {"R only, out of range, locked", false, false, true, true, {R, 5, 10, 20}, 25, 25, 0x80,
         false},
        {"D and R, in range", true, false, true, true, {D | R, 5, 10, 20}, 15, 15, 0, false},
        {"D and R, out of range", true, false, true, true, {D | R, 5, 10, 20}, 25, 5, 0x40, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamModule fresh;
        KM_ValueParam* param = fresh.AddByte(10, "P", 0, c.editable);
        fresh.SetByte(0, c.before);
        if (c.hasRule) {
            if (c.byVersion) {
                param->SetVersionExitRule(c.rule);
            } else {
                param->SetTypeExitRule(c.rule);
            }
            // The other exit rule would change the value to 99 if it were chosen.
            (c.byVersion ? param->SetTypeExitRule(CONVERSION_RULE{D, 99, 0, 0})
                         : param->SetVersionExitRule(CONVERSION_RULE{D, 99, 0, 0}));
        }
        // Keeps the low flags and switches on all four conversion bits, so that any clearing
        // becomes visible.
        param->ModifyFlags(0xFFFF, 0xF0);
        {
            // The preparing entry action has to write the default to give the parameter the
            // program's mark, and with the access test off this also works for the locked cases.
            KS_Security::DisableScope off;
            ASSERT_TRUE(param->DoEntryAction(nullptr, false, false, false)); // program mark set
        }
        // The preparation changed both the byte and the flags, so they are put back before the
        // exit action that is under test.
        fresh.SetByte(0, c.before);
        param->ModifyFlags(0xFFFF, 0xF0);
        EXPECT_TRUE(param->DoExitAction(c.byVersion, c.byType));
        EXPECT_EQ(Value(*param), c.after);
        EXPECT_EQ(param->GetFlags() & kConversionFlags, c.flags);
        EXPECT_EQ(param->HasProgramChangeMark(), c.programMark);
    }
}

TEST_F(KM_ValueParamTest, TestRuleAnswersWhetherTheRulesValueApplies) {
    struct Case {
        CONVERSION_RULE rule;
        std::uint32_t value;
        bool editable;
        bool applies;
        ITEM_FLAGS flags;
    };
    // Both ends of the range belong to it: 10 and 20 pass, 9 and 21 do not. {D | R, 21, 10, 20}
    // with 21 is out of range, but the value is already the rule's, so there is nothing to apply.
    // U alone does nothing. The last row takes the range up to the largest 32-bit number, where a
    // signed comparison would go wrong.
    const Case cases[] = {
        {{R, 5, 10, 20}, 10, true, false, 0},
        {{R, 5, 10, 20}, 20, true, false, 0},
        {{R, 5, 10, 20}, 9, true, false, 0x20},
        {{R, 5, 10, 20}, 21, false, false, 0x80},
        {{D | R, 5, 10, 20}, 21, true, true, 0},
        {{D | R, 21, 10, 20}, 21, true, false, 0},
        {{D, 5, 0, 0}, 4, true, true, 0},
        {{D, 5, 0, 0}, 5, true, false, 0},
        {{0, 5, 0, 0}, 4, true, false, 0},
        {{U, 5, 0, 0}, 4, true, false, 0},
        {{R, 5, 0xFFFFFFF0, 0xFFFFFFFF}, 0xFFFFFFFF, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rule.flags << " " << c.value);
        ParamModule fresh;
        KM_ValueParam* param = fresh.AddByte(10, "P", 0, c.editable);
        param->SetTypeExitRule(c.rule);
        // TestRule works with the current rule, and running an exit action is how the test makes
        // its rule current.
        param->DoExitAction(false, true); // makes the rule current
        // Clears what that action has flagged, so that the flags compared below come from TestRule
        // itself.
        param->ModifyFlags(0, 0);
        EXPECT_EQ(param->TestRule(c.value), c.applies);
        EXPECT_EQ(param->GetFlags(), c.flags);
    }
}

} // namespace

namespace {

// After a save the module forgets who changed its parameters and takes what they hold now as
// the original; before a conversion only the findings are cleared.
TEST(KM_ModuleClearParamFlags, ClearsTheMaskAndWithResetTheMarksAndOriginals) {
    // Uses one number parameter and one data parameter, because the module's clearing has to reach
    // both kinds.
    ParamModule m;
    KM_ValueParam* value = m.AddByte(10, "Speed", 0);
    KM_DataParam* data = m.AddData(11, "Serial", 4, 2);
    std::uint32_t read = 0;
    // Without this read no original would be fixed yet; it has to come before the write of 7 so
    // that 0 and 7 can be told apart later.
    ASSERT_TRUE(value->GetValue(read)); // the original becomes 0
    ASSERT_TRUE(value->SetValue(7, KM_ChangeMark::User));
    const std::uint8_t bytes[2] = {1, 2};
    ASSERT_TRUE(data->SetData(bytes, 2, KM_ChangeMark::User));
    // 0xB0 consists of the bits 0x80, 0x20 and 0x10, and it is also the mask cleared below.
    value->ModifyFlags(KM_ItemFlag::KeepLow, 0xB0);
    data->ModifyFlags(KM_ItemFlag::KeepLow, 0xB0);

    // The first argument names the bits to clear, and false leaves marks and originals as they
    // are.
    m.module.ClearParamFlags(0xB0, false);
    EXPECT_EQ(value->GetFlags() & 0xB0, 0u);
    EXPECT_EQ(data->GetFlags() & 0xB0, 0u);
    std::uint32_t original = 0xFFFF;
    ASSERT_TRUE(value->GetOriginalValue(original));
    EXPECT_EQ(original, 0u) << "no reset: the original stays";
    EXPECT_TRUE(data->HasUserChangeMark());

    // A mask of 0 with the reset switched on separates the two effects: no flag is cleared, while
    // the user's marks go and the current 7 becomes the original.
    m.module.ClearParamFlags(0, true);
    ASSERT_TRUE(value->GetOriginalValue(original));
    EXPECT_EQ(original, 7u);
    PARAM_CHANGE_INDICATOR indicator = PARAM_CHANGED_BY_USER;
    ASSERT_TRUE(value->GetValueAndIndicator(read, indicator));
    EXPECT_EQ(indicator, PARAM_UNCHANGED);
    EXPECT_FALSE(data->HasUserChangeMark());
    EXPECT_NE(value->GetFlags() & KM_ItemFlag::Exists, 0u) << "a mask of 0 clears nothing";
}

} // namespace
