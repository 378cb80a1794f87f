// What the program methods' files share: their log source, the walk over a program's modules
// and the look-up of a module by its id.
#pragma once

#include "model/items/KM_Module.h"
#include "program/KP_Program.h"
#include "services/KS_Log.h"

#include <cstdint>
#include <vector>

namespace KP_MethodsShared {

inline constexpr const char* kLogSource = "Lib/KVT_Core/KP_ProgramMethods";

// The program's modules in list order, passing over positions it cannot hand out.
inline std::vector<KM_Module*> ModulesOf(const KP_Program& program) {
    std::vector<KM_Module*> modules;
    for (int index = 0; index < program.NumModules(); ++index) {
        KM_Module* module = nullptr;
        if (program.GetModulePtr(index, module) && module != nullptr) {
            modules.push_back(module);
        }
    }
    return modules;
}

// The program's module of that id, or null.
inline KM_Module* ModuleOfId(const KP_Program& program, std::uint16_t moduleId) {
    KM_Module* module = nullptr;
    return program.GetModulePtrByModID(moduleId, &module) ? module : nullptr;
}

} // namespace KP_MethodsShared

#define METHODS_LOG(typeBits, ...) KS_LOG_MSG(KP_MethodsShared::kLogSource, typeBits, __VA_ARGS__)
