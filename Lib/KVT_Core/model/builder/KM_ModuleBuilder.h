// The module builder: turns a module type's definition, for one version and then one type,
// into a live module holding every item the definition declares, and destroys a module again.
// It keeps no state: each pass walks the item nodes of one section and hands the first fitting
// record below each node to one record handler, which makes the item.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class KD_ModuleDefinition;
class KD_RecIterator;
class KD_TagIterator;
class KM_ItemABC;
class KM_Framing;
class KM_ItemWithListABC;
class KM_Module;
class KM_OptionDisplay;
class KM_ParamDisplayABC;
struct TRANSFER_CMD;

// A record handler: the module being built, the item iterator at the item node and the record
// iterator at the first fitting record below it; true when the record was processed.
using RecordHandler = bool (*)(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);

// One pass over the records of one tag.
struct RECORD_PASS {
    bool StopOnFailure = true;
    // Walks the item nodes of the pass; null when the pass's section does not exist, so the
    // pass has no item nodes at all.
    KD_TagIterator* itemIterator = nullptr;
    KD_RecIterator* recordIterator = nullptr;
    RecordHandler handler = nullptr;
};

class KVT_CORE_API KM_ModuleBuilder {
public:
    // Phase 1: the module of that ID for the version descriptor, with the records that do not
    // depend on a type; untyped (253). It borrows the definition from the module database until
    // DestroyModule. initSegments sizes and fills each segment through its handler.
    static bool BuildUntypedVersionOfModule(std::uint16_t moduleId, const std::uint16_t* descriptor,
                                            bool initSegments, KM_Module** module);
    // Phase 2: gives the untyped module its type and the type's records, then sets every
    // parameter to its default (setDefaults) or checks them, telling through invalidValue
    // whether one holds an invalid value; then writes the type into the type parameter.
    static bool AddTypeSpecificInformationToModule(KM_Module* module, std::uint16_t type,
                                                   bool setDefaults, bool* invalidValue);
    // Gives the definition back to the module database and deletes the module.
    static void DestroyModule(KM_Module** module);
    // True when no parameter of an adjust segment that holds data has an invalid value.
    static bool VerifyParameters(KM_Module* module);

    // The record loop: runs one pass; false when a handler failed and the pass stops on it.
    static bool ProcessRecords(KD_ModuleDefinition* definition, KM_Module* module,
                               RECORD_PASS* pass);
    // Takes the item over and adds it under the next automatic ID; false (the item deleted)
    // for a null item or module, when the automatic IDs are used up or the add is refused.
    static bool AddItemWithNewID(KM_Module* module, std::unique_ptr<KM_ItemABC> item);

    // Steps the record handlers share.
    // The item's module, its ID from the position of the record's item node in the ID index,
    // its name text id and its debug name from the node; false leaves the item untouched.
    static bool InitItemFromRecord(KM_Module* module, KD_RecIterator* records, KM_ItemABC* item);
    // The item ID of the item node with that identifier; 0 and false when no node has it or
    // the node holds no record.
    static bool ResolveItemId(KM_Module* module, const std::string& identifier, std::uint16_t& id);
    // The module's item of the item node with that identifier when it is of the kind; null
    // when there is none or it is of another kind.
    static KM_ItemABC* ResolveItemOfType(KM_Module* module, const std::string& identifier,
                                         ITEM_TYPE type);
    // Initialises the item from the record and appends the IDs of the first "IdRefList" at or
    // below the record. An unresolved reference fails the list when strict, else it is skipped.
    static bool ReadIdRefList(KM_Module* module, KD_RecIterator* records, KM_ItemWithListABC* item,
                              bool strict);
    // The first "TransferCmd" at or below the record; true and nothing made when there is none.
    static bool ReadTransferCmd(KD_RecIterator* records, std::unique_ptr<TRANSFER_CMD>& command);
    // The first framing of the tag ("TransferFraming" or "BlockFraming") at or below the
    // record; true and nothing made when there is none.
    static bool ReadFraming(KD_RecIterator* records, const char* framingTag,
                            std::unique_ptr<KM_Framing>& framing);

    // Record handlers.
    static bool AcceptRecord(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemModulePropertyWords(KM_Module* module, KD_TagIterator* items,
                                        KD_RecIterator* records);
    // The handlers of record tags the schema does not have; the passes that name them find no
    // record.
    static bool ItemModulePropertyString(KM_Module* module, KD_TagIterator* items,
                                         KD_RecIterator* records);
    static bool ItemModulePropertyIdRef(KM_Module* module, KD_TagIterator* items,
                                        KD_RecIterator* records);
    static bool ItemNetVar(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemBitmap(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);

    static bool ItemSegmentHandler(KM_Module* module, KD_TagIterator* items,
                                   KD_RecIterator* records);
    static bool ItemSegment(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemBlock(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemTransferList(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemTable(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    // Parameters: value and data parameters of the version, then what their type adds, and
    // the macro parameters of the type.
    static bool ItemLoc(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemDataLoc(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemUseRules(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool DataItemUseRules(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool Process_MacroParams(KM_Module* module, KD_TagIterator* items,
                                    KD_RecIterator* records);
    // Display groups: the group, its rows and elements in document order, depth first, each
    // under the next automatic ID, and a label for each display placed directly in the group.
    static bool ItemDisplayGroup(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool AddDisplayElementToItemWithList(KM_Module* module, KM_ItemWithListABC* parent,
                                                KD_RecIterator* records, bool rowsAllowed,
                                                bool insideRow);
    // The label's item ID; 0 when the automatic IDs are used up.
    static std::uint16_t MakeDisplayLabel(KM_Module* module, std::uint32_t nameId,
                                          std::uint32_t descriptionId, std::uint32_t unitsId,
                                          const std::string& debugName,
                                          KM_ParamDisplayABC* display);
    static bool ReadOptions(KD_RecIterator* records, KM_OptionDisplay* display);
    static bool ItemPublicTarget(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemPublicLink(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemIcon(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);
    static bool ItemCopySet(KM_Module* module, KD_TagIterator* items, KD_RecIterator* records);

private:
    // The display elements of AddDisplayElementToItemWithList, each under the ID taken for it;
    // false fails the group.
    static bool AddDisplayRow(KM_Module* module, KM_ItemWithListABC* parent,
                              KD_RecIterator* records, std::uint16_t id);
    static void AddTextDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                               KD_RecIterator* records, std::uint16_t id);
    static void AddReferencedItem(KM_Module* module, KM_ItemWithListABC* parent,
                                  KD_RecIterator* records);
    static bool AddValueDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                KD_RecIterator* records, std::uint16_t id, bool insideRow);
    static bool AddOptionDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                 KD_RecIterator* records, std::uint16_t id, bool insideRow);
    static bool AddDataDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                               KD_RecIterator* records, std::uint16_t id, bool insideRow);
    // Adds a handler's new item: true also when the module holds an item of that ID already
    // (the earlier one stays); false when the module refused it for another reason.
    static bool AddBuiltItem(KM_Module* module, std::unique_ptr<KM_ItemABC> item);
};
