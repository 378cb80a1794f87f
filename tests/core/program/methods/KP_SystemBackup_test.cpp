/*
 * Checks how backed-up modules are packed into the master's backup segment and brought back from
 * it. BuildSystemBackupData composes the backup block of each backed-up module in program order,
 * appends it to the segment and lists the module in the same row of two tables, its ID in one and
 * its offset in the other. ExtractSystemBackupData follows those rows back. Offsets are counted
 * from the start of the master's program block, which comes before the segment's data. One fixture
 * uses sample modules from the database, the other makes modules by hand so that sizes and limits
 * can be chosen.
 */
#include "program/methods/KP_SystemBackup.h"

#include "program/methods/KP_OutputPreparation.h"
#include "program/methods/KP_PRNSource.h"

#include "core/program/ProgramFiles.h"
#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_TransferList.h"
#include "model/builder/KM_ModuleBuilder.h"
#include "model/convert/KM_ModuleMethods.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_PublicItems.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"
#include "model/segments/KM_Table.h"
#include "program/KP_Program.h"
#include "support/LogCapture.h"
#include "support/ModuleItems.h"
#include "support/RecordingTransferTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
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
    // The program owns the module from here on. The slot is emptied so that the local BuiltModule
    // does not free it when the function returns.
    KM_Module* built = module.Get();
    *module.Slot() = nullptr;
    bool invalid = false;
    return KM_ModuleBuilder::AddTypeSpecificInformationToModule(built, type, true, &invalid);
}

template <typename Item> Item* Public(KM_Module* module, const char* publicName) {
    // The cast is not checked: the caller has to name the type the public item really has. A null
    // module gives null, so a failed lookup can be passed straight in.
    return module == nullptr ? nullptr : static_cast<Item*>(module->FindPublicItem(publicName));
}

KM_Module* ModuleOf(const KP_Program& program, std::uint16_t moduleId) {
    KM_Module* module = nullptr;
    return program.GetModulePtrByModID(moduleId, &module) ? module : nullptr;
}

Bytes Composed(KM_Block& block) {
    // The buffer is as large as the whole backup may be and is cut to the bytes written. A failure
    // comes back as an empty vector.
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
        // The sample modules are built from this database, so it must be ready before the first
        // AddBuilt.
        program_files_test::ProgramDatabase();
        // The order of these calls is the program's order, which fixes the rows: power gets row 0
        // and seating row 1. ZEMA stands between them, so a build that counted the modules it
        // skips would put seating in the wrong row.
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
    // These point into the master, which m_program owns.
    KM_Module* m_master = nullptr;
    KM_Segment* m_segment = nullptr;
    KM_Table* m_pid = nullptr;
    KM_Table* m_offsets = nullptr;
};

TEST_F(SystemBackupTest, PacksTheBackedUpModulesBehindTheProgramBlockAndListsThem) {
    ASSERT_TRUE(m_master->HasSystemBackup());
    // Composed before the build, so the expected bytes come from the modules and not from the
    // segment under test.
    const Bytes power = Composed(BackupBlock(kPower));
    const Bytes seating = Composed(BackupBlock(kSeating));
    ASSERT_FALSE(power.empty());
    ASSERT_FALSE(seating.empty());
    const std::uint32_t base = ProgramBlockSize();
    // An odd length is rounded up by one byte, 41 to 42 for example, so that the next module
    // starts on an even byte.
    const std::uint32_t powerRoom = static_cast<std::uint32_t>(power.size() + power.size() % 2);

    LogCapture log;
    ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
    const auto lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "BuildSystemBackupData: added ModID=0x0100 to SystemBackup"));
    EXPECT_TRUE(Contains(lines, "BuildSystemBackupData: added ModID=0x0a00 to SystemBackup"));

    EXPECT_EQ(m_pid->GetAddress(0), kPower);
    EXPECT_EQ(m_pid->GetAddress(1), kSeating);
    // The first module lies right behind the program block, so its offset is the block's size. The
    // column holds words, and GetWordOffset gives bytes.
    EXPECT_EQ(m_offsets->GetWordOffset(0), base);
    EXPECT_EQ(m_offsets->GetWordOffset(1), base + powerRoom);
    EXPECT_TRUE(m_segment->AllFlagsAreSet(0x08));
    // The segment does not hold the program block itself: an offset of base + n is byte n of these
    // bytes. The padding after power is part of the expected content, as a zero.
    Bytes expected = power;
    expected.resize(powerRoom, 0);
    expected.insert(expected.end(), seating.begin(), seating.end());
    expected.resize(expected.size() + expected.size() % 2, 0);
    EXPECT_EQ(SegmentBytes(*m_segment), expected);
}

TEST_F(SystemBackupTest, PreparingTheProgramForOutputRebuildsTheBackup) {
    // Clears what might be there, so that the backup found below was made by this call.
    m_segment->ResetData();
    KP_FixedPRNSource draws({0x1234});
    KP_PRNSourceScope source(draws);

    LogCapture log;
    KP_ProgramMethods::UpdateProgramForOutput(&m_program, nullptr, false);
    const auto lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "BuildSystemBackupData: added ModID=0x0100 to SystemBackup"));
    EXPECT_TRUE(Contains(lines, "BuildSystemBackupData: added ModID=0x0a00 to SystemBackup"));
    EXPECT_EQ(m_pid->GetAddress(1), kSeating);
    // Taken after the preparation, which gives the seating module's positions block its PRN.
    const Bytes seating = Composed(BackupBlock(kSeating));
    // The search accepts seating's data at any place; the exact offsets are checked in the test
    // before.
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
    // Makes sure that the data really is gone. If forgetting changed nothing, the comparison after
    // the unpacking would pass without a restore.
    ASSERT_NE(Composed(BackupBlock(kPower)), power);
    ASSERT_NE(Composed(BackupBlock(kSeating)), seating);

    MOD_TABLE info;
    // An entry with version 99 is there beforehand, to show that extraction restores seating's
    // data but does not overwrite what the table already says of the module.
    MOD_INFO kept = MakeProtocolModInfo(99);
    info[kSeating] = kept;
    LogCapture log;
    ASSERT_TRUE(KP_ProgramMethods::ExtractSystemBackupData(&m_program, info, true));
    const auto lines = log.CloseToLines();
    // The version logged is the first byte of the module's backup block.
    EXPECT_TRUE(Contains(lines, "ExtractSystemBackupData: ModID=0x0100 Ver=" +
                                    std::to_string(power[0]) + " Type=253"));
    EXPECT_TRUE(Contains(lines, "ExtractSystemBackupData: ModID=0x0a00 Ver=" +
                                    std::to_string(seating[0]) + " Type=253"));
    EXPECT_EQ(Composed(BackupBlock(kPower)), power);
    EXPECT_EQ(Composed(BackupBlock(kSeating)), seating);

    // The master and the ZEMA module are in the program but have no data in the backup, so they
    // are not listed.
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[kPower].versions[0], power[0]);
    EXPECT_EQ(info[kPower].versions[7], 0xFFFF);
    EXPECT_EQ(info[kPower].type, 253);
    EXPECT_EQ(info[kSeating].versions[0], 99) << "an existing entry is kept";
}

// The blocks of the module's program as a file holds them, in list order.
std::vector<KM_Block*> ProgramBlocks(KM_Module& module) {
    RecordingTransferTarget file("File");
    KM_TransferList* list = nullptr;
    std::vector<KM_Block*> blocks;
    // No list gives an empty result, which the caller must treat as a failure, or its loops would
    // check nothing.
    if (!KM_ModuleMethods::FindTransferList(&module, &file, TRANSFER_CLASS_PROG, &list)) {
        return blocks;
    }
    for (int index = 0; index < list->GetNumChildren(); ++index) {
        KM_Block* block = nullptr;
        if (KM_Block::SafeCast(module.GetItem(list->GetChild(index)), block)) {
            blocks.push_back(block);
        }
    }
    return blocks;
}

// Gives every segment the blocks hold directly a pattern of its own, so that no block's data
// looks like the zeros a forgotten segment keeps.
void FillWithPatterns(const std::vector<KM_Block*>& blocks) {
    // A segment starts 0x22 above the one before: the first holds 0x11, 0x12, 0x13 and so on, and
    // the second begins with 0x33, so data restored into the wrong segment is noticed. The sums
    // wrap at 256.
    std::uint8_t seed = 0x11;
    for (KM_Block* block : blocks) {
        for (int i = 0; i < block->GetNumChildren(); ++i) {
            auto* segment = dynamic_cast<KM_Segment*>(block->GetPointerToItem(block->GetChild(i)));
            if (segment == nullptr) {
                continue;
            }
            // A string holds nothing after a build: it is given its whole room.
            ASSERT_TRUE(segment->SetDataActualSize(segment->GetMaxSize()));
            Bytes pattern(segment->GetDataActualSize());
            for (std::size_t b = 0; b < pattern.size(); ++b) {
                pattern[b] = static_cast<std::uint8_t>(seed + b);
            }
            // A string ends in its NUL.
            pattern.back() = 0;
            ASSERT_TRUE(
                segment->SetData(pattern.data(), static_cast<std::uint32_t>(pattern.size())));
            seed = static_cast<std::uint8_t>(seed + 0x22);
        }
    }
}

// The first read after log-on takes a backed-up module from the master's backup alone, so in
// every version the backup must bring back every block of the module's program.
TEST(SampleSystemBackup, EachBackedUpModuleGetsBackEveryProgramBlockInEveryVersion) {
    program_files_test::ProgramDatabase();
    struct Case {
        std::uint16_t moduleId;
        std::uint16_t version;
    };
    const Case cases[] = {{kPower, 11}, {kPower, 12}, {kSeating, 2}, {kSeating, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.moduleId << " version " << std::dec << c.version);
        KP_Program program;
        ASSERT_TRUE(AddBuilt(program, kQvMaster, 15, 1));
        ASSERT_TRUE(AddBuilt(program, c.moduleId, c.version, 1));
        KM_Module& module = *ModuleOf(program, c.moduleId);
        // Set by hand, so that the module takes part whatever its version's own data says.
        module.SetBackedUp(true);
        const std::vector<KM_Block*> blocks = ProgramBlocks(module);
        ASSERT_FALSE(blocks.empty());
        // A failed ASSERT in the helper only leaves the helper. This wrapper stops the test as
        // well.
        ASSERT_NO_FATAL_FAILURE(FillWithPatterns(blocks));
        std::vector<Bytes> written;
        for (KM_Block* block : blocks) {
            written.push_back(Composed(*block));
            ASSERT_FALSE(written.back().empty()) << block->DebugName();
        }
        ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&program));
        ForgetData(module);

        MOD_TABLE info;
        ASSERT_TRUE(KP_ProgramMethods::ExtractSystemBackupData(&program, info, true));
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // A segment that the backup block does not cover is still zero here, and the block
            // that holds it no longer matches.
            EXPECT_EQ(Composed(*blocks[i]), written[i]) << blocks[i]->DebugName();
        }
    }
}

TEST_F(SystemBackupTest, WithoutBackedUpModulesTheSegmentIsEmptyAndOffsetsCleared) {
    // Fills the tables first, so the second build has old rows to deal with.
    ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
    const std::uint32_t pidBefore = m_pid->GetAddress(0);
    for (std::uint16_t moduleId : {kPower, kSeating}) {
        ModuleOf(m_program, moduleId)->SetBackedUp(false);
    }
    // Clears the flags, so that 0x08 found afterwards was set by the second build.
    m_segment->ModifyFlags(0, 0);
    ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
    EXPECT_EQ(m_segment->GetDataActualSize(), 0u);
    EXPECT_TRUE(m_segment->AllFlagsAreSet(0x08));
    for (int row = 0; row < m_offsets->GetNumRows(); ++row) {
        // Starts at 1, so a read that writes nothing does not look like a cleared cell.
        std::uint32_t cell = 1;
        EXPECT_TRUE(m_offsets->GetEntry(row, 0, cell));
        EXPECT_EQ(cell, 0u) << row;
    }
    // Only the offsets are cleared. The PID row goes on naming its module, so an ID there does not
    // prove that the module has backed-up data.
    EXPECT_EQ(m_pid->GetAddress(0), pidBefore);
}

TEST_F(SystemBackupTest, AMasterWithoutTheBackupTouchesNothing) {
    // With this switched off both directions succeed without doing any work: the segment keeps its
    // bytes, PID row 0 stays free and extraction lists nothing.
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
    // The offset equals the length of the data, so it is the first one out of range.
    EXPECT_FALSE(KP_ProgramMethods::UnpackBackupData(ModuleOf(m_program, kPower), m_segment,
                                                     m_segment->GetDataActualSize()));
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{"UnpackBackuData: dwOffsetToData >= dwdwSegLen",
                                        "UnpackBackupData: DecomposeBlock() failed"}));
}

// A ZEMA linkage written into the master's tables as the facade's ZEMA command writes it: the
// first free PID row names the ZEMA module (0x0500, its ID shifted right by 5) with the
// not-critical flag, and the first free 466 row links that PID row's NV 0x10 to the master's
// 0x19. The backup then rewrites PID rows 0 to r - 1 with the backed-up modules in program
// order, whatever those rows held, while 466 rows keep naming PID rows by number.
TEST_F(SystemBackupTest, AZemaLinkageInAPIDRowTheBackupReusesNamesABackedUpModuleAfterwards) {
    struct Case {
        const char* what;
        bool backupBuiltFirst;
        std::uint32_t zemaRow;
        std::uint32_t senderAfterBuild;
    };
    const Case cases[] = {
        // A fresh program: every PID row is free, ZEMA takes row 0, which the backup gives to
        // the power module; the 466 row now names the power module as its sender.
        {"fresh tables", false, 0, kPower},
        // The backup was built before: rows 0 and 1 hold the backed-up modules, ZEMA takes row
        // 2, which the backup leaves alone.
        {"backup built before", true, 2, kZema},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases run on the same fixture, so rows left by the case before are cleared first.
        for (int row = 0; row < m_pid->GetNumRows(); ++row) {
            ASSERT_TRUE(m_pid->ClearRowOfThree(row));
        }
        KM_Table* table466 = Public<KM_Table>(m_master, "Public466Table");
        ASSERT_NE(table466, nullptr);
        for (int row = 0; row < table466->GetNumRows(); ++row) {
            ASSERT_TRUE(table466->ClearRowOfThree(row));
        }
        if (c.backupBuiltFirst) {
            ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
        }
        // An address of 0 marks a free row. After a build rows 0 and 1 are taken, which leaves row
        // 2.
        std::uint32_t zemaRow = 0;
        while (m_pid->GetAddress(static_cast<int>(zemaRow)) != 0) {
            ++zemaRow;
        }
        ASSERT_EQ(zemaRow, c.zemaRow);
        ASSERT_TRUE(m_pid->SetEntry(static_cast<int>(zemaRow), 0, 0x0500));
        ASSERT_TRUE(m_pid->SetEntry(static_cast<int>(zemaRow), 1, 1));
        // The row number is stored, not the module's ID. That is why the link changes its sender
        // when the PID row is given to another module.
        ASSERT_TRUE(table466->SetEntry(0, 0, zemaRow));
        ASSERT_TRUE(table466->SetEntry(0, 1, 0x10));
        ASSERT_TRUE(table466->SetEntry(0, 2, 0x19));
        // The address is the stored value shifted back: 0x0500 shifted left by 5 is 0xA000.
        ASSERT_EQ(m_pid->GetAddress(static_cast<int>(zemaRow)), kZema);

        ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(&m_program));
        std::uint32_t pidRow = 0;
        ASSERT_TRUE(table466->GetEntry(0, 0, pidRow));
        EXPECT_EQ(pidRow, zemaRow);
        // In the first case row 0 now reads 0x0100 instead of 0xA000, although the 466 row still
        // holds the same number. In the second case row 2 still reads 0xA000.
        EXPECT_EQ(m_pid->GetAddress(static_cast<int>(pidRow)), c.senderAfterBuild);
        // The ZEMA module's not-critical flag stays with the row, whoever it names now.
        EXPECT_TRUE(m_pid->HasColumn1(static_cast<int>(pidRow)));
    }
}

// Modules made by hand, so that the sizes of the backed-up data are chosen: segments of a
// fixed-length handler under blocks without framing compose to exactly their bytes.
class HandBuiltBackup : public testing::Test {
protected:
    static constexpr std::uint16_t kHandler = 100;
    static constexpr std::uint16_t kMasterId = 0x0800;
    static constexpr std::uint16_t kFirstId = 0x0100;
    static constexpr std::uint16_t kSecondId = 0x0A00;

    // The master keeps the backup behind a program block of programBlockSize bytes; its offset
    // table's column is offsetBits wide.
    KM_Module* AddMaster(std::uint32_t programBlockSize, std::uint8_t offsetBits = 16) {
        KM_Module* master = AddModule(kMasterId);
        const std::uint16_t isMaster = 1;
        EXPECT_TRUE(master->SetModuleProperty(KP_Program::kMasterProperty, &isMaster, 1));
        master->SetHasSystemBackup(true);
        // Two bytes more than the backup may have, so that a test can set a size past the limit
        // and meet the packing's own check rather than the segment's.
        m_backup = module_items::AddSegment(*master, 10, KP_ProgramMethods::kSystemBackupSize + 2);
        // Eight rows of 2 bytes fill the 16 bytes of segments 11 and 12.
        module_items::AddSegment(*master, 11, 16);
        module_items::AddSegment(*master, 12, 16);
        // The ID is kept without its low 5 bits, so 11 of its 16 bits are enough: 0x0A00 is stored
        // as 0x50.
        m_pid = module_items::AddTable(*master, 13, 11, 8, 2, {{1, 0, 11}});
        m_offsets = module_items::AddTable(*master, 14, 12, 8, 2, {{1, 0, offsetBits}});
        EXPECT_TRUE(m_backup != nullptr && m_pid != nullptr && m_offsets != nullptr);
        EXPECT_TRUE(m_pid->SizeSegmentToTable(8) && m_offsets->SizeSegmentToTable(8));
        AddBlock(*master, 20, Bytes(programBlockSize, 0x33));
        Publish(*master, "PublicSystemBackupSegment", 10);
        Publish(*master, "PublicPIDTable", 13);
        Publish(*master, "PublicOffsetTable", 14);
        Publish(*master, "PublicMasterProgramBlock", 21);
        return master;
    }

    // A backed-up module whose backup block is the bytes.
    KM_Module* AddBackedUp(std::uint16_t moduleId, const Bytes& bytes) {
        KM_Module* module = AddModule(moduleId);
        module->SetBackedUp(true);
        AddBlock(*module, 20, bytes);
        Publish(*module, "PublicModuleBackupBlock", 21);
        return module;
    }

    static Bytes Data(std::uint8_t version, std::size_t size) {
        Bytes bytes(size);
        for (std::size_t index = 0; index < size; ++index) {
            // Counts up from 0x40, so that data moved by a byte is noticed. The first byte is then
            // replaced by the version: Data(7, 4) is 07 41 42 43.
            bytes[index] = static_cast<std::uint8_t>(0x40 + index);
        }
        bytes[0] = version;
        return bytes;
    }

    static KM_Segment& SegmentOf(KM_Module& module) {
        return *static_cast<KM_Segment*>(module.GetItem(20));
    }

    // Held by pointer so that a case can begin with a new program. The pointers below belong to
    // the old one until AddMaster sets them again.
    std::unique_ptr<KP_Program> m_program = std::make_unique<KP_Program>();
    KM_Segment* m_backup = nullptr;
    KM_Table* m_pid = nullptr;
    KM_Table* m_offsets = nullptr;

private:
    KM_Module* AddModule(std::uint16_t moduleId) {
        auto* module = new KM_Module;
        module->SetModuleID(moduleId);
        // The program takes ownership only when it accepts the module, so a refused one is deleted
        // here.
        if (!m_program->AddModule(module)) {
            delete module;
            ADD_FAILURE() << "module refused";
            return nullptr;
        }
        // The segments name their handler by ID, so a module needs one of its own before a segment
        // is added.
        auto handler = std::make_unique<KM_StdHandler>();
        handler->InitItem(module, kHandler);
        EXPECT_TRUE(module->AddItem(std::move(handler)));
        return module;
    }

    // Segment 20 of the bytes under block 21.
    static void AddBlock(KM_Module& module, std::uint16_t segmentId, const Bytes& bytes) {
        auto segment =
            std::make_unique<KM_Segment>(kHandler, static_cast<std::uint32_t>(bytes.size()), false);
        segment->InitItem(&module, segmentId);
        // Taken before the move, since the unique_ptr is empty afterwards. The segment lives on in
        // the module.
        KM_Segment& added = *segment;
        ASSERT_TRUE(module.AddItem(std::move(segment)));
        ASSERT_TRUE(added.SetDataActualSize(static_cast<std::uint32_t>(bytes.size())));
        ASSERT_TRUE(bytes.empty() ||
                    added.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        added.ModifyFlags(0xFFFF, 0x08);
        auto block = std::make_unique<KM_Block>();
        block->InitItem(&module, static_cast<std::uint16_t>(segmentId + 1));
        block->AddChild(segmentId);
        ASSERT_TRUE(module.AddItem(std::move(block)));
    }

    static void Publish(KM_Module& module, const char* publicName, std::uint16_t targetId) {
        ASSERT_TRUE(
            module.AddItemWithNewID(std::make_unique<KM_PublicTarget>(publicName, targetId)));
    }
};

// Each module's data starts on an even byte, since its offset is kept in words: a block of odd
// length is followed by one zero byte.
TEST_F(HandBuiltBackup, OffsetsCountFromTheProgramBlockAndExtractionFindsEachVersionByte) {
    struct Case {
        std::size_t firstLength;
        std::uint16_t secondOffset;
        std::uint32_t secondAt;
    };
    // With 40 bytes the second module is at 300 + 40 = 340. With 41 a zero follows, so it is at
    // 300 + 42 = 342, which is byte 42 of the segment.
    for (const Case c : {Case{40, 340, 40}, Case{41, 342, 42}}) {
        SCOPED_TRACE(c.firstLength);
        m_program = std::make_unique<KP_Program>();
        AddMaster(300);
        KM_Module* first = AddBackedUp(kFirstId, Data(7, c.firstLength));
        KM_Module* second = AddBackedUp(kSecondId, Data(9, 20));
        ASSERT_TRUE(KP_ProgramMethods::BuildSystemBackupData(m_program.get()));
        EXPECT_EQ(m_pid->GetAddress(0), kFirstId);
        EXPECT_EQ(m_pid->GetAddress(1), kSecondId);
        EXPECT_EQ(m_offsets->GetWordOffset(0), 300);
        EXPECT_EQ(m_offsets->GetWordOffset(1), c.secondOffset);
        Bytes expected = Data(7, c.firstLength);
        expected.resize(c.secondAt, 0);
        const Bytes secondData = Data(9, 20);
        expected.insert(expected.end(), secondData.begin(), secondData.end());
        EXPECT_EQ(SegmentBytes(*m_backup), expected);

        // Forget both modules' data; unpacking brings it back from where the offsets say.
        SegmentOf(*first).ResetData();
        SegmentOf(*second).ResetData();
        MOD_TABLE info;
        LogCapture log;
        ASSERT_TRUE(KP_ProgramMethods::ExtractSystemBackupData(m_program.get(), info, true));
        EXPECT_EQ(log.CloseToLines(), (std::vector<std::string>{
                                          "ExtractSystemBackupData: ModID=0x0100 Ver=7 Type=253",
                                          "ExtractSystemBackupData: ModID=0x0a00 Ver=9 Type=253"}));
        EXPECT_EQ(info[kFirstId].versions[0], 7);
        EXPECT_EQ(info[kSecondId].versions[0], 9);
        EXPECT_EQ(SegmentBytes(SegmentOf(*first)), Data(7, c.firstLength));
        EXPECT_EQ(SegmentBytes(SegmentOf(*second)), secondData);
    }
}

TEST_F(HandBuiltBackup, AnOddProgramBlockFailsTheBuild) {
    AddMaster(301);
    AddBackedUp(kFirstId, Data(7, 40));
    LogCapture log;
    // 301 bytes cannot be given in whole words, so no module could get a correct offset. The build
    // gives up before it writes a row, and PID row 0 stays 0.
    EXPECT_FALSE(KP_ProgramMethods::BuildSystemBackupData(m_program.get()));
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{"BuildSystemBackupData: MasterProgramBlock size 301 is odd",
                                        "BuildSystemBackupData: failed"}));
    EXPECT_EQ(m_pid->GetAddress(0), 0u);
}

// An offset cut to its column would unpack the module from another module's bytes.
TEST_F(HandBuiltBackup, AnOffsetTheOffsetTableCannotHoldFailsTheBuild) {
    // An 8-bit column ends at 255, while an offset of 600 bytes is 300 words.
    AddMaster(600, 8);
    AddBackedUp(kFirstId, Data(7, 40));
    LogCapture log;
    EXPECT_FALSE(KP_ProgramMethods::BuildSystemBackupData(m_program.get()));
    // The lines run from the inside out: the table refuses the cell, the listing names the module
    // and its offset in bytes, and the build reports the failure. Table 0x000E is the offset
    // table, ID 14.
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{
                  "SetEntry: table 0x000E (<null>) row 0 col 0 cannot hold 300",
                  "BuildSystemBackupData: unable to list ModID=0x0100 at offset 600",
                  "BuildSystemBackupData: failed"}));
}

TEST_F(HandBuiltBackup, ABackupThatWouldOutgrowItsBufferFailsThePacking) {
    AddMaster(300);
    KM_Module* first = AddBackedUp(kFirstId, Data(7, 40));
    struct Case {
        std::uint32_t packed;
        const char* line;
    };
    // One byte past the limit is refused before any composing. With 20 bytes left there is still
    // room to start, but the 40-byte block does not fit, so the composing itself fails.
    const Case cases[] = {
        {KP_ProgramMethods::kSystemBackupSize + 1, "PackBackuData: BackupBuffer not big enough"},
        {KP_ProgramMethods::kSystemBackupSize - 20, "PackBackuData: ComposeBlock() failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Setting the size alone makes the segment look packed up to that point, so no other
        // modules are needed.
        ASSERT_TRUE(m_backup->SetDataActualSize(c.packed));
        LogCapture log;
        EXPECT_FALSE(KP_ProgramMethods::PackBackupData(first, m_backup));
        const std::vector<std::string> lines = log.CloseToLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
        // A failed packing must leave the size as it was, so that the data packed earlier still
        // ends in the same place.
        EXPECT_EQ(m_backup->GetDataActualSize(), c.packed);
    }
}

} // namespace
