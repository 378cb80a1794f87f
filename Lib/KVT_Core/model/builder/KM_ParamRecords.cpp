// The record handlers of parameters: value and data parameters in the untyped phase, their
// type's access, limits and conversion rules and the macro parameters in the typed phase.
#include "model/builder/KM_ModuleBuilder.h"

#include "model/builder/KM_BuilderLog.h"
#include "model/builder/KM_RecordData.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_Limit.h"
#include "model/params/KM_MacroParam.h"
#include "model/params/KM_ValueParam.h"
#include "model/segments/KM_Segment.h"
#include "services/mdb/KD_Iterator.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

namespace L = KD_ModuleDefinitionLayout;

// The sub-parameters' references, read ranges and written values, in sub-parameter order.
constexpr std::uint16_t kParamRef[KM_MacroParam::kSubParams] = {
    L::MacroParam::kParamRef1, L::MacroParam::kParamRef2, L::MacroParam::kParamRef3};
// Each offset marks a pair of 32-bit numbers: Process_MacroParams reads the low bound at the
// offset and the high bound 4 bytes further on.
constexpr std::uint16_t kParamRead[KM_MacroParam::kSubParams] = {
    L::MacroVal::kParamRead1, L::MacroVal::kParamRead2, L::MacroVal::kParamRead3};
// A single 32-bit number lies at each of these offsets, so there is no second read at offset + 4
// as there is for the ranges.
constexpr std::uint16_t kParamWrite[KM_MacroParam::kSubParams] = {
    L::MacroVal::kParamWrite1, L::MacroVal::kParamWrite2, L::MacroVal::kParamWrite3};

// The segment a location record names: the item of the node with that identifier, which must
// be a segment of the module.
KM_Segment* FindSegment(KM_Module* module, const std::string& identifier) {
    // The static cast relies on ResolveItemOfType having compared the item's type with
    // ITEM_TYPE_SEGMENT. A null result passes through the cast unchanged, so callers must test for
    // it.
    return static_cast<KM_Segment*>(
        KM_ModuleBuilder::ResolveItemOfType(module, identifier, ITEM_TYPE_SEGMENT));
}

// The largest value of a bit field of that width; a width of 0 counts as the full 32 bits.
std::uint32_t WidthMaximum(std::uint32_t width) {
    // Shifting a 32-bit value by 32 or more is undefined, so those widths take the constant
    // instead. A width of 3 gives (1 << 3) - 1 = 7, and a width of 31 gives 0x7FFFFFFF.
    return width == 0 || width >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << width) - 1;
}

// The last three arguments are byte offsets into the record, not values. The range is two adjacent
// 32-bit numbers, the low bound at the offset and the high bound 4 bytes after it.
CONVERSION_RULE MakeRule(const KM_RecordData& data, std::uint32_t rules, std::uint32_t value,
                         std::uint32_t range) {
    CONVERSION_RULE rule;
    rule.flags = data.U16(rules);
    rule.value = data.U32(value);
    rule.rangeLow = data.U32(range);
    rule.rangeHigh = data.U32(range + 4);
    return rule;
}

// The entry and exit rules of a version or a type change: the record that holds them, where they
// go in the parameter and their log lines.
struct RuleKind {
    const char* tag;
    // Pointers to the setters let SetConversionRules serve both kinds of rule with the same code;
    // it calls them on the parameter it was given.
    void (KM_ValueParam::*setEntry)(const CONVERSION_RULE&);
    void (KM_ValueParam::*setExit)(const CONVERSION_RULE&);
    // These are plain function pointers, so the lambdas that fill them must not capture anything.
    void (*logEntry)(std::uint32_t rules, std::uint32_t value);
    void (*logExit)(std::uint32_t rules, std::uint32_t value);
};

// The fields are filled by position. Entry and exit members have the same types, so swapping the
// two setters or the two lambdas would still compile but would store or log the rules the wrong
// way round.
const RuleKind kVersionRules = {
    "VerConv", &KM_ValueParam::SetVersionEntryRule, &KM_ValueParam::SetVersionExitRule,
    [](std::uint32_t rules, std::uint32_t value) {
        // This line has no line feed of its own.
        KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            VerEntryRule=%u  VerEntryValue=%u",
                   rules, value);
    },
    [](std::uint32_t rules, std::uint32_t value) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            VerExitRule=%u  VerExitValue=%u\n",
                   rules, value);
    }};

// Reads the same Conv layout as the version rules; just the tag, the setters and the log texts
// differ.
const RuleKind kTypeRules = {
    "TypeConv", &KM_ValueParam::SetTypeEntryRule, &KM_ValueParam::SetTypeExitRule,
    [](std::uint32_t rules, std::uint32_t value) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::B,
                   "            TypeEntryRule=%u  TypeEntryValue=%u\n", rules, value);
    },
    [](std::uint32_t rules, std::uint32_t value) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            TypeExitRule=%u  TypeExitValue=%u\n",
                   rules, value);
    }};

// The first record of the kind sets the rules whose letters are not empty.
void SetConversionRules(KM_ValueParam& param, const KM_RecordData& data, const RuleKind& kind) {
    // The entry and exit halves are tested separately. A record whose entry rules are 0 and whose
    // exit rules are 2 calls the exit setter alone and leaves the parameter's entry rule as it
    // was.
    if (data.U16(L::Conv::kEntryRules) != 0) {
        (param.*kind.setEntry)(
            MakeRule(data, L::Conv::kEntryRules, L::Conv::kEntryValue, L::Conv::kEntryRange));
        kind.logEntry(data.U16(L::Conv::kEntryRules), data.U32(L::Conv::kEntryValue));
    }
    if (data.U16(L::Conv::kExitRules) != 0) {
        (param.*kind.setExit)(
            MakeRule(data, L::Conv::kExitRules, L::Conv::kExitValue, L::Conv::kExitRange));
        kind.logExit(data.U16(L::Conv::kExitRules), data.U32(L::Conv::kExitValue));
    }
}

// What a linked limit takes from its record.
struct LinkedLimitRecord {
    // Kept as text while the records are gathered; AddLinkedLimits turns it into an item ID,
    // because the gathering step has no module to resolve it with.
    std::string ref;
    double scale = 0;
    double offset = 0;
};

// Appends a linked limit of the kind for each record, in document order.
void AddLinkedLimits(KM_Module* module, KM_ValueParam& param,
                     const std::vector<LinkedLimitRecord>& records, std::uint32_t kind) {
    for (const LinkedLimitRecord& record : records) {
        if (kind == KM_LimitABC::Minimum) {
            KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            MinLimit Ref=%s\n",
                       record.ref.c_str());
        } else {
            KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            MaxLimit Ref=%s\n",
                       record.ref.c_str());
        }
        // The result of the lookup is not tested, so every record yields a limit whether or not
        // its reference resolves.
        std::uint16_t id = 0;
        KM_ModuleBuilder::ResolveItemId(module, record.ref, id);
        // The limit gets the address of the module's item map and an ID, not a pointer to the
        // linked item, so this step does not need to fetch that item. The map must outlive the
        // limit for that address to stay valid.
        param.AddLimit(std::make_unique<KM_LinkedLimit>(kind, &module->GetItemMap(), id,
                                                        record.scale, record.offset));
    }
}

// The records of a value parameter's type, gathered in one walk over the item's records: the
// first of "Use", "VerConv" and "TypeConv" (loaded is false when the first of its tag did not
// load, which leaves its settings as when there is none) and every loadable linked limit.
struct UseRecords {
    // Two flags are needed because "seen" and "usable" differ: found stops later records of the
    // same tag from being taken, while loaded tells ItemUseRules whether data holds a record's
    // content.
    struct First {
        bool found = false;
        bool loaded = false;
        KM_RecordData data;
        explicit First(std::uint32_t size) : data(size) {}
    };
    First use{L::Use::kSize};
    // Both conversion tags share one record layout, hence the same size for the two blocks.
    First verConv{L::Conv::kSize};
    First typeConv{L::Conv::kSize};
    std::vector<LinkedLimitRecord> minLimits;
    std::vector<LinkedLimitRecord> maxLimits;

    // Expects a walk without a tag filter, since one pass has to meet all five tags; records with
    // other tags are passed over. Calling it twice on one object would append the limits again.
    void Gather(KM_RecordsBelow& records) {
        for (records.First(); !records.IsDone(); records.Next()) {
            const std::string_view tag = records.CurrentTagName();
            if (tag == "Use") {
                TakeFirst(records, "Use", use);
            } else if (tag == "VerConv") {
                TakeFirst(records, "VerConv", verConv);
            } else if (tag == "TypeConv") {
                TakeFirst(records, "TypeConv", typeConv);
            } else if (tag == "MinLimit") {
                TakeLimit(records, "MinLimit", minLimits);
            } else if (tag == "MaxLimit") {
                TakeLimit(records, "MaxLimit", maxLimits);
            }
        }
    }

private:
    // Marks the tag as found before trying to load it, so a failure is final. With two "Use"
    // records of which the first has another block size, loaded stays false and the second is
    // never tried.
    static void TakeFirst(const KM_RecordsBelow& records, const char* tag, First& first) {
        if (!first.found) {
            first.found = true;
            first.loaded = first.data.LoadOfTag(records, tag);
        }
    }
    // Unlike TakeFirst, a record that does not load costs just itself: it is dropped and the
    // following limits are still collected.
    static void TakeLimit(const KM_RecordsBelow& records, const char* tag,
                          std::vector<LinkedLimitRecord>& limits) {
        KM_RecordData data(L::Limit::kSize);
        if (data.LoadOfTag(records, tag)) {
            // The values are copied out here because the record block is local and ends with this
            // call.
            limits.push_back({data.Text(L::Limit::kRef, kIdentifierTextSize),
                              data.Double(L::Limit::kScale), data.Double(L::Limit::kOffset)});
        }
    }
};

// The parameter of the kind that the record's node made in the untyped phase, or null.
template <class Param>
Param* ParamOfNode(KM_Module* module, KD_RecIterator* records, ITEM_TYPE kind,
                   std::string& identifier) {
    std::uint16_t id = 0;
    std::uint32_t nameId = 0;
    // Both the index and the identifier are required. The index finds the item, and the identifier
    // goes back to the caller for its log line.
    if (!records->GetItemIndex(id) || !records->GetItemIdAndStr(identifier, nameId)) {
        return nullptr;
    }
    KM_ItemABC* item = module->GetItem(id);
    // The cast depends on this type test, so a caller must pass the kind that belongs to Param. A
    // node without an item in the module, or with one of another kind, gives null.
    return item != nullptr && item->GetItemType() == kind ? static_cast<Param*>(item) : nullptr;
}

} // namespace

// Builds the parameter completely before handing it to the module: identity first, then the link
// to its segment, then location, default value and limit. The segment must already be an item of
// the module, because it is looked up there and not created on demand.
bool KM_ModuleBuilder::ItemLoc(KM_Module* module, KD_TagIterator* /*items*/,
                               KD_RecIterator* records) {
    KM_RecordData data(L::Loc::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    auto param = std::make_unique<KM_ValueParam>();
    // Has to come before the segment is told about the parameter, because GetID below returns what
    // this step sets up.
    InitItemFromRecord(module, records, param.get());
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "ItemLoc: %s\n", param->DebugName().c_str());
    KM_Segment* segment = FindSegment(module, data.Text(L::Loc::kSeg, kIdentifierTextSize));
    // Leaving here deletes the half-built parameter with its unique_ptr, and the segment list and
    // the module are still untouched.
    if (segment == nullptr) {
        return false;
    }
    // The link is made in both directions and by ID: the segment lists the parameter, and the
    // parameter stores the segment.
    segment->AddChild(param->GetID());
    param->SetSegmentID(segment->GetID());
    KM_BitLocation location;
    location.byteIndex = data.U16(L::Loc::kAddr);
    // The record holds the bit position and width as 16-bit numbers and the location as 8-bit
    // ones, so the low byte is what is carried over.
    location.bitPos = static_cast<std::uint8_t>(data.U16(L::Loc::kBitPos));
    location.bitWidth = static_cast<std::uint8_t>(data.U16(L::Loc::kBitWidth));
    param->SetLocation(location);
    param->SetDefaultValue(data.U32(L::Loc::kDefault));
    // Gives every value parameter an upper bound that fits its field before a type is known: a
    // width of 5 yields 31. ItemUseRules later adds the type's limits to this one instead of
    // replacing it.
    param->AddLimit(
        std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, WidthMaximum(location.bitWidth)));
    return AddBuiltItem(module, std::move(param));
}

// Follows the same path as ItemLoc, but a data parameter covers whole bytes: its place is an
// address and a byte count, and it gets no bit position, default value or limit here.
bool KM_ModuleBuilder::ItemDataLoc(KM_Module* module, KD_TagIterator* /*items*/,
                                   KD_RecIterator* records) {
    KM_RecordData data(L::DataLoc::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    auto param = std::make_unique<KM_DataParam>();
    InitItemFromRecord(module, records, param.get());
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "ItemDataLoc: %s\n", param->DebugName().c_str());
    KM_Segment* segment = FindSegment(module, data.Text(L::DataLoc::kSeg, kIdentifierTextSize));
    if (segment == nullptr) {
        return false;
    }
    segment->AddChild(param->GetID());
    param->SetLocation(segment->GetID(), data.U16(L::DataLoc::kAddr),
                       data.U16(L::DataLoc::kNumBytes));
    return AddBuiltItem(module, std::move(param));
}

// Changes the existing parameter in place and adds no item to the module. It fails just when the
// node has no value parameter; absent or unloadable type records leave the matching settings alone
// and still count as success.
bool KM_ModuleBuilder::ItemUseRules(KM_Module* module, KD_TagIterator* items,
                                    KD_RecIterator* records) {
    std::string identifier;
    auto* param = ParamOfNode<KM_ValueParam>(module, records, ITEM_TYPE_VALUE_PARAM, identifier);
    if (param == nullptr) {
        return false;
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "ItemUseRules: Adding type to %s\n",
               identifier.c_str());
    // Starts from the item iterator, not from the record iterator, so that the walk covers the
    // item's records as a whole, limited to the module's version and type.
    KM_RecordsBelow own(*items, module->GetVersion(), module->GetType());
    UseRecords found;
    found.Gather(own);
    if (found.use.loaded) {
        const KM_RecordData& use = found.use.data;
        KS_LOG_MSG(kBuilderSource, KS_LogType::B,
                   "          Edit=%d  View=%d  AbsMin=%lu  AbsMax=%lu \n", use.U16(L::Use::kEdit),
                   use.U16(L::Use::kView), static_cast<unsigned long>(use.U32(L::Use::kAbsMin)),
                   static_cast<unsigned long>(use.U32(L::Use::kAbsMax)));
        // Both bounds are added whenever the record loads, even if one of them is 0; there is no
        // value here that means "no limit".
        param->AddLimit(
            std::make_unique<KM_FixedLimit>(KM_LimitABC::Minimum, use.U32(L::Use::kAbsMin)));
        param->AddLimit(
            std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, use.U32(L::Use::kAbsMax)));
        param->SetAccessMasks(use.U16(L::Use::kEdit), use.U16(L::Use::kView));
    }
    // An entry rule that is already set wins. The test covers the whole record, so its exit rule
    // is passed over as well in that case.
    if (!param->HasVersionEntryRule() && found.verConv.loaded) {
        SetConversionRules(*param, found.verConv.data, kVersionRules);
    }
    if (!param->HasTypeEntryRule() && found.typeConv.loaded) {
        SetConversionRules(*param, found.typeConv.data, kTypeRules);
    }
    // Linked limits go in after the fixed ones, minimums before maximums, so the order of the
    // parameter's limits does not depend on how the tags are mixed in the document.
    AddLinkedLimits(module, *param, found.minLimits, KM_LimitABC::Minimum);
    AddLinkedLimits(module, *param, found.maxLimits, KM_LimitABC::Maximum);
    return true;
}

bool KM_ModuleBuilder::DataItemUseRules(KM_Module* module, KD_TagIterator* items,
                                        KD_RecIterator* records) {
    std::string identifier;
    auto* param = ParamOfNode<KM_DataParam>(module, records, ITEM_TYPE_DATA_PARAM, identifier);
    if (param == nullptr) {
        return false;
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "DataItemUseRules: Adding type to %s\n",
               identifier.c_str());
    KM_RecordsBelow own(*items, module->GetVersion(), module->GetType());
    KM_RecordData use(L::DataUse::kSize);
    // One tag matters here, so a tag filter does the job of UseRecords. FirstOf must succeed
    // before Load, which reads the record the walk stands on. Without a loadable record the masks
    // stay as they are and the handler still succeeds.
    if (own.FirstOf("DataUse") && use.Load(own)) {
        param->SetAccessMasks(use.U16(L::DataUse::kEdit), use.U16(L::DataUse::kView));
    }
    return true;
}

// Works in three stages: the macro's own settings, its sub-parameters, then its value table. The
// module receives the macro at the very end, so each earlier failure simply discards it.
bool KM_ModuleBuilder::Process_MacroParams(KM_Module* module, KD_TagIterator* /*items*/,
                                           KD_RecIterator* records) {
    KM_RecordData data(L::MacroParam::kSize);
    if (!data.Load(*records)) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::I,
                   "Process_MacroParams: Failed loading attribute data\n");
        return false;
    }
    auto macro = std::make_unique<KM_MacroParam>();
    InitItemFromRecord(module, records, macro.get());
    macro->SetAccessMasks(data.U16(L::MacroParam::kEdit), data.U16(L::MacroParam::kView));
    macro->SetFallbackValue(data.U32(L::MacroParam::kErrorValue));
    for (int i = 0; i < KM_MacroParam::kSubParams; ++i) {
        const std::string ref = data.Text(kParamRef[i], kIdentifierTextSize);
        // An empty reference leaves its slot unset but does not move the others up. Slot i must
        // keep its number because the table rows below address the read ranges and written values
        // by the same i.
        if (ref.empty()) {
            continue;
        }
        std::uint16_t id = 0;
        KM_ValueParamABC* sub = nullptr;
        // The order matters: the ID is used for the lookup just when the reference resolved. One
        // sub-parameter that is missing or is not a value parameter rejects the whole macro.
        if (!ResolveItemId(module, ref, id) ||
            !KM_ValueParamABC::SafeCast(module->GetItem(id), sub)) {
            KS_LOG_MSG(kBuilderSource, KS_LogType::I,
                       "Process_MacroParams: Cant find parameter %s\n", ref.c_str());
            return false;
        }
        macro->SetSubParam(i, sub);
    }
    // Counts the rows so that a record without any MacroVal element can be rejected after the
    // loop.
    int entries = 0;
    for (KM_WalkBelow rows(*records, "MacroVal"); !rows.IsDone(); rows.Next(), ++entries) {
        KM_RecordData row(L::MacroVal::kSize);
        // A row that does not load fails the macro instead of being skipped, so a macro never
        // enters the module with part of its table.
        if (!row.Load(rows)) {
            KS_LOG_MSG(kBuilderSource, KS_LogType::I,
                       "Process_MacroParams: Failed loading attribute data\n");
            return false;
        }
        KM_MacroParam::Entry entry;
        entry.macroValue = row.U32(L::MacroVal::kValue);
        // Fills all slots of the row, including those without a sub-parameter. For i = 1 the range
        // comes from kParamRead2 and kParamRead2 + 4, and the value to write from kParamWrite2.
        for (int i = 0; i < KM_MacroParam::kSubParams; ++i) {
            entry.low[i] = row.U32(kParamRead[i]);
            entry.high[i] = row.U32(kParamRead[i] + 4);
            entry.set[i] = row.U32(kParamWrite[i]);
        }
        macro->AddEntry(entry);
    }
    if (entries == 0) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::I,
                   "Process_MacroParams: Zero size table not allowed\n");
        return false;
    }
    // Success does not prove that this macro is the one in the module: AddBuiltItem also accepts
    // the case where an earlier item of the same ID stays.
    if (!AddBuiltItem(module, std::move(macro))) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::I,
                   "Process_MacroParams: Failed loading attribute data\n");
        return false;
    }
    return true;
}
