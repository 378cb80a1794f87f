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

namespace {

namespace GroupRec {
constexpr std::uint32_t kSize = 152;
constexpr std::uint32_t kView = 74;
constexpr std::uint32_t kEdit = 76;
constexpr std::uint32_t kStrID = 80;
constexpr std::uint32_t kIconRef = 84;
constexpr std::uint32_t kHasHeaderRow = 148;
constexpr std::uint32_t kHasHeaderColumn = 150;
} // namespace GroupRec

namespace Row {
constexpr std::uint32_t kSize = 148;
constexpr std::uint32_t kConditionRef = 74;
constexpr std::uint32_t kView = 138;
constexpr std::uint32_t kViewFilter = 140;
constexpr std::uint32_t kEdit = 142;
constexpr std::uint32_t kInfoStr = 144;
} // namespace Row

namespace Txt {
constexpr std::uint32_t kSize = 356;
constexpr std::uint32_t kStr = 76;
constexpr std::uint32_t kInfoStr = 80;
constexpr std::uint32_t kUnitsStr = 84;
constexpr std::uint32_t kShowIf = 88;
constexpr std::uint32_t kDefStr = 216;
constexpr std::uint32_t kView = 352;
} // namespace Txt

constexpr std::uint32_t kRefDispSize = 138;
// Every element that names a parameter has its Ref and ShowIf here.
constexpr std::uint32_t kRef = 74;
constexpr std::uint32_t kShowIf = 138;

namespace Ana {
constexpr std::uint32_t kSize = 584;
constexpr std::uint32_t kOverMax = 266;
constexpr std::uint32_t kUnderMin = 394;
constexpr std::uint32_t kNameStr = 528;
constexpr std::uint32_t kInfoStr = 532;
constexpr std::uint32_t kOffset = 536;
constexpr std::uint32_t kScale = 544;
constexpr std::uint32_t kDisplayOffset = 552;
constexpr std::uint32_t kPrec = 560;
constexpr std::uint32_t kStep = 568;
constexpr std::uint32_t kUnitsStr = 580;
} // namespace Ana

namespace Opt {
constexpr std::uint32_t kDisplaySize = 412;
constexpr std::uint32_t kDefault = 266;
constexpr std::uint32_t kNameStr = 396;
constexpr std::uint32_t kInfoStr = 400;
constexpr std::uint32_t kUnitsStr = 404;
constexpr std::uint32_t kDefaultStr = 408;
constexpr std::uint32_t kSize = 140;
constexpr std::uint32_t kStr = 0;
constexpr std::uint32_t kOptInfoStr = 4;
constexpr std::uint32_t kOptDefault = 8;
constexpr std::uint32_t kValue = 136;
} // namespace Opt

namespace Str {
constexpr std::uint32_t kSize = 292;
constexpr std::uint32_t kNameStr = 268;
constexpr std::uint32_t kInfoStr = 272;
constexpr std::uint32_t kIsFixedLength = 276;
constexpr std::uint32_t kSetMSBonLastChar = 278;
constexpr std::uint32_t kIsNullTerminated = 280;
constexpr std::uint32_t kPaddingChar = 284;
constexpr std::uint32_t kEncoding = 288;
constexpr std::uint16_t kEncodingHex = 1;
} // namespace Str

std::uint16_t Resolved(KM_Module* module, const std::string& identifier) {
    std::uint16_t id = 0;
    KM_ModuleBuilder::ResolveItemId(module, identifier, id);
    return id;
}

// The fields every display of a parameter takes from its record.
void FillParamDisplay(KM_Module* module, KM_ParamDisplayABC& display, std::uint16_t id,
                      const KM_RecordData& data, std::uint32_t nameStr, std::uint32_t infoStr) {
    display.InitItem(module, id);
    display.SetTextIds(data.U32(nameStr), data.U32(infoStr));
    const std::string ref = data.Text(kRef, kIdentifierTextSize);
    display.SetDebugName(ref);
    display.SetParamID(Resolved(module, ref));
    display.SetShowIf(data.Text(kShowIf, kLongTextSize));
}

// Adds the element and appends its ID to the parent's list; false when the module refused it.
bool AddElement(KM_Module* module, KM_ItemWithListABC* parent, std::unique_ptr<KM_ItemABC> item) {
    const std::uint16_t id = item->GetID();
    if (!module->AddItem(std::move(item))) {
        return false;
    }
    parent->AddChild(id);
    return true;
}

// Gives a display directly in a group its label.
void Label(KM_Module* module, KM_ParamDisplayABC* display, std::uint32_t unitsId) {
    std::uint32_t nameId = 0;
    display->GetName(nameId);
    display->SetTextDisplayItemID(KM_ModuleBuilder::MakeDisplayLabel(
        module, nameId, display->GetDescriptionId(), unitsId, display->DebugName(), display));
}

} // namespace

bool KM_ModuleBuilder::ItemDisplayGroup(KM_Module* module, KD_TagIterator* /*items*/,
                                        KD_RecIterator* records) {
    namespace rec = GroupRec;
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
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "ItemDisplayGroup: %s\n",
               group->DebugName().c_str());
    group->SetTextIds(data.U32(rec::kStrID), group->GetDescriptionId());
    group->SetAccessMasks(data.U16(rec::kEdit), data.U16(rec::kView));
    group->SetReferenceID(Resolved(module, data.Text(rec::kIconRef, kIdentifierTextSize)));
    group->SetHeaderRow(data.Flag(rec::kHasHeaderRow));
    group->SetHeaderColumn(data.Flag(rec::kHasHeaderColumn));
    if (!AddDisplayElementToItemWithList(module, group.get(), records, true, false)) {
        return false; // the rows, elements and labels already added stay in the module
    }
    return AddBuiltItem(module, std::move(group));
}

bool KM_ModuleBuilder::AddDisplayElementToItemWithList(KM_Module* module,
                                                       KM_ItemWithListABC* parent,
                                                       KD_RecIterator* records, bool rowsAllowed,
                                                       bool insideRow) {
    KD_RecIterator children(static_cast<const KD_IteratorABC&>(*records));
    children.StartAtCurrent(*records);
    children.SetVersion(module->GetVersion());
    children.SetType(module->GetType());
    bool failed = false;
    for (children.First(); !children.IsDone() && !failed; children.Next()) {
        std::string tag;
        std::uint16_t id = 0;
        // Every visited record takes an ID, also one that makes no item.
        if (!children.GetTagName(tag, nullptr) || !module->GetItemMap().AllocateID(id)) {
            failed = true;
        } else if (tag == "DisplayRow") {
            failed = !rowsAllowed || !AddDisplayRow(module, parent, &children, id);
        } else if (tag == "TxtDisp") {
            AddTextDisplay(module, parent, &children, id);
        } else if (tag == "RefDisp") {
            AddReferencedItem(module, parent, &children);
        } else if (tag == "AnaDisp") {
            failed = !AddValueDisplay(module, parent, &children, id, insideRow);
        } else if (tag == "OptDisp") {
            failed = !AddOptionDisplay(module, parent, &children, id, insideRow);
        } else if (tag == "StrDisp") {
            failed = !AddDataDisplay(module, parent, &children, id, insideRow);
        }
    }
    if (failed) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::E, "AddDisplayElementToItemWithList: Failed\n");
        return false;
    }
    return true;
}

bool KM_ModuleBuilder::AddDisplayRow(KM_Module* module, KM_ItemWithListABC* parent,
                                     KD_RecIterator* records, std::uint16_t id) {
    KM_RecordData data(Row::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            DisplayRow\n");
    auto row = std::make_unique<KM_DisplayRow>();
    row->InitItem(module, id);
    row->SetTextIds(0, data.U32(Row::kInfoStr));
    row->SetAccessMasks(data.U16(Row::kEdit), data.U16(Row::kView));
    row->SetViewFilter(data.U16(Row::kViewFilter));
    row->SetConditionItemID(Resolved(module, data.Text(Row::kConditionRef, kIdentifierTextSize)));
    row->SetDebugName("<DisplayRow>");
    KM_DisplayRow* added = row.get();
    if (!AddElement(module, parent, std::move(row))) {
        return false;
    }
    return AddDisplayElementToItemWithList(module, added, records, false, true);
}

void KM_ModuleBuilder::AddTextDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                      KD_RecIterator* records, std::uint16_t id) {
    KM_RecordData data(Txt::kSize);
    if (!data.Load(*records)) {
        return; // an unreadable text line is left out
    }
    const std::string defStr = data.Text(Txt::kDefStr, kLongTextSize);
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            TxtDisp ID:%d = %s\n", id,
               defStr.c_str());
    auto text = std::make_unique<KM_TxtDisplay>();
    text->InitItem(module, id);
    text->SetTextIds(data.U32(Txt::kStr), data.U32(Txt::kInfoStr));
    text->SetTextID(data.U32(Txt::kStr));
    text->SetUnitsTextID(data.U32(Txt::kUnitsStr));
    text->SetDebugName(defStr);
    text->SetShowIf(data.Text(Txt::kShowIf, kLongTextSize));
    text->SetAccessMasks(text->GetEditMask(), data.U16(Txt::kView));
    AddElement(module, parent, std::move(text));
}

void KM_ModuleBuilder::AddReferencedItem(KM_Module* module, KM_ItemWithListABC* parent,
                                         KD_RecIterator* records) {
    KM_RecordData data(kRefDispSize);
    if (!data.Load(*records)) {
        return;
    }
    const std::string ref = data.Text(kRef, kIdentifierTextSize);
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            RefDisp = %s\n", ref.c_str());
    std::uint16_t id = 0;
    if (ResolveItemId(module, ref, id)) {
        parent->AddChild(id);
    }
}

bool KM_ModuleBuilder::AddValueDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                       KD_RecIterator* records, std::uint16_t id,
                                       bool insideRow) {
    KM_RecordData data(Ana::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            AnaDisp ID:%d = %s\n", id,
               data.Text(kRef, kIdentifierTextSize).c_str());
    auto display = std::make_unique<KM_ValueDisplay>();
    FillParamDisplay(module, *display, id, data, Ana::kNameStr, Ana::kInfoStr);
    display->SetOverMaxText(data.Text(Ana::kOverMax, kLongTextSize));
    display->SetUnderMinText(data.Text(Ana::kUnderMin, kLongTextSize));
    KM_ValueFormat format;
    format.offset = data.Double(Ana::kOffset);
    format.scale = data.Double(Ana::kScale);
    format.displayOffset = data.Double(Ana::kDisplayOffset);
    format.prec = data.U16(Ana::kPrec);
    format.step = data.Double(Ana::kStep);
    display->SetFormat(format);
    display->SetUnitsTextID(data.U32(Ana::kUnitsStr));
    if (!insideRow) {
        Label(module, display.get(), data.U32(Ana::kUnitsStr));
    }
    AddElement(module, parent, std::move(display));
    return true;
}

bool KM_ModuleBuilder::AddOptionDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                        KD_RecIterator* records, std::uint16_t id,
                                        bool insideRow) {
    KM_RecordData data(Opt::kDisplaySize);
    if (!data.Load(*records)) {
        return false;
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            OptDisp ID:%d = %s\n", id,
               data.Text(kRef, kIdentifierTextSize).c_str());
    auto display = std::make_unique<KM_OptionDisplay>();
    FillParamDisplay(module, *display, id, data, Opt::kNameStr, Opt::kInfoStr);
    display->SetDefaultText(data.U32(Opt::kDefaultStr), data.Text(Opt::kDefault, kLongTextSize));
    if (!ReadOptions(records, display.get())) {
        return true; // no option display, and no label, without options
    }
    KM_OptionDisplay* added = display.get();
    if (AddElement(module, parent, std::move(display)) && !insideRow) {
        Label(module, added, data.U32(Opt::kUnitsStr));
    }
    return true;
}

bool KM_ModuleBuilder::AddDataDisplay(KM_Module* module, KM_ItemWithListABC* parent,
                                      KD_RecIterator* records, std::uint16_t id, bool insideRow) {
    KM_RecordData data(Str::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    const std::string ref = data.Text(kRef, kIdentifierTextSize);
    std::unique_ptr<KM_ParamDisplayABC> display;
    if (data.U16(Str::kEncoding) == Str::kEncodingHex) {
        KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            StrDisp ID:%d = %s (Hex Encoding)\n",
                   id, ref.c_str());
        display = std::make_unique<KM_HexDisplay>();
    } else {
        KS_LOG_MSG(kBuilderSource, KS_LogType::B, "            StrDisp ID:%d = %s\n", id,
                   ref.c_str());
        auto text = std::make_unique<KM_StringDisplay>();
        text->SetFixedLength(data.U16(Str::kIsFixedLength) != 0);
        text->SetMsbOnLastChar(data.U16(Str::kSetMSBonLastChar) != 0);
        text->SetNullTerminated(data.U16(Str::kIsNullTerminated) != 0);
        text->SetFillChar(static_cast<std::uint8_t>(data.U32(Str::kPaddingChar)));
        display = std::move(text);
    }
    FillParamDisplay(module, *display, id, data, Str::kNameStr, Str::kInfoStr);
    KM_ParamDisplayABC* added = display.get();
    if (AddElement(module, parent, std::move(display)) && !insideRow) {
        Label(module, added, 0);
    }
    return true;
}

std::uint16_t KM_ModuleBuilder::MakeDisplayLabel(KM_Module* module, std::uint32_t nameId,
                                                 std::uint32_t descriptionId,
                                                 std::uint32_t unitsId,
                                                 const std::string& debugName,
                                                 KM_ParamDisplayABC* display) {
    std::uint16_t id = 0;
    module->GetItemMap().AllocateID(id); // 0 once the automatic IDs are used up
    auto label = std::make_unique<KM_TxtDisplay>();
    label->InitItem(module, id);
    label->SetTextIds(nameId, descriptionId);
    label->SetTextID(nameId);
    label->SetUnitsTextID(unitsId);
    label->SetAccessMasks(label->GetEditMask(), display->GetViewMask());
    label->SetDebugName(debugName);
    label->SetLabelledDisplay(display);
    return module->AddItem(std::move(label)) ? id : 0;
}

bool KM_ModuleBuilder::ReadOptions(KD_RecIterator* records, KM_OptionDisplay* display) {
    KM_WalkBelow options(*records, "Opt");
    if (options.IsDone()) {
        return false;
    }
    for (; !options.IsDone(); options.Next()) {
        KM_RecordData data(Opt::kSize);
        if (!data.Load(options)) {
            return false;
        }
        OPTION_ENTRY option;
        option.value = data.U32(Opt::kValue);
        option.textId = data.U32(Opt::kStr);
        option.defaultText = data.Text(Opt::kOptDefault, kLongTextSize);
        option.infoTextId = data.U32(Opt::kOptInfoStr);
        display->AddOption(option);
    }
    return true;
}
