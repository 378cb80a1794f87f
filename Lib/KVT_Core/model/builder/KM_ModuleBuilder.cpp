// The two phases of the module builder, the check of parameter values and destruction.
#include "model/builder/KM_ModuleBuilder.h"

#include "model/builder/KM_BuilderLog.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_ParamABC.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"
#include "services/KS_Security.h"
#include "services/mdb/KD_Iterator.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <vector>

namespace {

// One pass of a phase's fixed table.
struct PassSpec {
    const char* section; // the section's identifier, or null to start at the tree's root
    // The pass stops at nodes with this tag and looks below each of them for a record with
    // recordTag.
    const char* itemTag;
    const char* recordTag;
    const char* placeWord; // names the pass in the phase's error line
    RecordHandler handler;
    // False in one pass only, that of the public targets in phase 1; phase 2 walks the same
    // section again with true.
    bool stopOnFailure;
    bool anyType; // selects the records of every type (254) instead of the phase's type
};

using B = KM_ModuleBuilder;

// The passes of phase 1, in order: later passes resolve references to items of earlier ones.
const PassSpec kUntypedPasses[] = {
    {"ModuleProperties", "Item", "TypeNameRec", "ModuleProperties", B::AcceptRecord, true, false},
    {"ModuleProperties", "Item", "ModulePropertyWordsRec", "ModuleProperties",
     B::ItemModulePropertyWords, true, false},
    {"ModuleProperties", "Item", "ModulePropertyStringRec", "ModuleProperties",
     B::ItemModulePropertyString, true, false},
    {"ModuleProperties", "Item", "ModulePropertyIdRefRec", "ModuleProperties",
     B::ItemModulePropertyIdRef, true, false},
    {"SegmentHandlers", "Item", "SegmentHandlerRec", "SegmentHandlers", B::ItemSegmentHandler, true,
     false},
    {"Segments", "Item", "SegmentRec", "Segments", B::ItemSegment, true, false},
    {"Blocks", "Item", "BlockRec", "Blocks", B::ItemBlock, true, false},
    {"TransferLists", "Item", "TransferListRec", "TransferLists", B::ItemTransferList, true, false},
    {"Tables", "Item", "TableRec", "Tables", B::ItemTable, true, false},
    {"NetworkVariables", "Item", "NVRec", "NetworkVariables", B::ItemNetVar, true, false},
    {nullptr, "ItemParam", "Loc", "ItemParam", B::ItemLoc, true, false},
    {nullptr, "ItemDataParam", "DataLoc", "ItemDataParam", B::ItemDataLoc, true, false},
    {"PublicTargets", "Item", "PublicTargetRec", "PublicTargets", B::ItemPublicTarget, false,
     false},
    {"PublicLinks", "Item", "PublicLinkRec", "PublicLinks", B::ItemPublicLink, true, false},
};

// The passes of phase 2, in order.
const PassSpec kTypedPasses[] = {
    {"PublicLinks", "Item", "PublicLinkRec", "PublicLinks", B::ItemPublicLink, true, false},
    {"Bitmaps", "Item", "BitmapRec", "Bitmaps", B::ItemBitmap, true, false},
    {"Icons", "Item", "IconRec", "Icons", B::ItemIcon, true, false},
    {"CopySets", "Item", "CopySetRec", "CopySets", B::ItemCopySet, true, false},
    {"DisplayGroups", "Item", "DisplayGroupRec", "DisplayGroups", B::ItemDisplayGroup, true, false},
    // The location records only pick the parameters of the version; their handlers read the
    // type's records themselves.
    {nullptr, "ItemParam", "Loc", "ItemParam", B::ItemUseRules, true, true},
    {"Macros", "Item", "MacroParam", "Item", B::Process_MacroParams, true, false},
    {nullptr, "ItemDataParam", "DataLoc", "ItemDataParam", B::DataItemUseRules, true, true},
    {"PublicTargets", "Item", "PublicTargetRec", "PublicTargets", B::ItemPublicTarget, true, false},
};

// Runs one pass of a phase with the phase's two iterators; a failing pass is logged with the
// phase's name and never fails the phase.
void RunPass(const char* phase, KM_Module* module, KD_TagIterator& items, KD_RecIterator& records,
             const PassSpec& spec) {
    // Both iterators are shared by all passes of the phase and still carry the start, filters and
    // type of the pass before, so each of these is set anew here.
    KD_ModuleDefinition* definition = module->GetDefinition();
    RECORD_PASS pass;
    pass.StopOnFailure = spec.stopOnFailure;
    pass.recordIterator = &records;
    pass.handler = spec.handler;
    pass.itemIterator = &items;
    if (spec.section == nullptr) {
        // Passes without a section search the whole tree, so parameters are found wherever their
        // nodes stand.
        items.StartAtRoot(*definition);
    } else if (items.HoldsId(spec.section)) {
        items.StartAtId(spec.section);
    } else {
        // A restart at a missing section would leave the walk on the previous pass's nodes.
        pass.itemIterator = nullptr;
    }
    // Set even when the section is missing; the null itemIterator alone tells ProcessRecords that
    // there is nothing to walk.
    items.SetTagFilter(spec.itemTag);
    records.SetTagFilter(spec.recordTag);
    // In phase 1 the module still has type kTypeUnknown, which selects the records that depend on
    // no type. In phase 2 it has its real type, and only the two passes over the location records
    // ask for 254 instead.
    records.SetType(spec.anyType ? kTypeEveryRecord : module->GetType());
    if (!KM_ModuleBuilder::ProcessRecords(definition, module, &pass)) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::I, "%s: Error during processing of %s in %s.\n",
                   phase, spec.recordTag, spec.placeWord);
    }
}

// N is deduced from the table, so a pass added to a table is run without any count to update.
template <std::size_t N>
void RunPasses(const char* phase, KM_Module* module, const PassSpec (&passes)[N]) {
    KD_TagIterator items(*module->GetDefinition());
    KD_RecIterator records(*module->GetDefinition());
    // The version is the same for the whole phase and is set once, while RunPass sets the type for
    // each pass.
    records.SetVersionDescriptor(module->GetVerDescriptor());
    for (const PassSpec& spec : passes) {
        RunPass(phase, module, items, records, spec);
    }
}

// The items of the kinds in [low, high] in ascending ID; collected first, so that what is done
// to them may not disturb the walk.
std::vector<KM_ItemABC*> ItemsOfKinds(KM_Module* module, ITEM_TYPE low, ITEM_TYPE high) {
    // Both ends belong to the range, so passing the same kind twice selects just that kind, as
    // InitSegments does.
    KM_IsOneOfValidator kinds(low, high);
    KM_MapIterator walk;
    walk.Attach(module->GetItemMap());
    // The walk is handed the address of the local validator, which must therefore stay alive until
    // the loop ends.
    walk.SetValidator(&kinds);
    std::vector<KM_ItemABC*> found;
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        found.push_back(walk.GetCurrentItem());
    }
    // The pointers still belong to the module and are good only while it keeps the items.
    return found;
}

// Gives null when the segment's handler ID leads to no item or to one that is no segment handler;
// the result of the cast is not needed, as the pointer starts out null.
KM_SegmentHandlerABC* HandlerOf(KM_Module* module, const KM_Segment& segment) {
    KM_SegmentHandlerABC* handler = nullptr;
    KM_SegmentHandlerABC::SafeCast(module->GetItem(segment.GetHandlerID()), handler);
    return handler;
}

void InitSegments(KM_Module* module) {
    for (KM_ItemABC* item : ItemsOfKinds(module, ITEM_TYPE_SEGMENT, ITEM_TYPE_SEGMENT)) {
        auto* segment = static_cast<KM_Segment*>(item);
        // A segment without a usable handler is left as it is and causes no error.
        if (KM_SegmentHandlerABC* handler = HandlerOf(module, *segment)) {
            handler->InitSegment(*segment);
        }
    }
}

void SetParametersToDefault(KM_Module* module) {
    // Defaults are written whatever the current GUI mode may edit.
    KS_Security::DisableScope unchecked;
    // The scope object above lives until the function returns, so it covers every call in this
    // loop.
    for (KM_ItemABC* item : ItemsOfKinds(module, ITEM_TYPE_PARAM_FIRST, ITEM_TYPE_PARAM_LAST)) {
        static_cast<KM_ParamABC*>(item)->SetToDefault();
    }
}

// The type entry of the module's version with that number.
bool FindType(const KD_ModuleDefinition& definition, std::uint16_t version, std::uint16_t type,
              std::uint32_t& nameId, std::uint32_t& infoId) {
    // The index is only a position in the version's list, so each entry's own number is compared
    // with the wanted type. If two entries had the same number, the first would win.
    const int count = definition.GetNumTypes(version);
    for (int index = 0; index < count; ++index) {
        std::uint16_t number = 0;
        // The text IDs are passed to every lookup, so after a false result they may hold those of
        // another type. Callers may use them only after true.
        if (definition.GetTypeByIndex(version, index, number, nullptr, &nameId, &infoId) &&
            number == type) {
            return true;
        }
    }
    return false;
}

} // namespace

bool KM_ModuleBuilder::BuildUntypedVersionOfModule(std::uint16_t moduleId,
                                                   const std::uint16_t* descriptor,
                                                   bool initSegments, KM_Module** module) {
    // The result pointer is checked before it is written. Past this point it is null unless the
    // build succeeds.
    if (module == nullptr || descriptor == nullptr) {
        return false;
    }
    *module = nullptr;
    // Reads four words, so the descriptor must have at least that many.
    KS_LOG_MSG(kBuilderSource, KS_LogType::I,
               "BuildUntypedVersionOfModule: ModID=0x%x  VerDescriptor[]=%d %d %d %d\n", moduleId,
               descriptor[0], descriptor[1], descriptor[2], descriptor[3]);
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    int index = 0;
    KD_ModuleDefinition* definition = nullptr;
    // The version is looked up first, so that an unknown version does not borrow a definition that
    // nobody would give back. Only the first word of the descriptor takes part in this lookup.
    if (database == nullptr || !database->FindVersion(moduleId, descriptor[0], &index) ||
        !database->GetModuleDefinition(moduleId, definition)) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::I, "BuildUntypedVersionOfModule: - Failed\n");
        return false;
    }

    // Owned here until release hands the finished module to the caller, who ends it with
    // DestroyModule.
    auto built = std::make_unique<KM_Module>();
    built->SetModuleID(moduleId);
    built->SetVerDescriptor(descriptor);
    // This value is what AddTypeSpecificInformationToModule later requires before it adds a type.
    built->SetType(KM_Module::kTypeUnknown);
    built->SetDefinition(definition);
    std::uint32_t nameId = 0;
    std::string name;
    definition->GetModuleName(nameId, name);
    built->SetName(nameId, name);
    std::uint16_t version = 0;
    std::uint32_t versionNameId = 0;
    // Only the version's name text is wanted; the number itself is already in the descriptor.
    definition->GetVersionByIndex(index, version, &versionNameId, nullptr);
    built->SetVersionNameId(versionNameId);

    KS_LOG_MSG(kBuilderSource, KS_LogType::B,
               "BuildUntypedVersionOfModule: Processing records ...\n");
    // Definition, version descriptor and type must be set by now, because the passes read all
    // three from the module.
    RunPasses("BuildUntypedVersionOfModule", built.get(), kUntypedPasses);
    if (initSegments) {
        // Done after all passes, so that every segment and handler the passes made is in the
        // module.
        InitSegments(built.get());
    }
    *module = built.release();
    // True does not promise that every record made its item, since a failing pass is only logged.
    return true;
}

bool KM_ModuleBuilder::AddTypeSpecificInformationToModule(KM_Module* module, std::uint16_t type,
                                                          bool setDefaults, bool* invalidValue) {
    if (module == nullptr || invalidValue == nullptr) {
        return false;
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::I,
               "AddTypeSpecificInformationToModule: ModID=0x%.4X adding type %d information\n",
               module->GetModuleID(), type);
    *invalidValue = false;
    // A module takes a type once. The records of a second type would otherwise be added on top of
    // those of the first.
    if (module->GetType() != KM_Module::kTypeUnknown) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::E,
                   "AddTypeSpecificInformationToModule: Error - module 0x%.4X already has type\n",
                   module->GetModuleID());
        return false;
    }
    std::uint32_t nameId = 0;
    std::uint32_t infoId = 0;
    const KD_ModuleDefinition* definition = module->GetDefinition();
    // Nothing has been changed yet, so after an unknown type the module is still untyped and may
    // be given another one.
    if (definition == nullptr ||
        !FindType(*definition, module->GetVersion(), type, nameId, infoId)) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::I, "AddTypeSpecificInformationToModule: - Failed\n");
        return false;
    }
    // Must come before the passes, because RunPass selects the records by the module's type.
    module->SetType(type);
    module->SetTypeTextIds(nameId, infoId);

    KS_LOG_MSG(kBuilderSource, KS_LogType::B,
               "AddTypeSpecificInformationToModule: Processing records ...\n");
    RunPasses("AddTypeSpecificInformationToModule", module, kTypedPasses);
    // With defaults no check is made and invalidValue stays false. Otherwise an invalid value is
    // only reported through it and does not fail the call.
    if (setDefaults) {
        SetParametersToDefault(module);
    } else if (!VerifyParameters(module)) {
        *invalidValue = true;
    }
    // Comes after the defaults, so that setting them cannot overwrite the type. When this write
    // fails, the module keeps the type and its items, and a second call on it is refused by the
    // type check above.
    if (!module->WriteTypeParam(type)) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::I, "AddTypeSpecificInformationToModule: - Failed\n");
        return false;
    }
    return true;
}

// A parameter counts as invalid when its HasData is false. With three parameters in an adjust
// segment and one of them without data, one line is logged and the result is false.
bool KM_ModuleBuilder::VerifyParameters(KM_Module* module) {
    bool allValid = true;
    for (KM_ItemABC* item : ItemsOfKinds(module, ITEM_TYPE_SEGMENT, ITEM_TYPE_SEGMENT)) {
        auto* segment = static_cast<KM_Segment*>(item);
        // An empty segment is passed over and does not count as invalid.
        if (!segment->HasData()) {
            KS_LOG_MSG(kBuilderSource, KS_LogType::T, "VerifyParameters: segment %s has no data\n",
                       segment->DebugName().c_str());
            continue;
        }
        const KM_ItemABC* handler = module->GetItem(segment->GetHandlerID());
        if (handler == nullptr || handler->GetItemType() != ITEM_TYPE_ADJUST_HANDLER) {
            continue; // only the parameters of adjustment data are checked
        }
        // The loop goes on after a bad parameter, so that each one gets its log line.
        for (int i = 0; i < segment->GetNumChildren(); ++i) {
            KM_ParamABC* param = nullptr;
            // Children that are missing or no parameters are skipped; the cast must succeed before
            // param may be used.
            if (KM_ParamABC::SafeCast(module->GetItem(segment->GetChild(i)), param) &&
                !param->HasData()) {
                KS_LOG_MSG(kBuilderSource, KS_LogType::T,
                           "VerifyParameters: %s parameter has invalid value\n",
                           param->DebugName().c_str());
                allValid = false;
            }
        }
    }
    return allValid;
}

// Accepts null and an already cleared pointer, so a second call with the same variable does
// nothing.
void KM_ModuleBuilder::DestroyModule(KM_Module** module) {
    if (module == nullptr || *module == nullptr) {
        return;
    }
    KM_Module* doomed = *module;
    *module = nullptr;
    // Only a definition the module borrowed is given back, so the use count stays true.
    if (doomed->GetDefinition() != nullptr) {
        // The definition is given back by module ID, so this has to happen while the module still
        // exists.
        if (KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance()) {
            database->FreeModuleDefinition(doomed->GetModuleID());
        }
        // Cleared before the delete, because the database may drop the definition once it has been
        // given back.
        doomed->SetDefinition(nullptr);
    }
    delete doomed;
}
