#include "model/builder/KM_ModuleBuilder.h"

#include "core/model/builder/SampleModules.h"
#include "model/blocks/KM_Block.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_ValueParam.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using builder_test::BuiltModule;
using builder_test::Database;
using builder_test::ProgramWithMaster;
using builder_test::SampleModuleIds;

namespace {

constexpr std::uint16_t kMaster = builder_test::kSampleMaster;
// Takes its type through a link to the master's type parameter.
constexpr std::uint16_t kSeating = 0x0A00;
// Has no type parameter: only type 0 can be written.
constexpr std::uint16_t kAddOn = 0xA000;

struct VersionAndType {
    std::uint16_t version;
    std::uint16_t type;
};

// Every type of every version the module's definition declares.
std::vector<VersionAndType> DeclaredBuilds(std::uint16_t moduleId) {
    std::vector<VersionAndType> builds;
    KD_ModuleDefinition* definition = nullptr;
    if (!Database().GetModuleDefinition(moduleId, definition)) {
        ADD_FAILURE() << "no definition for " << moduleId;
        return builds;
    }
    for (int v = 0; v < definition->GetNumVersions(); ++v) {
        std::uint16_t version = 0;
        EXPECT_TRUE(definition->GetVersionByIndex(v, version, nullptr, nullptr));
        for (int t = 0; t < definition->GetNumTypes(version); ++t) {
            std::uint16_t type = 0;
            EXPECT_TRUE(definition->GetTypeByIndex(version, t, type, nullptr, nullptr, nullptr));
            builds.push_back({version, type});
        }
    }
    Database().FreeModuleDefinition(moduleId);
    return builds;
}

bool IsRecordFailure(const std::string& line) {
    return line.rfind("WARNING: Failed", 0) == 0 || line.rfind("Failed after processing", 0) == 0 ||
           line.find("Error during processing") != std::string::npos ||
           line.find("- Failed") != std::string::npos;
}

// Every value parameter holds a value within its limits.
void ExpectValuesWithinLimits(KM_Module* module) {
    KM_IsOneOfValidator kinds(ITEM_TYPE_VALUE_PARAM, ITEM_TYPE_VALUE_PARAM);
    KM_MapIterator walk;
    walk.Attach(module->GetItemMap());
    walk.SetValidator(&kinds);
    int count = 0;
    for (walk.First(); !walk.IsDone(); walk.Next(), ++count) {
        auto* param = static_cast<KM_ValueParam*>(walk.GetCurrentItem());
        EXPECT_TRUE(param->CheckValueAgainstLimits()) << param->DebugName();
    }
    EXPECT_GT(count, 0);
}

// A segment whose handler takes all the bytes left in its block can only be read back when it
// is the block's last part and no checksum of the block's own framing follows it: the read hands
// it the checksum as data.
void ExpectRestOfBlockSegmentsStandLast(KM_Module* module) {
    KM_IsAValidator blocks(ITEM_TYPE_BLOCK);
    KM_MapIterator walk(module->GetItemMap());
    walk.SetValidator(&blocks);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        auto* block = static_cast<KM_Block*>(walk.GetCurrentItem());
        for (int i = 0; i < block->GetNumChildren(); ++i) {
            auto* segment = dynamic_cast<KM_Segment*>(module->GetItem(block->GetChild(i)));
            const KM_ItemABC* handler =
                segment == nullptr ? nullptr : module->GetItem(segment->GetHandlerID());
            if (handler == nullptr ||
                handler->GetItemType() != ITEM_TYPE_STD_VARIABLE_LENGTH_HANDLER) {
                continue;
            }
            EXPECT_EQ(i, block->GetNumChildren() - 1)
                << segment->DebugName() << " is not the last part of " << block->DebugName();
            const KM_Framing* framing = block->GetBlockFraming();
            EXPECT_FALSE(framing != nullptr && framing->Options().HasCHK)
                << block->DebugName() << " closes with a checksum after " << segment->DebugName();
        }
    }
}

// The write of the type and the phase failed, nothing else.
void ExpectOnlyTheTypeWriteFailed(const std::vector<std::string>& failures) {
    ASSERT_EQ(failures.size(), 2u) << testing::PrintToString(failures);
    EXPECT_EQ(failures[0].rfind("WriteTypeParam: ", 0), 0u) << failures[0];
    EXPECT_EQ(failures[1], "AddTypeSpecificInformationToModule: - Failed");
}

} // namespace

// Every sample module builds, with defaults, in every version and type it declares, without a
// failed record, and every default keeps its limits. The seating module is typed inside a
// program that holds the master; the add-on has no type parameter, so only its type 0 can be
// written (the other types' records all build, and only the type's write fails).
TEST(SampleModuleBuilds, EveryVersionAndTypeBuilds) {
    const std::vector<std::uint16_t> modules = SampleModuleIds();
    ASSERT_GE(modules.size(), 5u);
    // The newest master of the sample.
    const std::vector<VersionAndType> masterBuilds = DeclaredBuilds(kMaster);
    ASSERT_FALSE(masterBuilds.empty());
    ProgramWithMaster program(masterBuilds.back().version, masterBuilds.back().type);
    ASSERT_EQ(program.Get()->NumModules(), 1);
    for (const std::uint16_t moduleId : modules) {
        const std::vector<VersionAndType> builds = DeclaredBuilds(moduleId);
        EXPECT_FALSE(builds.empty()) << moduleId;
        for (const VersionAndType& build : builds) {
            SCOPED_TRACE(testing::Message()
                         << "module 0x" << std::hex << moduleId << std::dec << " version "
                         << build.version << " type " << build.type);
            BuiltModule module;
            LogCapture log(KS_LogType::All);
            ASSERT_TRUE(module.BuildUntyped(moduleId, build.version));
            if (moduleId == kSeating) {
                module->SetProgram(program.Get());
            }
            const bool typeWritable = moduleId != kAddOn || build.type == 0;
            EXPECT_EQ(module.AddType(build.type), typeWritable);
            EXPECT_FALSE(module.InvalidValue());
            std::vector<std::string> failures;
            for (const std::string& line : log.CloseToLines()) {
                if (IsRecordFailure(line)) {
                    failures.push_back(line);
                }
            }
            if (typeWritable) {
                EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
                ExpectValuesWithinLimits(module.Get());
                ExpectRestOfBlockSegmentsStandLast(module.Get());
            } else {
                ExpectOnlyTheTypeWriteFailed(failures);
            }
        }
    }
}

// Outside a program the seating module's type parameter is not reached: its typing fails at
// the type's write, after every record was built.
TEST(SampleModuleBuilds, SeatingModuleAloneCannotWriteItsType) {
    const std::vector<VersionAndType> builds = DeclaredBuilds(kSeating);
    ASSERT_FALSE(builds.empty());
    BuiltModule module;
    ASSERT_TRUE(module.BuildUntyped(kSeating, builds.front().version));
    LogCapture log(KS_LogType::All);
    EXPECT_FALSE(module.AddType(builds.front().type));
    std::vector<std::string> failures;
    for (const std::string& line : log.CloseToLines()) {
        if (IsRecordFailure(line)) {
            failures.push_back(line);
        }
    }
    ExpectOnlyTheTypeWriteFailed(failures);
}
