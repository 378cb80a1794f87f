/*
 * Builds the one module a VJ system consists of, with its memory in the layout VjEngine expects.
 * Requested changes can only choose the version; the module list is replaced after they have all
 * been accepted, so a refusal leaves it as it was.
 */
#include "VjSystem.h"

#include "VjEngine.h"

namespace kvt_sim {

namespace {

constexpr std::uint16_t kDefaultVersion = 6;
// What a controller holds in the calibration values before its first calibration.
constexpr std::uint8_t kFactoryValues[VjEngine::kValueCount] = {0x7A, 0x86, 0x79, 0x84};

} // namespace

bool MakeVjSystem(const std::vector<ModuleChoice>& changes, std::vector<SimModule>& modules,
                  std::string& error) {
    std::uint16_t version = kDefaultVersion;
    // With several changes the last version wins; with none the default stays.
    for (const ModuleChoice& change : changes) {
        if (change.id != VjEngine::kModuleId || change.drop) {
            error = "a VJ system is the single module ff01";
            return false;
        }
        if (change.version > 0xF) {
            error = "a VJ controller's version is one hexadecimal digit (0 to 15)";
            return false;
        }
        version = change.version;
    }
    SimModule module;
    module.id = VjEngine::kModuleId;
    module.version = version;
    module.type = 1;
    module.protocol = 0;
    module.baudRate = VjEngine::kBaud;
    SimBlock memory;
    memory.name = "Memory";
    memory.block = VjEngine::kMemoryBlock;
    memory.length = static_cast<std::uint16_t>(VjEngine::kMemorySize);
    memory.composedSize = VjEngine::kMemorySize;
    std::vector<std::uint8_t> bytes(VjEngine::kMemorySize, 0);
    for (std::size_t i = 0; i < VjEngine::kValueCount; ++i) {
        bytes[VjEngine::kFirstValue + i] = kFactoryValues[i];
    }
    // VjEngine looks for the memory in frame 0 of this block. All bytes but 101 to 104 start at
    // zero, so the calibration error bit is clear.
    memory.frames[0] = std::move(bytes);
    module.blocks.push_back(std::move(memory));
    modules.clear();
    modules.push_back(std::move(module));
    return true;
}

} // namespace kvt_sim
