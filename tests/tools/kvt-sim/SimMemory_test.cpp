// The simulated modules' memory starts as a new module of their version and type would: each
// block holds its segments' default bytes as the module builder makes them.
#include "SimMemory.h"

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

// The default bytes of one segment of a module built with defaults.
std::vector<std::uint8_t> BuiltDefaults(std::uint16_t moduleId, std::uint16_t version,
                                        std::uint16_t type, const std::string& segmentId) {
    std::uint16_t descriptor[8];
    std::fill(std::begin(descriptor), std::end(descriptor), std::uint16_t{0xFFFF});
    descriptor[0] = version;
    KM_Module* module = nullptr;
    std::vector<std::uint8_t> bytes;
    if (!KM_ModuleBuilder::BuildUntypedVersionOfModule(moduleId, descriptor, true, &module)) {
        ADD_FAILURE() << "module does not build";
        return bytes;
    }
    bool invalidValue = false;
    EXPECT_TRUE(KM_ModuleBuilder::AddTypeSpecificInformationToModule(module, type, true,
                                                                     &invalidValue));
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
