// Changes made to the simulated memory through the data model: the QV master's system backup
// and the set command, read back as the program layer reads a controller.
#include "SimModel.h"
#include "Simulator.h"

#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ParamABC.h"
#include "program/KP_Program.h"
#include "program/methods/KP_SystemBackup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sim_model_test {

// Checks that edits to simulated module memory survive a round trip: memory is loaded, changed by
// AddSystemBackup or SetPublicParameter, then rebuilt into a program model and queried there.
// LoadSystem supplies the memory, ModelProgram is the reading side, and ComposedBlocks takes
// snapshots that show which blocks an edit touched. The edits work in place on the loaded modules,
// so a snapshot for comparison has to be taken before the edit. The last test drives the same
// change through the simulator's console instead of calling the function.
const std::string kSampleFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";

// The field order matters: the brace lists below give the id first, and LoadSystem unpacks the
// pair by position.
struct ModuleVersion {
    std::uint16_t id;
    std::uint16_t version;
};
const std::vector<ModuleVersion> kQvSystem = {{0x0800, 15}, {0x0100, 12}, {0x0A00, 3}, {0xA000, 1}};

// Loads each listed module as type 1 and keeps the list's order, so front() is the first module
// named. A failed load is recorded as a test failure but does not stop the loop.
std::vector<kvt_sim::SimModule> LoadSystem(const std::vector<ModuleVersion>& system) {
    std::vector<kvt_sim::SimModule> modules;
    for (const auto& [id, version] : system) {
        kvt_sim::SimModule module;
        std::string error;
        EXPECT_TRUE(kvt_sim::LoadModuleMemory(kSampleFolder, id, version, 1, module, error))
            << error;
        modules.push_back(std::move(module));
    }
    return modules;
}

// A program holding the model of the memory, as a read of the controller would fill it.
class ModelProgram {
public:
    // The program takes over the module when AddModule succeeds; a refused one still belongs to
    // this constructor and is destroyed here. The block names that ModelOfMemory fills in are not
    // needed.
    explicit ModelProgram(const kvt_sim::SimModule& memory) {
        std::set<std::string> blocks;
        std::string error;
        KM_Module* module = kvt_sim::ModelOfMemory(kSampleFolder, memory, blocks, error);
        EXPECT_NE(module, nullptr) << error;
        if (module != nullptr && !m_program.AddModule(module)) {
            KM_ModuleBuilder::DestroyModule(&module);
        }
    }
    KP_Program& Program() { return m_program; }
    // Index 0 is the one module the constructor added, so this may be called only after that
    // succeeded. The reference points into m_program and must not outlive this object.
    KM_Module& Module() {
        KM_Module* module = nullptr;
        EXPECT_TRUE(m_program.GetModulePtr(0, module));
        return *module;
    }
    // The modules the master's backup lists, with their versions.
    std::map<std::uint16_t, std::uint16_t> BackedUpModules() {
        // Extraction has to succeed even when no backup is held; the list is then simply empty.
        // Only the first version entry of each module is compared.
        MOD_TABLE listed;
        EXPECT_TRUE(KP_ProgramMethods::ExtractSystemBackupData(&m_program, listed, false));
        std::map<std::uint16_t, std::uint16_t> versions;
        for (const auto& [id, info] : listed) {
            versions[id] = info.versions[0];
        }
        return versions;
    }

private:
    KP_Program m_program;
};

// Keyed by block number, so two snapshots compare block by block whatever order the memory holds
// them in.
std::map<std::uint16_t, std::vector<std::uint8_t>>
ComposedBlocks(const kvt_sim::SimModule& memory) {
    std::map<std::uint16_t, std::vector<std::uint8_t>> blocks;
    for (const auto& block : memory.blocks) {
        blocks[block.block] = block.Composed();
    }
    return blocks;
}

// Takes two digits at a time in either case: "A1b2" gives A1, B2. An odd last digit would be
// dropped, so callers pass whole pairs.
std::vector<std::uint8_t> HexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at + 1 < text.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

// Returns a reference into the vector, so changes reach the caller's memory. An absent id fails
// the test and yields the first module, which requires a list that is not empty.
kvt_sim::SimModule& ModuleOf(std::vector<kvt_sim::SimModule>& modules, std::uint16_t id) {
    for (auto& module : modules) {
        if (module.id == id) {
            return module;
        }
    }
    ADD_FAILURE() << "no module " << id;
    return modules.front();
}

TEST(SimModel, TheDefaultMasterKeepsNoBackup) {
    auto modules = LoadSystem(kQvSystem);
    EXPECT_TRUE(ModelProgram(ModuleOf(modules, 0x0800)).BackedUpModules().empty())
        << "without it a read would learn the master alone";
}

TEST(SimModel, TheMasterBacksUpTheModulesThatTakePart) {
    struct Case {
        const char* what;
        std::vector<ModuleVersion> system;
        std::map<std::uint16_t, std::uint16_t> listed;
    };
    // The second case loads version 11 of 0x0100 to show that the listed version comes from the
    // loaded module. The master never lists itself, so alone it gives an empty list, and adding
    // the backup still succeeds.
    const std::vector<Case> cases = {
        {"the sample system: 0xA000 is not backed up", kQvSystem, {{0x0100, 12}, {0x0A00, 3}}},
        {"another version of a module", {{0x0800, 15}, {0x0100, 11}, {0xA000, 1}}, {{0x0100, 11}}},
        {"the master alone", {{0x0800, 15}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto modules = LoadSystem(c.system);
        std::string error;
        ASSERT_TRUE(kvt_sim::AddSystemBackup(kSampleFolder, modules, error)) << error;
        EXPECT_EQ(ModelProgram(ModuleOf(modules, 0x0800)).BackedUpModules(), c.listed);
    }
}

TEST(SimModel, TheBackupChangesTheMastersSystemBlockAlone) {
    auto modules = LoadSystem(kQvSystem);
    std::map<std::uint16_t, std::map<std::uint16_t, std::vector<std::uint8_t>>> before;
    for (const auto& module : modules) {
        before[module.id] = ComposedBlocks(module);
    }
    std::string error;
    ASSERT_TRUE(kvt_sim::AddSystemBackup(kSampleFolder, modules, error)) << error;
    for (const auto& module : modules) {
        const auto after = ComposedBlocks(module);
        for (const auto& [block, bytes] : after) {
            const bool systemBlock = module.id == 0x0800 && block == 0x08;
            // Compares two truth values, so it checks both directions: block 0x08 of the master
            // must differ, and any other block that differs is a failure.
            EXPECT_EQ(bytes != before[module.id][block], systemBlock)
                << "module " << module.id << " block " << block;
        }
    }
}

TEST(SimModel, SetChangesTheParameterThroughTheModel) {
    struct Case {
        const char* publicName;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"PublicSerialNumber", "3132333435363738"},
        {"PublicSerialNumber", "A1b2"},
        {"PublicProgramFlagsParam", "42405"},
        {"PublicProgramFlagsParam", "21930"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.publicName) + " " + c.value);
        auto modules = LoadSystem({{0x0800, 15}});
        std::string error;
        ASSERT_TRUE(kvt_sim::SetPublicParameter(kSampleFolder, modules.front(), c.publicName,
                                                c.value, error))
            << error;
        // Named rather than temporary, because the item found below belongs to the module this
        // program holds.
        ModelProgram read(modules.front());
        KM_ItemABC* item = read.Module().FindPublicItem(c.publicName);
        ASSERT_NE(item, nullptr);
        // The item type decides how the value is read back: raw bytes for a data parameter, a
        // number for a value parameter.
        if (item->GetItemType() == ITEM_TYPE_DATA_PARAM) {
            std::uint8_t bytes[32] = {};
            std::uint32_t size = 0;
            PARAM_CHANGE_INDICATOR indicator{};
            ASSERT_TRUE(
                static_cast<KM_DataParam*>(item)->GetData(bytes, sizeof bytes, size, indicator));
            const std::vector<std::uint8_t> expected = HexBytes(c.value);
            // The field may be longer than the value given. The size check comes first so that the
            // comparison stays within the bytes read; for "A1b2" the first two bytes must match
            // and the remainder must be zero.
            ASSERT_GE(size, expected.size());
            EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + expected.size()), expected);
            for (std::uint32_t i = static_cast<std::uint32_t>(expected.size()); i < size; ++i) {
                EXPECT_EQ(bytes[i], 0) << "the rest of the field is cleared";
            }
        } else {
            KM_ValueParamABC* param = nullptr;
            ASSERT_TRUE(KM_ValueParamABC::SafeCast(item, param));
            std::uint32_t value = 0;
            ASSERT_TRUE(param->GetValue(value));
            EXPECT_EQ(value, std::stoul(c.value));
        }
    }
}

TEST(SimModel, SetKeepsWhatTheToolWroteIntoOtherBlocks) {
    auto modules = LoadSystem({{0x0800, 15}});
    kvt_sim::SimModule& master = modules.front();
    // A block as a write of the tool left it: the memory is no longer the model's default.
    kvt_sim::SimBlock* program = master.FindBlock(0x07);
    ASSERT_NE(program, nullptr);
    std::vector<std::uint8_t> written = program->Composed();
    // An exclusive-or with a non-zero value changes the byte whatever it held, so the stored block
    // surely differs from its default.
    written.back() ^= 0x5A;
    program->StoreComposed(written);
    // Taken after the altered block is stored: if the set command rebuilt the memory from
    // defaults, block 0x07 would revert and show up as changed below.
    const auto before = ComposedBlocks(master);

    std::string error;
    ASSERT_TRUE(
        kvt_sim::SetPublicParameter(kSampleFolder, master, "PublicSerialNumber", "77", error))
        << error;
    const auto after = ComposedBlocks(master);
    for (const auto& [block, bytes] : after) {
        EXPECT_EQ(bytes != before.at(block), block == 0x01) << "block " << block;
    }
}

TEST(SimModel, SetRefusesWhatTheParameterCannotHold) {
    struct Case {
        const char* publicName;
        const char* value;
        const char* said;
    };
    // Format and capacity are refused separately. "+1" and "-1" are forms std::stoul would accept,
    // so they check that signs are rejected. 4294967296 is one more than 32 bits hold and fails as
    // a number, while 70000 parses and is refused by the parameter. Eighteen digits make 9 bytes,
    // one more than the longest serial number set above.
    const std::vector<Case> cases = {
        {"PublicNothing", "00", "has no parameter PublicNothing"},
        {"PublicSerialNumber", "123", "hexadecimal bytes"},
        {"PublicSerialNumber", "zz", "hexadecimal bytes"},
        {"PublicSerialNumber", "+1", "hexadecimal bytes"},
        {"PublicSerialNumber", "000102030405060708", "does not take 9 bytes"},
        {"PublicProgramFlagsParam", "0x12", "decimal number"},
        {"PublicProgramFlagsParam", "-1", "decimal number"},
        {"PublicProgramFlagsParam", "4294967296", "decimal number"},
        {"PublicProgramFlagsParam", "70000", "does not take 70000"},
        {"PublicSystemBackupSegment", "00", "not a data or value parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.publicName) + " " + c.value);
        auto modules = LoadSystem({{0x0800, 15}});
        const auto before = ComposedBlocks(modules.front());
        std::string error;
        EXPECT_FALSE(kvt_sim::SetPublicParameter(kSampleFolder, modules.front(), c.publicName,
                                                 c.value, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(ComposedBlocks(modules.front()), before) << "nothing stored";
    }
}

TEST(SimModel, TheSetCommand) {
    kvt_sim::SimOptions options;
    options.mdbFolder = kSampleFolder;
    kvt_sim::Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.Load(error)) << error;
    struct Case {
        const char* line;
        const char* answer;
    };
    // All cases run on one simulator, so a stored value carries over to the next. The module
    // number is read as hexadecimal, with or without a leading zero, and the echo repeats it as
    // typed.
    const std::vector<Case> cases = {
        {"set 800 PublicSerialNumber 0A0B", "set 800 PublicSerialNumber 0A0B\n"},
        {"set 0800 PublicSerialNumber 0A0B", "set 0800 PublicSerialNumber 0A0B\n"},
        {"set 900 PublicSerialNumber 0A0B", "no module 900 in the system\n"},
        {"set 800 PublicSerialNumber", "usage: set MODULE PUBLIC-NAME VALUE"},
        {"set 800 PublicSerialNumber 0A 0B", "usage: set MODULE PUBLIC-NAME VALUE"},
        {"set X PublicSerialNumber 0A0B", "usage: set MODULE PUBLIC-NAME VALUE"},
        {"set 100 PublicSerialNumber 0A0B", "module 0x0100 has no parameter PublicSerialNumber\n"},
    };
    for (const Case& c : cases) {
        bool quit = false;
        // Only the start of the answer is compared, which lets the usage cases leave out what
        // follows. The command in the failure message runs again only when the check fails.
        EXPECT_EQ(simulator.Command(c.line, quit).rfind(c.answer, 0), 0u)
            << c.line << " -> " << simulator.Command(c.line, quit);
    }
    bool quit = false;
    // Read after all the cases: 0A 0B must still be there, so the refused commands left it alone,
    // and the 00 behind it shows the cleared rest of the field.
    const std::string dump = simulator.Command("dump 800 1 0", quit);
    EXPECT_NE(dump.find("0F 0A 0B 00"), std::string::npos) << dump;
}

} // namespace sim_model_test
