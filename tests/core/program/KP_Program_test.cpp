#include "program/KP_Program.h"

#include "core/model/params/TestValueParam.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "program/KM_ChangedParam.h"
#include "services/KP_Errors.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

KM_Module* NewModule(std::uint16_t id) {
    auto* module = new KM_Module;
    module->SetModuleID(id);
    return module;
}

TEST(KP_Program, KeepsModulesInOrderAndRefusesASecondOfTheSameId) {
    KP_Program program;
    EXPECT_EQ(program.NumModules(), 0);
    EXPECT_FALSE(program.IsChanged());
    KM_Module* first = NewModule(0x0100);
    KM_Module* second = NewModule(0x0A00);
    ASSERT_TRUE(program.AddModule(first));
    ASSERT_TRUE(program.AddModule(second));
    EXPECT_FALSE(program.AddModule(nullptr));
    std::unique_ptr<KM_Module> refused(NewModule(0x0100));
    EXPECT_FALSE(program.AddModule(refused.get()));
    EXPECT_EQ(refused->GetProgram(), nullptr);
    ASSERT_EQ(program.NumModules(), 2);
    EXPECT_EQ(first->GetProgram(), &program);

    KM_Module* found = nullptr;
    ASSERT_TRUE(program.GetModulePtr(1, found));
    EXPECT_EQ(found, second);
    ASSERT_TRUE(program.GetModulePtrByModID(0x0100, &found));
    EXPECT_EQ(found, first);
    EXPECT_TRUE(program.GetModulePtrByModID(0x0A00, nullptr));
    KP_Errors::GetAdditionalErrorInfo(); // the successful look-ups leave nothing behind
}

TEST(KP_Program, FailedLookUpsLeaveTheOutPointerAndTheirContext) {
    KP_Program program;
    ASSERT_TRUE(program.AddModule(NewModule(0x0800)));
    KP_Errors::GetAdditionalErrorInfo();
    KM_Module* sentinel = reinterpret_cast<KM_Module*>(&program);
    KM_Module* out = sentinel;
    EXPECT_FALSE(program.GetModulePtr(-1, out));
    EXPECT_FALSE(program.GetModulePtr(1, out));
    EXPECT_FALSE(program.GetModulePtrByModID(0x0801, &out));
    EXPECT_EQ(out, sentinel);
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (std::vector<std::string>{"KP_Program::GetModulePtr", "index: -1"}));
    EXPECT_EQ(frames[1], (std::vector<std::string>{"KP_Program::GetModulePtr", "index: 1"}));
    EXPECT_EQ(frames[2], (std::vector<std::string>{"KP_Program::GetModulePtrByModID",
                                                   "Module: 0x0801", " (Not an error)"}));
}

TEST(KP_Program, ChangedParamsMarkEveryModuleAndAnswerNoValue) {
    KP_Program program;
    KM_Module* module = NewModule(0x0100);
    ASSERT_TRUE(program.AddModule(module));
    program.AddChangedParams();
    KM_ItemABC* item = module->GetItem(0x8000);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemType(), ITEM_TYPE_CHANGED_PARAM);
    EXPECT_EQ(item->DebugName(), "KM_ChangedParam");
    EXPECT_EQ(item->GetParent(), module);
    KM_ValueParamABC* param = nullptr;
    ASSERT_TRUE(KM_ValueParamABC::SafeCast(item, param));
    EXPECT_TRUE(param->IsChanged());
    std::uint32_t value = 7;
    std::uint32_t other = 9;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    EXPECT_FALSE(param->GetValue(value));
    EXPECT_FALSE(param->GetValueAndIndicator(value, indicator));
    EXPECT_FALSE(param->SetValue(1, 0));
    EXPECT_FALSE(param->SetValueAs(1, 53, 0));
    EXPECT_FALSE(param->GetOriginalValue(value));
    EXPECT_FALSE(param->GetDefaultValue(value));
    EXPECT_FALSE(param->GetLimitValues(value, other));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(other, 9u);

    // The walks over value (4) and data (6) parameters never meet it.
    KM_ItemValidator values(std::make_unique<KM_IsAValidator>(ITEM_TYPE_VALUE_PARAM));
    KM_MapIterator walk(module->GetItemMap());
    walk.SetValidator(&values);
    EXPECT_FALSE(walk.First());
}

TEST(KP_Program, AParameterMarksItsProgramChanged) {
    KP_Program program;
    KM_Module* module = NewModule(0x0100);
    ASSERT_TRUE(program.AddModule(module));
    TestValueParam loose;
    loose.MarkProgramChanged(); // no module: nothing to mark
    auto owned = std::make_unique<TestValueParam>();
    TestValueParam* param = owned.get();
    ASSERT_TRUE(module->AddItemWithNewID(std::move(owned)));
    EXPECT_FALSE(program.IsChanged());
    param->MarkProgramChanged();
    EXPECT_TRUE(program.IsChanged());
}

} // namespace
