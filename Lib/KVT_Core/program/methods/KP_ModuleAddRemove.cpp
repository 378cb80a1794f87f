/*
 * Puts a new module into a program in three steps, build, add and type, and undoes whatever was
 * done when a later step fails. Ownership decides how: until the program accepts the module it is
 * destroyed directly, afterwards it goes out through RemoveModule, which serves outside callers
 * too. Failures are logged and leave an error scope unmarked.
 */
#include "program/methods/KP_ModuleAddRemove.h"

#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_Module.h"
#include "program/KP_Program.h"
#include "program/methods/KP_MethodsShared.h"
#include "program/methods/KP_ModuleConversion.h"
#include "services/KP_Errors.h"

namespace {

// Builds, adds and (unless left untyped) types the module; false leaves the program as it was.
bool BuildAndAdd(KP_Program& program, std::uint16_t moduleId, const MOD_INFO& info,
                 bool defaultModule, KM_Module*& module) {
    if (!KM_ModuleBuilder::BuildUntypedVersionOfModule(moduleId, info.versions, defaultModule,
                                                       &module)) {
        return false;
    }
    module->SetCompatibleTypes(info.compatibleTypes);
    if (!program.AddModule(module)) {
        KM_ModuleBuilder::DestroyModule(&module);
        return false;
    }
    bool invalidParam = false;
    // Typing comes after the add, so a failure here finds the module already in the program's
    // list. An information type of 253 skips the step and counts as success.
    if (info.type != KM_Module::kTypeUnknown &&
        !KM_ModuleBuilder::AddTypeSpecificInformationToModule(module, info.type, defaultModule,
                                                              &invalidParam)) {
        // RemoveModule takes a list position, not a module ID, so the position is looked up first.
        int index = -1;
        KP_ProgramMethods::FindModuleIndex(&program, moduleId, index);
        KP_ProgramMethods::RemoveModule(&program, index);
        // RemoveModule destroyed the object through its own pointer; without this the caller would
        // be left holding a dangling one.
        module = nullptr;
        return false;
    }
    return true;
}

} // namespace

namespace KP_ProgramMethods {

bool AddModule(KP_Program* program, std::uint16_t moduleId, const MOD_INFO& info,
               bool defaultModule, KM_Module** added) {
    METHODS_LOG(KS_LogType::I, "AddModule: adding Module=0x%.4X Ver=%d Type=%d DefaultModule=%d\n",
                moduleId, info.versions[0], info.type, defaultModule ? 1 : 0);
    if (added != nullptr) {
        *added = nullptr;
    }
    KM_Module* module = nullptr;
    if (program == nullptr || !BuildAndAdd(*program, moduleId, info, defaultModule, module)) {
        METHODS_LOG(KS_LogType::E, "AddModule: failed to adding Module 0x%.4X  Ver=%d  Type=%d\n",
                    moduleId, info.versions[0], info.type);
        // Left unmarked, so that the details reach the additional error information.
        KP_ErrorInfoScope scope("KP_ProgramMethods::AddModule");
        scope.AddHex("Fail on Module:", moduleId);
        scope.AddInfo("Version:", info.versions[0]);
        scope.AddInfo("Type:", info.type);
        return false;
    }
    if (added != nullptr) {
        *added = module;
    }
    return true;
}

bool RemoveModule(KP_Program* program, int index) {
    if (program != nullptr) {
        METHODS_LOG(KS_LogType::I, "RemoveModuleFromProgram:\n");
        KM_Module* module = nullptr;
        if (program->GetModulePtr(index, module) && module != nullptr) {
            // The module leaves the list before it is destroyed, so the program does not hold a
            // pointer to a dead object.
            program->RemoveModuleAt(index);
            KM_ModuleBuilder::DestroyModule(&module);
            return true;
        }
    }
    METHODS_LOG(KS_LogType::E, "RemoveModuleFromProgram: - FAILED\n");
    KP_ErrorInfoScope scope("KP_ProgramMethods::RemoveModule");
    return false;
}

} // namespace KP_ProgramMethods
