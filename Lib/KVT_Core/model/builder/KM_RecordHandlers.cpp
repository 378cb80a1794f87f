// The record handlers of module properties, segment handlers, segments, tables, public items,
// icons and copy sets, and the steps every handler shares.
#include "model/builder/KM_ModuleBuilder.h"

#include "model/builder/KM_BuilderLog.h"
#include "model/builder/KM_RecordData.h"
#include "model/items/KM_CopySet.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_ModuleProperty.h"
#include "model/items/KM_PublicItems.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"
#include "model/segments/KM_SpecialHandler.h"
#include "model/segments/KM_Table.h"
#include "services/mdb/KD_Iterator.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"

#include <vector>

namespace {

namespace L = KD_ModuleDefinitionLayout;

// The handler class a SegmentHandlerRec's HandlerType names; null for a kind there is none of.
std::unique_ptr<KM_SegmentHandlerABC> MakeSegmentHandler(std::uint16_t handlerType) {
    // The numbers come straight from the record. Gaps such as 4 to 6 end in the default branch,
    // and ItemSegmentHandler turns the null into a failed record.
    switch (handlerType) {
    case 1:
        return std::make_unique<KM_StdHandler>();
    case 2:
        return std::make_unique<KM_AdjustHandler>();
    case 3:
        return std::make_unique<KM_HeaderHandler>();
    case 7:
        return std::make_unique<KM_FilenameHandler>();
    case 8:
        return std::make_unique<KM_ProgPropHandler>();
    case 9:
        return std::make_unique<KM_BackupHandler>();
    case 10:
        return std::make_unique<KM_KeyConfigHandler>();
    case 11:
        return std::make_unique<KM_StdVariableLengthHandler>();
    case 12:
        return std::make_unique<KM_PellixMultiSegHandler>();
    case 13:
        return std::make_unique<KM_StringHandler>();
    case 14:
        return std::make_unique<KM_EventLogHandler>();
    case 15:
        return std::make_unique<KM_TQRunTimeLogHandler>();
    default:
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared steps

bool KM_ModuleBuilder::InitItemFromRecord(KM_Module* module, KD_RecIterator* records,
                                          KM_ItemABC* item) {
    std::string identifier;
    std::uint32_t nameId = 0;
    std::uint16_t position = 0;
    // Both values are read before the item is touched, so a false return leaves the item exactly
    // as the caller made it.
    if (!records->GetItemIdAndStr(identifier, nameId) || !records->GetItemIndex(position)) {
        return false;
    }
    // The node's index becomes the item's identity in the module, the same index that
    // ResolveItemId returns for a reference to that node.
    item->InitItem(module, position);
    // SetTextIds takes the name and the description together, so the current description is passed
    // back in to keep it.
    item->SetTextIds(nameId, item->GetDescriptionId());
    item->SetDebugName(identifier);
    return true;
}

bool KM_ModuleBuilder::ResolveItemId(KM_Module* module, const std::string& identifier,
                                     std::uint16_t& id) {
    // Cleared first, so that a module without a definition leaves 0 and not the caller's old
    // value.
    id = 0;
    KD_ModuleDefinition* definition = module != nullptr ? module->GetDefinition() : nullptr;
    if (definition == nullptr) {
        return false;
    }
    // The lookup goes to the definition, not to the module's items. A reference can therefore
    // resolve although no item has been built from that node, which is why callers that need the
    // item itself still test GetItem for null.
    return KD_RecIterator::ItemIndexOf(*definition, identifier, id);
}

KM_ItemABC* KM_ModuleBuilder::ResolveItemOfType(KM_Module* module, const std::string& identifier,
                                                ITEM_TYPE type) {
    std::uint16_t id = 0;
    if (!ResolveItemId(module, identifier, id)) {
        return nullptr;
    }
    KM_ItemABC* item = module->GetItem(id);
    // Null covers two cases, a node without an item and an item of another type. Callers that cast
    // the result rely on this comparison.
    return item != nullptr && item->GetItemType() == type ? item : nullptr;
}

// Initializes the item and then adds a child for each reference that resolves. The strict flag
// decides about the others: when set, the first unresolved reference fails the record; when clear,
// it is left out. Children added before a failure stay in the item, so the caller should discard
// it.
bool KM_ModuleBuilder::ReadIdRefList(KM_Module* module, KD_RecIterator* records,
                                     KM_ItemWithListABC* item, bool strict) {
    if (!InitItemFromRecord(module, records, item)) {
        return false;
    }
    KM_WalkBelow list(*records, "IdRefList");
    // The list element itself is required, but it may be empty: a list without any Ref succeeds
    // and adds no child.
    if (list.IsDone()) {
        return false;
    }
    // Starts at the list element, not at the record, so the references are taken from the first
    // IdRefList alone.
    for (KM_WalkBelow refs(list, "Ref"); !refs.IsDone(); refs.Next()) {
        KM_RecordData ref(L::Ref::kSize);
        if (!ref.Load(refs)) {
            // A reference whose block cannot be loaded is passed over in both modes; strict
            // applies to identifiers that do not resolve.
            continue;
        }
        std::uint16_t id = 0;
        if (ResolveItemId(module, ref.Text(L::Ref::kId, kIdentifierTextSize), id)) {
            // A child that the item refuses ends the reading in both modes.
            if (!item->AddChild(id)) {
                return false;
            }
        } else if (strict) {
            return false;
        }
    }
    return true;
}

// Takes ownership in every case; after the call the caller's pointer is empty. Handlers that must
// replace an earlier item use ReplaceItem instead.
bool KM_ModuleBuilder::AddBuiltItem(KM_Module* module, std::unique_ptr<KM_ItemABC> item) {
    // Read before the move, because the pointer is empty afterwards and the ID is still needed to
    // look for an earlier item.
    const std::uint16_t id = item->GetID();
    if (module->AddItem(std::move(item))) {
        return true;
    }
    // The map refused and deleted the new item; an earlier item of the same ID stays, which
    // is not a failure of the record.
    return id != 0 && module->GetItem(id) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Module properties

bool KM_ModuleBuilder::AcceptRecord(KM_Module* /*module*/, KD_TagIterator* /*items*/,
                                    KD_RecIterator* /*records*/) {
    // Reports the record as handled without reading it or changing the module.
    return true;
}

// Turns the record's text content into 16-bit words for a property item and also copies four flags
// of the record to the module itself.
bool KM_ModuleBuilder::ItemModulePropertyWords(KM_Module* module, KD_TagIterator* /*items*/,
                                               KD_RecIterator* records) {
    namespace rec = L::ModulePropertyWordsRec;
    KM_RecordData data(rec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    auto property = std::make_unique<KM_ModulePropertyWords>(data.U16(rec::kProperty));
    InitItemFromRecord(module, records, property.get());
    std::string content;
    std::uint32_t length = 0;
    // The loop below indexes the content up to the reported length, so a length beyond the string
    // has to be refused here.
    if (!records->GetText(content, length) || length > content.size()) {
        return false;
    }
    // Two bytes make a word, and an odd last byte is dropped: a length of 5 gives 2 words.
    std::vector<std::uint16_t> words(length / 2);
    // The bytes 0x34 0x12 become 0x1234. Each char goes through uint8_t first, because a signed
    // char of 0x80 or more would otherwise be sign-extended and set the upper bits of the word.
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The content is stored low byte first.
        words[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(content[2 * i]) |
                                              static_cast<std::uint8_t>(content[2 * i + 1]) << 8);
    }
    property->SetWords(static_cast<std::uint32_t>(words.size()), words.data());
    // These settings belong to the module, not to the property. They are applied before the item
    // is added, so they take effect even when an earlier item of the same ID stays.
    module->SetBackedUp(data.Flag(rec::kIsBackedUp));
    module->SetHasSystemBackup(data.Flag(rec::kHasSystemBackup));
    module->SetHasFileNameData(data.Flag(rec::kHasFileNameData));
    module->SetAllowExtendedCache(data.Flag(rec::kAllowExtendedCache));
    return AddBuiltItem(module, std::move(property));
}

// The schema has no tags "ModulePropertyStringRec", "ModulePropertyIdRefRec", "NVRec" or
// "BitmapRec", and a file holding one does not load; so no record ever reaches these handlers.
// Should one reach them, it is not processed.
bool KM_ModuleBuilder::ItemModulePropertyString(KM_Module* /*module*/, KD_TagIterator* /*items*/,
                                                KD_RecIterator* /*records*/) {
    return false;
}

// This handler and the two after it pass on the result of ItemModulePropertyString, so changing
// that one changes all four.
bool KM_ModuleBuilder::ItemModulePropertyIdRef(KM_Module* module, KD_TagIterator* items,
                                               KD_RecIterator* records) {
    return ItemModulePropertyString(module, items, records);
}

bool KM_ModuleBuilder::ItemNetVar(KM_Module* module, KD_TagIterator* items,
                                  KD_RecIterator* records) {
    return ItemModulePropertyString(module, items, records);
}

bool KM_ModuleBuilder::ItemBitmap(KM_Module* module, KD_TagIterator* items,
                                  KD_RecIterator* records) {
    return ItemModulePropertyString(module, items, records);
}

// ---------------------------------------------------------------------------------------------
// Segment handlers, segments, tables

bool KM_ModuleBuilder::ItemSegmentHandler(KM_Module* module, KD_TagIterator* /*items*/,
                                          KD_RecIterator* records) {
    namespace rec = L::SegmentHandlerRec;
    KM_RecordData data(rec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    std::unique_ptr<KM_SegmentHandlerABC> handler = MakeSegmentHandler(data.U16(rec::kHandlerType));
    // A handler type without a class fails the record here, before anything has been added to the
    // module.
    if (handler == nullptr) {
        return false;
    }
    InitItemFromRecord(module, records, handler.get());
    handler->SetRecordWords(data.U16(rec::kVariant), data.U16(rec::kOptions),
                            data.U16(rec::kEntries), data.U16(rec::kUser));
    return AddBuiltItem(module, std::move(handler));
}

bool KM_ModuleBuilder::ItemSegment(KM_Module* module, KD_TagIterator* /*items*/,
                                   KD_RecIterator* records) {
    namespace rec = L::SegmentRec;
    KM_RecordData data(rec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    // The handler is the item node of that identifier with a handler record for the module's
    // version and current type.
    const std::string handlerName = data.Text(rec::kHandler, kIdentifierTextSize);
    // The cast selects the constructor that takes any iterator, as KM_RecordsBelow does, instead
    // of copying the record iterator.
    KD_RecIterator handlers(static_cast<const KD_IteratorABC&>(*records));
    // Asks for the identifier before StartAtId is called with it, so an unknown handler name ends
    // the record here.
    if (!handlers.HoldsId(handlerName)) {
        return false;
    }
    // The start, tag, version and type are all set before First, which then looks for the first
    // record that meets them.
    handlers.StartAtId(handlerName);
    handlers.SetTagFilter("SegmentHandlerRec");
    handlers.SetVersion(module->GetVersion());
    handlers.SetType(module->GetType());
    handlers.First();
    // The segment stores just the handler's ID, taken from the definition. The handler item is not
    // fetched here, so this step does not check that it has been built.
    std::uint16_t handlerId = 0;
    if (handlers.IsDone() || !handlers.GetItemIndex(handlerId)) {
        return false;
    }
    auto segment = std::make_unique<KM_Segment>(handlerId, data.U16(rec::kMaxSize),
                                                data.Flag(rec::kCanDefault));
    InitItemFromRecord(module, records, segment.get());
    return AddBuiltItem(module, std::move(segment));
}

// Needs at least one Column element below the record. The table is added to the module after all
// columns have been read, so a failure on the way leaves the module unchanged.
bool KM_ModuleBuilder::ItemTable(KM_Module* module, KD_TagIterator* /*items*/,
                                 KD_RecIterator* records) {
    namespace rec = L::TableRec;
    KM_RecordData data(rec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    auto table = std::make_unique<KM_Table>();
    InitItemFromRecord(module, records, table.get());
    KM_TableRecord record;
    // The result is not tested: a segment reference that does not resolve does not fail the table.
    ResolveItemId(module, data.Text(rec::kSeg, kIdentifierTextSize), record.segmentId);
    record.baseAddr = data.U16(rec::kBaseAddr);
    record.maxRows = data.U16(rec::kMaxRows);
    record.rowAddrInc = data.U16(rec::kRowAddrInc);
    record.variant = data.U16(rec::kVariant);
    record.options = data.U16(rec::kOptions);
    record.user = data.U16(rec::kUser);
    table->SetRecord(record);
    // The table starts with its largest number of rows as the current number.
    table->SetNumRows(static_cast<int>(record.maxRows));

    KM_WalkBelow columns(*records, "Column");
    if (columns.IsDone()) {
        return false;
    }
    for (; !columns.IsDone(); columns.Next()) {
        KM_RecordData column(L::Column::kSize);
        if (!column.Load(columns)) {
            // A column that does not load fails the whole table. Columns are added in order and
            // without an index, so skipping one would shift the position of those after it.
            return false;
        }
        KM_BitLocation location;
        location.byteIndex = column.U16(L::Column::kAddr);
        // The 16-bit fields of the record are narrowed to the 8-bit members of the location, as
        // ItemLoc does for value parameters.
        location.bitPos = static_cast<std::uint8_t>(column.U16(L::Column::kBitPos));
        location.bitWidth = static_cast<std::uint8_t>(column.U16(L::Column::kBitWidth));
        table->AddColumn(location);
    }
    return AddBuiltItem(module, std::move(table));
}

// ---------------------------------------------------------------------------------------------
// Public targets and links, icons, copy sets

bool KM_ModuleBuilder::ItemPublicTarget(KM_Module* module, KD_TagIterator* /*items*/,
                                        KD_RecIterator* records) {
    namespace rec = L::PublicTargetRec;
    KM_RecordData data(rec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    std::uint16_t targetId = 0;
    // The target is still built when its reference does not resolve, because the result of the
    // lookup is not tested.
    ResolveItemId(module, data.Text(rec::kTarget, kIdentifierTextSize), targetId);
    auto target =
        std::make_unique<KM_PublicTarget>(data.Text(rec::kPublicID, kLongTextSize), targetId);
    InitItemFromRecord(module, records, target.get());
    // A target built for the module's type replaces the one built from the same node before.
    return module->ReplaceItem(std::move(target));
}

// Stores the other module's ID and the public ID as the record gives them; nothing is looked up
// here, so a link can be built without its target being known. Like a target, it replaces an item
// built earlier under the same ID.
bool KM_ModuleBuilder::ItemPublicLink(KM_Module* module, KD_TagIterator* /*items*/,
                                      KD_RecIterator* records) {
    namespace rec = L::PublicLinkRec;
    KM_RecordData data(rec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    auto link = std::make_unique<KM_PublicLink>(data.U16(rec::kModuleID),
                                                data.Text(rec::kPublicID, kLongTextSize));
    InitItemFromRecord(module, records, link.get());
    return module->ReplaceItem(std::move(link));
}

// Goes through AddBuiltItem, so with a repeated ID the earlier icon stays, the opposite of what
// public targets and links do.
bool KM_ModuleBuilder::ItemIcon(KM_Module* module, KD_TagIterator* /*items*/,
                                KD_RecIterator* records) {
    KM_RecordData data(L::IconRec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    auto icon = std::make_unique<KM_Icon>(data.U16(L::IconRec::kIconStr));
    InitItemFromRecord(module, records, icon.get());
    return AddBuiltItem(module, std::move(icon));
}

bool KM_ModuleBuilder::ItemCopySet(KM_Module* module, KD_TagIterator* /*items*/,
                                   KD_RecIterator* records) {
    namespace rec = L::CopySetRec;
    KM_RecordData data(rec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    auto copySet = std::make_unique<KM_CopySet>();
    // Also initializes the copy set, which is why there is no separate call for that. With strict
    // off, members that do not resolve are left out and the set is built from the rest.
    if (!ReadIdRefList(module, records, copySet.get(), false)) {
        return false;
    }
    copySet->ModifyFlags(0, KM_ItemFlag::DataPresent);
    // Must follow ReadIdRefList, which sets the name from the item node; the name in the record
    // then overrides it. In the other order the node's name would win.
    copySet->SetTextIds(data.U32(rec::kStrID), copySet->GetDescriptionId());
    // The record supplies the edit mask alone; the view mask is passed back in unchanged because
    // the setter takes both.
    copySet->SetAccessMasks(data.U16(rec::kEdit), copySet->GetViewMask());
    return AddBuiltItem(module, std::move(copySet));
}
