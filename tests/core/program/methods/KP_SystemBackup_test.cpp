#include "program/methods/KP_SystemBackup.h"

#include "program/methods/KP_OutputPreparation.h"
#include "program/methods/KP_PRNSource.h"

#include "core/program/ProgramFiles.h"
#include "model/blocks/KM_Block.h"
#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_Table.h"
#include "program/KP_Program.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kQvMaster = 0x0800;
constexpr std::uint16_t kPower = 0x0100;
constexpr std::uint16_t kSeating = 0x0A00;
constexpr std::uint16_t kZema = 0xA000;

// Builds a sample module into the program, typed there with its defaults (a module whose type
// follows the master's needs the master beside it).
bool AddBuilt(KP_Program& program, std::uint16_t moduleId, std::uint16_t version,
              std::uint16_t type) {
    builder_test::BuiltModule module;
    if (!module.BuildUntyped(moduleId, version) || !program.AddModule(module.Get())) {
        return false;
    }
    KM_Module* built = module.Get();
    *module.Slot() = nullptr;
    bool invalid = false;
    return KM_ModuleBuilder::AddTypeSpecificInformationToModule(built, type, true, &invalid);
}

template <typename Item> Item* Public(KM_Module* module, const char* publicName) {
    return module == nullptr ? nullptr : static_cast<Item*>(module->FindPublicItem(publicName));
}

KM_Module* ModuleOf(const KP_Program& program, std::uint16_t moduleId) {
    KM_Module* module = nullptr;
    return program.GetModulePtrByModID(moduleId, &module) ? module : nullptr;
}

Bytes Composed(KM_Block& block) {
    Bytes bytes(KP_ProgramMethods::kSystemBackupSize);
    std::uint32_t written = 0;
    if (!block.ComposeBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written)) {
        return {};
    }
    bytes.resize(written);
    return bytes;
}

Bytes SegmentBytes(const KM_Segment& segment) {
    Bytes bytes(segment.GetDataActualSize());
    EXPECT_TRUE(bytes.empty() || segment.GetData(bytes.data(), segment.GetDataActualSize()));
    return bytes;
}

// Zeroes every segment of the module: its data is gone until something restores it.
void ForgetData(KM_Module& module) {
    const KM_IsOneOfValidator segments(ITEM_TYPE_SEGMENT, ITEM_TYPE_SEGMENT);
    KM_MapIterator walk(module.GetItemMap());
    walk.SetValidator(&segments);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        static_cast<KM_Segment*>(walk.GetCurrentItem())->ResetData();
    }
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SystemBackupTest : public testing::Test {
protected:
    // The sample QV system: the master keeps the backup, 0x0100 and 0x0A00 take part, the
    // ZEMA module does not.
    void SetUp() override {
        program_files_test::ProgramDatabase();
        ASSERT_TRUE(AddBuilt(m_program, kQvMaster, 15, 1));
        ASSERT_TRUE(AddBuilt(m_program, kPower, 12, 1));
        ASSERT_TRUE(AddBuilt(m_program, kZema, 1, 0));
        ASSERT_TRUE(AddBuilt(m_program, kSeating, 3, 1));
        ASSERT_TRUE(ModuleOf(m_program, kSeating)->IsBackedUp());
        m_master = ModuleOf(m_program, kQvMaster);
        ASSERT_NE(m_master, nullptr);
        m_segment = Public<KM_Segment>(m_master, "PublicSystemBackupSegment");
        m_pid = Public<KM_Table>(m_master, "PublicPIDTable");
        m_offsets = Public<KM_Table>(m_master, "PublicOffsetTable");
        ASSERT_TRUE(m_segment != nullptr && m_pid != nullptr && m_offsets != nullptr);
    }

    KM_Block& BackupBlock(std::uint16_t moduleId) {
        return *Public<KM_Block>(ModuleOf(m_program, moduleId), "PublicModuleBackupBlock");
    }
    std::uint32_t ProgramBlockSize() {
        return Public<KM_Block>(m_master, "PublicMasterProgramBlock")->GetBlockSize();
    }

    KP_Program m_program;
    KM_Module* m_master = nullptr;
    KM_Segment* m_segment = nullptr;
    KM_Table* m_pid = nullptr;
    KM_Table* m_offsets = nullptr;
};

TEST_F(SystemBackupTest, PacksTheBackedUpModulesBehindTheProgramBlockAndListsThem) {
    ASSERT_TRUE(m_master->HasSystemBackup());
    const Bytes power = Composed(BackupBlock(kPower));
    const Bytes seating = Composed(BackupBlock(kSeating));
    ASSERT_FALSE(power.empty());
    ASSERT_FALSE(seating.empty());
    const std::uint32_t base = ProgramBlockSize();
    const std::uint32_t powerRoom = static_cast<std::uint32_t>(power.size() + power.size() % 2);

    LogCapture log;
    ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
    const auto lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "BuildSystemBackupData: added ModID=0x0100 to SystemBackup"));
    EXPECT_TRUE(Contains(lines, "BuildSystemBackupData: added ModID=0x0a00 to SystemBackup"));

    EXPECT_EQ(m_pid->GetAddress(0), kPower);
    EXPECT_EQ(m_pid->GetAddress(1), kSeating);
    EXPECT_EQ(m_offsets->GetWordOffset(0), base);
    EXPECT_EQ(m_offsets->GetWordOffset(1), base + powerRoom);
    EXPECT_TRUE(m_segment->AllFlagsAreSet(0x08));
    Bytes expected = power;
    expected.resize(powerRoom, 0);
    expected.insert(expected.end(), seating.begin(), seating.end());
    expected.resize(expected.size() + expected.size() % 2, 0);
    EXPECT_EQ(SegmentBytes(*m_segment), expected);
}

TEST_F(SystemBackupTest, PreparingTheProgramForOutputRebuildsTheBackup) {
    const Bytes seating = Composed(BackupBlock(kSeating));
    m_segment->ResetData();
    KP_FixedPRNSource draws({0x1234});
    KP_PRNSourceScope source(draws);

    LogCapture log;
    KP_ProgramMethods::UpdateProgramForOutput(&m_program, nullptr, false);
    const auto lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "BuildSystemBackupData: added ModID=0x0100 to SystemBackup"));
    EXPECT_TRUE(Contains(lines, "BuildSystemBackupData: added ModID=0x0a00 to SystemBackup"));
    EXPECT_EQ(m_pid->GetAddress(1), kSeating);
    const Bytes packed = SegmentBytes(*m_segment);
    EXPECT_TRUE(std::search(packed.begin(), packed.end(), seating.begin(), seating.end()) !=
                packed.end());
}

TEST_F(SystemBackupTest, ExtractionListsTheModulesAndUnpackingRestoresTheirData) {
    const Bytes power = Composed(BackupBlock(kPower));
    const Bytes seating = Composed(BackupBlock(kSeating));
    ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
    for (std::uint16_t moduleId : {kPower, kSeating}) {
        ForgetData(*ModuleOf(m_program, moduleId));
    }
    ASSERT_NE(Composed(BackupBlock(kPower)), power);
    ASSERT_NE(Composed(BackupBlock(kSeating)), seating);

    MOD_TABLE info;
    MOD_INFO kept = MakeProtocolModInfo(99);
    info[kSeating] = kept;
    LogCapture log;
    ASSERT_TRUE(KP_ProgramMethods::ExtractSystemBackupData(&m_program, info, true));
    const auto lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "ExtractSystemBackupData: ModID=0x0100 Ver=" +
                                    std::to_string(power[0]) + " Type=253"));
    EXPECT_TRUE(Contains(lines, "ExtractSystemBackupData: ModID=0x0a00 Ver=" +
                                    std::to_string(seating[0]) + " Type=253"));
    EXPECT_EQ(Composed(BackupBlock(kPower)), power);
    EXPECT_EQ(Composed(BackupBlock(kSeating)), seating);

    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[kPower].versions[0], power[0]);
    EXPECT_EQ(info[kPower].versions[7], 0xFFFF);
    EXPECT_EQ(info[kPower].type, 253);
    EXPECT_EQ(info[kSeating].versions[0], 99) << "an existing entry is kept";
}

TEST_F(SystemBackupTest, WithoutBackedUpModulesTheSegmentIsEmptyAndOffsetsCleared) {
    ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
    const std::uint32_t pidBefore = m_pid->GetAddress(0);
    for (std::uint16_t moduleId : {kPower, kSeating}) {
        ModuleOf(m_program, moduleId)->SetBackedUp(false);
    }
    m_segment->ModifyFlags(0, 0);
    ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
    EXPECT_EQ(m_segment->GetDataActualSize(), 0u);
    EXPECT_TRUE(m_segment->AllFlagsAreSet(0x08));
    for (int row = 0; row < m_offsets->GetNumRows(); ++row) {
        std::uint32_t cell = 1;
        EXPECT_TRUE(m_offsets->GetEntry(row, 0, cell));
        EXPECT_EQ(cell, 0u) << row;
    }
    EXPECT_EQ(m_pid->GetAddress(0), pidBefore);
}

TEST_F(SystemBackupTest, AMasterWithoutTheBackupTouchesNothing) {
    m_master->SetHasSystemBackup(false);
    const Bytes before = SegmentBytes(*m_segment);
    ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
    EXPECT_EQ(SegmentBytes(*m_segment), before);
    EXPECT_EQ(m_pid->GetAddress(0), 0u);
    MOD_TABLE info;
    EXPECT_TRUE(KP_ProgramMethods::ExtractSystemBackupData(&m_program, info, true));
    EXPECT_TRUE(info.empty());
}

TEST_F(SystemBackupTest, AnOffsetPastTheDataFailsTheUnpacking) {
    ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
    LogCapture log;
    EXPECT_FALSE(KP_ProgramMethods::UnpackBackupData(ModuleOf(m_program, kPower), m_segment,
                                                     m_segment->GetDataActualSize()));
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{"UnpackBackuData: dwOffsetToData >= dwdwSegLen",
                                        "UnpackBackupData: DecomposeBlock() failed"}));
}

} // namespace
