#include "model/builder/KM_ModuleBuilder.h"

#include "core/model/builder/BuilderDatabase.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_PublicItems.h"
#include "services/mdb/KD_Iterator.h"
#include "support/Lines.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using builder_test::BuiltModule;

namespace {

// The lines from the first that starts with the text on, n of them.
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& first,
                                   std::size_t n) {
    auto at = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(first, 0) == 0; });
    std::vector<std::string> found;
    for (; at != lines.end() && found.size() < n; ++at) {
        found.push_back(*at);
    }
    return found;
}

// A handler that fails on the third item node it is given, counting its calls.
int g_calls = 0;
bool FailOnThird(KM_Module* /*module*/, KD_TagIterator* /*items*/, KD_RecIterator* /*records*/) {
    return ++g_calls != 3;
}

// Runs one pass over the public targets of the untyped module 0x0B11 with the handler.
bool RunTargetPass(BuiltModule& module, bool stopOnFailure, RecordHandler handler) {
    KD_TagIterator items(*module->GetDefinition());
    KD_RecIterator records(*module->GetDefinition());
    records.SetVersionDescriptor(module->GetVerDescriptor());
    records.SetType(module->GetType());
    items.StartAtId("PublicTargets");
    items.SetTagFilter("Item");
    records.SetTagFilter("PublicTargetRec");
    RECORD_PASS pass;
    pass.StopOnFailure = stopOnFailure;
    pass.itemIterator = &items;
    pass.recordIterator = &records;
    pass.handler = handler;
    return KM_ModuleBuilder::ProcessRecords(module->GetDefinition(), module.Get(), &pass);
}

} // namespace

// An item node without a record for the version is not counted; a section the definition
// lacks processes nothing.
TEST(KM_RecordLoop, CountsTheNodesWithAFittingRecord) {
    for (const auto& [version, count] : {std::pair{1, 3}, std::pair{2, 4}}) {
        BuiltModule module;
        LogCapture log(KS_LogType::All);
        ASSERT_TRUE(module.BuildUntyped(0x0B10, static_cast<std::uint16_t>(version)));
        const auto lines = log.CloseToLines();
        EXPECT_TRUE(
            Contains(lines, "Processed " + std::to_string(count) + " <SegmentHandlerRec> records"))
            << "version " << version;
        EXPECT_TRUE(Contains(lines, "Processed 0 <NVRec> records"));
        EXPECT_TRUE(Contains(lines, "Processed 0 <SegmentRec> records"));
    }
}

// The third of five handler records fails: its number among the handled records is 2, the pass
// stops there and the phase goes on with the next pass.
TEST(KM_RecordLoop, StopOnFailureEndsThePass) {
    BuiltModule module;
    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(module.BuildUntyped(0x0B11, 1)) << "a failing pass never fails the phase";
    const auto lines = log.CloseToLines();
    const std::vector<std::string> expected = {
        "WARNING: Failed to process <SegmentHandlerRec> record number 2",
        "Failed after processing 2 <SegmentHandlerRec> records",
        "BuildUntypedVersionOfModule: Error during processing of SegmentHandlerRec in "
        "SegmentHandlers.",
        "Processed 1 <SegmentRec> records",
    };
    EXPECT_EQ(LinesFrom(lines, "WARNING:", 4), expected);
    std::uint16_t id = 0;
    for (const char* built : {"Handler1", "Handler2"}) {
        ASSERT_TRUE(KM_ModuleBuilder::ResolveItemId(module.Get(), built, id));
        EXPECT_NE(module->GetItem(id), nullptr) << built;
    }
    for (const char* missing : {"Handler3", "Handler4", "Handler5"}) {
        ASSERT_TRUE(KM_ModuleBuilder::ResolveItemId(module.Get(), missing, id));
        EXPECT_EQ(module->GetItem(id), nullptr) << missing;
    }
}

// The same failure in a pass that goes on: the warning only, every node handled and counted.
TEST(KM_RecordLoop, FailureInAPassThatGoesOn) {
    BuiltModule module;
    ASSERT_TRUE(module.BuildUntyped(0x0B11, 1));
    {
        LogCapture log(KS_LogType::All);
        g_calls = 0;
        EXPECT_TRUE(RunTargetPass(module, false, FailOnThird));
        EXPECT_EQ(g_calls, 5);
        const std::vector<std::string> expected = {
            "WARNING: Failed to process <PublicTargetRec> record number 2",
            "Processed 5 <PublicTargetRec> records",
        };
        EXPECT_EQ(log.CloseToLines(), expected);
    }
    LogCapture log(KS_LogType::All);
    g_calls = 0;
    EXPECT_FALSE(RunTargetPass(module, true, FailOnThird));
    EXPECT_EQ(g_calls, 3) << "the last two nodes are not handled";
    const std::vector<std::string> expected = {
        "WARNING: Failed to process <PublicTargetRec> record number 2",
        "Failed after processing 2 <PublicTargetRec> records",
    };
    EXPECT_EQ(log.CloseToLines(), expected);
}

// A pass over a section the definition lacks must not walk the section before it again: there
// it would find a link record and build it.
TEST(KM_RecordLoop, MissingSectionProcessesNothing) {
    BuiltModule module;
    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(module.BuildUntyped(0x0B12, 1));
    const auto lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "Processed 0 <PublicLinkRec> records"));
    EXPECT_TRUE(Contains(lines, "Processed 0 <SegmentHandlerRec> records"));
    KM_IsAValidator links(ITEM_TYPE_PUBLIC_LINK);
    KM_MapIterator walk;
    walk.Attach(module->GetItemMap());
    walk.SetValidator(&links);
    EXPECT_FALSE(walk.First()) << "no public link may be built";
}

TEST(KM_RecordLoop, AddItemWithNewIDTakesTheNextAutomaticID) {
    KM_Module module;
    EXPECT_FALSE(KM_ModuleBuilder::AddItemWithNewID(&module, nullptr));
    EXPECT_FALSE(KM_ModuleBuilder::AddItemWithNewID(nullptr, std::make_unique<KM_Icon>(1)));
    ASSERT_TRUE(KM_ModuleBuilder::AddItemWithNewID(&module, std::make_unique<KM_Icon>(2)));
    KM_ItemABC* item = module.GetItem(0x8000);
    ASSERT_NE(item, nullptr) << "the null item took no ID";
    EXPECT_EQ(item->GetParent(), &module);
    std::uint16_t next = 0;
    ASSERT_TRUE(module.GetItemMap().AllocateID(next));
    EXPECT_EQ(next, 0x8001);
}
