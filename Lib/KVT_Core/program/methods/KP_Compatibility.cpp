/*
 * Decides whether a program fits the connected system by type and by version. Both checks hand a
 * per-module test to WorstFinding, which runs it over the program's modules and keeps the finding
 * with the highest result number. The details gathered with that finding go into the error frame,
 * which is marked successful only when nothing was found. The connected modules come from the
 * caller's map; the type check also looks into the system program, which holds the types each
 * module allows.
 */
#include "program/methods/KP_Compatibility.h"

#include "model/items/KM_Module.h"
#include "program/KP_Program.h"
#include "services/KP_Errors.h"
#include "services/mdb/KD_ModuleDefinition.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// One module's finding and the details that explain it.
struct Finding {
    // A default Finding therefore means that the module passed, which is how the checks below
    // report a fit.
    int result = KP_ProgramMethods::eCompatible;
    std::vector<std::pair<std::string, std::string>> details;

    void Add(const std::string& label, const std::string& text) {
        details.emplace_back(label, text);
    }
};

// As the frame writes a hexadecimal detail.
std::string Hex(std::uint32_t number) {
    // Room for the longest case: the prefix, eight digits and the terminator take 11 characters.
    // Short numbers are padded to four digits, so 0x2A reads 0x002A.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", number);
    return text;
}

Finding ModuleMissing(std::uint16_t moduleId) {
    Finding finding{KP_ProgramMethods::eModuleMissing, {}};
    finding.Add("Module ID:", Hex(moduleId));
    finding.Add("", "Module does not exist");
    return finding;
}

// Examines every module of the program: a missing module must not hide a later one that does
// not fit, so the most severe finding decides, the first of equal severity winning.
int WorstFinding(KP_Program* program, const std::string& operation,
                 const std::function<Finding(KM_Module&)>& examine) {
    KP_ErrorInfoScope scope(operation);
    Finding worst;
    // A null program has no modules to examine and so comes out as compatible; callers must rule
    // it out themselves, as Write does.
    for (int index = 0; program != nullptr && index < program->NumModules(); ++index) {
        KM_Module* module = nullptr;
        Finding finding;
        if (!program->GetModulePtr(index, module) || module == nullptr) {
            // No ID can be read from a position without a module, so the details show 0.
            finding = ModuleMissing(0);
        } else {
            finding = examine(*module);
        }
        // The comparison relies on the result numbers rising with severity. It is strict, so for
        // results 1, 3, 3 the second module's details are kept.
        if (finding.result > worst.result) {
            worst = finding;
        }
    }
    if (worst.result == KP_ProgramMethods::eCompatible) {
        scope.SetSuccess();
        return worst.result;
    }
    for (const auto& [label, text] : worst.details) {
        scope.AddText(label, text);
    }
    return worst.result;
}

} // namespace

namespace KP_ProgramMethods {

int CheckProgramTypeCompatibility(KP_Program* program, KP_Program* system,
                                  const KP_ModuleInfoMap& connected) {
    return WorstFinding(
        program, "KP_ProgramMethods::CheckProgramTypeCompatibility", [&](KM_Module& module) {
            const std::uint16_t moduleId = module.GetModuleID();
            if (connected.count(moduleId) == 0) {
                return ModuleMissing(moduleId);
            }
            KM_Module* connectedModule = nullptr;
            // A module that is in the map but not in the system program passes, since there is no
            // type to compare it with.
            if (system == nullptr || !system->GetModulePtrByModID(moduleId, &connectedModule) ||
                connectedModule->IsAllowableType(module.GetType())) {
                return Finding{};
            }
            Finding finding{eTypeNotAllowed, {}};
            finding.Add("Module ID:", Hex(moduleId));
            finding.Add("", "Type incomparability");
            finding.Add("program module type:", Hex(module.GetType()));
            finding.Add("System module type:", Hex(connectedModule->GetType()));
            return finding;
        });
}

int CheckProgramVersionCompatibility(KP_Program* program, KP_Program* /*system*/,
                                     const KP_ModuleInfoMap& connected) {
    return WorstFinding(program, "KP_ProgramMethods::CheckProgramVersionCompatibility",
                        [&](KM_Module& module) {
                            const std::uint16_t moduleId = module.GetModuleID();
                            const auto entry = connected.find(moduleId);
                            if (entry == connected.end()) {
                                return ModuleMissing(moduleId);
                            }
                            const std::uint16_t connectedVersion = entry->second.versions[0];
                            // Equal versions pass without the definition, so a module with no
                            // definition fails only when its version differs.
                            if (connectedVersion == module.GetVersion()) {
                                return Finding{};
                            }
                            const KD_ModuleDefinition* definition = module.GetDefinition();
                            // The connected version is the one that accepts; swapping the
                            // arguments would ask whether the program's module could take the
                            // connected version.
                            if (definition != nullptr &&
                                definition->AcceptsVersion(connectedVersion, module.GetVersion())) {
                                return Finding{};
                            }
                            Finding finding{eVersionNotAccepted, {}};
                            finding.Add("Module ID:", Hex(moduleId));
                            finding.Add("program module Version:", Hex(module.GetVersion()));
                            finding.Add("System module Version:", Hex(connectedVersion));
                            return finding;
                        });
}

} // namespace KP_ProgramMethods
