/*
 * Changes the simulated memory by way of the model, so that everything depending on a changed
 * value is composed anew. ModelOfMemory builds a model module and loads the memory's blocks into
 * it. SetPublicParameter and AddSystemBackup then compose the blocks, make their change, compose
 * them again and store only those that differ. The set of blocks the model took in goes along
 * through these steps, because a refused block must not be written back.
 */
#include "SimModel.h"

#include "model/blocks/KM_Block.h"
#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ParamABC.h"
#include "program/KP_Program.h"
#include "program/methods/KP_SystemBackup.h"
#include "services/KS_Security.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace kvt_sim {

namespace {

constexpr std::uint32_t kLongestBlock = 16384;

std::string ModuleText(std::uint16_t moduleId) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", moduleId);
    return std::string("module ") + text;
}

// Frees the module on every early return. DestroyModule wants the address of a pointer, and the
// by-value parameter provides one.
struct ModuleDeleter {
    void operator()(KM_Module* module) const { KM_ModuleBuilder::DestroyModule(&module); }
};
using ModelModule = std::unique_ptr<KM_Module, ModuleDeleter>;

// The model's blocks by their identifier, which is the name the memory keeps.
std::map<std::string, KM_Block*> BlocksByName(KM_Module& module) {
    // The pointers belong to the module, so the map is of use only while the module lives.
    std::map<std::string, KM_Block*> blocks;
    KM_IsOneOfValidator onlyBlocks(ITEM_TYPE_BLOCK, ITEM_TYPE_BLOCK);
    KM_MapIterator walk;
    walk.Attach(module.GetItemMap());
    walk.SetValidator(&onlyBlocks);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        // The cast relies on the validator, which lets only block items through.
        blocks[walk.GetCurrentItem()->DebugName()] = static_cast<KM_Block*>(walk.GetCurrentItem());
    }
    return blocks;
}

// Every block of the memory that the model took in, as the model composes it now; a block it
// cannot compose is left out, so the memory keeps its bytes.
std::map<std::string, std::vector<std::uint8_t>> ComposeAll(KM_Module& module,
                                                            const std::set<std::string>& names) {
    std::map<std::string, std::vector<std::uint8_t>> composed;
    const auto blocks = BlocksByName(module);
    for (const std::string& name : names) {
        const auto found = blocks.find(name);
        // The buffer has the full length for the call and is then cut to the bytes written, so
        // that later comparisons see the contents and not the unused rest.
        std::vector<std::uint8_t> bytes(kLongestBlock);
        std::uint32_t written = 0;
        if (found != blocks.end() &&
            found->second->ComposeBlock(bytes.data(), kLongestBlock, written)) {
            bytes.resize(written);
            composed[name] = std::move(bytes);
        }
    }
    return composed;
}

// Stores the blocks whose composition the change altered; the others keep the memory's bytes,
// whatever the tool wrote into them.
void StoreChangedBlocks(SimModule& memory,
                        const std::map<std::string, std::vector<std::uint8_t>>& before,
                        const std::map<std::string, std::vector<std::uint8_t>>& after) {
    for (SimBlock& block : memory.blocks) {
        const auto was = before.find(block.name);
        const auto now = after.find(block.name);
        // A block that did not compose after the change is left alone. One that composes only
        // after it has nothing to compare with and is stored.
        if (now != after.end() && (was == before.end() || was->second != now->second)) {
            block.StoreComposed(now->second);
        }
    }
}

// Takes two digits for each byte, in either case: "0A1f" gives 0x0A and 0x1F. The text is checked
// as a whole first, so a refusal leaves bytes as they were and stoul meets nothing but hexadecimal
// digits.
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
    const auto isHex = [](char digit) { return std::isxdigit(static_cast<unsigned char>(digit)); };
    if (text.empty() || text.size() % 2 != 0 || !std::all_of(text.begin(), text.end(), isHex)) {
        return false;
    }
    bytes.clear();
    for (std::size_t at = 0; at < text.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    }
    return true;
}

bool ParseDecimalValue(const std::string& text, std::uint32_t& value) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range is
    // tested once at the end: 4294967296 is refused there. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    std::uint64_t number = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return false;
        }
        number = number * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    if (number > 0xFFFFFFFFu) {
        return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool SetThroughModel(KM_ItemABC* item, const std::string& value, std::string& error) {
    // The simulator stands for the controller, which holds whatever it is given: no GUI mode
    // restricts what it stores.
    KS_Security::DisableScope anyMode;
    // Data parameters take raw bytes and are handled first; what remains has to be a value
    // parameter, which takes a number.
    if (item->GetItemType() == ITEM_TYPE_DATA_PARAM) {
        std::vector<std::uint8_t> bytes;
        if (!ParseHexBytes(value, bytes)) {
            error = "a data parameter takes hexadecimal bytes, two digits each";
            return false;
        }
        if (!static_cast<KM_DataParam*>(item)->SetData(
                bytes.data(), static_cast<std::uint32_t>(bytes.size()), KM_ChangeMark::Internal)) {
            error = "the parameter does not take " + std::to_string(bytes.size()) + " bytes";
            return false;
        }
        return true;
    }
    KM_ValueParamABC* param = nullptr;
    if (!KM_ValueParamABC::SafeCast(item, param)) {
        error = "not a data or value parameter";
        return false;
    }
    std::uint32_t number = 0;
    if (!ParseDecimalValue(value, number)) {
        error = "a value parameter takes a decimal number";
        return false;
    }
    if (!param->SetValue(number, KM_ChangeMark::Internal)) {
        error = "the parameter does not take " + value + " (outside its limits?)";
        return false;
    }
    return true;
}

} // namespace

KM_Module* ModelOfMemory(const std::string& folder, const SimModule& memory,
                         std::set<std::string>& blocksTaken, std::string& error) {
    // Held by a ModelModule until the end, where release() hands it to the caller, who then has to
    // free it or give it to a program.
    ModelModule module(BuildModelModule(folder, memory.id, memory.version, memory.type));
    if (module == nullptr) {
        error = ModuleText(memory.id) + " does not build from the module database";
        return nullptr;
    }
    // The set is emptied only once the module is built, and then names just the blocks of this
    // memory that the model accepted.
    blocksTaken.clear();
    const auto blocks = BlocksByName(*module);
    for (const SimBlock& block : memory.blocks) {
        const auto found = blocks.find(block.name);
        // The transfer framing is taken off first: the model reads the composed block, not the
        // frames.
        const std::vector<std::uint8_t> bytes = block.Composed();
        std::uint32_t consumed = 0;
        // A block the model refuses (a default that no controller would hold, as an empty file
        // name) keeps the model's defaults and is never stored back.
        if (found != blocks.end() &&
            found->second->DecomposeBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                          consumed)) {
            blocksTaken.insert(block.name);
        }
    }
    return module.release();
}

bool SetPublicParameter(const std::string& folder, SimModule& memory, const std::string& publicName,
                        const std::string& value, std::string& error) {
    std::set<std::string> blocks;
    ModelModule module(ModelOfMemory(folder, memory, blocks, error));
    if (module == nullptr) {
        return false;
    }
    KM_ItemABC* item = module->FindPublicItem(publicName);
    if (item == nullptr) {
        error = ModuleText(memory.id) + " has no parameter " + publicName;
        return false;
    }
    // Both sides of the comparison come from the model. Bytes in the memory that the model would
    // compose differently therefore do not count as a change, and a block the parameter does not
    // touch keeps them.
    const auto before = ComposeAll(*module, blocks);
    if (!SetThroughModel(item, value, error)) {
        error = ModuleText(memory.id) + " " + publicName + ": " + error;
        return false;
    }
    // The only write to the memory; each failure above returns before it.
    StoreChangedBlocks(memory, before, ComposeAll(*module, blocks));
    return true;
}

bool AddSystemBackup(const std::string& folder, std::vector<SimModule>& modules,
                     std::string& error) {
    KP_Program system;
    std::map<std::uint16_t, std::set<std::string>> blocksTaken;
    for (const SimModule& memory : modules) {
        KM_Module* module = ModelOfMemory(folder, memory, blocksTaken[memory.id], error);
        if (module == nullptr) {
            return false;
        }
        // A module that is refused still belongs to this function and is destroyed here; one that
        // is accepted is left to the program.
        if (!system.AddModule(module)) {
            KM_ModuleBuilder::DestroyModule(&module);
            error = ModuleText(memory.id) + " is in the system twice";
            return false;
        }
    }
    KM_Module* master = system.GetMaster();
    // A system without a master, or whose master has no system backup, needs no change and counts
    // as success.
    if (master == nullptr || !master->HasSystemBackup()) {
        return true;
    }
    // The master was built from one of these memories, so its number finds the one to write back
    // to.
    SimModule* masterMemory = nullptr;
    for (SimModule& memory : modules) {
        if (memory.id == master->GetModuleID()) {
            masterMemory = &memory;
        }
    }
    const std::set<std::string>& masterBlocks = blocksTaken[master->GetModuleID()];
    // Composed after all modules are in the program and before the backup is built, so the
    // difference is what the backup changed.
    const auto before = ComposeAll(*master, masterBlocks);
    if (!KP_ProgramMethods::BuildSystemBackupData(&system)) {
        error = ModuleText(master->GetModuleID()) + ": the system backup does not build";
        return false;
    }
    // Only the master's memory is written; the other modules serve as input to the backup.
    StoreChangedBlocks(*masterMemory, before, ComposeAll(*master, masterBlocks));
    return true;
}

} // namespace kvt_sim
