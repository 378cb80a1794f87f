// The simulated modules' memory starts as a new module of their version and type would: each
// block holds its segments' default bytes as the module builder makes them.
#include "SimMemory.h"

#include "model/blocks/KM_Block.h"
#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string kSampleFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";

// A module of the version built with defaults, typed; null when it does not build. A module
// whose type parameter links to another module's cannot store its type alone, but is typed.
KM_Module* BuildTyped(std::uint16_t moduleId, std::uint16_t version, std::uint16_t type) {
    std::uint16_t descriptor[8];
    std::fill(std::begin(descriptor), std::end(descriptor), std::uint16_t{0xFFFF});
    descriptor[0] = version;
    KM_Module* module = nullptr;
    if (!KM_ModuleBuilder::BuildUntypedVersionOfModule(moduleId, descriptor, true, &module)) {
        return nullptr;
    }
    bool invalidValue = false;
    if (!KM_ModuleBuilder::AddTypeSpecificInformationToModule(module, type, true, &invalidValue) &&
        module->GetType() != type) {
        KM_ModuleBuilder::DestroyModule(&module);
    }
    return module;
}

// The default bytes of one segment of a module built with defaults.
std::vector<std::uint8_t> BuiltDefaults(std::uint16_t moduleId, std::uint16_t version,
                                        std::uint16_t type, const std::string& segmentId) {
    KM_Module* module = BuildTyped(moduleId, version, type);
    std::vector<std::uint8_t> bytes;
    if (module == nullptr) {
        ADD_FAILURE() << "module does not build";
        return bytes;
    }
    std::uint16_t id = 0;
    const auto* segment = KM_ModuleBuilder::ResolveItemId(module, segmentId, id)
                              ? dynamic_cast<const KM_Segment*>(module->GetItem(id))
                              : nullptr;
    if (segment != nullptr && segment->HasData()) {
        bytes.assign(segment->Data(), segment->Data() + segment->GetDataActualSize());
    }
    KM_ModuleBuilder::DestroyModule(&module);
    return bytes;
}

} // namespace

// The TQ configuration block (read command 34) is the plain segment "SegConfig": its memory is
// that segment's defaults, which differ by type (the type parameter lies in it).
TEST(SimMemory, BlocksHoldTheBuildersDefaultsOfTheType) {
    std::vector<std::vector<std::uint8_t>> byType;
    for (const std::uint16_t type : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        kvt_sim::SimModule module;
        std::string error;
        ASSERT_TRUE(kvt_sim::LoadModuleMemory(kSampleFolder, 0xFF21, 4, type, module, error))
            << error;
        const kvt_sim::SimBlock* config = module.FindByCommand(34, false);
        ASSERT_NE(config, nullptr);
        const std::vector<std::uint8_t> defaults = BuiltDefaults(0xFF21, 4, type, "SegConfig");
        ASSERT_EQ(defaults.size(), 4u);
        EXPECT_NE(defaults, std::vector<std::uint8_t>(4, 0));
        EXPECT_EQ(config->Composed(), defaults);
        byType.push_back(defaults);
    }
    EXPECT_NE(byType[0], byType[1]);
}

// What the simulator holds is what a module of the tool takes: every block of every QV module,
// in the order the transfer lists name them (the key configuration sizes the adjustables before
// the program block comes), decomposes whole into a module built alike, and every frame is whole
// words, as the module sends them. A segment held other than its handler writes it (a string
// padded to its maximum size before a variable segment) leaves bytes the block cannot place.
TEST(SimMemory, EveryQVBlockDecomposesIntoAModuleOfTheTool) {
    struct Case {
        std::uint16_t moduleId;
        std::uint16_t version;
    };
    for (const Case& c :
         {Case{0x0800, 13}, Case{0x0800, 15}, Case{0x0100, 12}, Case{0x0A00, 3}, Case{0xA000, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.moduleId << " version " << std::dec << c.version);
        kvt_sim::SimModule memory;
        std::string error;
        ASSERT_TRUE(
            kvt_sim::LoadModuleMemory(kSampleFolder, c.moduleId, c.version, 1, memory, error))
            << error;
        KM_Module* module = BuildTyped(c.moduleId, c.version, 1);
        ASSERT_NE(module, nullptr);
        for (const kvt_sim::SimBlock& held : memory.blocks) {
            SCOPED_TRACE(held.name);
            for (const auto& [subBlock, frame] : held.frames) {
                EXPECT_EQ(frame.size() % 2, 0u) << "sub-block " << subBlock;
            }
            std::uint16_t id = 0;
            auto* block = KM_ModuleBuilder::ResolveItemId(module, held.name, id)
                              ? dynamic_cast<KM_Block*>(module->GetItem(id))
                              : nullptr;
            ASSERT_NE(block, nullptr);
            // The program properties are only ever written (their handler reads nothing back);
            // the file-name record of a controller no program was written to is zeros, no record.
            if (held.name == "BlkProgProps" || held.name == "BlkFileRecord") {
                continue;
            }
            const std::vector<std::uint8_t> composed = held.Composed();
            std::uint32_t consumed = 0;
            EXPECT_TRUE(block->DecomposeBlock(
                composed.data(), static_cast<std::uint32_t>(composed.size()), consumed));
            EXPECT_EQ(consumed, composed.size());
        }
        KM_ModuleBuilder::DestroyModule(&module);
    }
}
