// The record handler of display groups: the group, its rows, the display elements below both
// and the labels of the parameter displays placed directly in the group.
#include "model/builder/KM_ModuleBuilder.h"

#include "model/builder/KM_BuilderLog.h"
#include "model/builder/KM_RecordData.h"
#include "model/items/KM_DisplayGroup.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_DataDisplay.h"
#include "model/params/KM_OptionDisplay.h"
#include "model/params/KM_TxtDisplay.h"
#include "model/params/KM_ValueDisplay.h"
#include "services/mdb/KD_Iterator.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"

namespace {

namespace L = KD_ModuleDefinitionLayout;

// One reader takes the parameter reference and the rule of every display of a parameter.
static_assert(L::AnaDisp::kRef == L::OptDisp::kRef && L::AnaDisp::kRef == L::StrDisp::kRef);
// The constants kRef and kShowIf below are taken from AnaDisp alone but are used to read all three
// records. If one layout moved its field, FillParamDisplay would read the wrong bytes, so the
// build stops here instead.
static_assert(L::AnaDisp::kShowIf == L::OptDisp::kShowIf &&
              L::AnaDisp::kShowIf == L::StrDisp::kShowIf);
constexpr std::uint16_t kRef = L::AnaDisp::kRef;
constexpr std::uint16_t kShowIf = L::AnaDisp::kShowIf;

// The Encoding of a "StrDisp" that shows hexadecimal digits.
constexpr std::uint16_t kEncodingHex = 1;

// Drops the result of ResolveItemId on purpose: a reference that names no item node gives 0, and
// the callers store that 0. An unresolved icon, condition or parameter therefore does not fail the
// group.
std::uint16_t Resolved(KM_Module* module, const std::string& identifier) {
    std::uint16_t id = 0;
    KM_ModuleBuilder::ResolveItemId(module, identifier, id);
    return id;
}

// The fields every display of a parameter takes from its record.
void FillParamDisplay(KM_Module* module, KM_ParamDisplayABC& display, std::uint16_t id,
                      const KM_RecordData& data, std::uint32_t nameStr, std::uint32_t infoStr) {
    // AddElement later reads this ID back from the item and enters it in the parent's list.
    display.InitItem(module, id);
    // nameStr and infoStr are offsets into the record, not text IDs. Each caller passes those of
    // its own layout, because the assertions above cover only the reference and the rule.
    display.SetTextIds(data.U32(nameStr), data.U32(infoStr));
    const std::string ref = data.Text(kRef, kIdentifierTextSize);
    // The reference text doubles as the debug name, and Label hands it on to the label.
    display.SetDebugName(ref);
    display.SetParamID(Resolved(module, ref));
    display.SetShowIf(data.Text(kShowIf, kLongTextSize));
}

// Adds the element and appends its ID to the parent's list; false when the module refused it.
bool AddElement(KM_Module* module, KM_ItemWithListABC* parent, std::unique_ptr<KM_ItemABC> item) {
    // Read before the move, since the item may no longer be reachable through this pointer
    // afterwards.
    const std::uint16_t id = item->GetID();
    if (!module->AddItem(std::move(item))) {
        return false;
    }
    // The list holds IDs, not pointers. Appending only after the module took the item keeps the ID
    // of a refused one out of the list.
    parent->AddChild(id);
    return true;
}

// Gives a display directly in a group its label.
void Label(KM_Module* module, KM_ParamDisplayABC* display, std::uint32_t unitsId) {
    // Needs a display that FillParamDisplay has already filled, as the label's texts and debug
    // name are read back from it.
    std::uint32_t nameId = 0;
    display->GetName(nameId);
    // This ties the two both ways: the label points at the display, and the display keeps the
    // label's item ID, or 0 when no label was added.
    display->SetTextDisplayItemID(KM_ModuleBuilder::MakeDisplayLabel(
        module, nameId, display->GetDescriptionId(), unitsId, display->DebugName(), display));
}

} // namespace

// The group stays owned by this function while its elements go into the module one by one and
// their IDs collect in its list. Its own ID comes from its item node, while the elements and
// labels use automatic IDs.
bool KM_ModuleBuilder::ItemDisplayGroup(KM_Module* module, KD_TagIterator* /*items*/,
                                        KD_RecIterator* records) {
    namespace rec = L::DisplayGroupRec;
    std::string tag;
    if (!records->GetTagName(tag, nullptr) || tag != "DisplayGroupRec") {
        return false;
    }
    KM_RecordData data(rec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    auto group = std::make_unique<KM_DisplayGroup>();
    InitItemFromRecord(module, records, group.get());
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "ItemDisplayGroup: %s\n", group->DebugName().c_str());
    // Only the name text comes from this record; SetTextIds takes both IDs, so the description is
    // passed back as it stands.
    group->SetTextIds(data.U32(rec::kStrID), group->GetDescriptionId());
    group->SetAccessMasks(data.U16(rec::kEdit), data.U16(rec::kView));
    group->SetReferenceID(Resolved(module, data.Text(rec::kIconRef, kIdentifierTextSize)));
    group->SetHeaderRow(data.Flag(rec::kHasHeaderRow));
    group->SetHeaderColumn(data.Flag(rec::kHasHeaderColumn));
    // Directly in the group rows are allowed, and displays get labels because they are not inside
    // a row.
    if (!AddDisplayElementToItemWithList(module, group.get(), records, true, false)) {
        return false; // the rows, elements and labels already added stay in the module
    }
    // Added last, when its list is complete.
    return AddBuiltItem(module, std::move(group));
}

// Works with AddDisplayRow as a recursion that goes one level down: a row calls back with
// rowsAllowed false. For a group holding a text, a row with two value displays and then an option
// display, IDs are taken in this order: text, row, first value, second value, option display,
// label of the option display.
bool KM_ModuleBuilder::AddDisplayElementToItemWithList(KM_Module* module,
                                                       KM_ItemWithListABC* parent,
                                                       KD_RecIterator* records, bool rowsAllowed,
                                                       bool insideRow) {
    // The walk is given the module's version and type. The type is already set here, because
    // display groups are read in phase 2.
    KM_RecordsBelow children(*records, module->GetVersion(), module->GetType());
    bool failed = false;
    for (children.First(); !children.IsDone() && !failed; children.Next()) {
        std::string tag;
        std::uint16_t id = 0;
        // Every visited record takes an ID, also one that makes no item.
        if (!children.GetTagName(tag, nullptr) || !module->GetItemMap().AllocateID(id)) {
            failed = true;
        } else if (tag == "DisplayRow") {
            // A row inside a row fails before AddDisplayRow is called, and that failure passes up
            // through the outer row to the whole group.
            failed = !rowsAllowed || !AddDisplayRow(module, parent, &children, id);
        } else if (tag == "TxtDisp") {
            // Text lines and references return nothing, so a bad one is left out and cannot fail
            // the group.
            AddTextDisplay(module, parent, &children, id);
        } else if (tag == "RefDisp") {
            // Gets no ID, because it lists an item that has its own; the ID taken for this record
            // stays unused.
            AddReferencedItem(module, parent, &children);
        } else if (tag == "AnaDisp") {
            failed = !AddValueDisplay(module, parent, &children, id, insideRow);
        } else if (tag == "OptDisp") {
            failed = !AddOptionDisplay(module, parent, &children, id, insideRow);
        } else if (tag == "StrDisp") {
            // A tag that matches none of these branches is passed over without an error.
            failed = !AddDataDisplay(module, parent, &children, id, insideRow);
        }
    }
    if (failed) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::E, "AddDisplayElementToItemWithList: Failed\n");
        return false;
    }
    return true;
}

// Unlike a text line, a row that cannot be read or added fails the group, and so does a failure
// among its elements.
bool KM_ModuleBuilder::AddDisplayRow(KM_Module* module, KM_ItemWithListABC* parent,
                                     KD_RecIterator* records, std::uint16_t id) {
    KM_RecordData data(L::DisplayRow::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            DisplayRow\n");
    auto row = std::make_unique<KM_DisplayRow>();
    row->InitItem(module, id);
    // A row has no name text, hence the 0; only the info text comes from the record.
    row->SetTextIds(0, data.U32(L::DisplayRow::kInfoStr));
    row->SetAccessMasks(data.U16(L::DisplayRow::kEdit), data.U16(L::DisplayRow::kView));
    row->SetViewFilter(data.U16(L::DisplayRow::kViewFilter));
    row->SetConditionItemID(
        Resolved(module, data.Text(L::DisplayRow::kConditionRef, kIdentifierTextSize)));
    row->SetDebugName("<DisplayRow>");
    // The unique_ptr is given away in AddElement, so this pointer is kept to fill the row
    // afterwards. The row enters the module before its elements, the reverse of the group.
    KM_DisplayRow* added = row.get();
    if (!AddElement(module, parent, std::move(row))) {
        return false;
    }
    // Passing true for insideRow keeps the displays below from getting labels.
    return AddDisplayElementToItemWithList(module, added, records, false, true);
}

void KM_ModuleBuilder::AddTextDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                      KD_RecIterator* records, std::uint16_t id) {
    KM_RecordData data(L::TxtDisp::kSize);
    if (!data.Load(*records)) {
        return; // an unreadable text line is left out
    }
    const std::string defStr = data.Text(L::TxtDisp::kDefStr, kLongTextSize);
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            TxtDisp ID:%d = %s\n", id,
               defStr.c_str());
    auto text = std::make_unique<KM_TxtDisplay>();
    text->InitItem(module, id);
    // The same string ID serves twice, as the item's name here and as the displayed text in the
    // next call.
    text->SetTextIds(data.U32(L::TxtDisp::kStr), data.U32(L::TxtDisp::kInfoStr));
    text->SetTextID(data.U32(L::TxtDisp::kStr));
    text->SetUnitsTextID(data.U32(L::TxtDisp::kUnitsStr));
    text->SetDebugName(defStr);
    text->SetShowIf(data.Text(L::TxtDisp::kShowIf, kLongTextSize));
    // The record has a view mask only, so the edit mask is handed back unchanged.
    text->SetAccessMasks(text->GetEditMask(), data.U16(L::TxtDisp::kView));
    // The result is ignored: a refused line is left out just like an unreadable one.
    AddElement(module, parent, std::move(text));
}

void KM_ModuleBuilder::AddReferencedItem(KM_Module* module, KM_ItemWithListABC* parent,
                                         KD_RecIterator* records) {
    KM_RecordData data(L::RefDisp::kSize);
    if (!data.Load(*records)) {
        return;
    }
    const std::string ref = data.Text(L::RefDisp::kRef, kIdentifierTextSize);
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            RefDisp = %s\n", ref.c_str());
    std::uint16_t id = 0;
    // An unresolved reference is skipped. Only the ID is listed, and the item itself is not looked
    // up here.
    if (ResolveItemId(module, ref, id)) {
        parent->AddChild(id);
    }
}

bool KM_ModuleBuilder::AddValueDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                       KD_RecIterator* records, std::uint16_t id, bool insideRow) {
    KM_RecordData data(L::AnaDisp::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            AnaDisp ID:%d = %s\n", id,
               data.Text(kRef, kIdentifierTextSize).c_str());
    auto display = std::make_unique<KM_ValueDisplay>();
    FillParamDisplay(module, *display, id, data, L::AnaDisp::kNameStr, L::AnaDisp::kInfoStr);
    display->SetOverMaxText(data.Text(L::AnaDisp::kOverMax, kLongTextSize));
    display->SetUnderMinText(data.Text(L::AnaDisp::kUnderMin, kLongTextSize));
    KM_ValueFormat format;
    format.offset = data.Double(L::AnaDisp::kOffset);
    format.scale = data.Double(L::AnaDisp::kScale);
    format.displayOffset = data.Double(L::AnaDisp::kDisplayOffset);
    format.prec = data.U16(L::AnaDisp::kPrec);
    format.step = data.Double(L::AnaDisp::kStep);
    display->SetFormat(format);
    display->SetUnitsTextID(data.U32(L::AnaDisp::kUnitsStr));
    // The label is made before the display is added, but its ID still comes after the display's,
    // which the element loop has already taken.
    if (!insideRow) {
        Label(module, display.get(), data.U32(L::AnaDisp::kUnitsStr));
    }
    // Fetched before the move, since a refused display can no longer be asked. A value other than
    // 0 means the module holds the label, which is why the lookup and cast below need no check.
    const std::uint16_t labelId = display->GetTextDisplayItemID();
    if (!AddElement(module, parent, std::move(display)) && labelId != 0) {
        // The refused display is deleted; the label made before it stays, pointing at nothing.
        static_cast<KM_TxtDisplay*>(module->GetItem(labelId))->SetLabelledDisplay(nullptr);
    }
    // Only an unreadable record fails the group; a refused display does not.
    return true;
}

bool KM_ModuleBuilder::AddOptionDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                        KD_RecIterator* records, std::uint16_t id, bool insideRow) {
    KM_RecordData data(L::OptDisp::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            OptDisp ID:%d = %s\n", id,
               data.Text(kRef, kIdentifierTextSize).c_str());
    auto display = std::make_unique<KM_OptionDisplay>();
    FillParamDisplay(module, *display, id, data, L::OptDisp::kNameStr, L::OptDisp::kInfoStr);
    display->SetDefaultText(data.U32(L::OptDisp::kDefaultStr),
                            data.Text(L::OptDisp::kDefault, kLongTextSize));
    // Also taken when one option cannot be read. The display is then destroyed on return and its
    // ID stays unused.
    if (!ReadOptions(records, display.get())) {
        return true; // no option display, and no label, without options
    }
    // Here the label is made only once the module has taken the display, so a refusal leaves no
    // label to detach, unlike in AddValueDisplay.
    KM_OptionDisplay* added = display.get();
    if (AddElement(module, parent, std::move(display)) && !insideRow) {
        Label(module, added, data.U32(L::OptDisp::kUnitsStr));
    }
    return true;
}

bool KM_ModuleBuilder::AddDataDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                      KD_RecIterator* records, std::uint16_t id, bool insideRow) {
    KM_RecordData data(L::StrDisp::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    const std::string ref = data.Text(kRef, kIdentifierTextSize);
    std::unique_ptr<KM_ParamDisplayABC> display;
    // Every encoding other than kEncodingHex makes a string display.
    if (data.U16(L::StrDisp::kEncoding) == kEncodingHex) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            StrDisp ID:%d = %s (Hex Encoding)\n",
                   id, ref.c_str());
        display = std::make_unique<KM_HexDisplay>();
    } else {
        KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            StrDisp ID:%d = %s\n", id,
                   ref.c_str());
        // Kept under its own type until the string settings are made, as the common base pointer
        // would not do for them; the hex display takes none of these fields.
        auto text = std::make_unique<KM_StringDisplay>();
        text->SetFixedLength(data.U16(L::StrDisp::kIsFixedLength) != 0);
        text->SetMsbOnLastChar(data.U16(L::StrDisp::kSetMSBonLastChar) != 0);
        text->SetNullTerminated(data.U16(L::StrDisp::kIsNullTerminated) != 0);
        // Only the low byte of the 32-bit field is kept: 0x120 would give 0x20.
        text->SetFillChar(static_cast<std::uint8_t>(data.U32(L::StrDisp::kPaddingChar)));
        display = std::move(text);
    }
    FillParamDisplay(module, *display, id, data, L::StrDisp::kNameStr, L::StrDisp::kInfoStr);
    KM_ParamDisplayABC* added = display.get();
    if (AddElement(module, parent, std::move(display)) && !insideRow) {
        // No units text is passed for these displays, hence the 0.
        Label(module, added, 0);
    }
    return true;
}

// Builds a text item that repeats the display's name, and returns the ID under which the module
// holds it.
std::uint16_t KM_ModuleBuilder::MakeDisplayLabel(KM_Module* module, std::uint32_t nameId,
                                                 std::uint32_t descriptionId, std::uint32_t unitsId,
                                                 const std::string& debugName,
                                                 KM_ParamDisplayABC* display) {
    std::uint16_t id = 0;
    module->GetItemMap().AllocateID(id); // 0 once the automatic IDs are used up
    auto label = std::make_unique<KM_TxtDisplay>();
    label->InitItem(module, id);
    label->SetTextIds(nameId, descriptionId);
    // The display's name becomes the visible text of the label as well as its item name.
    label->SetTextID(nameId);
    label->SetUnitsTextID(unitsId);
    // The display's view mask is copied at this moment; a later change to it does not reach the
    // label.
    label->SetAccessMasks(label->GetEditMask(), display->GetViewMask());
    label->SetDebugName(debugName);
    // A plain pointer that owns nothing, so whoever drops the display must clear it, as
    // AddValueDisplay does.
    label->SetLabelledDisplay(display);
    // A refused label also gives 0, so the display never names a label the module did not take.
    return module->AddItem(std::move(label)) ? id : 0;
}

bool KM_ModuleBuilder::ReadOptions(KD_RecIterator* records, KM_OptionDisplay* display) {
    KM_WalkBelow options(*records, "Opt");
    // An option display without any option counts as a failure, which makes the caller drop it.
    if (options.IsDone()) {
        return false;
    }
    for (; !options.IsDone(); options.Next()) {
        KM_RecordData data(L::Opt::kSize);
        if (!data.Load(options)) {
            // Options read so far are already in the display, but the caller discards the whole
            // display on false, so a partial list is never shown.
            return false;
        }
        OPTION_ENTRY option;
        option.value = data.U32(L::Opt::kValue);
        option.textId = data.U32(L::Opt::kStr);
        option.defaultText = data.Text(L::Opt::kDefault, kLongTextSize);
        option.infoTextId = data.U32(L::Opt::kInfoStr);
        display->AddOption(option);
    }
    return true;
}
