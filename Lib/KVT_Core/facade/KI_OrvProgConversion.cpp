// The facade's type and version conversions: the offers, the conversion through a baseline
// program of the same modules, and the list of parameters whose values need the user.
#include "facade/KI_OrvProg.h"

#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "model/params/KM_ValueDisplay.h"
#include "model/params/KM_ValueParam.h"
#include "program/KP_Program.h"
#include "program/methods/KP_ModuleConversion.h"
#include "services/CSingleton.h"
#include "services/KS_Log.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <memory>
#include <set>

namespace {

// The marks a copy can leave on a parameter. DoConversion clears them before it starts and again
// on the finished program, and CreateConversionFailureInfo picks the parameters to list by them.
constexpr ITEM_FLAGS kProblemFlags =
    KM_ItemFlag::MustApprove | KM_ItemFlag::MustAdjust | KM_ItemFlag::CannotModify;

// Builds the key of m_conversionOffers. The offers are stored and looked up through this one
// function, so a conversion is found only when the caller hands back the module and target names
// exactly as they were offered.
std::string OfferText(const std::string& module, const std::string& target) {
    return module + " - " + target;
}

// Stands in for an empty database name: prefix "DBG Type" and number 3 give "DBG Type 3". Without
// it, all nameless targets of a module would share one offer key and overwrite each other.
std::string DebugTargetName(const char* prefix, std::uint16_t number) {
    return std::string(prefix) + " " + std::to_string(number);
}

std::string ModuleName(const KM_Module& module) {
    std::string name;
    module.GetModuleStrings(&name, nullptr, nullptr);
    return name;
}

// The user is shown every value that needs attention, so a finding does not stop the copy.
constexpr KP_ConversionOptions kGatherEveryFinding{
    .whenFound = KM_ModuleMethods::eUserToIntervene, .withLinkages = false, .checkLimits = false};

// Reduces a copy to the five yes/no results DecideConversion needs, so that the decision does not
// depend on the program itself.
KI_ConversionFindings FindingsOf(const KP_ConvertedCopy& copy) {
    return {.built = copy.built,
            .copied = copy.copied,
            .mustAdjust = copy.findings.mustAdjust,
            .mustApprove = copy.findings.mustApprove,
            .cannotModify = copy.findings.cannotModify};
}

// A parameter can carry several marks but is reported under one issue, the most severe first: with
// CannotModify and MustApprove both set the result is kCannotModify. Approval is the fallback and
// is not tested, so callers pass only a parameter that carries a problem flag.
std::uint32_t IssueOf(const KM_ItemABC& param) {
    if (param.IsFlagSet(KM_ItemFlag::CannotModify)) {
        return ConversionFailureStruct::kCannotModify;
    }
    if (param.IsFlagSet(KM_ItemFlag::MustAdjust)) {
        return ConversionFailureStruct::kMustAdjust;
    }
    return ConversionFailureStruct::kToApprove;
}

// The item's name text when it has one.
bool NameTextOf(const KM_ItemABC* item, std::string& name) {
    // The ID is not used afterwards; asking for it only tells whether the item has a name text,
    // and the string is fetched only if it does.
    std::uint32_t textId = 0;
    return item != nullptr && item->GetName(textId) && item->GetName(name);
}

// Reads the type at once, so the item must not be null. AsValueParam, by contrast, accepts null.
bool IsOptionOrValueDisplay(const KM_ItemABC* item) {
    return item->GetItemType() == ITEM_TYPE_OPTION_DISPLAY ||
           item->GetItemType() == ITEM_TYPE_VALUE_DISPLAY;
}

// The value parameter an option or value display shows, else null.
KM_ValueParam* ParamBehind(KM_ItemABC* item) {
    KM_ParamDisplayABC* display = nullptr;
    KM_ValueParam* param = nullptr;
    if (IsOptionOrValueDisplay(item) && KM_ParamDisplayABC::SafeCast(item, display) &&
        display->GetParam(&param)) {
        return param;
    }
    return nullptr;
}

// The type test is what makes the static_cast valid. Null or an item of another type gives null,
// so the result of a failed lookup can be passed straight in.
KM_ValueParam* AsValueParam(KM_ItemABC* item) {
    return item != nullptr && item->GetItemType() == ITEM_TYPE_VALUE_PARAM
               ? static_cast<KM_ValueParam*>(item)
               : nullptr;
}

// Folds a null program and an unknown ID into one null result, so callers have a single case to
// check.
KM_Module* ModuleOfId(const KP_Program* program, std::uint16_t moduleId) {
    KM_Module* module = nullptr;
    return program != nullptr && program->GetModulePtrByModID(moduleId, &module) ? module : nullptr;
}

} // namespace

bool KI_OrvProg::GetTypeConversionInfo(std::vector<ConversionInfoStruct>& infos) {
    return GetConversionInfo(infos, ConversionKind::kType);
}

bool KI_OrvProg::GetVersionConversionInfo(std::vector<ConversionInfoStruct>& infos) {
    return GetConversionInfo(infos, ConversionKind::kVersion);
}

// Rebuilds the offers for one kind, so type and version offers are never held together: after a
// query for types, DoVersionConversion finds nothing to convert. The records are appended to
// infos, so the caller passes it empty if the result is to mean that something was found.
bool KI_OrvProg::GetConversionInfo(std::vector<ConversionInfoStruct>& infos, ConversionKind kind) {
    m_conversionOffers.clear();
    std::list<std::uint16_t> moduleIds;
    if (!GetSortedModIDList(moduleIds)) {
        return false;
    }
    // Modules typed through one shared type parameter take one type together.
    std::set<const KM_ItemABC*> typeParamsOffered;
    for (const std::uint16_t moduleId : moduleIds) {
        // A listed module that cannot be found ends the whole query with false.
        KM_Module* module = ModuleOfId(m_program.get(), moduleId);
        if (module == nullptr) {
            return false;
        }
        if (kind == ConversionKind::kVersion) {
            AppendVersionOffers(*module, infos);
            continue;
        }
        // insert().second is true only the first time a parameter is seen. If two modules return
        // the same type parameter, only the first in the sorted list gets a record, and
        // RetargetInfo later carries the chosen type to the other. A module without a type
        // parameter always gets its own turn.
        const KM_ItemABC* typeParam = module->GetTypeParam();
        if (typeParam == nullptr || typeParamsOffered.insert(typeParam).second) {
            AppendTypeOffers(*module, infos);
        }
    }
    return !infos.empty();
}

// Collects one record for the module: its current type and every other supported type as a target.
// Each target is also entered in m_conversionOffers, which is where DoConversion takes the type
// number from, since the record holds only texts.
bool KI_OrvProg::AppendTypeOffers(KM_Module& module, std::vector<ConversionInfoStruct>& infos) {
    const KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    const std::uint16_t moduleId = module.GetModuleID();
    ConversionInfoStruct info;
    info.moduleName = ModuleName(module);
    const int types = database->GetNumTypes(moduleId, module.GetVersion());
    for (int index = 0; index < types; ++index) {
        ConversionStrings strings;
        std::uint16_t type = 0;
        if (!database->GetTypeName(moduleId, module.GetVersion(), index, strings, &type) ||
            !module.SupportsType(type)) {
            continue;
        }
        // Done before the comparison below, so that a nameless current type also gets a readable
        // name.
        if (strings.name.empty()) {
            strings.name = DebugTargetName("DBG Type", type);
        }
        // The current type is shown but is no target, so converting a module to the type it
        // already has is never on offer.
        if (type == module.GetType()) {
            info.currentName = strings.name;
            info.currentDescription = strings.info;
            continue;
        }
        m_conversionOffers[OfferText(info.moduleName, strings.name)] = {ConversionKind::kType,
                                                                        moduleId, type};
        info.targets.push_back(strings);
    }
    // A module that has a type is listed even with no other type to go to, so its current one can
    // be shown. Only type 0 without targets is left out.
    if (info.targets.empty() && module.GetType() == 0) {
        return false;
    }
    infos.push_back(std::move(info));
    return true;
}

// Works like AppendTypeOffers over the versions the database knows for the module ID, but asks the
// module for no support check; what does not fit shows up as findings when the copy is built.
bool KI_OrvProg::AppendVersionOffers(KM_Module& module, std::vector<ConversionInfoStruct>& infos) {
    const KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    const std::uint16_t moduleId = module.GetModuleID();
    ConversionInfoStruct info;
    info.moduleName = ModuleName(module);
    const int versions = database->GetNumVersions(moduleId);
    for (int index = 0; index < versions; ++index) {
        ConversionStrings strings;
        std::uint16_t version = 0;
        if (!database->GetVersionName(moduleId, index, strings, &version)) {
            continue;
        }
        if (strings.name.empty()) {
            strings.name = DebugTargetName("DBG Ver", version);
        }
        if (version == module.GetVersion()) {
            info.currentName = strings.name;
            info.currentDescription = strings.info;
            continue;
        }
        m_conversionOffers[OfferText(info.moduleName, strings.name)] = {ConversionKind::kVersion,
                                                                        moduleId, version};
        info.targets.push_back(strings);
    }
    // Unlike with types, a module with only its current version is not listed at all.
    if (info.targets.empty()) {
        return false;
    }
    infos.push_back(std::move(info));
    return true;
}

CONVERSION_RESULT KI_OrvProg::DoTypeConversion(std::string module, std::string from, std::string to,
                                               bool force) {
    return DoConversion(ConversionKind::kType, module, from, to, force);
}

CONVERSION_RESULT KI_OrvProg::DoVersionConversion(std::string module, std::string from,
                                                  std::string to, bool force) {
    return DoConversion(ConversionKind::kVersion, module, from, to, force);
}

// The converted program is built from the current one in two steps: a baseline of the same
// modules first, so that only what the new type or version changes shows up as a finding.
CONVERSION_RESULT KI_OrvProg::DoConversion(ConversionKind kind, const std::string& module,
                                           const std::string& from, const std::string& to,
                                           bool force) {
    if (m_program == nullptr) {
        return CONVERSION_NOT_OFFERED;
    }
    // Marks left by an earlier attempt would otherwise turn up in the failure list, which reads
    // the flags of the current program when the baseline has findings.
    m_program->ClearParamFlags(kProblemFlags, false);
    const auto found = m_conversionOffers.find(OfferText(module, to));
    // An offer of the other kind would put a version number into a type, or the reverse.
    if (found == m_conversionOffers.end() || found->second.kind != kind) {
        return CONVERSION_NOT_OFFERED;
    }
    // Only module and target select the offer; the "from" text is merely kept for the report. The
    // three names are stored before any copy is built, so that GetConversionFailureInfo can name
    // this attempt however it ends.
    const ConversionOffer offer = found->second;
    m_lastConversionModule = module;
    m_lastConversionFrom = from;
    m_lastConversionTo = to;

    // The info describes the modules as they are now. Used unchanged it yields the baseline, and
    // only afterwards does RetargetInfo put the new type or version into the same map.
    KP_ModuleInfoMap info;
    KP_ProgramMethods::GetModuleInfo(m_program.get(), info);
    KP_ConvertedCopy baseline =
        KP_ProgramMethods::BuildConvertedCopy(*m_program, info, kGatherEveryFinding);
    // Findings at this stage come from the current program and not from the chosen target, so
    // force is not consulted.
    if (!baseline.Clean()) {
        CreateConversionFailureInfo(m_program.get(), baseline.program.get());
        return CONVERSION_VALUES_ISSUE;
    }
    const CONVERSION_RESULT retargeted = RetargetInfo(kind, offer, info);
    if (retargeted != CONVERSION_DONE) {
        return retargeted;
    }
    // Copied from the baseline and not from the current program, so the failure list below
    // compares these two.
    KP_ConvertedCopy converted =
        KP_ProgramMethods::BuildConvertedCopy(*baseline.program, info, kGatherEveryFinding);
    const CONVERSION_RESULT decided = DecideConversion(FindingsOf(converted), force);
    if (decided == CONVERSION_VALUES_ISSUE) {
        CreateConversionFailureInfo(baseline.program.get(), converted.program.get());
    }
    if (decided != CONVERSION_DONE) {
        return decided;
    }
    // A type is also stored in the module's type parameter, so it has to be written there besides
    // being set in the module info. A version needs no such step.
    if (kind == ConversionKind::kType) {
        KM_Module* convertedModule = ModuleOfId(converted.program.get(), offer.moduleId);
        if (convertedModule == nullptr || !convertedModule->WriteTypeParam(offer.target)) {
            return CONVERSION_FAILED;
        }
    }
    // Values accepted by force still carry their approval marks, which must not stay in the new
    // current program.
    converted.program->ClearParamFlags(kProblemFlags, false);
    // The converted program is what the file on disk lacks.
    converted.program->SetChanged(true);
    // The swap comes last, so every earlier return keeps the current program, with only its
    // problem flags cleared.
    m_program = std::move(converted.program);
    return CONVERSION_DONE;
}

// Force accepts values that are only to be approved, never a program that lacks a module or
// values the copy did not reach.
CONVERSION_RESULT KI_OrvProg::DecideConversion(const KI_ConversionFindings& findings, bool force) {
    // Value issues are reported ahead of a failed copy because the user can act on them. With only
    // mustApprove set, force lets a complete copy through as CONVERSION_DONE; with mustAdjust set
    // as well, force changes nothing.
    if (findings.mustAdjust || findings.cannotModify || (findings.mustApprove && !force)) {
        return CONVERSION_VALUES_ISSUE;
    }
    return findings.built && findings.copied ? CONVERSION_DONE : CONVERSION_FAILED;
}

// Changes only the map, never a program. A version applies to the offered module alone, while a
// type may spread to others that share its type parameter.
CONVERSION_RESULT KI_OrvProg::RetargetInfo(ConversionKind kind, const ConversionOffer& offer,
                                           KP_ModuleInfoMap& info) const {
    KM_Module* module = ModuleOfId(m_program.get(), offer.moduleId);
    if (module == nullptr) {
        return CONVERSION_NOT_OFFERED;
    }
    if (kind == ConversionKind::kVersion) {
        const auto entry = info.find(offer.moduleId);
        if (entry == info.end()) {
            return CONVERSION_FAILED;
        }
        entry->second.versions[0] = offer.target;
        return CONVERSION_DONE;
    }
    const KM_ItemABC* typeParam = module->GetTypeParam();
    if (typeParam == nullptr) {
        const auto entry = info.find(offer.moduleId);
        if (entry == info.end()) {
            return CONVERSION_NOT_OFFERED;
        }
        entry->second.type = offer.target;
        return CONVERSION_DONE;
    }
    // Every module typed through the same owner's parameter takes the new type with it.
    const KM_Module* owner = typeParam->GetParent();
    // Sharing is judged by the parameter's parent, not by the parameter itself. If modules 1 and 2
    // both have a type parameter whose parent is module 1, converting either one gives both the
    // new type, while a module without a type parameter keeps its own.
    for (auto& [moduleId, moduleInfo] : info) {
        KM_Module* sharing = ModuleOfId(m_program.get(), moduleId);
        if (sharing == nullptr) {
            return CONVERSION_FAILED;
        }
        const KM_ItemABC* sharedParam = sharing->GetTypeParam();
        if (sharedParam != nullptr && sharedParam->GetParent() == owner) {
            moduleInfo.type = offer.target;
        }
    }
    return CONVERSION_DONE;
}

// The pointer is never null and refers to the member list, whose contents are replaced when a
// later conversion attempt meets value issues. Callers that need the list longer must copy it.
const std::vector<ConversionFailureStruct>*
KI_OrvProg::GetConversionFailureInfo(std::string& module, std::string& from,
                                     std::string& to) const {
    module = m_lastConversionModule;
    from = m_lastConversionFrom;
    to = m_lastConversionTo;
    return &m_conversionFailures;
}

// Works in two stages: gather the names of flagged parameters from both programs, then look each
// name up in both and write one record for it.
void KI_OrvProg::CreateConversionFailureInfo(KP_Program* source, KP_Program* converted) {
    m_conversionFailures.clear();
    // Keyed by name, so a parameter flagged in both programs yields one record, and the list comes
    // out in name order. The module ID kept is the first one found, with the source program walked
    // before the converted one.
    std::map<std::string, std::uint16_t> names;
    for (KP_Program* program : {source, converted}) {
        for (int index = 0; index < program->NumModules(); ++index) {
            KM_Module* module = nullptr;
            if (program->GetModulePtr(index, module) && module != nullptr) {
                AddParamsToConvMap(names, module);
            }
        }
    }
    for (const auto& [name, moduleId] : names) {
        KM_ValueParam* sourceParam = nullptr;
        KM_ParamDisplayABC* sourceDisplay = nullptr;
        KM_ValueParam* convertedParam = nullptr;
        KM_ParamDisplayABC* convertedDisplay = nullptr;
        // Either lookup may find nothing, as a parameter can exist in only one of the programs.
        // The code below accepts a null on each side.
        FindParameterByName(name, ModuleOfId(source, moduleId), sourceParam, sourceDisplay);
        FindParameterByName(name, ModuleOfId(converted, moduleId), convertedParam,
                            convertedDisplay);
        KM_ValueParam* issueParam = nullptr;
        // The source's marks take precedence; the converted parameter is asked only when the
        // source has none or does not exist.
        if (sourceParam != nullptr && sourceParam->IsFlagSet(kProblemFlags)) {
            issueParam = sourceParam;
        } else if (convertedParam != nullptr && convertedParam->IsFlagSet(kProblemFlags)) {
            issueParam = convertedParam;
        }
        if (issueParam == nullptr) {
            continue;
        }
        KM_ParamDisplayABC* display = sourceDisplay != nullptr ? sourceDisplay : convertedDisplay;
        // Without a display on either side this plain one takes over, so value and explanation can
        // be formatted without further null checks. It must outlive shownBy, which may refer to
        // it.
        KM_ValueDisplay plainDisplay;
        KM_ParamDisplayABC& shownBy = display != nullptr ? *display : plainDisplay;

        ConversionFailureStruct failure;
        failure.issue = IssueOf(*issueParam);
        if (!NameTextOf(display, failure.paramName) &&
            !NameTextOf(sourceParam, failure.paramName) &&
            !NameTextOf(convertedParam, failure.paramName)) {
            failure.paramName = "DATABASE ERROR!!";
        }
        // The value shown is the one in the user's current program, found by the source
        // parameter's ID, because source may be only the baseline. A parameter that exists just in
        // the converted program has no current value and shows "-".
        KM_Module* current = ModuleOfId(m_program.get(), moduleId);
        KM_ValueParam* currentParam = current != nullptr && sourceParam != nullptr
                                          ? AsValueParam(current->GetItem(sourceParam->GetID()))
                                          : nullptr;
        // The order of the tests matters: GetValue fills raw, which FromRawValue then turns into
        // text.
        std::uint32_t raw = 0;
        if (currentParam == nullptr || !currentParam->GetValue(raw) ||
            !shownBy.FromRawValue(raw, failure.value)) {
            failure.value = "-";
        }
        shownBy.ExplainConversionProblem(failure.explanation, issueParam);
        // Tells the user that the value was not formatted by a display of its own.
        if (display == nullptr) {
            failure.explanation += " (raw)";
        }
        m_conversionFailures.push_back(std::move(failure));
    }
}

// Parameters shown by an option or value display first, so that a name the map keeps can be
// found with its display.
void KI_OrvProg::AddParamsToConvMap(std::map<std::string, std::uint16_t>& names,
                                    KM_Module* module) const {
    const std::uint16_t moduleId = module->GetModuleID();
    KM_MapIterator walk(module->GetItemMap());
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        const KM_ValueParam* param = ParamBehind(walk.GetCurrentItem());
        if (param != nullptr && param->IsFlagSet(kProblemFlags)) {
            names.emplace(param->DebugName(), moduleId);
        }
    }
    // The same iterator starts over, now for the value parameters themselves. Those already
    // entered through a display are left as they are, since emplace does not replace an entry.
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        const KM_ValueParam* param = AsValueParam(walk.GetCurrentItem());
        if (param != nullptr && param->IsFlagSet(kProblemFlags)) {
            names.emplace(param->DebugName(), moduleId);
        }
    }
}

// Searches in the same order as AddParamsToConvMap: first through displays, then among bare
// parameters. A true result with a null display means the parameter was found without one.
bool KI_OrvProg::FindParameterByName(const std::string& name, KM_Module* module,
                                     KM_ValueParam*& param, KM_ParamDisplayABC*& display) const {
    // Both outputs are reset first, so the caller can test them without looking at the return
    // value.
    param = nullptr;
    display = nullptr;
    if (module == nullptr) {
        return false;
    }
    KM_MapIterator walk(module->GetItemMap());
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        KM_ValueParam* shown = ParamBehind(walk.GetCurrentItem());
        if (shown != nullptr && shown->DebugName() == name) {
            param = shown;
            // ParamBehind hands back only the parameter, so the display is cast again here for the
            // caller.
            KM_ParamDisplayABC::SafeCast(walk.GetCurrentItem(), display);
            return true;
        }
    }
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        KM_ValueParam* plain = AsValueParam(walk.GetCurrentItem());
        if (plain != nullptr && plain->DebugName() == name) {
            param = plain;
            return true;
        }
    }
    return false;
}
