/*
 * Checks KM_ModuleMethods on small modules put together by hand. Most conversion tests build two
 * Side objects, give their parameters values and rules, run Convert and then compare three things:
 * the destination's values, the conversion flags left on either side, and the log lines. The later
 * tests call the copy maps, CopyAndConvertData, CopyItem, CopyModuleProperties and
 * FindTransferList directly. Additional error info outlives a single call, so the fixture drains
 * it before and after each test. Many expectations quote log text word for word, so a changed
 * message in the conversion code breaks them.
 */
#include "model/convert/KM_ModuleMethods.h"

#include "core/model/params/ParamModule.h"
#include "core/model/params/TestValueParam.h"
#include "model/blocks/KM_TransferList.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_ModuleProperty.h"
#include "services/KP_Errors.h"
#include "support/Lines.h"
#include "support/LogCapture.h"
#include "support/RecordingTransferTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using KM_ModuleMethods::CopyAndConvert;

// The three bits combine freely in a CONVERSION_RULE, whose fields are then the value to set, the
// low end and the high end of the range. {D | R | U, 15, 10, 20} meets 25, finds it outside 10 to
// 20, sets 15 and asks for approval.
constexpr std::uint32_t D = CONVERSION_RULE::SetsValue;
// Alone, this bit changes nothing and only yields a finding when the value is outside the range.
// Together with D it makes the setting conditional: the rule's value replaces one that is out of
// range.
constexpr std::uint32_t R = CONVERSION_RULE::ChecksRange;
constexpr std::uint32_t U = CONVERSION_RULE::UserApproves;
// The findings and the new-value mark.
constexpr ITEM_FLAGS kConversionFlags = 0xF0;

// One side of a conversion: a module of the parameter tests with its identity.
struct Side : ParamModule {
    // Word 0 of the descriptor carries the version, which the log later shows as "Ver=". The other
    // seven listed words are filled with 0xFFFF. Both sides share the module ID 0x0800, so a
    // conversion here differs by version and type alone.
    Side(std::uint16_t version, std::uint16_t type) {
        module.SetModuleID(0x0800);
        std::uint16_t descriptor[KM_Module::kDescriptorWords] = {version, 0xFFFF, 0xFFFF, 0xFFFF,
                                                                 0xFFFF,  0xFFFF, 0xFFFF, 0xFFFF};
        module.SetVerDescriptor(descriptor);
        module.SetType(type);
    }
    // Adds a one-byte parameter named after its ID, such as P10, the name the expected log lines
    // quote. The index is the byte it occupies in the segment, so parameters of one side need
    // different indexes or they overwrite each other. The value is written straight to that byte
    // rather than through the parameter.
    KM_ValueParam* Value(std::uint16_t id, std::uint32_t index, std::uint8_t value,
                         bool editable = true) {
        std::string name("P");
        name.append(std::to_string(id));
        KM_ValueParam* param = AddByte(id, name, index, editable);
        SetByte(index, value);
        return param;
    }
    // The ID must belong to a value parameter of this side, because the cast does not check and
    // the pointer is used at once. The start value 0xDEAD does not fit in a byte, so a failed read
    // cannot look like an expected value.
    std::uint32_t Read(std::uint16_t id) {
        auto* param = static_cast<KM_ValueParam*>(module.GetItem(id));
        std::uint32_t value = 0xDEAD;
        EXPECT_TRUE(param->GetValue(value));
        return value;
    }
    // Drops the low four bits, so an expected 0 means that no conversion bit is set, not that the
    // item has no flags. The bits the tests meet are 0x10 for approve, 0x20 for must adjust, 0x40
    // for a new value and 0x80 for cannot be modified.
    ITEM_FLAGS Flags(std::uint16_t id) const {
        return module.GetItem(id)->GetFlags() & kConversionFlags;
    }
};

// The return value and the findings of one conversion side by side. cannotModify has two sources:
// a parameter that may not be edited, and a conversion that failed as a whole.
struct Outcome {
    bool ok = false;
    bool mustAdjust = false;
    bool mustApprove = false;
    bool cannotModify = false;
};

// Each call starts with fresh findings, so nothing carries over when a test converts several
// times. The source is not const because exit rules may mark its parameters and change their
// values.
Outcome Convert(Side& source, Side& destination, std::uint32_t mode, bool checkLimits = false) {
    Outcome out;
    KM_ConversionFindings findings;
    out.ok = CopyAndConvert(&source.module, &destination.module,
                            {.whenFound = mode, .checkLimits = checkLimits}, findings);
    out.mustAdjust = findings.mustAdjust;
    out.mustApprove = findings.mustApprove;
    out.cannotModify = findings.cannotModify;
    return out;
}

// Taking the additional error info and ignoring it throws away frames left by earlier work.
// Without this, a test that counts frames could see those of another test.
class KM_ModuleMethodsTest : public testing::Test {
protected:
    void SetUp() override { KP_Errors::GetAdditionalErrorInfo(); }
    void TearDown() override { KP_Errors::GetAdditionalErrorInfo(); }
};

// The four rules would set 99, 98, 97 and 96, so if one of them ran, the wrong value would tell
// which. The expected values are 20, 22 and 24. The stop mode adds a second guard, since a finding
// would end the conversion with false.
TEST_F(KM_ModuleMethodsTest, TheSameVersionAndTypeRunNoRulesAndCarryEveryValue) {
    Side source(3, 1);
    Side destination(3, 1);
    for (std::uint16_t id = 10; id < 13; ++id) {
        KM_ValueParam* from = source.Value(id, id - 10, static_cast<std::uint8_t>(id * 2));
        from->SetTypeExitRule(CONVERSION_RULE{D, 99, 0, 0});
        from->SetVersionExitRule(CONVERSION_RULE{D, 98, 0, 0});
        KM_ValueParam* to = destination.Value(id, id - 10, 1);
        to->SetTypeEntryRule(CONVERSION_RULE{D, 97, 0, 0});
        to->SetVersionEntryRule(CONVERSION_RULE{D, 96, 0, 0});
    }
    // Attaches to the verify log's own singleton, because the summary of converted parameters is
    // looked for there.
    LogCapture verify(KS_LogType::All, CSingleton<KS_VerifyLog>::Instance());
    const Outcome out = Convert(source, destination, KM_ModuleMethods::eStopConversion);
    const std::vector<std::string> lines = verify.CloseToLines();

    EXPECT_TRUE(out.ok);
    EXPECT_FALSE(out.mustAdjust || out.mustApprove || out.cannotModify);
    for (std::uint16_t id = 10; id < 13; ++id) {
        EXPECT_EQ(destination.Read(id), id * 2u);
        EXPECT_EQ(destination.Flags(id), 0u);
        EXPECT_EQ(source.Read(id), id * 2u);
    }
    EXPECT_TRUE(Contains(lines, "CopyAndConvertItems:"));
    EXPECT_TRUE(Contains(lines, "CopyAndConvertItems: converted all 3 parameters"));
}

// A type change: each parameter shows one outcome of the exit and entry rules.
TEST_F(KM_ModuleMethodsTest, ATypeChangeGivesEachParameterItsFindingAndLeavesUncarriedValues) {
    // Equal versions with types 1 and 2 leave the type rules as the ones in play. The source's
    // exit rules are judged before a value is carried, the destination's entry rules afterwards.
    Side source(3, 1);
    Side destination(3, 2);
    source.Value(10, 0, 25);                                                       // kept
    source.Value(11, 1, 25)->SetTypeExitRule(CONVERSION_RULE{R, 0, 0, 10});        // must adjust
    // The same failed range as P11, but the parameter is not editable. The user could not correct
    // it, so the finding turns from must adjust into cannot be modified.
    source.Value(12, 2, 25, false)->SetTypeExitRule(CONVERSION_RULE{R, 0, 0, 10}); // fixed
    source.Value(13, 3, 25); // approve on entry
    source.Value(14, 4, 3);  // rule-only change
    for (std::uint16_t id = 10; id < 15; ++id) {
        destination.Value(id, id - 10, 1);
    }
    // The rules are set on the destination after its parameters exist. P13 receives 25, which lies
    // outside 10 to 20, so 15 replaces it and approval is asked for. P14 receives 3 and its rule
    // sets 7 without a range check or approval.
    static_cast<KM_ValueParam*>(destination.module.GetItem(13))
        ->SetTypeEntryRule(CONVERSION_RULE{D | R | U, 15, 10, 20});
    static_cast<KM_ValueParam*>(destination.module.GetItem(14))
        ->SetTypeEntryRule(CONVERSION_RULE{D, 7, 0, 0});

    LogCapture log(KS_LogType::All);
    // This mode goes on after a finding, which is what lets one run show all the outcomes
    // together.
    const Outcome out = Convert(source, destination, KM_ModuleMethods::eUserToIntervene);
    const std::vector<std::string> lines = log.CloseToLines();

    ASSERT_TRUE(out.ok);
    EXPECT_TRUE(out.mustAdjust);
    EXPECT_TRUE(out.mustApprove);
    EXPECT_TRUE(out.cannotModify);
    struct Expected {
        std::uint16_t id;
        std::uint32_t value;
        ITEM_FLAGS flags;
    };
    // P11 and P12 keep the destination's own 1, because a finding on the exit side stops the value
    // from being carried. P13 ends with 0x50, the new-value bit 0x40 plus the approve bit 0x10;
    // P14 has just 0x40.
    const Expected expected[] = {
        {10, 25, 0}, {11, 1, 0}, {12, 1, 0}, {13, 15, 0x50}, {14, 7, 0x40}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(destination.Read(e.id), e.value);
        EXPECT_EQ(destination.Flags(e.id), e.flags);
    }
    // Findings from exit rules are marked on the source's parameter, while the destination's
    // namesake stays unmarked. The source keeps its 25, since a rule with R alone does not set
    // anything.
    EXPECT_EQ(source.Flags(11), 0x20u);
    EXPECT_EQ(source.Flags(12), 0x80u);
    EXPECT_EQ(source.Read(11), 25u);

    // The order is part of the check. P11 and P12 come from the pass over the source, P13 from the
    // later rule pass, each followed by the mode's line. Then comes one summary line for each kind
    // of finding, and the result last.
    const std::vector<std::string> findings = {
        "CopyAndConvertItems: User Must Adjust param 'P11'",
        "CopyAndConvertItems: Continuing Conversion (User to Intervene)",
        "CopyAndConvertItems: Param 'P12' cannot be modified",
        "CopyAndConvertItems: Continuing Conversion (User to Intervene)",
        "CopyAndConvertItems: User Must Approve param 'P13'",
        "CopyAndConvertItems: Continuing Conversion (User to Intervene)",
        "CopyAndConvertItems: UserMustAdjust",
        "CopyAndConvertItems: UserToApprove",
        "CopyAndConvertItems: ParamCanNotBeModified",
        "CopyAndConvertItems: succeeded",
    };
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        // The line with the parameter counts has the same prefix, so it is filtered out here and
        // checked separately below.
        if (line.rfind("CopyAndConvertItems: ", 0) == 0 &&
            line.find("Params=") == std::string::npos) {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, findings);
    EXPECT_TRUE(Contains(lines, "CopyAndConvert: Src  - 0x0800 Ver=3 Type=1"));
    EXPECT_TRUE(Contains(lines, "CopyAndConvert: Dest - 0x0800 Ver=3 Type=2"));
    EXPECT_TRUE(Contains(lines, "CopyAndConvertItems: SrcParams=5  DestParams=5"));
}

// A version change: only parameters that one side lacks see version rules.
TEST_F(KM_ModuleMethodsTest, AVersionChangeAppliesVersionRulesOnlyToParametersOneSideLacks) {
    // P10 is on both sides, P11 in the source alone, P12 and P13 in the destination alone. The
    // types are equal, so type rules play no part.
    Side source(3, 1);
    Side destination(4, 1);
    source.Value(10, 0, 25)->SetVersionExitRule(CONVERSION_RULE{D, 5, 0, 0});  // both: not run
    source.Value(11, 1, 25)->SetVersionExitRule(CONVERSION_RULE{R, 0, 0, 10}); // dropped
    // The source's rule would give 5 and this one 6, so reading 25 afterwards proves that neither
    // ran.
    KM_ValueParam* kept = destination.Value(10, 0, 1);
    kept->SetVersionEntryRule(CONVERSION_RULE{D, 6, 0, 0});
    KM_ValueParam* added = destination.Value(12, 2, 1);
    // The stored byte is 1 and the default 9, so reading 9 later shows that the default was
    // written, not that the old byte was left in place.
    added->SetDefaultValue(9);
    KM_ValueParam* addedWithRule = destination.Value(13, 3, 1);
    addedWithRule->SetDefaultValue(9);
    // The default 9 is set first and then judged: it lies outside 0 to 5, so the rule sets 12.
    // That 12 is itself outside the range, yet it gets just the new-value bit, so the result of a
    // rule is not checked again.
    addedWithRule->SetVersionEntryRule(CONVERSION_RULE{D | R, 12, 0, 5});

    const Outcome out = Convert(source, destination, KM_ModuleMethods::eUserToIntervene);
    ASSERT_TRUE(out.ok);
    EXPECT_TRUE(out.mustAdjust); // the dropped parameter's exit rule
    EXPECT_FALSE(out.mustApprove || out.cannotModify);
    EXPECT_EQ(source.Flags(11), 0x20u);
    EXPECT_EQ(destination.Read(10), 25u);
    EXPECT_EQ(destination.Flags(10), 0u);
    EXPECT_EQ(destination.Read(12), 9u);
    EXPECT_EQ(destination.Flags(12), 0x40u);
    EXPECT_TRUE(added->HasProgramChangeMark());
    EXPECT_EQ(destination.Read(13), 12u);
    EXPECT_EQ(destination.Flags(13), 0x40u);
}

// Runs the same two findings under four mode numbers and compares what is logged after the first
// one. The modes are written as plain numbers so that 7 can be tried too.
TEST_F(KM_ModuleMethodsTest, InterventionModesStopOrGoOnWithTheirLines) {
    struct Case {
        std::uint32_t mode;
        bool ok;
        std::vector<std::string> lines; // after the finding's own line
    };
    const std::string invalidate = "CopyAndConvertItems: Invalidating destination copy set at "
                                   "calling process's request";
    // Mode 0 ends at the first finding. Mode 1 writes a line after each finding. Mode 2 goes
    // through to the end and writes its line once, before the summary. Mode 7 goes on as well,
    // without a line of its own.
    const Case cases[] = {
        {0,
         false,
         {"CopyAndConvertItems: Aborting Conversion at calling process's request",
          "CopyAndConvertItems: failed"}},
        {1,
         true,
         {"CopyAndConvertItems: Continuing Conversion (User to Intervene)",
          "CopyAndConvertItems: User Must Approve param 'P11'",
          "CopyAndConvertItems: Continuing Conversion (User to Intervene)",
          "CopyAndConvertItems: UserMustAdjust", "CopyAndConvertItems: UserToApprove",
          "CopyAndConvertItems: succeeded"}},
        {2,
         true,
         {"CopyAndConvertItems: User Must Approve param 'P11'", invalidate,
          "CopyAndConvertItems: UserMustAdjust", "CopyAndConvertItems: UserToApprove",
          "CopyAndConvertItems: succeeded"}},
        {7,
         true,
         {"CopyAndConvertItems: User Must Approve param 'P11'",
          "CopyAndConvertItems: UserMustAdjust", "CopyAndConvertItems: UserToApprove",
          "CopyAndConvertItems: succeeded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The modules are built anew for each mode, because a conversion leaves flags and changed
        // values behind on both sides.
        Side source(3, 1);
        Side destination(3, 2);
        // A source finding (source pass), then a destination finding (rule pass).
        source.Value(10, 0, 25)->SetTypeExitRule(CONVERSION_RULE{R, 0, 0, 10});
        source.Value(11, 1, 25);
        destination.Value(10, 0, 1);
        // With no R in the rule, 15 is set whatever was carried, and the approval finding follows.
        destination.Value(11, 1, 1)->SetTypeEntryRule(CONVERSION_RULE{D | U, 15, 0, 0});

        LogCapture log(KS_LogType::All);
        const Outcome out = Convert(source, destination, c.mode);
        const std::vector<std::string> lines = log.CloseToLines();

        EXPECT_EQ(out.ok, c.ok);
        // After a stop the individual findings are not reported, although the log names P10 as one
        // to adjust. The caller sees cannotModify alone.
        if (!c.ok) {
            EXPECT_FALSE(out.mustAdjust);
            EXPECT_FALSE(out.mustApprove);
            EXPECT_TRUE(out.cannotModify);
            EXPECT_EQ(destination.Read(11), 1u) << "nothing copied after the stop";
        }
        const auto first = std::find(lines.begin(), lines.end(),
                                     "CopyAndConvertItems: User Must Adjust param 'P10'");
        // Must be an assertion that ends the test: the loop below starts one past this position,
        // which would be beyond the end if the line were missing.
        ASSERT_NE(first, lines.end());
        std::vector<std::string> after;
        for (auto it = first + 1; it != lines.end(); ++it) {
            if (it->rfind("CopyAndConvertItems: ", 0) == 0) {
                after.push_back(*it);
            }
        }
        EXPECT_EQ(after, c.lines);
    }
}

// P10 holds 25 against a range of 0 to 10, so in the stop mode the conversion fails in its
// parameter step. Each level then adds a frame, the outer one first. A frame begins with the
// method's name and its details follow.
TEST_F(KM_ModuleMethodsTest, AFailedConversionLeavesItsSixDetailsAndCannotModify) {
    Side source(3, 1);
    Side destination(4, 2);
    source.Value(10, 0, 25)->SetTypeExitRule(CONVERSION_RULE{R, 0, 0, 10});
    destination.Value(10, 0, 1);
    KP_Errors::GetAdditionalErrorInfo();
    const Outcome out = Convert(source, destination, KM_ModuleMethods::eStopConversion);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.cannotModify);
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].front(), "KM_ModuleMethods::CopyAndConvert");
    EXPECT_EQ(frames[1].front(), "KM_ModuleMethods::CopyAndConvertParameters");
    // Skips the method's name at the front, leaving the six details to compare.
    const std::vector<std::string> details(frames[1].begin() + 1, frames[1].end());
    EXPECT_EQ(details,
              (std::vector<std::string>{"Src Module: 0x0800", "Src Ver: 3", "Src Type: 1",
                                        "Dest Module: 0x0800", "Dest Ver: 4", "Dest Type: 2"}));

    // Success leaves no frame.
    Side again(3, 1);
    again.Value(10, 0, 2);
    Side target(3, 1);
    target.Value(10, 0, 1);
    // Mode 0 would stop at a finding, but equal version and type run no rules, so the conversion
    // succeeds.
    EXPECT_TRUE(Convert(again, target, 0).ok);
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty());
}

// The limit pass comes after the copy and only reports. P10 carries 200 past a maximum of 100 in
// both rounds, and is marked 0x20 when the check is on. P11 with 20 stays unmarked, which shows
// that the pass judges each value by itself.
TEST_F(KM_ModuleMethodsTest, TheLimitPassFlagsCopiedValuesOutsideTheDestinationsLimits) {
    for (const bool checkLimits : {false, true}) {
        SCOPED_TRACE(checkLimits);
        Side source(3, 1);
        Side destination(3, 1);
        source.Value(10, 0, 200);
        source.Value(11, 1, 20);
        destination.Value(10, 0, 1)->AddLimit(
            std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 100));
        destination.Value(11, 1, 1)->AddLimit(
            std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 100));
        LogCapture log(KS_LogType::All);
        const Outcome out = Convert(source, destination, 1, checkLimits);
        const std::vector<std::string> lines = log.CloseToLines();
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(destination.Read(10), 200u) << "the copy passes the limits by";
        EXPECT_EQ(out.mustAdjust, checkLimits);
        EXPECT_EQ(destination.Flags(10), checkLimits ? 0x20u : 0u);
        EXPECT_EQ(destination.Flags(11), 0u);
        EXPECT_EQ(Contains(lines, "CopyAndConvertItems: Param 'P10' outside limits"), checkLimits);
    }
}

// Item 11 carries the item type of a value parameter, but the conversion cannot get it as one.
// That fails the conversion even in mode 1, which tolerates findings. The error text tells which
// side held the item.
TEST_F(KM_ModuleMethodsTest, AnItemThatIsNotAValueParameterFailsThePassThatMeetsIt) {
    for (const bool inSource : {true, false}) {
        SCOPED_TRACE(inSource);
        Side source(3, 1);
        Side destination(3, 1);
        source.Value(10, 0, 2);
        destination.Value(10, 0, 1);
        Side& odd = inSource ? source : destination;
        odd.Add(11, std::make_unique<TestValueParam>(ITEM_TYPE_VALUE_PARAM, 5));
        LogCapture log(KS_LogType::All);
        EXPECT_FALSE(Convert(source, destination, 1).ok);
        const std::vector<std::string> lines = log.CloseToLines();
        EXPECT_TRUE(
            Contains(lines, inSource ? "CopyAndConvertItems: unable to get source parameter"
                                     : "CopyAndConvertItems: unable to get destination parameter"));
        EXPECT_EQ(lines.back(), "CopyAndConvertItems: failed");
    }
}

TEST_F(KM_ModuleMethodsTest, DataParametersAreCarriedOrReportedForTheUserToAdjust) {
    struct Case {
        const char* name;
        bool inSource;
        std::uint32_t sourceSize;
        bool sourceHasData;
        bool carried;
        bool finding;
        const char* line;
    };
    // Each row gives the source's size and state and what must come of it. The destination holds
    // two bytes. A source of three does not fit and is the one case that leaves a finding; with no
    // source bytes to read, there is nothing to report.
    const Case cases[] = {
        {"carried", true, 2, true, true, false, "Copied successfully"},
        {"missing in the source: new, keeps its bytes", false, 2, true, false, false,
         "Could not get source data - setting default in destination"},
        {"source longer than the destination", true, 3, true, false, true,
         "Could not set destination data - setting default"},
        {"source without data (never read): nothing to carry", true, 2, false, false, false,
         "Could not get source data - setting default in destination"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Side source(3, 1);
        Side destination(4, 1);
        // Both sides use bytes 5 and 6 for the data parameter. Byte 7 tells whether a copy ran too
        // far: the destination must keep its 0x33 there.
        source.SetBytes({0, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3});
        destination.SetBytes({0, 0, 0, 0, 0, 0x11, 0x22, 0x33});
        if (c.inSource) {
            source.AddData(20, "Src", 5, c.sourceSize);
        }
        KM_DataParam* to = destination.AddData(20, "Dst", 5, 2);
        if (!c.sourceHasData) {
            // Drops the data after the parameter was added, so the parameter exists but has no
            // bytes to give. This differs from the missing parameter, which the log names as
            // <null>.
            source.DropData();
        }
        LogCapture log(KS_LogType::All);
        const Outcome out = Convert(source, destination, 1);
        const std::string text = log.Close();
        ASSERT_TRUE(out.ok);
        const std::vector<std::uint8_t> expected =
            c.carried ? std::vector<std::uint8_t>{0xA1, 0xA2, 0x33}
                      : std::vector<std::uint8_t>{0x11, 0x22, 0x33};
        const std::vector<std::uint8_t> bytes = destination.Bytes();
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 5, bytes.end()), expected);
        EXPECT_EQ(out.mustAdjust, c.finding);
        EXPECT_EQ(to->IsFlagSet(KM_ItemFlag::MustAdjust), c.finding);
        // Carrying data leaves no change mark, so bytes brought over do not look like an edit by
        // the program or the user.
        EXPECT_FALSE(to->HasProgramChangeMark() || to->HasUserChangeMark());
        const std::string from = c.inSource ? "Src" : "<null>";
        EXPECT_NE(text.find("Copy and Convert Dataparam " + from + " to Dst - "),
                  std::string::npos);
        EXPECT_NE(text.find(c.line), std::string::npos);
        EXPECT_EQ(text.find("User Must Adjust data param 'Dst' (not carried over)") !=
                      std::string::npos,
                  c.finding);
    }
}

TEST_F(KM_ModuleMethodsTest, ADataParameterLongerThanAKilobyteIsCarried) {
    // The bytes are taken into a buffer of the source's own size.
    Side source(3, 1);
    // Version and type play no part here, since CopyAndConvertData is called directly with two
    // maps.
    Side destination(3, 1);
    for (Side* side : {&source, &destination}) {
        side->Add(2, std::make_unique<KM_Segment>(0, 1500, false));
    }
    std::vector<std::uint8_t> bytes(1500);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Multiplying by 7 gives a pattern that repeats only after 256 bytes, such as byte 37: 259
        // becomes 3. Bytes lost or shifted by a few places would therefore show.
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    auto* sourceSegment = static_cast<KM_Segment*>(source.module.GetItem(2));
    ASSERT_TRUE(sourceSegment->SetDataActualSize(1500));
    ASSERT_TRUE(sourceSegment->SetData(bytes.data(), 1500));
    auto* destinationSegment = static_cast<KM_Segment*>(destination.module.GetItem(2));
    // The destination gets its size but not the pattern, so the match at the end can come only
    // from the carry.
    ASSERT_TRUE(destinationSegment->SetDataActualSize(1500));
    for (Side* side : {&source, &destination}) {
        auto param = std::make_unique<KM_DataParam>();
        param->SetLocation(2, 0, 1500);
        side->Add(20, std::move(param));
    }
    bool adjust = false;
    KM_ItemMap sourceMap;
    KM_ItemMap destinationMap;
    // The maps refer to items the modules own, so both modules must outlive them.
    KM_ModuleMethods::AddItemsToCopyMap(&source.module, KM_ItemFlag::Exists, sourceMap);
    KM_ModuleMethods::AddItemsToCopyMap(&destination.module, KM_ItemFlag::Exists, destinationMap);
    EXPECT_TRUE(KM_ModuleMethods::CopyAndConvertData(sourceMap, destinationMap, adjust));
    EXPECT_FALSE(adjust);
    std::vector<std::uint8_t> carried(1500);
    ASSERT_TRUE(destinationSegment->GetData(carried.data(), 1500));
    EXPECT_EQ(carried, bytes);
}

// A mask matches when all its bits are set: 0x41 needs 0x01 and 0x40 together and so finds just
// item 11. The segment with ID 12 appears in none of the maps, because it is not a parameter.
TEST_F(KM_ModuleMethodsTest, TheCopyMapsReferToTheParametersWithEveryBitOfTheMask) {
    Side side(3, 1);
    side.AddData(5, "Data", 4, 2);
    side.Value(10, 0, 1);
    // Adds 0x40 and leaves 0x01 in place, which the 0x41 row relies on.
    side.Value(11, 1, 1)->ModifyFlags(0xFFFF, 0x40);
    side.Add(12, std::make_unique<KM_Segment>(0, 4, false));
    for (const auto& [mask, ids] : std::vector<std::pair<ITEM_FLAGS, std::vector<std::uint16_t>>>{
             {0x01, {5, 10, 11}}, {0x41, {11}}, {0x02, {}}}) {
        SCOPED_TRACE(mask);
        KM_ItemMap map;
        LogCapture log(KS_LogType::All);
        KM_ModuleMethods::AddItemsToCopyMap(&side.module, mask, map);
        const std::vector<std::string> lines = log.CloseToLines();
        std::vector<std::uint16_t> held;
        KM_MapIterator walk(map);
        for (walk.First(); !walk.IsDone(); walk.Next()) {
            held.push_back(walk.GetCurrentItem()->GetID());
        }
        EXPECT_EQ(held, ids);
        // IDs from 10 up are values here and ID 5 is the data parameter, so the split of the
        // logged counts follows from the IDs. Both count lines are expected even when a count is
        // 0.
        const int values = static_cast<int>(
            std::count_if(ids.begin(), ids.end(), [](std::uint16_t id) { return id >= 10; }));
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "AddItemsToCopyMap:",
                             "AddItemsToCopyMap: added " + std::to_string(values) + " ItemParam's",
                             "AddItemsToCopyMap: added " +
                                 std::to_string(ids.size() - static_cast<std::size_t>(values)) +
                                 " DataParams"}));
    }
    // The temporary map only referred to the items.
    EXPECT_NE(side.module.GetItem(10), nullptr);
}

// CopyItem, unlike the conversion, runs no rules, respects the destination's limits and sets a
// change mark. It walks the destination map, so items that exist in the source alone are not
// looked at.
TEST_F(KM_ModuleMethodsTest, CopyItemCopiesEachDestinationParameterFromItsNamesake) {
    Side source(3, 1);
    Side destination(3, 1);
    // Comes before the calls to Value, which then overwrite bytes 0 to 2. Bytes 5 and 6 are what
    // the data parameter carries.
    source.SetBytes({0, 0, 0, 0, 0, 0xA1, 0xA2, 0});
    source.Value(10, 0, 42);
    source.Value(11, 1, 200);
    source.AddData(20, "SrcData", 5, 2);
    source.Value(30, 2, 5); // a value where the destination holds data
    destination.Value(10, 0, 1);
    destination.Value(11, 1, 1)->AddLimit(
        std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 100));
    destination.Value(12, 2, 1); // no namesake
    destination.AddData(20, "DstData", 5, 2);
    destination.AddData(30, "DstOther", 7, 1);

    KM_ItemMap from;
    KM_ItemMap to;
    KM_ModuleMethods::AddItemsToCopyMap(&source.module, KM_ItemFlag::Exists, from);
    KM_ModuleMethods::AddItemsToCopyMap(&destination.module, KM_ItemFlag::Exists, to);
    // Puts a segment in the destination map by hand. It is neither a value nor a data parameter,
    // so it must be refused without disturbing the items after it.
    to.AddItemReference(destination.module.GetItem(ParamModule::kSegmentId));
    LogCapture log(KS_LogType::All);
    KM_ModuleMethods::CopyItem(from, to);
    const std::vector<std::string> lines = log.CloseToLines();

    EXPECT_EQ(destination.Read(10), 42u);
    EXPECT_EQ(destination.Read(11), 1u) << "the destination's limits hold";
    EXPECT_EQ(destination.Read(12), 1u);
    EXPECT_EQ(destination.Bytes()[5], 0xA1);
    EXPECT_EQ(destination.Bytes()[6], 0xA2);
    EXPECT_TRUE(
        static_cast<KM_ValueParam*>(destination.module.GetItem(10))->HasProgramChangeMark());
    // The lines follow the destination's item IDs, with the segment first. P11 shows the limit
    // failure where the others show "Cannot copy", as 200 exceeds 100.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Copy Item <null> to <null> - ", "Cannot copy", "Copy Item P10 to P10 - ",
                  "Copy Item P11 to P11 - ",
                  "CheckAgainstLimit: Limits Failure: maxLimit = 100, value = 200",
                  "Copy Item <null> to P12 - ", "Cannot copy", "Copy Item SrcData to DstData - ",
                  "Copy Item P30 to DstOther - ", "Cannot copy"}));
}

// Property 1 is backed up through SetModuleProperty, 2 is left as created and 3 is marked
// explicitly. So 1 and 3 are expected in the destination, and the log must count 2.
TEST_F(KM_ModuleMethodsTest, OnlyBackedUpModulePropertiesAreCopied) {
    Side source(3, 1);
    Side destination(3, 1);
    const std::uint16_t words[] = {7, 8};
    ASSERT_TRUE(source.module.SetModuleProperty(1, words, 2)); // made backed up
    auto notBackedUp = std::make_unique<KM_ModulePropertyString>(2);
    notBackedUp->SetString("local");
    ASSERT_TRUE(source.module.AddItemWithNewID(std::move(notBackedUp)));
    auto text = std::make_unique<KM_ModulePropertyString>(3);
    text->SetString("carried");
    text->SetBackedUp(true);
    ASSERT_TRUE(source.module.AddItemWithNewID(std::move(text)));

    LogCapture log(KS_LogType::All);
    KM_ModuleMethods::CopyModuleProperties(&source.module, &destination.module);
    const std::vector<std::string> lines = log.CloseToLines();

    std::uint16_t copied[2] = {};
    std::uint32_t count = 0;
    EXPECT_TRUE(destination.module.GetModuleProperty(1, copied, 2, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(copied[1], 8);
    EXPECT_FALSE(destination.module.GetModuleProperty(2));
    auto* carried = static_cast<KM_ModulePropertyString*>(destination.module.FindProperty(3));
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->GetString(), "carried");
    EXPECT_TRUE(Contains(lines, "CopyModuleProperties: copied 2 properties"));
}

// Lists 20 and 50 both match "File" with the program class. List 20 must win although it was added
// third, since the search goes by ID and not by order of adding.
TEST_F(KM_ModuleMethodsTest, FindTransferListTakesTheFirstMatchingListByItemID) {
    KM_Module module;
    const struct {
        std::uint16_t id;
        const char* device;
        std::uint32_t transferClass;
    } lists[] = {{40, "Controller", TRANSFER_CLASS_PROG},
                 {30, "File", TRANSFER_CLASS_DIAG},
                 {20, "File", TRANSFER_CLASS_PROG},
                 {50, "File", TRANSFER_CLASS_PROG}};
    for (const auto& l : lists) {
        auto list = std::make_unique<KM_TransferList>(l.device, l.transferClass);
        // The list gets its module and ID first; AddItem then takes ownership of it.
        list->InitItem(&module, l.id);
        ASSERT_TRUE(module.AddItem(std::move(list)));
    }
    RecordingTransferTarget file("File");
    RecordingTransferTarget controller("Controller");
    KM_TransferList* found = nullptr;
    ASSERT_TRUE(KM_ModuleMethods::FindTransferList(&module, &file, TRANSFER_CLASS_PROG, &found));
    EXPECT_EQ(found->GetID(), 20);
    ASSERT_TRUE(
        KM_ModuleMethods::FindTransferList(&module, &controller, TRANSFER_CLASS_PROG, &found));
    EXPECT_EQ(found->GetID(), 40);
    // The result pointer is optional: with nullptr the call just answers whether such a list
    // exists.
    EXPECT_TRUE(KM_ModuleMethods::FindTransferList(&module, &file, TRANSFER_CLASS_DIAG, nullptr));
    // found still points to list 40 from the search above, so the null check after this shows that
    // a failed search clears it.
    EXPECT_FALSE(
        KM_ModuleMethods::FindTransferList(&module, &controller, TRANSFER_CLASS_DIAG, &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(KM_ModuleMethods::FindTransferList(&module, nullptr, TRANSFER_CLASS_PROG, &found));
}

// The program layer converts from a copy of the source (built the same, same version and
// type), so the exit rules that change values touch only the copy.
TEST_F(KM_ModuleMethodsTest, ConvertingFromABaselineCopyLeavesTheSourceUnchanged) {
    Side source(3, 1);
    Side baseline(3, 1);
    Side destination(3, 2);
    for (Side* side : {&source, &baseline}) {
        // Both sides get the same rule, but the baseline starts at 0, so its later 25 must come
        // from the first conversion.
        side->Value(10, 0, side == &source ? 25 : 0)
            ->SetTypeExitRule(CONVERSION_RULE{D | R, 5, 0, 10});
    }
    destination.Value(10, 0, 1);
    const std::vector<std::uint8_t> before = source.Bytes();
    ASSERT_TRUE(Convert(source, baseline, 1).ok);
    EXPECT_EQ(baseline.Bytes(), before);
    // The first conversion had equal version and type, so the rule stayed idle. Now the type
    // differs: 25 lies outside 0 to 10, the rule writes 5 into the baseline, and that 5 is what
    // the destination receives.
    const Outcome out = Convert(baseline, destination, 1);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(destination.Read(10), 5u);
    EXPECT_EQ(source.Bytes(), before);
    EXPECT_EQ(source.Flags(10), 0u);
    EXPECT_EQ(baseline.Read(10), 5u) << "the exit rule changed the copy";
}

} // namespace
