#include "model/builder/KM_ModuleBuilder.h"

#include "core/model/builder/BuilderDatabase.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_Limit.h"
#include "model/params/KM_MacroParam.h"
#include "model/params/KM_ValueParam.h"
#include "model/segments/KM_Segment.h"
#include "services/mdb/KD_Iterator.h"
#include "support/Lines.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using builder_test::BuiltModule;
using builder_test::Children;
using builder_test::IdOf;

namespace {

struct LimitSeen {
    std::uint32_t kind;
    bool linked;
    std::uint32_t value; // the fixed value; for a linked limit what it computes now
    bool computable;
};

std::vector<LimitSeen> Limits(const KM_ValueParam& param) {
    std::vector<LimitSeen> seen;
    for (std::size_t i = 0; i < param.GetNumLimits(); ++i) {
        KM_LimitABC* limit = param.GetLimit(i);
        LimitSeen entry{limit->GetKind(), dynamic_cast<KM_LinkedLimit*>(limit) != nullptr, 0,
                        false};
        entry.computable = limit->GetLimit(entry.value);
        seen.push_back(entry);
    }
    return seen;
}

} // namespace

class ParamsFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_module.BuildUntyped(0x0B16, 1));
        ASSERT_TRUE(m_module.AddType(1));
    }
    KM_ValueParam* Param(const char* identifier) {
        return m_module.Item<KM_ValueParam>(IdOf(m_module, identifier));
    }
    BuiltModule m_module;
};

// A segment lists its value parameters in the order of their elements, then its data
// parameters; each parameter knows its place in the segment.
TEST_F(ParamsFixture, SegmentChildListInDocumentOrder) {
    const auto* segment = m_module.Item<KM_Segment>(IdOf(m_module, "SegP"));
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(Children(*segment),
              (std::vector<std::uint16_t>{IdOf(m_module, "ParamB"), IdOf(m_module, "ParamA"),
                                          IdOf(m_module, "TypeSel"), IdOf(m_module, "Wide"),
                                          IdOf(m_module, "DataD")}));
    const KM_ValueParam* a = Param("ParamA");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSegmentID(), segment->GetID());
    EXPECT_EQ(a->GetLocation().byteIndex, 0u);
    EXPECT_EQ(a->GetLocation().bitWidth, 8);
    const KM_ValueParam* typeSel = Param("TypeSel");
    EXPECT_EQ(typeSel->GetLocation().byteIndex, 2u);
    EXPECT_EQ(typeSel->GetLocation().bitPos, 4);
    const auto* data = m_module.Item<KM_DataParam>(IdOf(m_module, "DataD"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetSegmentID(), segment->GetID());
    EXPECT_EQ(data->GetAddress(), 7u);
    EXPECT_EQ(data->GetSize(), 4u);
    EXPECT_EQ(data->GetViewMask(), 1 | 2);
    EXPECT_EQ(data->GetEditMask(), 2);
}

// The width maximum, the Use minimum and maximum, the linked minimums, the linked maximums; a
// width of 32 gives the full maximum; a linked limit that names nothing computes nothing.
TEST_F(ParamsFixture, LimitsInTheirOrder) {
    const KM_ValueParam* a = Param("ParamA");
    ASSERT_NE(a, nullptr);
    const auto limits = Limits(*a);
    ASSERT_EQ(limits.size(), 5u);
    EXPECT_EQ(limits[0].kind, KM_LimitABC::Maximum);
    EXPECT_EQ(limits[0].value, 255u);
    EXPECT_EQ(limits[1].kind, KM_LimitABC::Minimum);
    EXPECT_EQ(limits[1].value, 1u);
    EXPECT_EQ(limits[2].kind, KM_LimitABC::Maximum);
    EXPECT_EQ(limits[2].value, 100u);
    EXPECT_TRUE(limits[3].linked);
    EXPECT_EQ(limits[3].kind, KM_LimitABC::Minimum);
    ASSERT_TRUE(limits[3].computable);
    EXPECT_EQ(limits[3].value, 11u) << "ParamB's default 20 times 0.5 plus 1";
    EXPECT_TRUE(limits[4].linked);
    EXPECT_EQ(limits[4].kind, KM_LimitABC::Maximum);
    EXPECT_FALSE(limits[4].computable) << "its Ref names no item: parameter ID 0";
    EXPECT_EQ(a->GetViewMask(), 1 | 16);
    EXPECT_EQ(a->GetEditMask(), 16);

    const KM_ValueParam* wide = Param("Wide");
    ASSERT_NE(wide, nullptr);
    const auto wideLimits = Limits(*wide);
    ASSERT_EQ(wideLimits.size(), 1u) << "no Use: the width maximum only";
    EXPECT_EQ(wideLimits[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(wide->GetViewMask(), 0);
}

// Records of the type among another type's and in another order: the first Use of the type
// sets the fixed limits, later ones and the other type's nothing; the linked minimums come
// before the linked maximums, each in document order.
TEST_F(ParamsFixture, TheTypesRecordsCountWhereverTheyStand) {
    const KM_ValueParam* mixed = Param("Mixed");
    ASSERT_NE(mixed, nullptr);
    const auto limits = Limits(*mixed);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {KM_LimitABC::Maximum, 255}, {KM_LimitABC::Minimum, 2},  {KM_LimitABC::Maximum, 40},
        {KM_LimitABC::Minimum, 20},  {KM_LimitABC::Minimum, 10}, {KM_LimitABC::Maximum, 25}};
    ASSERT_EQ(limits.size(), expected.size());
    for (std::size_t i = 0; i < limits.size(); ++i) {
        EXPECT_EQ(limits[i].kind, expected[i].first) << i;
        EXPECT_EQ(limits[i].linked, i >= 3) << i;
        EXPECT_TRUE(limits[i].computable) << i;
        EXPECT_EQ(limits[i].value, expected[i].second) << i;
    }
    EXPECT_EQ(mixed->GetViewMask(), 1);
    ASSERT_TRUE(mixed->HasTypeEntryRule());
}

// Defaults are set for every parameter, whatever the GUI mode may edit.
TEST_F(ParamsFixture, DefaultsAreSet) {
    std::uint32_t value = 0;
    ASSERT_TRUE(Param("ParamA")->GetValue(value));
    EXPECT_EQ(value, 50u);
    ASSERT_TRUE(Param("Wide")->GetValue(value));
    EXPECT_EQ(value, 305419896u);
    ASSERT_TRUE(Param("TypeSel")->GetValue(value));
    EXPECT_EQ(value, 1u) << "the type's lookup value, written last";
    EXPECT_FALSE(m_module.InvalidValue());
}

// An exit rule without an entry rule; the type's entry rule with its range and value.
TEST(KM_ParamRecords, ConversionRules) {
    BuiltModule module;
    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(module.BuildUntyped(0x0B16, 1));
    ASSERT_TRUE(module.AddType(1));
    const auto lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "ItemLoc: ParamB"));
    EXPECT_TRUE(Contains(lines, "ItemDataLoc: DataD"));
    EXPECT_TRUE(Contains(lines, "ItemUseRules: Adding type to ParamA"));
    EXPECT_TRUE(Contains(lines, "Edit=16  View=17  AbsMin=1  AbsMax=100 "));
    EXPECT_TRUE(Contains(lines, "VerExitRule=1  VerExitValue=7"));
    EXPECT_TRUE(Contains(lines, "TypeEntryRule=7  TypeEntryValue=60"));
    EXPECT_TRUE(Contains(lines, "MinLimit Ref=ParamB"));
    EXPECT_TRUE(Contains(lines, "MaxLimit Ref=NoSuchParam"));
    EXPECT_TRUE(Contains(lines, "DataItemUseRules: Adding type to DataD"));
    EXPECT_TRUE(Contains(lines, "TypeEntryRule=1  TypeEntryValue=6"));
    EXPECT_FALSE(Contains(lines, "TypeEntryValue=5"));

    auto* a = module.Item<KM_ValueParam>(IdOf(module, "ParamA"));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->DoExitAction(true, false));
    ASSERT_NE(a->GetCurrentRule(), nullptr) << "the version exit rule";
    EXPECT_EQ(a->GetCurrentRule()->flags, 1u);
    EXPECT_EQ(a->GetCurrentRule()->value, 7u);
}

// A macro with an empty second reference; one over a data parameter and one without values
// fail with their lines.
TEST(KM_ParamRecords, MacroParameters) {
    BuiltModule module;
    ASSERT_TRUE(module.BuildUntyped(0x0B16, 1));
    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(module.AddType(0));
    const auto lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "Process_MacroParams: Cant find parameter DataD"));
    EXPECT_TRUE(Contains(lines, "WARNING: Failed to process <MacroParam> record number 1"));
    EXPECT_TRUE(Contains(lines, "AddTypeSpecificInformationToModule: Error during processing of "
                                "MacroParam in Item."));
    const auto* macro = module.Item<KM_MacroParam>(IdOf(module, "MacroAB"));
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->GetSubParam(0), module->GetItem(IdOf(module, "ParamA")));
    EXPECT_EQ(macro->GetSubParam(1), nullptr);
    EXPECT_EQ(macro->GetSubParam(2), module->GetItem(IdOf(module, "ParamB")));
    std::uint32_t maximum = 0;
    std::uint32_t minimum = 0;
    ASSERT_TRUE(const_cast<KM_MacroParam*>(macro)->GetLimitValues(maximum, minimum));
    EXPECT_EQ(minimum, 1u);
    EXPECT_EQ(maximum, 2u);
    EXPECT_EQ(module->GetItem(IdOf(module, "MacroData")), nullptr);

    // The macro without values, handled on its own.
    KD_TagIterator items(*module->GetDefinition());
    KD_RecIterator records(*module->GetDefinition());
    records.SetVersion(1);
    records.SetType(0);
    items.StartAtId("MacroEmpty");
    items.SetTagFilter("Item");
    items.First();
    records.SetTagFilter("MacroParam");
    records.StartAtCurrent(items);
    records.First();
    ASSERT_FALSE(records.IsDone());
    LogCapture empty(KS_LogType::All);
    EXPECT_FALSE(KM_ModuleBuilder::Process_MacroParams(module.Get(), &items, &records));
    EXPECT_EQ(empty.CloseToLines(),
              std::vector<std::string>{"Process_MacroParams: Zero size table not allowed"});
    EXPECT_EQ(module->GetItem(IdOf(module, "MacroEmpty")), nullptr);
}
