// The whole-module round trip: every block a built module's "File" and "Controller" lists write
// is read back into a freshly built module of the same version and type, and every segment
// comes back byte for byte.
#include "core/model/builder/SampleModules.h"
#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_TransferList.h"
#include "model/items/KM_ItemIterator.h"
#include "model/params/KM_OptionDisplay.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_Table.h"
#include "services/KP_Errors.h"
#include "support/LogCapture.h"
#include "support/RecordingTransferTarget.h"
#include "support/SegmentSnapshot.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using builder_test::BuiltModule;
using builder_test::IdOf;

struct Sample {
    std::uint16_t moduleId;
    std::uint16_t version;
    std::uint16_t type;
};

std::string Describe(const Sample& s) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%04X v%u t%u", s.moduleId, s.version, s.type);
    return text;
}

// Every module, version and type the sample database registers.
std::vector<Sample> SampleModules() {
    KS_ModuleDatabase& database = builder_test::Database();
    std::vector<Sample> samples;
    for (const std::uint16_t moduleId : builder_test::SampleModuleIds()) {
        for (int v = 0; v < database.GetNumVersions(moduleId); ++v) {
            ConversionStrings strings;
            std::uint16_t version = 0;
            if (!database.GetVersionName(moduleId, v, strings, &version)) {
                continue;
            }
            for (int t = 0; t < database.GetNumTypes(moduleId, version); ++t) {
                std::uint16_t type = 0;
                if (database.GetTypeName(moduleId, version, t, strings, &type)) {
                    samples.push_back(Sample{moduleId, version, type});
                }
            }
        }
    }
    return samples;
}

// Moves every display the current mode may edit off its value, to a limit or another option, as
// a technician would; answers how many changed.
int ChangeValuesThroughTheDisplays(KM_Module& module) {
    int changed = 0;
    KM_IsOneOfValidator displays(ITEM_TYPE_DISPLAY_FIRST, ITEM_TYPE_DISPLAY_LAST);
    KM_MapIterator walk(module.GetItemMap());
    walk.SetValidator(&displays);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        auto* display = dynamic_cast<KM_ParamDisplayABC*>(walk.GetCurrentItem());
        std::string current;
        PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
        if (display == nullptr || !display->CanEdit() || !display->GetValue(current, indicator)) {
            continue;
        }
        std::vector<std::string> candidates;
        KM_LimitTexts limits;
        if (display->GetLimits(limits)) {
            candidates = {limits.upper, limits.lower};
        }
        if (const auto* options = dynamic_cast<KM_OptionDisplay*>(display)) {
            for (const OPTION_ENTRY& option : options->GetOptions()) {
                std::string text;
                if (display->FromRawValue(option.value, text)) {
                    candidates.push_back(text);
                }
            }
        }
        for (const std::string& text : candidates) {
            if (text != current && display->SetValue(text)) {
                ++changed;
                break;
            }
        }
    }
    return changed;
}

// What does not come back today, by module and item name, with the reason found; each entry
// must still fail somewhere, so a mend shows up here.
const std::set<std::string> kKnownFailures = {
    // Chunk segments: the check and pad bytes are made in the frame by the write, never in the
    // segment, so a built segment holds zeros where a read one holds the check bytes.
    "0x0100 segment SegMotor",
    "0x0800 segment SegCalibration",
    // A built linkage and NV-attribute table hold no data: a segment that takes the rest of its
    // block is only sized at build, and only the program's linkage set-up fills the linkage
    // table (nothing fills the NV attributes). Their blocks hold nothing else, so they compose
    // as blocks of no bytes, which a block read refuses ("zero length block"). The key
    // configuration still counts the tables' rows, as the controller keeps those tables.
    "0x0800 block BlkLinkage",
    "0x0800 block BlkNVAttr",
};

constexpr std::uint16_t kMaster = builder_test::kSampleMaster;
constexpr std::uint16_t kAddOn = 0xA000;

// Builds with defaults in the program. Only type 0 of the add-on can be written (it has no type
// parameter); its other types are built all the same.
bool BuildInProgram(BuiltModule& module, const Sample& sample, KP_Program* program) {
    if (!module.BuildUntyped(sample.moduleId, sample.version)) {
        return false;
    }
    module->SetProgram(program);
    return module.AddType(sample.type) || (sample.moduleId == kAddOn && sample.type != 0);
}

TEST(ModuleRoundTrip, EveryWrittenBlockReadsBackIntoAFreshModuleByteForByte) {
    const std::vector<Sample> samples = SampleModules();
    ASSERT_GE(samples.size(), 5u);
    // The seating module's type parameter is a link to the master's: it is typed inside a
    // program that holds a master.
    builder_test::ProgramWithMaster program(15, 1);
    ASSERT_EQ(program.Get()->NumModules(), 1);
    std::set<std::string> failures;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(Describe(sample));
        char module[8];
        std::snprintf(module, sizeof module, "0x%04X", sample.moduleId);
        BuiltModule written;
        if (!BuildInProgram(written, sample, program.Get())) {
            ADD_FAILURE() << "the build fails";
            continue;
        }
        EXPECT_GT(ChangeValuesThroughTheDisplays(*written.Get()), 0);
        for (const char* device : {"File", "Controller"}) {
            SCOPED_TRACE(device);
            RecordingTransferTarget target(device);
            target.SelectModule(sample.moduleId, sample.version, KS_TransferIF::eOutput, nullptr);
            std::vector<std::pair<KM_Block*, TRANSFER_ENTRY>> moved;
            KM_IsAValidator lists(ITEM_TYPE_TRANSFER_LIST);
            KM_MapIterator walk(written->GetItemMap());
            walk.SetValidator(&lists);
            for (walk.First(); !walk.IsDone(); walk.Next()) {
                auto* list = dynamic_cast<KM_TransferList*>(walk.GetCurrentItem());
                if (list == nullptr || list->GetDevice() != device) {
                    continue;
                }
                for (int i = 0; i < list->GetNumChildren(); ++i) {
                    const TRANSFER_ENTRY& entry = list->GetEntries()[static_cast<std::size_t>(i)];
                    KM_Block* block = nullptr;
                    // What the list writes and reads back; the program properties, for one,
                    // are only ever written.
                    if (!entry.OutCase || !entry.InCase ||
                        !KM_Block::SafeCast(written->GetItem(list->GetChild(i)), block)) {
                        continue;
                    }
                    std::uint8_t composed[KM_Block::kBufferSize];
                    std::uint32_t length = 0;
                    std::uint32_t sent = 0;
                    if (!block->ComposeBlock(composed, sizeof composed, length)) {
                        continue; // no data after a build (a diagnostic block)
                    }
                    EXPECT_TRUE(block->OutputTransfer(target, composed, length, sent, entry))
                        << block->DebugName();
                    moved.emplace_back(block, entry);
                }
            }
            BuiltModule read;
            ASSERT_TRUE(BuildInProgram(read, sample, program.Get()));
            for (const auto& [block, entry] : moved) {
                KM_Block* fresh = nullptr;
                ASSERT_TRUE(KM_Block::SafeCast(read->GetItem(block->GetID()), fresh));
                std::uint8_t joined[KM_Block::kBufferSize];
                std::uint32_t length = 0;
                std::uint32_t consumed = 0;
                if (!fresh->InputTransfer(target, joined, sizeof joined, length, entry) ||
                    !fresh->DecomposeBlock(joined, length, consumed)) {
                    failures.insert(std::string(module) + " block " + block->DebugName());
                }
            }
            const auto before = SegmentSnapshot(*written.Get());
            const auto after = SegmentSnapshot(*read.Get());
            for (const auto& [id, bytes] : before) {
                const auto found = after.find(id);
                if (found == after.end() || found->second != bytes) {
                    failures.insert(std::string(module) + " segment " +
                                    written->GetItem(id)->DebugName());
                }
            }
        }
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(kKnownFailures.count(failure), 1u) << failure << " does not come back";
    }
    for (const std::string& known : kKnownFailures) {
        EXPECT_EQ(failures.count(known), 1u) << known << " now comes back: take it off the list";
    }
    KP_Errors::GetAdditionalErrorInfo();
}

KM_Table* TableNamed(KM_Module& module, const std::string& publicName) {
    return dynamic_cast<KM_Table*>(module.FindPublicItem(publicName));
}

// A value for every cell that fits the narrowest column (5 bits) and differs from its neighbours.
std::uint32_t Cell(int row, int column) {
    return static_cast<std::uint32_t>(3 * (row + 1) + column);
}

struct KeyTableRows {
    const char* publicName;
    int rows;
};

// The key tables as a program fills them: the MLT and the linkage table with some rows, the NV
// attributes with some words. Their sizes travel in the key configuration, their rows in the
// blocks that end with them; each read sizes the table from the configuration and takes the
// rest of its block.
TEST(ModuleRoundTrip, KeyTablesReadBackAtTheSizesTheKeyConfigurationCarries) {
    const KeyTableRows tables[] = {
        {"PublicMLTTable", 3}, {"PublicLinkageTable", 5}, {"PublicNVAttributesTable", 4}};
    BuiltModule written;
    ASSERT_TRUE(written.BuildUntyped(kMaster, 15) && written.AddType(1));
    for (const KeyTableRows& filled : tables) {
        KM_Table* table = TableNamed(*written.Get(), filled.publicName);
        ASSERT_NE(table, nullptr) << filled.publicName;
        ASSERT_TRUE(table->SizeSegmentToTable(filled.rows)) << filled.publicName;
        for (int row = 0; row < filled.rows; ++row) {
            for (int column = 0; column < table->GetNumColumns(); ++column) {
                ASSERT_TRUE(table->SetEntry(row, column, Cell(row, column)));
            }
        }
    }
    BuiltModule read;
    ASSERT_TRUE(read.BuildUntyped(kMaster, 15) && read.AddType(1));
    for (const char* name : {"BlkKeyConfig", "BlkLinkage", "BlkNVAttr"}) {
        SCOPED_TRACE(name);
        KM_Block* from = written.Item<KM_Block>(IdOf(written, name));
        KM_Block* into = read.Item<KM_Block>(IdOf(read, name));
        ASSERT_TRUE(from != nullptr && into != nullptr);
        std::uint8_t composed[KM_Block::kBufferSize];
        std::uint32_t length = 0;
        std::uint32_t consumed = 0;
        ASSERT_TRUE(from->ComposeBlock(composed, sizeof composed, length));
        LogCapture log(KS_LogType::E);
        EXPECT_TRUE(into->DecomposeBlock(composed, length, consumed))
            << testing::PrintToString(log.CloseToLines());
        EXPECT_EQ(consumed, length);
    }
    for (const KeyTableRows& filled : tables) {
        SCOPED_TRACE(filled.publicName);
        KM_Table* table = TableNamed(*read.Get(), filled.publicName);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetNumRows(), filled.rows);
        for (int row = 0; row < filled.rows; ++row) {
            for (int column = 0; column < table->GetNumColumns(); ++column) {
                std::uint32_t value = 0;
                EXPECT_TRUE(table->GetEntry(row, column, value));
                EXPECT_EQ(value, Cell(row, column)) << "row " << row << " column " << column;
            }
        }
    }
    const auto before = SegmentSnapshot(*written.Get());
    const auto after = SegmentSnapshot(*read.Get());
    for (const char* segment : {"SegKeyConfig", "SegMLT", "SegLinkage", "SegNVAttr"}) {
        const std::uint16_t id = IdOf(written, segment);
        ASSERT_EQ(before.count(id), 1u) << segment;
        EXPECT_FALSE(before.at(id).empty()) << segment;
        EXPECT_EQ(after.at(id), before.at(id)) << segment;
    }
}

} // namespace
