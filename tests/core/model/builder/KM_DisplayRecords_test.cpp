/*
 * Checks the display items that typing adds to module 0x0B17. Phase 1 builds the module untyped,
 * then AddType walks the display groups and hands out automatic IDs from 0x8000 upwards, which is
 * how the tests address items that have no identifier. DisplayModule runs both phases and keeps
 * the log of the second one. The tests follow the ID order, the child lists and labels, the
 * fields, a group that fails, and a display that the module refuses.
 */
#include "model/builder/KM_ModuleBuilder.h"

#include "core/model/builder/BuilderDatabase.h"
#include "model/items/KM_DisplayGroup.h"
#include "model/params/KM_DataDisplay.h"
#include "model/params/KM_OptionDisplay.h"
#include "model/params/KM_TxtDisplay.h"
#include "model/params/KM_ValueDisplay.h"
#include "support/Lines.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

using builder_test::BuiltModule;
using builder_test::Children;
using builder_test::IdOf;

namespace {

constexpr std::uint16_t kModule = 0x0B17;

// What an automatic ID holds: the class and the debug name; a null class for an ID that was
// used up without an item.
struct AutoItem {
    // Points at a type_info, which lives until the program ends, so the entry owns nothing.
    const std::type_info* kind;
    const char* debugName;
};

// Compares the items from 0x8000 on with the list, one ID per entry. A failed ASSERT returns from
// this helper alone, so the calling test goes on with its next type.
void ExpectAutomaticItems(const BuiltModule& module, const std::vector<AutoItem>& expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The position in the list is the ID: entry 0 is 0x8000 and entry 9 is 0x8009. An entry
        // left out of a list would shift all later ones, so an ID used up without an item needs
        // its own null entry.
        const auto id = static_cast<std::uint16_t>(0x8000 + i);
        SCOPED_TRACE(testing::Message() << "ID 0x" << std::hex << id);
        KM_ItemABC* item = module->GetItem(id);
        // The debug name of such an entry is not read.
        if (expected[i].kind == nullptr) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        // Asks for the exact class, where a dynamic_cast would also accept a class derived from
        // it.
        EXPECT_EQ(typeid(*item), *expected[i].kind);
        EXPECT_EQ(item->DebugName(), expected[i].debugName);
    }
}

// The fixture module built to a type, with the log of its typing.
struct DisplayModule {
    // Returns false when either phase fails. Lines stay empty when phase 1 does, because the log
    // is captured after it.
    bool Build(std::uint16_t type) {
        if (!module.BuildUntyped(kModule, 1)) {
            return false;
        }
        // Starts after phase 1, so the captured lines hold nothing from the untyped build.
        LogCapture log(KS_LogType::All);
        const bool typed = module.AddType(type);
        lines = log.CloseToLines();
        return typed;
    }
    // Null when the ID holds no item or one of another class.
    template <class T> T* Auto(std::uint16_t id) const { return module.Item<T>(id); }

    BuiltModule module;
    std::vector<std::string> lines;
};

const std::type_info& kText = typeid(KM_TxtDisplay);
const std::type_info& kValue = typeid(KM_ValueDisplay);
const std::type_info& kOption = typeid(KM_OptionDisplay);
const std::type_info& kString = typeid(KM_StringDisplay);
const std::type_info& kHex = typeid(KM_HexDisplay);
const std::type_info& kRow = typeid(KM_DisplayRow);

} // namespace

// Rows take their ID before their elements; a display directly in a group takes one ID and its
// label the next; a RefDisp, an OptDisp without options and a record of no display kind each
// use up an ID; a record of another type is not visited. Type 1 visits one more display.
TEST(KM_DisplayRecords, AutomaticIdsInDocumentOrder) {
    // Twelve entries, 0x8000 to 0x800B, that are the same for both types. The tail of each type
    // therefore starts at 0x800C.
    const std::vector<AutoItem> common = {
        {&kText, "Heading"},     {&kValue, "Speed"}, {&kText, "Speed"},
        {&kRow, "<DisplayRow>"}, {&kValue, "Speed"}, {&kValue, "Mode"},
        {&kText, "First line"},  {nullptr, ""},      {&kText, "Second line"},
        {&kHex, "Serial"},       {&kText, "Serial"}, {nullptr, ""},
    };
    // Runs from 0x800C to 0x8013. The outer row lands on 0x8011, and the two null entries after it
    // check that nothing was stored behind it.
    const std::vector<AutoItem> typeZeroTail = {
        {&kOption, "Mode"}, {&kText, "Mode"},        {&kString, "Serial"}, {&kText, "Serial"},
        {nullptr, ""},      {&kRow, "<DisplayRow>"}, {nullptr, ""},        {nullptr, ""},
    };
    // The extra Speed display and its label take 0x800C and 0x800D, so everything after them moves
    // up by two: the Mode options go from 0x800C to 0x800E and the outer row from 0x8011 to
    // 0x8013. An automatic ID thus holds for one type and must not be carried over to another.
    const std::vector<AutoItem> typeOneTail = {
        {&kValue, "Speed"},   {&kText, "Speed"},  {&kOption, "Mode"}, {&kText, "Mode"},
        {&kString, "Serial"}, {&kText, "Serial"}, {nullptr, ""},      {&kRow, "<DisplayRow>"},
        {nullptr, ""},        {nullptr, ""},
    };
    struct Case {
        std::uint16_t type;
        // A reference to one of the vectors above, which outlive the loop.
        const std::vector<AutoItem>& tail;
    };
    for (const Case& c : {Case{0, typeZeroTail}, Case{1, typeOneTail}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        DisplayModule built;
        ASSERT_TRUE(built.Build(c.type));
        std::vector<AutoItem> expected = common;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        ExpectAutomaticItems(built.module, expected);
    }
}

// The group lists its rows, elements and referenced items in record order (labels not); the
// row lists its own elements; only displays placed directly in the group are labelled.
TEST(KM_DisplayRecords, ChildListsAndLabels) {
    DisplayModule built;
    ASSERT_TRUE(built.Build(0));
    const BuiltModule& module = built.module;
    const auto* order = module.Item<KM_DisplayGroup>(IdOf(module, "GroupOrder"));
    ASSERT_NE(order, nullptr);
    // 0x8002 is missing because it is the label of 0x8001, and 0x8004 and 0x8005 because they
    // belong to the row 0x8003.
    EXPECT_EQ(Children(*order), (std::vector<std::uint16_t>{0x8000, 0x8001, 0x8003}));
    const auto* row = built.Auto<KM_DisplayRow>(0x8003);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Children(*row), (std::vector<std::uint16_t>{0x8004, 0x8005}));
    const auto* mixed = module.Item<KM_DisplayGroup>(IdOf(module, "GroupMixed"));
    ASSERT_NE(mixed, nullptr);
    // The reference puts the ID of GroupOrder itself in the list, while the automatic ID 0x8007 it
    // used up stays empty. The labels 0x800A and 0x800D and the empty 0x800B are left out as well.
    EXPECT_EQ(Children(*mixed), (std::vector<std::uint16_t>{0x8006, IdOf(module, "GroupOrder"),
                                                            0x8008, 0x8009, 0x800C, 0x800E}));

    struct Labelled {
        std::uint16_t display;
        std::uint16_t label;
        std::uint32_t unitsId; // what the label's text line shows as its unit
    };
    for (const Labelled& c : {Labelled{0x8001, 0x8002, 712}, Labelled{0x8009, 0x800A, 0},
                              Labelled{0x800C, 0x800D, 772}, Labelled{0x800E, 0x800F, 0}}) {
        SCOPED_TRACE(testing::Message() << "display 0x" << std::hex << c.display);
        // The four displays are of different classes (value, hex, option and string), so the cast
        // goes to the base they share.
        auto* display = built.Auto<KM_ParamDisplayABC>(c.display);
        auto* label = built.Auto<KM_TxtDisplay>(c.label);
        ASSERT_NE(display, nullptr);
        ASSERT_NE(label, nullptr);
        // The link runs both ways: the display stores the item ID of its label, and the label
        // stores a pointer to the display.
        EXPECT_EQ(display->GetTextDisplayItemID(), c.label);
        EXPECT_EQ(label->GetLabelledDisplay(), display);
        std::uint32_t displayName = 0;
        std::uint32_t labelName = 0;
        display->GetName(displayName);
        label->GetName(labelName);
        EXPECT_EQ(labelName, displayName);
        EXPECT_EQ(label->GetTextID(), displayName);
        EXPECT_EQ(label->GetDescriptionId(), display->GetDescriptionId());
        EXPECT_EQ(label->GetViewMask(), display->GetViewMask());
        // A label has no label of its own; 0 stands for none.
        EXPECT_EQ(label->GetTextDisplayItemID(), 0);
    }
    EXPECT_EQ(built.Auto<KM_ValueDisplay>(0x8004)->GetTextDisplayItemID(), 0) << "inside a row";
    EXPECT_EQ(built.Auto<KM_ValueDisplay>(0x8005)->GetTextDisplayItemID(), 0) << "inside a row";
}

// Every field the records fill.
TEST(KM_DisplayRecords, FieldsFromTheRecords) {
    DisplayModule built;
    ASSERT_TRUE(built.Build(0));
    const BuiltModule& module = built.module;
    auto* group = module.Item<KM_DisplayGroup>(IdOf(module, "GroupOrder"));
    ASSERT_NE(group, nullptr);
    std::uint32_t textId = 0;
    group->GetName(textId);
    EXPECT_EQ(textId, 700u) << "StrID replaces the node's Str";
    // The masks combine as bits, so 1 | 2 is 3.
    EXPECT_EQ(group->GetViewMask(), 1 | 2);
    EXPECT_EQ(group->GetEditMask(), 2);
    EXPECT_EQ(group->GetIconItemID(), IdOf(module, "IconSpeed"));
    EXPECT_FALSE(group->HasHeaderRow());
    EXPECT_TRUE(group->HasHeaderColumn());
    auto* mixed = module.Item<KM_DisplayGroup>(IdOf(module, "GroupMixed"));
    EXPECT_EQ(mixed->GetIconItemID(), 0) << "the default DefaultIcon names nothing here";
    EXPECT_TRUE(mixed->HasHeaderRow());

    auto* row = built.Auto<KM_DisplayRow>(0x8003);
    row->GetName(textId);
    // The row has no name text, which reads as 0, although it does have a description.
    EXPECT_EQ(textId, 0u);
    EXPECT_EQ(row->GetDescriptionId(), 720u);
    EXPECT_EQ(row->GetViewMask(), 1);
    EXPECT_EQ(row->GetViewFilter(), 2);
    EXPECT_EQ(row->GetEditMask(), 4);
    EXPECT_EQ(row->GetConditionItemID(), IdOf(module, "Mode"));

    auto* heading = built.Auto<KM_TxtDisplay>(0x8000);
    heading->GetName(textId);
    EXPECT_EQ(textId, 701u);
    EXPECT_EQ(heading->GetTextID(), 701u);
    EXPECT_EQ(heading->GetDescriptionId(), 702u);
    EXPECT_EQ(heading->GetShowIf(), "Mode");
    EXPECT_EQ(heading->GetViewMask(), 1);
    EXPECT_EQ(heading->GetTextDisplayItemID(), 0);
    EXPECT_EQ(heading->GetLabelledDisplay(), nullptr);

    auto* value = built.Auto<KM_ValueDisplay>(0x8001);
    EXPECT_EQ(value->GetParamID(), IdOf(module, "Speed"));
    value->GetName(textId);
    EXPECT_EQ(textId, 710u);
    EXPECT_EQ(value->GetDescriptionId(), 711u);
    EXPECT_EQ(value->GetShowIf(), "Mode > 0");
    const KM_ValueFormat& format = value->GetFormat();
    EXPECT_EQ(format.offset, 1.0);
    EXPECT_EQ(format.scale, 0.5);
    EXPECT_EQ(format.displayOffset, 2.0);
    EXPECT_EQ(format.prec, 1);
    EXPECT_EQ(format.step, 0.5);
    std::string text;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    // The order of the steps matters: the offset is added before scaling and the display offset
    // after it. Scaling first would give 40 x 0.5 + 1 + 2 = 23.
    ASSERT_TRUE(value->FromRawValue(40, text));
    EXPECT_EQ(text, "22.5") << "(40 + 1) x 0.5 + 2, to the step 0.5, one decimal";

    auto* options = built.Auto<KM_OptionDisplay>(0x800C);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->GetParamID(), IdOf(module, "Mode"));
    ASSERT_EQ(options->GetOptions().size(), 2u);
    const OPTION_ENTRY& slow = options->GetOptions()[0];
    EXPECT_EQ(slow.value, 0u);
    EXPECT_EQ(slow.textId, 780u);
    EXPECT_EQ(slow.defaultText, "Slow");
    EXPECT_EQ(slow.infoTextId, 781u);
    EXPECT_EQ(options->GetOptions()[1].value, 1u);
    EXPECT_EQ(options->GetOptions()[1].defaultText, "Fast");
    // The options hold the values 0 and 1. A raw 7 matches neither, yet the call still returns
    // true and falls back to the default text.
    ASSERT_TRUE(options->FromRawValue(7, text));
    EXPECT_EQ(text, "odd") << "the display's default text when no option matches";
    // Reads the current value of the parameter, where FromRawValue above converts a number passed
    // to it.
    ASSERT_TRUE(options->GetValue(text, indicator));
    EXPECT_EQ(text, "Fast") << "Mode's default 1";

    auto* hex = built.Auto<KM_HexDisplay>(0x8009);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->GetParamID(), IdOf(module, "Serial"));
    EXPECT_EQ(hex->GetShowIf(), "1");
    auto* serial = built.Auto<KM_StringDisplay>(0x800E);
    ASSERT_NE(serial, nullptr);
    // The text still holds "Fast" from the option display, so the empty result shows that
    // GetDefault overwrites it.
    EXPECT_TRUE(serial->GetDefault(text));
    EXPECT_EQ(text, "");

    // The texts take no parameter: a value line, its info empty.
    ASSERT_TRUE(heading->GetValue(text, indicator));
    EXPECT_EQ(indicator, PARAM_UNCHANGED);
    EXPECT_TRUE(heading->GetInfoValue(text));
    EXPECT_EQ(text, "");
}

// The group's log lines, one per element, and a row inside a row failing its group: the pass
// stops there, so the later group is not built; what the failed group had added stays.
TEST(KM_DisplayRecords, RowInsideARowFailsTheGroupAndStopsThePass) {
    DisplayModule built;
    // AddType returns true although a group fails during it; the failure shows in the log and in
    // the missing groups.
    ASSERT_TRUE(built.Build(0));
    const BuiltModule& module = built.module;
    // The log writes the automatic IDs in decimal: 32768 is 0x8000, 32777 is 0x8009 and 32779 is
    // 0x800B. The last one is logged although no item is stored under it. A hex display is logged
    // as a StrDisp with a note on its encoding.
    for (const char* line :
         {"ItemDisplayGroup: GroupOrder", "TxtDisp ID:32768 = Heading", "AnaDisp ID:32769 = Speed",
          "DisplayRow", "RefDisp = GroupOrder", "StrDisp ID:32777 = Serial (Hex Encoding)",
          "OptDisp ID:32779 = Mode", "StrDisp ID:32782 = Serial",
          "AddDisplayElementToItemWithList: Failed",
          "WARNING: Failed to process <DisplayGroupRec> record number 2",
          "Failed after processing 2 <DisplayGroupRec> records",
          "AddTypeSpecificInformationToModule: Error during processing of DisplayGroupRec in "
          "DisplayGroups."}) {
        EXPECT_TRUE(Contains(built.lines, line)) << line;
    }
    // Without a start line the group was not even begun, which is more than its missing item would
    // show.
    EXPECT_FALSE(Contains(built.lines, "ItemDisplayGroup: GroupLast"));
    EXPECT_EQ(module->GetItem(IdOf(module, "GroupNested")), nullptr);
    EXPECT_EQ(module->GetItem(IdOf(module, "GroupLast")), nullptr);
    // 0x8011 is the place of the outer row for type 0; with type 1 it would be 0x8013.
    const auto* outer = built.Auto<KM_DisplayRow>(0x8011);
    ASSERT_NE(outer, nullptr) << "the outer row stays in the module without its group";
    // The inner row was not added to it before the failure.
    EXPECT_TRUE(Children(*outer).empty());
    // The passes after the failing one still ran.
    EXPECT_TRUE(Contains(built.lines, "ItemUseRules: Adding type to Speed"));
}

// A value display the module refuses (its automatic ID already holds an item) is deleted; the
// label made for it first keeps its ID but must not point at the deleted display.
TEST(KM_DisplayRecords, TheLabelOfARefusedValueDisplayPointsAtNothing) {
    BuiltModule module;
    ASSERT_TRUE(module.BuildUntyped(kModule, 1));
    constexpr std::uint16_t kSpeedDisplay = 0x8001; // "Speed", directly in "GroupOrder"
    constexpr std::uint16_t kSpeedLabel = 0x8002;
    auto blocker = std::make_unique<KM_TxtDisplay>();
    // Has to happen between the two phases: the module must exist already, and AddType must not
    // have handed out 0x8001 yet.
    blocker->InitItem(module.Get(), kSpeedDisplay);
    blocker->SetDebugName("blocker");
    // Taken before the move, which leaves the unique_ptr empty; the test compares the stored item
    // with it later.
    KM_TxtDisplay* placed = blocker.get();
    ASSERT_TRUE(module->AddItem(std::move(blocker)));
    // One refused display does not fail the typing or its group.
    ASSERT_TRUE(module.AddType(0));

    EXPECT_EQ(module->GetItem(kSpeedDisplay), placed) << "the earlier item stays";
    const auto* order = module.Item<KM_DisplayGroup>(IdOf(module, "GroupOrder"));
    ASSERT_NE(order, nullptr);
    // The refused display drops out of the list, but the IDs do not close up: the row still gets
    // 0x8003.
    EXPECT_EQ(Children(*order), (std::vector<std::uint16_t>{0x8000, 0x8003}));
    const auto* label = module.Item<KM_TxtDisplay>(kSpeedLabel);
    ASSERT_NE(label, nullptr) << "the label keeps the ID it took before the display was refused";
    EXPECT_EQ(label->DebugName(), "Speed");
    EXPECT_EQ(label->GetLabelledDisplay(), nullptr);
}
