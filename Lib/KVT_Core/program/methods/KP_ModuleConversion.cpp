/*
 * Rebuilds a program's modules from a map of IDs and carries settings over from another program.
 * BuildConvertedCopy shows the full path: CreateUntypedModules fills the new program,
 * AddTypeToModules types its modules in dependency order, and CopyAndConvert then moves settings,
 * properties and, on request, linkages. Modules are matched by ID throughout, never by list
 * position. A failing step ends the path and leaves the destination as far as it had come, with no
 * rollback. CopyWithCopySets stands apart and copies chosen items between modules that already
 * exist.
 */
#include "program/methods/KP_ModuleConversion.h"

#include "model/builder/KM_ModuleBuilder.h"
#include "model/convert/KM_ModuleMethods.h"
#include "model/items/KM_ItemMap.h"
#include "model/items/KM_Module.h"
#include "program/KP_Program.h"
#include "program/methods/KP_LinkageTables.h"
#include "program/methods/KP_MethodsShared.h"
#include "services/KP_Errors.h"
#include "services/mdb/KD_ModuleDefinition.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using KP_MethodsShared::ModuleOfId;
using KP_MethodsShared::ModulesOf;

constexpr const char* kTypeParamName = "PublicTypeParam";

// The first type the definition gives the module's version; 253 when it gives none.
std::uint16_t FirstTypeOfVersion(const KM_Module& module) {
    // A failed look-up returns the constant rather than this variable, so whatever the call may
    // have left in it is not used.
    std::uint16_t type = KM_Module::kTypeUnknown;
    const KD_ModuleDefinition* definition = module.GetDefinition();
    if (definition == nullptr ||
        !definition->GetTypeByIndex(module.GetVersion(), 0, type, nullptr, nullptr, nullptr)) {
        return KM_Module::kTypeUnknown;
    }
    return type;
}

// The type of a module holding its own type parameter. An entry of the unknown type names no
// type the definition has: the module keeps the type its parameter reads after the build, or
// takes its version's first type when the parameter names none.
std::uint16_t TypeOfValueParamModule(KM_Module& module, const MOD_INFO& entry, bool typeFromMap) {
    // Without the map's types the parameter is only read, and the write below is skipped. With
    // them, an entry of type 5 writes and returns 5. An entry of 253 whose parameter reads 3 keeps
    // 3, and one whose parameter reads the null type gets the version's first type, or 253 again
    // if the definition has none.
    if (!typeFromMap) {
        return module.ReadTypeParam();
    }
    std::uint16_t type = entry.type;
    if (type == KM_Module::kTypeUnknown) {
        type = module.ReadTypeParam();
        if (type == KM_Module::kTypeNull) {
            type = FirstTypeOfVersion(module);
        }
    }
    // Written back in each of the map cases, so that the stored parameter agrees with the type the
    // module is then given, and modules linking to this parameter read the same value.
    module.WriteTypeParam(type);
    return type;
}

// The untyped modules split by where their type comes from, which also sets the order of typing.
// Nothing here is owned: the entry pointers point into the caller's map, which must stay alive and
// unchanged while the groups are used.
struct TypingGroups {
    std::vector<std::pair<KM_Module*, const MOD_INFO*>> ownParam;
    std::vector<KM_Module*> linkedParam;
    std::vector<KM_Module*> noParam;
};

// Sorts the untyped modules of the map by their type parameter; false (with the details) when
// a module is missing or its type parameter is of another kind.
bool SortForTyping(const KP_Program& program, const KP_ModuleInfoMap& info,
                   KP_ErrorInfoScope& scope, TypingGroups& groups) {
    // Sorting finishes before any module is typed, so a missing module or an unsuitable parameter
    // fails with the program still unchanged. That includes a map entry CreateUntypedModules
    // passed over because it could not be built.
    for (const auto& [moduleId, entry] : info) {
        KM_Module* module = ModuleOfId(program, moduleId);
        if (module == nullptr) {
            scope.AddHex("Module:", moduleId);
            return false;
        }
        // Modules that already have a type are left alone, whatever type the map names for them.
        if (module->GetType() != KM_Module::kTypeUnknown) {
            continue;
        }
        KM_ItemABC* typeParam = module->FindPublicItem(kTypeParamName);
        if (typeParam == nullptr) {
            groups.noParam.push_back(module);
        } else if (typeParam->GetItemType() == ITEM_TYPE_VALUE_PARAM) {
            groups.ownParam.emplace_back(module, &entry);
        } else if (typeParam->GetItemType() == ITEM_TYPE_PUBLIC_LINK) {
            groups.linkedParam.push_back(module);
        } else {
            std::string name;
            typeParam->GetName(name);
            scope.AddHex("Module:", moduleId);
            scope.AddText("Item Name:", name);
            return false;
        }
    }
    return true;
}

// Types one module and adds its outcome to the caller's running flag. The flag is only ever
// raised: once one module reports an invalid parameter, later modules without one do not clear it.
// On failure the flag stays as it was and the scope receives the module and type.
bool TypeModule(KM_Module* module, std::uint16_t type, bool setDefaults, bool& invalidParam,
                KP_ErrorInfoScope& scope) {
    bool invalid = false;
    if (!KM_ModuleBuilder::AddTypeSpecificInformationToModule(module, type, setDefaults,
                                                              &invalid)) {
        scope.AddHex("Module:", module->GetModuleID());
        scope.AddInfo("Type:", type);
        return false;
    }
    invalidParam = invalidParam || invalid;
    return true;
}

// Each source module needs a counterpart in the destination, or the conversion fails; extra
// destination modules are simply not visited. Modules converted before a failure keep their new
// settings.
bool ConvertModules(const KP_Program& source, const KP_Program& destination,
                    const KP_ConversionOptions& options, KM_ConversionFindings& findings) {
    // The linkage option is not passed on, because linkages span modules and are handled for the
    // whole program by CopyAndConvert.
    const KM_ConversionOptions perModule{.whenFound = options.whenFound,
                                         .checkLimits = options.checkLimits};
    for (KM_Module* from : ModulesOf(source)) {
        KM_Module* to = ModuleOfId(destination, from->GetModuleID());
        if (to == nullptr) {
            return false;
        }
        KM_ConversionFindings found;
        const bool converted = KM_ModuleMethods::CopyAndConvert(from, to, perModule, found);
        // Gathered before the result is checked, so the caller also sees the findings of the
        // module that failed.
        findings.Add(found);
        if (!converted) {
            return false;
        }
        if (options.whenFound == KM_ModuleMethods::eStopConversion && findings.Any()) {
            return false;
        }
    }
    return true;
}

bool FailCopyAndConvert() {
    METHODS_LOG(KS_LogType::E, "KP_ProgramMethods::CopyAndConvert: - Failed\n");
    return false;
}

// Runs as a pass of its own once every module has converted, so a conversion that stops early
// hands over no properties.
bool CopyProperties(const KP_Program& source, const KP_Program& destination) {
    for (KM_Module* from : ModulesOf(source)) {
        KM_Module* to = ModuleOfId(destination, from->GetModuleID());
        if (to == nullptr) {
            return false;
        }
        KM_ModuleMethods::CopyModuleProperties(from, to);
    }
    return true;
}

} // namespace

namespace KP_ProgramMethods {

void GetModuleInfo(const KP_Program* program, KP_ModuleInfoMap& info) {
    info.clear();
    if (program == nullptr) {
        return;
    }
    for (int index = 0; index < program->NumModules(); ++index) {
        KM_Module* module = nullptr;
        // A module with ID 0 is left out of the map, as is a position that yields no module.
        if (!program->GetModulePtr(index, module) || module == nullptr ||
            module->GetModuleID() == 0) {
            continue;
        }
        MOD_INFO entry;
        std::copy_n(module->GetVerDescriptor(), KM_Module::kDescriptorWords, entry.versions);
        entry.type = module->GetType();
        entry.compatibleTypes = module->GetCompatibleTypes();
        info[module->GetModuleID()] = entry;
    }
}

bool FindModuleIndex(const KP_Program* program, std::uint16_t moduleId, int& index) {
    index = -1;
    if (program == nullptr) {
        return false;
    }
    for (int position = 0; position < program->NumModules(); ++position) {
        std::uint16_t id = 0;
        if (program->GetModuleID(position, id) && id == moduleId) {
            index = position;
            return true;
        }
    }
    return false;
}

bool CreateUntypedModules(KP_Program* program, const KP_ModuleInfoMap& info, bool initSegments) {
    if (program == nullptr) {
        return false;
    }
    for (const auto& [moduleId, entry] : info) {
        KM_Module* module = nullptr;
        if (!KM_ModuleBuilder::BuildUntypedVersionOfModule(moduleId, entry.versions, initSegments,
                                                           &module)) {
            continue;
        }
        module->SetCompatibleTypes(entry.compatibleTypes);
        // The program has not taken the module, so it is still owned here and must be destroyed.
        if (!program->AddModule(module)) {
            KM_ModuleBuilder::DestroyModule(&module);
            return false;
        }
    }
    return true;
}

bool AddTypeToModules(KP_Program* program, const KP_ModuleInfoMap& info, bool typeFromMap,
                      bool setDefaults) {
    KP_ErrorInfoScope scope("KP_ProgramMethods::AddTypeToModules");
    TypingGroups groups;
    if (program == nullptr || !SortForTyping(*program, info, scope, groups)) {
        return false;
    }
    bool invalidParam = false;
    // A linked type parameter reads the module it links to, so those modules are typed first.
    for (const auto& [module, entry] : groups.ownParam) {
        const std::uint16_t type = TypeOfValueParamModule(*module, *entry, typeFromMap);
        if (!TypeModule(module, type, setDefaults, invalidParam, scope)) {
            return false;
        }
    }
    // By now the first group's parameters are written. If module A was just given type 5 and B's
    // parameter links to A's, B reads 5 here; typed earlier, it would have read A's old value.
    for (KM_Module* module : groups.linkedParam) {
        if (!TypeModule(module, module->ReadTypeParam(), setDefaults, invalidParam, scope)) {
            return false;
        }
    }
    for (KM_Module* module : groups.noParam) {
        if (!TypeModule(module, 0, setDefaults, invalidParam, scope)) {
            return false;
        }
    }
    // An invalid parameter is only logged: the modules are typed and the call still succeeds.
    if (invalidParam) {
        METHODS_LOG(KS_LogType::I, "AddTypeToModules: - bInvalidParam = true\n");
    }
    scope.SetSuccess();
    return true;
}

bool CopyAndConvert(KP_Program* source, KP_Program* destination,
                    const KP_ConversionOptions& options, KM_ConversionFindings& findings) {
    KP_ErrorInfoScope scope("KP_ProgramMethods::CopyAndConvert");
    METHODS_LOG(KS_LogType::T, "KP_ProgramMethods::CopyAndConvert:\n");
    findings = {};
    if (source == nullptr || destination == nullptr) {
        return FailCopyAndConvert();
    }
    // The linkages name NV items, not table rows, so they are taken out before the settings
    // change and written into the converted modules' tables after. A source whose linkage is
    // not known valid hands over an empty list, which clears the destination's tables.
    KP_NetLinkList links;
    // Extraction fails before the destination has been touched. The source's flag is tested first,
    // so tables not known to be valid are never read.
    if (options.withLinkages && source->HasValidLinkage() && !ExtractLinkages(source, links)) {
        METHODS_LOG(KS_LogType::E, "KP_ProgramMethods::CopyAndConvert: ExtractLinkages() failed\n");
        return FailCopyAndConvert();
    }
    if (!ConvertModules(*source, *destination, options, findings) ||
        !CopyProperties(*source, *destination)) {
        return FailCopyAndConvert();
    }
    if (options.withLinkages) {
        if (!ApplyLinkages(destination, links)) {
            METHODS_LOG(KS_LogType::E,
                        "KP_ProgramMethods::CopyAndConvert: ApplyLinkages() failed\n");
            return FailCopyAndConvert();
        }
        // Set only after the tables are written, so a failed apply does not change the flag. A
        // source without valid linkage leaves the destination with cleared tables and the flag
        // off.
        destination->SetValidLinkage(source->HasValidLinkage());
    }
    METHODS_LOG(KS_LogType::I, "KP_ProgramMethods::CopyAndConvert: succeeded\n");
    scope.SetSuccess();
    return true;
}

KP_ConvertedCopy BuildConvertedCopy(KP_Program& source, const KP_ModuleInfoMap& info,
                                    const KP_ConversionOptions& options) {
    KP_ConvertedCopy copy;
    copy.program = std::make_unique<KP_Program>();
    // Typing is tried only if creation succeeded, and copying only if both did. If typing fails,
    // built and copied are both false, yet the program is still handed back with the modules made
    // so far. A source module whose ID the map lacks gives built true and copied false.
    copy.built = CreateUntypedModules(copy.program.get(), info, true) &&
                 AddTypeToModules(copy.program.get(), info, true, true);
    copy.copied = copy.built && CopyAndConvert(&source, copy.program.get(), options, copy.findings);
    return copy;
}

bool CopyWithCopySets(KP_Program* source, KP_Program* destination, KP_CopySetRequest request) {
    KP_ErrorInfoScope scope("KP_ProgramMethods::CopyWithCopySets");
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    for (KM_Module* from : ModulesOf(*source)) {
        KM_Module* to = ModuleOfId(*destination, from->GetModuleID());
        // A module the destination lacks, or one without a request, is passed over and does not
        // make the call fail.
        if (to == nullptr) {
            continue;
        }
        METHODS_LOG(KS_LogType::I, "KP_ProgramMethods::CopyWithCopySets: Found module 0x%04X\n",
                    from->GetModuleID());
        const auto wanted = request.find(from->GetModuleID());
        if (wanted == request.end()) {
            continue;
        }
        // Both maps only refer to the modules' items.
        KM_ItemMap fromItems;
        // The maps are made anew for each module and filled in step from the same item IDs, so
        // items of one module never mix with those of another.
        KM_ItemMap toItems;
        for (const std::uint16_t itemId : wanted->second) {
            fromItems.AddItemReference(from->GetItem(itemId));
            toItems.AddItemReference(to->GetItem(itemId));
        }
        METHODS_LOG(KS_LogType::I, "KP_ProgramMethods::CopyWithCopySets: CopyItems()\n");
        KM_ModuleMethods::CopyItem(fromItems, toItems);
    }
    scope.SetSuccess();
    return true;
}

} // namespace KP_ProgramMethods
