#include "model/builder/KM_ModuleBuilder.h"

#include "core/model/builder/BuilderDatabase.h"
#include "model/items/KM_CopySet.h"
#include "model/items/KM_ModuleProperty.h"
#include "model/items/KM_PublicItems.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"
#include "model/segments/KM_SpecialHandler.h"
#include "model/segments/KM_Table.h"
#include "services/mdb/KD_Iterator.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

using builder_test::BuiltModule;
using builder_test::Children;
using builder_test::IdOf;

namespace {

template <class T> T* ItemNamed(const BuiltModule& module, const std::string& identifier) {
    return module.Item<T>(IdOf(module, identifier));
}

} // namespace

// The untyped handlers fixture.
class HandlersFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_module.BuildUntyped(0x0B13, 3)); }
    BuiltModule m_module;
};

// An item takes the position of its node's identifier in the sorted ID index, its name text id
// and its debug name from the node.
TEST_F(HandlersFixture, ItemsTakeTheirIdsFromTheIdIndex) {
    // The identifiers sorted byte by byte begin CSNoList, CSSegments, CopySets (the section
    // counts too, and "S" sorts before "o"), HAdjust, HBackup, HChunk, HEventLog, HFilename,
    // HHeader, HKeyConfig, HProgProp, HRunTime, HStd.
    const KM_ItemABC* adjust = m_module->GetItem(4);
    ASSERT_NE(adjust, nullptr);
    EXPECT_EQ(adjust->DebugName(), "HAdjust");
    EXPECT_EQ(m_module->GetItem(13)->DebugName(), "HStd");
    const KM_ItemABC* first = ItemNamed<KM_ModulePropertyWords>(m_module, "PropFirst");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetParent(), m_module.Get());
    std::uint16_t unresolved = 1;
    EXPECT_FALSE(KM_ModuleBuilder::ResolveItemId(m_module.Get(), "NoSuchItem", unresolved));
    EXPECT_EQ(unresolved, 0);
}

// Every handler kind of the schema builds its class; the record's four words are copied.
TEST_F(HandlersFixture, SegmentHandlerOfEveryKind) {
    struct Case {
        const char* identifier;
        const std::type_info& type;
        ITEM_TYPE code;
    };
    const Case cases[] = {
        {"HStd", typeid(KM_StdHandler), ITEM_TYPE_STD_HANDLER},
        {"HAdjust", typeid(KM_AdjustHandler), ITEM_TYPE_ADJUST_HANDLER},
        {"HHeader", typeid(KM_HeaderHandler), ITEM_TYPE_HEADER_HANDLER},
        {"HFilename", typeid(KM_FilenameHandler), ITEM_TYPE_FILENAME_HANDLER},
        {"HProgProp", typeid(KM_ProgPropHandler), ITEM_TYPE_PROG_PROP_HANDLER},
        {"HBackup", typeid(KM_BackupHandler), ITEM_TYPE_BACKUP_HANDLER},
        {"HKeyConfig", typeid(KM_KeyConfigHandler), ITEM_TYPE_KEY_CONFIG_HANDLER},
        {"HVariable", typeid(KM_StdVariableLengthHandler), ITEM_TYPE_STD_VARIABLE_LENGTH_HANDLER},
        {"HChunk", typeid(KM_PellixMultiSegHandler), ITEM_TYPE_STD_HANDLER},
        {"HString", typeid(KM_StringHandler), ITEM_TYPE_STRING_HANDLER},
        {"HEventLog", typeid(KM_EventLogHandler), ITEM_TYPE_EVENT_LOG_HANDLER},
        {"HRunTime", typeid(KM_TQRunTimeLogHandler), ITEM_TYPE_EVENT_LOG_HANDLER},
    };
    for (const Case& c : cases) {
        const KM_ItemABC* item = m_module->GetItem(IdOf(m_module, c.identifier));
        ASSERT_NE(item, nullptr) << c.identifier;
        EXPECT_EQ(typeid(*item), c.type) << c.identifier;
        EXPECT_EQ(item->GetItemType(), c.code) << c.identifier;
    }
    const auto* std = ItemNamed<KM_SegmentHandlerABC>(m_module, "HStd");
    EXPECT_EQ(std->GetVariant(), 1);
    EXPECT_EQ(std->GetOptions(), 2);
    EXPECT_EQ(std->GetEntries(), 3);
    EXPECT_EQ(std->GetUser(), 4);
}

// Kinds no class has fail their records, each one.
TEST(KM_RecordHandlers, UnknownHandlerKindsFailTheirRecords) {
    BuiltModule module;
    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(module.BuildUntyped(0x0B14, 1));
    const auto lines = log.CloseToLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "WARNING: Failed to process <SegmentHandlerRec> record number 0"),
              lines.end());
    KD_TagIterator items(*module->GetDefinition());
    KD_RecIterator records(*module->GetDefinition());
    records.SetVersion(1);
    records.SetType(KM_Module::kTypeUnknown);
    items.StartAtId("SegmentHandlers");
    items.SetTagFilter("Item");
    records.SetTagFilter("SegmentHandlerRec");
    int nodes = 0;
    for (items.First(); !items.IsDone(); items.Next()) {
        records.StartAtCurrent(items);
        records.First();
        ASSERT_FALSE(records.IsDone());
        EXPECT_FALSE(KM_ModuleBuilder::ItemSegmentHandler(module.Get(), &items, &records));
        ++nodes;
    }
    EXPECT_EQ(nodes, 4);
    EXPECT_EQ(module->GetItemMap().Size(), 0u);
}

// A segment names its handler's node; one whose node holds no handler record is not built.
// Phase 1 sizes each segment as its handler says.
TEST_F(HandlersFixture, SegmentsFindTheirHandlersAndAreInitialised) {
    const auto* std = ItemNamed<KM_Segment>(m_module, "SegStd");
    ASSERT_NE(std, nullptr);
    EXPECT_EQ(std->GetHandlerID(), IdOf(m_module, "HStd"));
    EXPECT_EQ(std->GetMaxSize(), 4u);
    EXPECT_TRUE(std->CanDefault());
    EXPECT_TRUE(std->HasData());
    EXPECT_EQ(std->GetDataActualSize(), 4u);
    EXPECT_TRUE(std->IsFlagSet(KM_ItemFlag::DataPresent));
    const auto* adjust = ItemNamed<KM_Segment>(m_module, "SegAdjust");
    ASSERT_NE(adjust, nullptr);
    EXPECT_FALSE(adjust->CanDefault());
    EXPECT_EQ(ItemNamed<KM_Segment>(m_module, "SegVariable")->GetDataActualSize(), 5u);
    EXPECT_EQ(ItemNamed<KM_Segment>(m_module, "SegFilename")->GetDataActualSize(), 0u);
    EXPECT_EQ(m_module->GetItem(IdOf(m_module, "SegOrphan")), nullptr);

    BuiltModule plain;
    ASSERT_TRUE(plain.BuildUntyped(0x0B13, 3, false));
    const auto* untouched = ItemNamed<KM_Segment>(plain, "SegStd");
    ASSERT_NE(untouched, nullptr);
    EXPECT_FALSE(untouched->HasData()) << "initSegments false leaves segments empty";
}

// A table over a segment name that names nothing: segment 0, the record's words, MaxRows rows,
// the columns in record order. A table without columns is not built.
TEST_F(HandlersFixture, Tables) {
    const auto* table = ItemNamed<KM_Table>(m_module, "TabGrid");
    ASSERT_NE(table, nullptr);
    const KM_TableRecord& record = table->GetRecord();
    EXPECT_EQ(record.segmentId, 0);
    EXPECT_EQ(record.baseAddr, 1u);
    EXPECT_EQ(record.maxRows, 3u);
    EXPECT_EQ(record.rowAddrInc, 2u);
    EXPECT_EQ(record.variant, 5);
    EXPECT_EQ(record.options, 3);
    EXPECT_EQ(record.user, 9);
    EXPECT_EQ(table->GetNumRows(), 3);
    EXPECT_EQ(table->GetNumColumns(), 2);
    EXPECT_EQ(m_module->GetItem(IdOf(m_module, "TabNoColumns")), nullptr);
}

// Two word properties: both are items with their words; the later record's switches decide.
TEST_F(HandlersFixture, ModulePropertyWords) {
    const auto* first = ItemNamed<KM_ModulePropertyWords>(m_module, "PropFirst");
    const auto* second = ItemNamed<KM_ModulePropertyWords>(m_module, "PropSecond");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetPropertyID(), 1u);
    EXPECT_EQ(second->GetPropertyID(), 4u);
    ASSERT_EQ(first->GetNumWords(), 2u);
    ASSERT_EQ(second->GetNumWords(), 1u);
    EXPECT_EQ(first->GetWords()[0], 0x0102);
    EXPECT_EQ(first->GetWords()[1], 0xA0B0);
    EXPECT_EQ(second->GetWords()[0], 0x0300);
    EXPECT_FALSE(m_module->IsBackedUp());
    EXPECT_TRUE(m_module->HasSystemBackup());
    EXPECT_FALSE(m_module->HasFileNameData());
    EXPECT_FALSE(m_module->AllowExtendedCache());
}

// Targets resolve their items (0 for a name that names nothing); a record for another type is
// not built untyped. A link's first record for the type replaces the one for every type.
TEST_F(HandlersFixture, PublicTargetsAndLinks) {
    const auto* target = ItemNamed<KM_PublicTarget>(m_module, "PTStd");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetPublicName(), "PublicStdSegment");
    EXPECT_EQ(target->GetTargetID(), IdOf(m_module, "SegStd"));
    EXPECT_EQ(ItemNamed<KM_PublicTarget>(m_module, "PTNothing")->GetTargetID(), 0);
    EXPECT_EQ(m_module->GetItem(IdOf(m_module, "PTTypeTwo")), nullptr);

    const auto* link = ItemNamed<KM_PublicLink>(m_module, "PLMaster");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetModuleID(), 0x0801);
    EXPECT_EQ(link->GetPublicName(), "PublicAllName");

    m_module.AddType(2); // fails at the type parameter, with every item added
    const auto* typed = ItemNamed<KM_PublicLink>(m_module, "PLMaster");
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetModuleID(), 0x0800);
    EXPECT_EQ(typed->GetPublicName(), "PublicTypeTwoName");
    EXPECT_EQ(ItemNamed<KM_PublicTarget>(m_module, "PTTypeTwo")->GetTargetID(),
              IdOf(m_module, "SegAdjust"));
}

// Icons of the type; a copy set skips a reference that names nothing, replaces the flags by
// 0x08 and takes its name and edit access from the record; one without a list fails.
TEST_F(HandlersFixture, IconsAndCopySets) {
    ASSERT_TRUE(m_module.AddType(0));
    const auto* icon = ItemNamed<KM_Icon>(m_module, "IconAll");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetIconNumber(), 6);
    EXPECT_EQ(m_module->GetItem(IdOf(m_module, "IconTypeTwo")), nullptr);

    const auto* copySet = ItemNamed<KM_CopySet>(m_module, "CSSegments");
    ASSERT_NE(copySet, nullptr);
    EXPECT_EQ(Children(*copySet),
              (std::vector<std::uint16_t>{IdOf(m_module, "SegAdjust"), IdOf(m_module, "SegStd")}));
    EXPECT_EQ(copySet->GetFlags(), KM_ItemFlag::DataPresent);
    std::uint32_t nameId = 0;
    EXPECT_TRUE(copySet->GetName(nameId));
    EXPECT_EQ(nameId, 77u);
    EXPECT_EQ(copySet->GetEditMask(), 1 | 16);
    EXPECT_EQ(m_module->GetItem(IdOf(m_module, "CSNoList")), nullptr);
}
