/*
 * Carries parameters from one module to another, either through conversion rules or as a plain
 * copy. A conversion refers both modules' parameters into copy maps, copies data parameters first,
 * then takes value parameters through source exit rules, a bare copy, entry rules and an optional
 * limit check. Parameters are paired by item ID, and the passes communicate through flag bits:
 * those found on a source parameter after its exit rules decide whether its value is carried.
 * Findings add up across the passes, and the intervention mode decides whether one stops the run.
 */
#include "model/convert/KM_ModuleMethods.h"

#include "model/blocks/KM_TransferList.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_ItemMap.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_ModuleProperty.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ValueParam.h"
#include "services/KP_Errors.h"
#include "services/KS_Log.h"

#include <string>
#include <vector>

namespace {

constexpr const char kModuleMethodsSource[] = "Lib\\KVT_Core\\KM_ModuleMethods";

#define CONVERT_LOG(typeBits, ...) KS_LOG_MSG(kModuleMethodsSource, typeBits, __VA_ARGS__)

// MustApprove is not in this mask, so a source parameter that only awaits approval still has its
// value carried.
constexpr ITEM_FLAGS kNotCarried = KM_ItemFlag::MustAdjust | KM_ItemFlag::CannotModify;
constexpr ITEM_FLAGS kFindings =
    KM_ItemFlag::MustAdjust | KM_ItemFlag::MustApprove | KM_ItemFlag::CannotModify;
// Sets one bit and keeps every other.
constexpr ITEM_FLAGS kKeepAll = 0xFFFFFFFFu;

using Findings = KM_ConversionFindings;

void AddModuleDetails(KP_ErrorInfoScope& scope, const KM_Module& source,
                      const KM_Module& destination) {
    scope.AddHex("Src Module:", source.GetModuleID());
    scope.AddInfo("Src Ver:", source.GetVersion());
    scope.AddInfo("Src Type:", source.GetType());
    scope.AddHex("Dest Module:", destination.GetModuleID());
    scope.AddInfo("Dest Ver:", destination.GetVersion());
    scope.AddInfo("Dest Type:", destination.GetType());
}

// The type tag is tested before the cast; null, another kind and a failed cast all give nullptr,
// so callers need only one check.
KM_ValueParam* AsValueParam(KM_ItemABC* item) {
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_VALUE_PARAM) {
        return nullptr;
    }
    return dynamic_cast<KM_ValueParam*>(item);
}

KM_DataParam* AsDataParam(KM_ItemABC* item) {
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_DATA_PARAM) {
        return nullptr;
    }
    return dynamic_cast<KM_DataParam*>(item);
}

std::string NameOrNull(const KM_ItemABC* item) {
    return item == nullptr ? std::string("<null>") : item->DebugName();
}

// The IDs of the map's items of one kind, in ascending order. Taken before a pass so that the
// pass may look other entries up while it walks.
std::vector<std::uint16_t> IdsOfKind(KM_ItemMap& map, ITEM_TYPE type) {
    std::vector<std::uint16_t> ids;
    KM_IsAValidator kind(type);
    KM_MapIterator walk(map);
    walk.SetValidator(&kind);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        ids.push_back(walk.GetCurrentItem()->GetID());
    }
    return ids;
}

// Notes the findings the parameter's flags show, each with its line; false when there are none.
bool ReportFindings(const KM_ItemABC& param, Findings& findings) {
    // This test covers the three bits at once, and the separate tests below may record several
    // findings for one parameter. Findings are only ever set here, not cleared, so those of
    // earlier passes stay.
    if (!param.IsFlagSet(kFindings)) {
        return false;
    }
    const char* name = param.DebugName().c_str();
    if (param.IsFlagSet(KM_ItemFlag::MustAdjust)) {
        findings.mustAdjust = true;
        CONVERT_LOG(KS_LogType::I, "CopyAndConvertItems: User Must Adjust param '%s'\n", name);
    }
    if (param.IsFlagSet(KM_ItemFlag::MustApprove)) {
        findings.mustApprove = true;
        CONVERT_LOG(KS_LogType::I, "CopyAndConvertItems: User Must Approve param '%s'\n", name);
    }
    if (param.IsFlagSet(KM_ItemFlag::CannotModify)) {
        findings.cannotModify = true;
        CONVERT_LOG(KS_LogType::I, "CopyAndConvertItems: Param '%s' cannot be modified\n", name);
    }
    return true;
}

// What the caller asked for when a parameter shows a finding; false stops the conversion.
bool ApplyInterventionMode(std::uint32_t mode, bool destinationPass) {
    // Only eStopConversion answers false, which ends the pass and with it the conversion.
    // destinationPass affects the log alone.
    switch (mode) {
    case KM_ModuleMethods::eStopConversion:
        CONVERT_LOG(KS_LogType::I,
                    "CopyAndConvertItems: Aborting Conversion at calling process's request\n");
        return false;
    case KM_ModuleMethods::eUserToIntervene:
        CONVERT_LOG(KS_LogType::I,
                    "CopyAndConvertItems: Continuing Conversion (User to Intervene)\n");
        return true;
    case KM_ModuleMethods::eInvalidateCopySet:
        if (destinationPass) {
            CONVERT_LOG(KS_LogType::I, "CopyAndConvertItems: Invalidating destination copy set at "
                                       "calling process's request\n");
        }
        return true;
    default:
        return true;
    }
}

bool Fail() {
    CONVERT_LOG(KS_LogType::E, "CopyAndConvertItems: failed\n");
    return false;
}

// Visits the map's value parameters in ascending ID until the visit answers false. An entry of
// the kind that is not a value parameter logs the pass's line and ends the walk with false.
template <class Visit> bool EachValueParam(KM_ItemMap& map, const char* missingLine, Visit visit) {
    // Each ID is looked up again when its turn comes, so no iterator has to stay valid while the
    // visit changes parameters. A map without value parameters answers true.
    for (const std::uint16_t id : IdsOfKind(map, ITEM_TYPE_VALUE_PARAM)) {
        KM_ValueParam* param = AsValueParam(map.FindItem(id));
        if (param == nullptr) {
            CONVERT_LOG(KS_LogType::E, "CopyAndConvertItems: %s\n", missingLine);
            return false;
        }
        if (!visit(*param)) {
            return false;
        }
    }
    return true;
}

// Exit rules on the source's value parameters. A source parameter the destination lacks gets
// its version exit rule when the version changed; every other one only its type exit rule.
bool SourcePass(KM_ItemMap& source, KM_ItemMap& destination, bool byVersion, bool byType,
                std::uint32_t mode, Findings& findings) {
    return EachValueParam(source, "unable to get source parameter", [&](KM_ValueParam& param) {
        const bool inDestination = AsValueParam(destination.FindItem(param.GetID())) != nullptr;
        // For example, going from version 2 to 3 with the same type, a parameter missing from the
        // destination gets DoExitAction(true, false), and one still present there gets
        // DoExitAction(false, false).
        if (!param.DoExitAction(byVersion && !inDestination, byType)) {
            CONVERT_LOG(KS_LogType::I, "CopyAndConvertItems: %s.DoExitAction() failed - aborting\n",
                        param.DebugName().c_str());
            return false;
        }
        // ReportFindings runs first, so a finding is recorded even when the mode then stops the
        // pass. The flags stay on the source parameter, where EntryPass reads them.
        return !ReportFindings(param, findings) || ApplyInterventionMode(mode, false);
    });
}

// The copy pass (without rules) and the rule pass share their walk: a source whose value was
// not carried (0x20 or 0x80) is left out and the destination keeps its value.
bool EntryPass(KM_ItemMap& source, KM_ItemMap& destination, bool byVersion, bool byType,
               bool applyRules, std::uint32_t mode, Findings& findings) {
    return EachValueParam(
        destination, "unable to get destination parameter", [&](KM_ValueParam& param) {
            KM_ValueParam* from = AsValueParam(source.FindItem(param.GetID()));
            // A missing source differs from a value that is not carried: with from null,
            // notCarried is false and DoEntryAction still runs, its version argument being true
            // when the version changed.
            const bool notCarried = from != nullptr && from->IsFlagSet(kNotCarried);
            if (!notCarried &&
                !param.DoEntryAction(from, from == nullptr && byVersion, byType, applyRules)) {
                CONVERT_LOG(KS_LogType::I,
                            "CopyAndConvertItems: %s.DoEntryAction() [A] failed - aborting\n",
                            param.DebugName().c_str());
                return false;
            }
            // Findings are read in the rule pass alone, so the copy pass cannot stop the
            // conversion over a flag. A parameter skipped above is still checked here for flags of
            // its own.
            return !applyRules || !ReportFindings(param, findings) ||
                   ApplyInterventionMode(mode, true);
        });
}

bool LimitPass(KM_ItemMap& destination, std::uint32_t mode, Findings& findings) {
    return EachValueParam(
        destination, "unable to get parameter for limits check", [&](KM_ValueParam& param) {
            if (param.CheckValueAgainstLimits()) {
                return true;
            }
            // The flag is added to those already present. With eStopConversion the first value
            // outside its limits ends the pass and later parameters go unchecked; with
            // eUserToIntervene the walk goes on and flags each one it finds.
            param.ModifyFlags(kKeepAll, KM_ItemFlag::MustAdjust);
            findings.mustAdjust = true;
            CONVERT_LOG(KS_LogType::I, "CopyAndConvertItems: Param '%s' outside limits\n",
                        param.DebugName().c_str());
            return ApplyInterventionMode(mode, true);
        });
}

// The data parameter's bytes; false when it holds none.
bool BytesOf(KM_DataParam& param, std::vector<std::uint8_t>& bytes) {
    // The buffer starts at the parameter's full size and is cut to the size GetData reports, so a
    // size of 64 with 10 bytes reported gives the caller 10. When GetData fails the buffer keeps
    // its full length, and its content must not be used.
    bytes.resize(param.GetSize());
    std::uint32_t size = 0;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    if (!param.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), size, indicator)) {
        return false;
    }
    bytes.resize(size);
    return true;
}

// Carries one data parameter's bytes. A source without its bytes (a segment never read) leaves
// nothing to carry; bytes the destination refuses (another size) are not carried, and the
// destination keeps the bytes it had.
enum class Carried { kCopied, kNothingToCarry, kRefused };

Carried CarryData(KM_DataParam& from, KM_DataParam& to) {
    std::vector<std::uint8_t> bytes;
    // A failed read and a refused write end in different results because only kRefused makes
    // CopyAndConvertData raise a must-adjust finding.
    if (!BytesOf(from, bytes)) {
        CONVERT_LOG(KS_LogType::I, "Could not get source data - setting default in destination\n");
        to.SetToDefault();
        return Carried::kNothingToCarry;
    }
    if (!to.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                    KM_ChangeMark::Internal)) {
        CONVERT_LOG(KS_LogType::I, "Could not set destination data - setting default\n");
        to.SetToDefault();
        return Carried::kRefused;
    }
    CONVERT_LOG(KS_LogType::I, "Copied successfully\n");
    return Carried::kCopied;
}

} // namespace

namespace KM_ModuleMethods {

bool CopyAndConvert(KM_Module* source, KM_Module* destination, const KM_ConversionOptions& options,
                    KM_ConversionFindings& findings) {
    // Set before the first return, so that null modules and a failed conversion leave the caller
    // with the same result.
    findings = {.mustAdjust = false, .mustApprove = false, .cannotModify = true};
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    KP_ErrorInfoScope scope("KM_ModuleMethods::CopyAndConvert");
    AddModuleDetails(scope, *source, *destination);
    CONVERT_LOG(KS_LogType::T, "CopyAndConvert:\n");
    CONVERT_LOG(KS_LogType::I, "CopyAndConvert: Src  - 0x%.4X Ver=%d Type=%d\n",
                source->GetModuleID(), source->GetVersion(), source->GetType());
    CONVERT_LOG(KS_LogType::I, "CopyAndConvert: Dest - 0x%.4X Ver=%d Type=%d\n",
                destination->GetModuleID(), destination->GetVersion(), destination->GetType());

    // Partial findings of a stopped conversion stay in this local and are dropped; the caller gets
    // them only after success.
    KM_ConversionFindings found;
    if (!CopyAndConvertParameters(source, destination, options, found)) {
        return false;
    }
    findings = found;
    scope.SetSuccess();
    return true;
}

bool CopyAndConvertParameters(KM_Module* source, KM_Module* destination,
                              const KM_ConversionOptions& options,
                              KM_ConversionFindings& findings) {
    findings = {};
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    // Both tests are plain inequality, so going from version 5 to 3 counts as a change just as 3
    // to 5 does.
    const KM_ConversionChange change{.version = source->GetVersion() != destination->GetVersion(),
                                     .type = source->GetType() != destination->GetType()};
    KP_ErrorInfoScope scope("KM_ModuleMethods::CopyAndConvertParameters");
    AddModuleDetails(scope, *source, *destination);

    // The copy maps only refer to the modules' parameters.
    KM_ItemMap sourceMap;
    KM_ItemMap destinationMap;
    // A source parameter without the Exists flag stays out of its map, so the passes treat its
    // destination counterpart as new.
    AddItemsToCopyMap(source, KM_ItemFlag::Exists, sourceMap);
    AddItemsToCopyMap(destination, KM_ItemFlag::Exists, destinationMap);

    bool dataNotCarried = false;
    // Data goes first and is given no intervention mode, so refused bytes do not stop the run even
    // under eStopConversion.
    if (!CopyAndConvertData(sourceMap, destinationMap, dataNotCarried) ||
        !CopyAndConvertItems(sourceMap, destinationMap, change, options, findings)) {
        return false;
    }
    // CopyAndConvertItems resets the findings at its start and its passes visit only value
    // parameters, so a refused data parameter is merged in here. Setting it before that call would
    // lose it.
    findings.mustAdjust = findings.mustAdjust || dataNotCarried;
    scope.SetSuccess();
    return true;
}

void AddItemsToCopyMap(KM_Module* module, ITEM_FLAGS mask, KM_ItemMap& map) {
    CONVERT_LOG(KS_LogType::T, "AddItemsToCopyMap:\n");
    if (module == nullptr) {
        return;
    }
    const auto addKind = [&](ITEM_TYPE type) {
        int added = 0;
        KM_IsAValidator kind(type);
        KM_MapIterator walk(module->GetItemMap());
        walk.SetValidator(&kind);
        for (walk.First(); !walk.IsDone(); walk.Next()) {
            KM_ItemABC* item = walk.GetCurrentItem();
            // The mask is tested first, so an item lacking one of its bits is not offered to the
            // map; the count grows only when the map takes the reference.
            if (item->AllFlagsAreSet(mask) && map.AddItemReference(item)) {
                ++added;
            }
        }
        return added;
    };
    CONVERT_LOG(KS_LogType::V, "AddItemsToCopyMap: added %d ItemParam's\n",
                addKind(ITEM_TYPE_VALUE_PARAM));
    CONVERT_LOG(KS_LogType::V, "AddItemsToCopyMap: added %d DataParams\n",
                addKind(ITEM_TYPE_DATA_PARAM));
}

bool CopyAndConvertData(KM_ItemMap& source, KM_ItemMap& destination, bool& mustAdjust) {
    mustAdjust = false;
    CONVERT_LOG(KS_LogType::B, "CopyAndConvertData:\n");
    CONVERT_LOG(KS_LogType::I, "CopyAndConvertData: SrcParams=%d  DestParams=%d\n",
                static_cast<int>(source.Size()), static_cast<int>(destination.Size()));
    // The destination decides what is copied: a data parameter that only the source has is passed
    // over without a finding.
    for (const std::uint16_t id : IdsOfKind(destination, ITEM_TYPE_DATA_PARAM)) {
        KM_DataParam* to = AsDataParam(destination.FindItem(id));
        if (to == nullptr) {
            continue;
        }
        KM_DataParam* from = AsDataParam(source.FindItem(id));
        CONVERT_LOG(KS_LogType::I, "   Copy and Convert Dataparam %s to %s - ",
                    NameOrNull(from).c_str(), to->DebugName().c_str());
        if (from == nullptr) {
            // New in the destination: it keeps the bytes it was built with.
            CONVERT_LOG(KS_LogType::I,
                        "Could not get source data - setting default in destination\n");
            to->SetToDefault();
            continue;
        }
        // Only a refusal is flagged. A source whose bytes cannot be read gives kNothingToCarry and
        // raises no finding.
        if (CarryData(*from, *to) == Carried::kRefused) {
            to->ModifyFlags(kKeepAll, KM_ItemFlag::MustAdjust);
            mustAdjust = true;
            CONVERT_LOG(KS_LogType::W,
                        "CopyAndConvertData: User Must Adjust data param '%s' (not carried over)\n",
                        to->DebugName().c_str());
        }
    }
    CONVERT_LOG(KS_LogType::I, "CopyAndConvertData: succeeded\n");
    return true;
}

bool CopyAndConvertItems(KM_ItemMap& source, KM_ItemMap& destination, KM_ConversionChange change,
                         const KM_ConversionOptions& options, KM_ConversionFindings& findings) {
    findings = {};
    KS_VERIFY_MSG(kModuleMethodsSource, KS_LogType::B, "CopyAndConvertItems:\n");
    CONVERT_LOG(KS_LogType::I, "CopyAndConvertItems: SrcParams=%d  DestParams=%d\n",
                static_cast<int>(source.Size()), static_cast<int>(destination.Size()));

    const bool byVersion = change.version;
    const bool byType = change.type;
    const std::uint32_t mode = options.whenFound;
    // The order matters: the entry passes test source flags as the exit rules left them, the bare
    // copy covers the destination before an entry rule runs there, and limits are checked on the
    // values the rules leave. The first false skips the remaining passes, while changes already
    // made to either module remain.
    const bool done = SourcePass(source, destination, byVersion, byType, mode, findings) &&
                      EntryPass(source, destination, byVersion, byType, false, mode, findings) &&
                      EntryPass(source, destination, byVersion, byType, true, mode, findings) &&
                      (!options.checkLimits || LimitPass(destination, mode, findings));
    if (!done) {
        return Fail();
    }

    if (findings.mustAdjust) {
        CONVERT_LOG(KS_LogType::E, "CopyAndConvertItems: UserMustAdjust\n");
    }
    if (findings.mustApprove) {
        CONVERT_LOG(KS_LogType::E, "CopyAndConvertItems: UserToApprove\n");
    }
    if (findings.cannotModify) {
        CONVERT_LOG(KS_LogType::E, "CopyAndConvertItems: ParamCanNotBeModified\n");
    }
    // mustApprove is not tested here, since a source value awaiting approval is still carried; a
    // run with approvals alone logs this line too.
    if (!findings.mustAdjust && !findings.cannotModify) {
        KS_VERIFY_MSG(kModuleMethodsSource, KS_LogType::B,
                      "CopyAndConvertItems: converted all %d parameters\n",
                      static_cast<int>(source.Size()));
    }
    CONVERT_LOG(KS_LogType::I, "CopyAndConvertItems: succeeded\n");
    return true;
}

void CopyItem(KM_ItemMap& source, KM_ItemMap& destination) {
    // No validator is set, so the walk covers the whole destination map. Unlike the conversion,
    // this copy runs no rules and sets no findings.
    KM_MapIterator walk(destination);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        KM_ItemABC* to = walk.GetCurrentItem();
        KM_ItemABC* from = source.FindItem(to->GetID());
        KM_ParamABC* fromParam = nullptr;
        KM_ParamABC* toParam = nullptr;
        // These two casts only choose the names for the log; the copying below makes its own
        // tests.
        const bool fromIsParam = KM_ParamABC::SafeCast(from, fromParam);
        const bool toIsParam = KM_ParamABC::SafeCast(to, toParam);
        CONVERT_LOG(KS_LogType::I, "Copy Item %s to %s - \n",
                    NameOrNull(fromIsParam ? from : nullptr).c_str(),
                    NameOrNull(toIsParam ? to : nullptr).c_str());

        KM_DataParam* fromData = AsDataParam(from);
        KM_DataParam* toData = AsDataParam(to);
        KM_ValueParamABC* fromValue = nullptr;
        KM_ValueParamABC* toValue = nullptr;
        // Bytes are copied only when both sides are data parameters, and a number only when both
        // cast to value parameters; a mismatch falls through to the last branch.
        if (fromData != nullptr && toData != nullptr) {
            std::vector<std::uint8_t> bytes;
            // When the source gives no bytes the destination is left as it is, whereas CarryData
            // calls SetToDefault in that case.
            if (BytesOf(*fromData, bytes)) {
                toData->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                KM_ChangeMark::Program);
            }
        } else if (KM_ValueParamABC::SafeCast(from, fromValue) &&
                   KM_ValueParamABC::SafeCast(to, toValue)) {
            std::uint32_t value = 0;
            // A failed read writes nothing, so the initial 0 is not mistaken for a source value.
            if (fromValue->GetValue(value)) {
                toValue->SetValue(value, KM_ChangeMark::Program);
            }
        } else {
            CONVERT_LOG(KS_LogType::I, "Cannot copy\n");
        }
    }
}

void CopyModuleProperties(KM_Module* source, KM_Module* destination) {
    if (source == nullptr || destination == nullptr) {
        return;
    }
    int copied = 0;
    KM_IsOneOfValidator properties(ITEM_TYPE_PROPERTY_FIRST, ITEM_TYPE_PROPERTY_LAST);
    KM_MapIterator walk(source->GetItemMap());
    walk.SetValidator(&properties);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        KM_ModulePropertyABC* property = nullptr;
        if (KM_ModulePropertyABC::SafeCast(walk.GetCurrentItem(), property) &&
            property->IsBackedUp()) {
            destination->SetModuleProperty(property);
            // The count tells how many properties were handed over, not what the destination did
            // with them.
            ++copied;
        }
    }
    CONVERT_LOG(KS_LogType::V, "CopyModuleProperties: copied %d properties\n", copied);
}

bool FindTransferList(KM_Module* module, KS_TransferIF* target, std::uint32_t transferClass,
                      KM_TransferList** list) {
    // The output is cleared before the module check, so each false return leaves null there. A
    // null list is allowed and turns the call into a plain test for a match.
    if (list != nullptr) {
        *list = nullptr;
    }
    if (module == nullptr) {
        return false;
    }
    KM_IsAValidator lists(ITEM_TYPE_TRANSFER_LIST);
    KM_MapIterator walk(module->GetItemMap());
    walk.SetValidator(&lists);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        auto* found = dynamic_cast<KM_TransferList*>(walk.GetCurrentItem());
        if (found != nullptr && found->Matches(target, transferClass)) {
            if (list != nullptr) {
                *list = found;
            }
            return true;
        }
    }
    return false;
}

} // namespace KM_ModuleMethods
