#include "program/KP_Program.h"

#include "model/items/KM_Module.h"
#include "program/KM_ChangedParam.h"
#include "services/KP_Errors.h"

KP_Program::~KP_Program() = default;

bool KP_Program::AddModule(KM_Module* module) {
    if (module == nullptr || GetModulePtrByModID(module->GetModuleID(), nullptr)) {
        return false;
    }
    m_modules.emplace_back(module);
    module->SetProgram(this);
    return true;
}

bool KP_Program::GetModulePtr(int index, KM_Module*& module) const {
    KP_ErrorInfoScope scope("KP_Program::GetModulePtr");
    scope.AddInfo("index:", index);
    if (index < 0 || index >= NumModules()) {
        return false;
    }
    module = m_modules[static_cast<std::size_t>(index)].get();
    scope.SetSuccess();
    return true;
}

bool KP_Program::GetModulePtrByModID(std::uint16_t moduleId, KM_Module** module) const {
    KP_ErrorInfoScope scope("KP_Program::GetModulePtrByModID");
    scope.AddHex("Module:", moduleId);
    for (const auto& candidate : m_modules) {
        if (candidate->GetModuleID() == moduleId) {
            if (module != nullptr) {
                *module = candidate.get();
            }
            scope.SetSuccess();
            return true;
        }
    }
    scope.AddText("", "(Not an error)");
    return false;
}

void KP_Program::AddChangedParams() {
    for (const auto& module : m_modules) {
        module->AddItemWithNewID(std::make_unique<KM_ChangedParam>());
    }
}
