/*
 * Tests a module as the owner of its items and as the place where public names, module types and
 * properties are looked up. Most look-ups begin with a published name that leads to a target ID in
 * the same module, and from there possibly through a link to another module found by the program.
 * The type parameter and the table of allowable types are both found this way, under fixed names.
 * Failed type writes and property calls add frames to an error list that KP_Errors keeps outside
 * the module, so tests drain it before or after they count frames.
 */
#include "model/items/KM_Module.h"

#include "core/model/items/TestItem.h"
#include "core/model/params/TestValueParam.h"
#include "core/services/mdb/ModuleDefinitionTestFile.h"
#include "model/items/KM_ModuleProperty.h"
#include "model/items/KM_NetVar.h"
#include "model/items/KM_PublicItems.h"
#include "model/segments/KM_Table.h"
#include "program/KP_Program.h"
#include "services/KP_Errors.h"
#include "services/KS_Security.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Adds the item under the ID and answers it.
template <class Item> Item* Add(KM_Module& module, std::uint16_t id, std::unique_ptr<Item> item) {
    // The pointer is read before the move empties the unique_ptr. The ID must be set before
    // AddItem, which refuses ID 0, and must be unused: a refused item is deleted, and the answer
    // would then point at nothing.
    Item* added = item.get();
    added->InitItem(&module, id);
    EXPECT_TRUE(module.AddItem(std::move(item)));
    return added;
}

// Publishes the item of the target ID under the name, as the item of the ID.
void Publish(KM_Module& module, std::uint16_t id, const std::string& name, std::uint16_t targetId) {
    // The target need not exist yet, or at all; the ID is only followed when the name is looked
    // up.
    Add(module, id, std::make_unique<KM_PublicTarget>(name, targetId));
}

TEST(KM_Module, ConstructedUntypedWithAnOpenDescriptor) {
    KM_Module module;
    EXPECT_EQ(module.GetModuleID(), 0);
    // 254 stands for an unknown type; ReadTypeParam answers the same number when no type matches.
    EXPECT_EQ(module.GetType(), 254);
    for (int word = 0; word < KM_Module::kDescriptorWords; ++word) {
        EXPECT_EQ(module.GetVerDescriptor()[word], 0xFFFF) << word;
    }
    EXPECT_EQ(module.GetCompatibleTypes().count, 0);
    EXPECT_EQ(module.GetDefinition(), nullptr);
    EXPECT_EQ(module.GetProgram(), nullptr);
    EXPECT_FALSE(module.IsBackedUp());
    EXPECT_FALSE(module.HasSystemBackup());
    EXPECT_FALSE(module.HasFileNameData());
    EXPECT_FALSE(module.AllowExtendedCache());
    EXPECT_FALSE(module.HasKeepMark());
    std::uint16_t id = 0;
    EXPECT_TRUE(module.GetItemMap().AllocateID(id));
    EXPECT_EQ(id, 0x8000);
}

TEST(KM_Module, DeletesEveryItemItHolds) {
    int destroyed = 0;
    {
        KM_Module module;
        ASSERT_TRUE(module.AddItem(MakeItem(4, 1, &destroyed)));
        // The item arrives with ID 0 and receives the first automatic one, 0x8000, along with the
        // module as its parent.
        ASSERT_TRUE(module.AddItemWithNewID(MakeItem(6, 0, &destroyed)));
        // ID 1 is taken, so this item is destroyed at once. The other two go with the module,
        // which makes three.
        EXPECT_FALSE(module.AddItem(MakeItem(6, 1, &destroyed)));
        EXPECT_EQ(destroyed, 1);
        KM_ItemABC* late = module.GetItem(0x8000);
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(late->GetParent(), &module);
    }
    EXPECT_EQ(destroyed, 3);
}

TEST(KM_Module, PublicNamesFindTheirTargetsByExactName) {
    KM_Module module;
    KM_ItemABC* speed = Add(module, 5, MakeItem(4, 0));
    Publish(module, 20, "PublicSpeed", 5);
    Publish(module, 21, "PublicSpeed", 6); // a later target of the same name does not count
    // The name exists but its target 99 does not, so the look-up answers null.
    Publish(module, 22, "PublicMissing", 99);
    EXPECT_EQ(module.FindPublicItem("PublicSpeed"), speed);
    EXPECT_EQ(module.FindPublicItem("publicspeed"), nullptr);
    EXPECT_EQ(module.FindPublicItem("PublicMissing"), nullptr);
    EXPECT_EQ(module.FindPublicItem(""), nullptr);
}

TEST(KM_Module, PublicLinksResolveInTheOwnModuleWithoutAProgramAndElsewhereThroughIt) {
    // Both modules are created with new and handed to the program by AddModule; the test itself
    // does not delete them.
    auto* own = new KM_Module;
    own->SetModuleID(0x0100);
    KM_ItemABC* ownItem = Add(*own, 5, MakeItem(4, 0));
    Publish(*own, 20, "PublicOwn", 5);
    const KM_PublicLink toOwn(0x0100, "PublicOwn");
    const KM_PublicLink toOther(0x0A00, "PublicOther");
    // The link names the module's own ID, so it resolves before any program is involved.
    EXPECT_EQ(own->ResolvePublicLink(&toOwn), ownItem);
    EXPECT_EQ(own->ResolvePublicLink(&toOther), nullptr); // no program
    EXPECT_EQ(own->ResolvePublicLink(nullptr), nullptr);

    auto* other = new KM_Module;
    other->SetModuleID(0x0A00);
    KM_ItemABC* otherItem = Add(*other, 7, MakeItem(26, 0));
    Publish(*other, 30, "PublicOther", 7);
    KP_Program program;
    ASSERT_TRUE(program.AddModule(own));
    // The module now has a program, but 0x0A00 has not been added to it. The same link resolves
    // once it has.
    EXPECT_EQ(own->ResolvePublicLink(&toOther), nullptr); // not in the program
    ASSERT_TRUE(program.AddModule(other));
    EXPECT_EQ(own->ResolvePublicLink(&toOther), otherItem);
    // The name must be published by the module the link addresses; "PublicOwn" exists only in
    // 0x0100.
    const KM_PublicLink wrongName(0x0A00, "PublicOwn");
    EXPECT_EQ(own->ResolvePublicLink(&wrongName), nullptr);
}

// A definition of module 0x0B00 whose version 3 has types 0 (look-up 10), 5 (50) and 6 (60).
class KM_ModuleTypeTest : public testing::Test {
protected:
    void SetUp() override {
        // A type has two numbers: TypeNum is what the module reports and LookupValue is what the
        // type parameter stores. Type 5 is therefore stored as 50.
        const std::string body =
            R"(<ModuleDefinition ModID="0x0B00" Str="1" DefStr="T" DatabaseVersion="0B00.3.1">
  <VersionName PrimaryVer="3" Id="V3" AcceptsVer="3" Str="31"/>
  <Section Id="ModuleProperties">
    <Item Id="T0" Str="10"><TypeNameRec Ver="3" LookupValue="10" TypeNum="0"/></Item>
    <Item Id="T5" Str="15"><TypeNameRec Ver="3" LookupValue="50" TypeNum="5"/></Item>
    <Item Id="T6" Str="16"><TypeNameRec Ver="3" LookupValue="60" TypeNum="6"/></Item>
  </Section>
</ModuleDefinition>)";
        ASSERT_TRUE(
            LoadDefinitionFile(definition, WriteDefinition(folder, "Types.xmd", body), true));
        // The first word, 3, matches the PrimaryVer of the definition; the remaining words keep
        // the value a new module has.
        const std::uint16_t descriptor[8] = {3,      0xFFFF, 0xFFFF, 0xFFFF,
                                             0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        module.SetVerDescriptor(descriptor);
        module.SetModuleID(0x0B00);
        module.SetDefinition(&definition);
        // Reading the error information also empties it, so frames left by earlier tests do not
        // disturb the counts.
        KP_Errors::GetAdditionalErrorInfo();
    }
    // The module holds the definition by pointer only, so the link is cut before the fixture's
    // members are destroyed.
    void TearDown() override { module.SetDefinition(nullptr); }

    // Publishes a value parameter under the name by which the module finds its type. It uses the
    // fixed IDs 9 and 40, so it can be called once per module. The pointer answered lets a test
    // alter the stored value or make it unreadable.
    TestValueParam* AddTypeParam(std::uint32_t value) {
        TestValueParam* param = Add(module, 9, std::make_unique<TestValueParam>(4, value));
        param->SetAccessMasks(0, 0); // nobody may edit it: the write must pass anyway
        Publish(module, 40, "PublicTypeParam", 9);
        return param;
    }

    // Members are destroyed in reverse order: the module goes before the definition it points at,
    // and the folder goes last.
    TempFolder folder;
    KD_ModuleDefinition definition;
    KM_Module module;
};

TEST_F(KM_ModuleTypeTest, WithoutATypeParameterOnlyType0IsWritten) {
    EXPECT_EQ(module.ReadTypeParam(), 0);
    LogCapture log;
    // With nowhere to store a type the module counts as type 0, so writing 0 succeeds and adds
    // neither a log line nor an error frame.
    EXPECT_TRUE(module.WriteTypeParam(0));
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty());
    // Type 5 is defined for this version, but there is no parameter to put it in.
    EXPECT_FALSE(module.WriteTypeParam(5));
    EXPECT_FALSE(module.WriteTypeParam(7)); // not a type of the version
    const std::string text = log.Close();
    EXPECT_NE(text.find("WriteTypeParam: ModID = 0x0B00 Type = 5 - Failed\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("WriteTypeParam: ModID = 0x0B00 Type = 7 - Failed\n"), std::string::npos);
    EXPECT_EQ(text.find("Type = 0"), std::string::npos);
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    // One frame for each of the two failed writes; the successful write of 0 added none.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (std::vector<std::string>{"KM_Module::WriteTypeParam", "Module: 0x0B00"}));
}

TEST_F(KM_ModuleTypeTest, TheTypeParameterHoldsTheTypesLookUpValue) {
    TestValueParam* param = AddTypeParam(50);
    EXPECT_EQ(module.ReadTypeParam(), 5);
    // Type 6 is turned into its look-up value, so the parameter holds 60 and reading turns it back
    // into 6. The write passes although the edit mask is 0, and the access check is in force again
    // afterwards.
    EXPECT_TRUE(module.WriteTypeParam(6));
    EXPECT_EQ(param->m_value, 60u);
    EXPECT_EQ(module.ReadTypeParam(), 6);
    EXPECT_FALSE(CSingleton<KS_Security>::Instance()->HasPermission(0, 0)) << "test back on";
    param->m_value = 11;
    EXPECT_EQ(module.ReadTypeParam(), 254); // no type has it
    param->m_readable = false;
    EXPECT_EQ(module.ReadTypeParam(), 254);
    // Type 0 succeeds only where there is no type parameter. Here one exists and cannot be
    // written, so even 0 fails.
    param->m_writable = false;
    LogCapture log;
    EXPECT_FALSE(module.WriteTypeParam(0));
    EXPECT_NE(log.Close().find("WriteTypeParam: ModID = 0x0B00 Type = 0 - Failed\n"),
              std::string::npos);
}

TEST_F(KM_ModuleTypeTest, TheTypeParameterMayLiveBehindALinkAndMustBeAValueParameter) {
    // The chain runs from "PublicTypeParam" to item 41, a link back into this module, on to
    // "PublicRealType" and item 9. Its value 60 is the look-up value of type 6.
    Add(module, 9, std::make_unique<TestValueParam>(4, 60));
    Publish(module, 40, "PublicRealType", 9);
    Add(module, 41, std::make_unique<KM_PublicLink>(0x0B00, "PublicRealType"));
    Publish(module, 42, "PublicTypeParam", 41);
    EXPECT_EQ(module.ReadTypeParam(), 6);

    KM_Module macroTyped;
    Add(macroTyped, 9, std::make_unique<TestValueParam>(5, 60)); // a macro is not a type param
    Publish(macroTyped, 40, "PublicTypeParam", 9);
    // A target of the wrong kind is treated as if there were no type parameter: the answer is 0,
    // not the 254 given for an unknown value.
    EXPECT_EQ(macroTyped.ReadTypeParam(), 0);
}

// Publishes a table of one byte-wide column per entry of columns over rows of the types.
void PublishTypeTable(KM_Module& module, const std::vector<std::uint8_t>& types, int columns) {
    auto segment = std::make_unique<KM_Segment>(0, 16, false);
    segment->InitItem(&module, 1);
    ASSERT_TRUE(segment->SetDataActualSize(static_cast<std::uint32_t>(types.size())));
    ASSERT_TRUE(segment->SetData(types.data(), static_cast<std::uint32_t>(types.size())));
    ASSERT_TRUE(module.AddItem(std::move(segment)));
    KM_TableRecord record;
    record.segmentId = 1;
    record.maxRows = static_cast<std::uint32_t>(types.size());
    // Rows lie one byte apart, so {3, 7} gives row 0 the value 3 and row 1 the value 7.
    record.rowAddrInc = 1;
    auto table = std::make_unique<KM_Table>();
    table->SetRecord(record);
    ASSERT_TRUE(table->SetNumRows(static_cast<int>(types.size())));
    for (int column = 0; column < columns; ++column) {
        // Each column describes the same byte of the row, so a table with two columns differs from
        // one with a single column in nothing but the count.
        table->AddColumn({0, 0, 8});
    }
    Add(module, 2, std::move(table));
    Publish(module, 3, "PublicAllowableTypeTable", 2);
}

TEST(KM_Module, AllowableTypesComeFromTheModulesTableOrParameter) {
    // A module that publishes no such name allows every type. Once the name is published, a target
    // that cannot be used allows none, as the cases further down show.
    KM_Module unrestricted;
    EXPECT_TRUE(unrestricted.IsAllowableType(0));
    EXPECT_TRUE(unrestricted.IsAllowableType(200));

    KM_Module listed;
    PublishTypeTable(listed, {3, 7}, 1);
    EXPECT_TRUE(listed.IsAllowableType(3));
    EXPECT_TRUE(listed.IsAllowableType(7));
    EXPECT_FALSE(listed.IsAllowableType(4));

    KM_Module twoColumns;
    // The same types as before are refused, because the list of types must be a table with exactly
    // one column.
    PublishTypeTable(twoColumns, {3, 7}, 2);
    EXPECT_FALSE(twoColumns.IsAllowableType(3));
    EXPECT_FALSE(twoColumns.IsAllowableType(7));

    KM_Module single;
    // A value parameter in place of the table allows just the one type it holds.
    Add(single, 2, std::make_unique<TestValueParam>(4, 9));
    Publish(single, 3, "PublicAllowableTypeTable", 2);
    EXPECT_TRUE(single.IsAllowableType(9));
    EXPECT_FALSE(single.IsAllowableType(8));

    KM_Module dangling;
    dangling.SetModuleID(0x0100);
    // The link leads to module 0x0A00, and this module has no program through which to reach it.
    Add(dangling, 2, std::make_unique<KM_PublicLink>(0x0A00, "PublicTypes"));
    Publish(dangling, 3, "PublicAllowableTypeTable", 2);
    EXPECT_FALSE(dangling.IsAllowableType(0)) << "a link that does not resolve";

    KM_Module picture;
    // A bitmap is neither a table nor a value parameter, so no type is allowed.
    Add(picture, 2, std::make_unique<KM_Bitmap>("types.bmp"));
    Publish(picture, 3, "PublicAllowableTypeTable", 2);
    EXPECT_FALSE(picture.IsAllowableType(0));
}

TEST(KM_Module, SupportsTypesInItsRangesAndEveryTypeWhenARangeHolds255) {
    struct Case {
        const char* name;
        std::vector<RANGE_PAIR> ranges;
        std::uint16_t type;
        bool supported;
    };
    // A range that includes 255 stands for all types, which is why 0x1234 is supported by 0-0xFF
    // although it lies outside. 254 has no such meaning and matches only itself. An empty list
    // supports nothing.
    const Case cases[] = {
        {"no ranges", {}, 3, false},
        {"in a range", {{1, 3}, {7, 9}}, 8, true},
        {"between ranges", {{1, 3}, {7, 9}}, 5, false},
        {"0-0xFF holds All", {{0x00, 0xFF}}, 0x1234, true},
        {"255 alone", {{4, 4}, {255, 255}}, 3, true},
        {"254 is not All", {{254, 254}}, 3, false},
    };
    for (const Case& c : cases) {
        RANGE_LIST ranges;
        for (const RANGE_PAIR& range : c.ranges) {
            AddToRangeList(&ranges, range);
        }
        KM_Module module;
        module.SetCompatibleTypes(ranges);
        EXPECT_EQ(module.SupportsType(c.type), c.supported) << c.name;
    }
}

TEST(KM_Module, ModuleStringsFallBackToTheStoredName) {
    KM_Module module;
    module.SetName(0, "Power module");
    // Both strings start as "x" to show that they are overwritten, the type name with an empty
    // string.
    std::string name = "x";
    std::string typeName = "x";
    module.GetModuleStrings(&name, &typeName, nullptr);
    EXPECT_EQ(name, "Power module");
    EXPECT_EQ(typeName, "");
    // Each output is optional, so a caller may ask for just some of the strings, or none.
    module.GetModuleStrings(nullptr, nullptr, nullptr);
}

TEST(KM_Module, WordsPropertyCopiesWhatFitsAndTellsItsFullCount) {
    KM_Module module;
    module.SetModuleID(0x0100);
    const std::uint16_t words[5] = {1, 2, 3, 4, 5};
    // 7 is the property ID. The item made for it gets an automatic item ID from 0x8000 up, and is
    // marked as backed up.
    ASSERT_TRUE(module.SetModuleProperty(7, words, 5));
    KM_ModulePropertyABC* property = module.FindProperty(7);
    ASSERT_NE(property, nullptr);
    EXPECT_TRUE(property->IsBackedUp());
    EXPECT_GE(property->GetID(), 0x8000);
    // The last entry guards the end: with a capacity of 2 it must keep 0xEEEE.
    std::uint16_t buffer[3] = {0, 0, 0xEEEE};
    std::uint32_t count = 0;
    ASSERT_TRUE(module.GetModuleProperty(7, buffer, 2, &count));
    // The count tells the full length of 5 although two words were copied, so a caller can see
    // that its buffer was too small.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(buffer[2], 0xEEEE);
    // A capacity of 0 without a count copies nothing and only asks whether the words exist.
    EXPECT_TRUE(module.GetModuleProperty(7, buffer, 0, nullptr));
    EXPECT_TRUE(module.GetModuleProperty(7));
    // Drained here so that the frames counted below come from the failing calls alone.
    KP_Errors::GetAdditionalErrorInfo();

    EXPECT_FALSE(module.GetModuleProperty(8));
    EXPECT_FALSE(module.GetModuleProperty(8, buffer, 2, &count));
    auto text = std::make_unique<KM_ModulePropertyString>(9);
    text->SetString("serial");
    // The module makes its own property from this one, which stays with the unique_ptr.
    ASSERT_TRUE(module.SetModuleProperty(text.get()));
    EXPECT_FALSE(module.GetModuleProperty(9, buffer, 2, &count)); // not words
    EXPECT_FALSE(module.SetModuleProperty(9, words, 5));
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    // Two reads of the absent property 8, one read of words from the string property and one write
    // of words to it make four frames, in the order of the calls.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0],
              (std::vector<std::string>{"KM_Module::GetModuleProperty", "Module: 0x0100"}));
    EXPECT_EQ(frames[3],
              (std::vector<std::string>{"KM_Module::SetModuleProperty", "Module: 0x0100"}));
}

TEST(KM_Module, SetPropertyFromAnItemCopiesIntoTheSameKindOnly) {
    KM_Module module;
    KM_ModulePropertyItemID reference(3);
    reference.SetItemID(0x44);
    reference.SetBackedUp(true);
    ASSERT_TRUE(module.SetModuleProperty(&reference));
    // The pointer stays usable over the second call, because that call updates the existing
    // property instead of replacing it; the map still holds one item.
    auto* made = dynamic_cast<KM_ModulePropertyItemID*>(module.FindProperty(3));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetItemID(), 0x44);
    EXPECT_TRUE(made->IsBackedUp());
    reference.SetItemID(0x45);
    ASSERT_TRUE(module.SetModuleProperty(&reference));
    EXPECT_EQ(made->GetItemID(), 0x45);
    EXPECT_EQ(module.GetItemMap().Size(), 1u);
    // The property ID matches, but a string cannot go into an item ID property, so the call is
    // refused.
    KM_ModulePropertyString text(3);
    EXPECT_FALSE(module.SetModuleProperty(&text));
    EXPECT_FALSE(module.SetModuleProperty(nullptr));
    // Empties the error list so that these refusals do not show up in a later test.
    KP_Errors::GetAdditionalErrorInfo();
}

TEST(KM_ModuleProperty, CopyFromTakesTheValueOfTheSameKindOnly) {
    const std::uint16_t words[3] = {7, 8, 9};
    KM_ModulePropertyWords source(1);
    source.SetWords(3, words);
    source.SetBackedUp(true);
    KM_ModulePropertyWords copy(2);
    ASSERT_TRUE(copy.CopyFrom(&source));
    // Emptying the source shows that the copy holds words of its own.
    source.SetWords(0, nullptr);
    ASSERT_EQ(copy.GetNumWords(), 3u);
    EXPECT_EQ(copy.GetWords()[2], 9);
    EXPECT_TRUE(copy.IsBackedUp());
    // The value and the backed-up mark are copied, but the property keeps its own ID.
    EXPECT_EQ(copy.GetPropertyID(), 2u);

    KM_ModulePropertyString text(1);
    text.SetString("kept");
    EXPECT_FALSE(text.CopyFrom(&copy));
    EXPECT_FALSE(copy.CopyFrom(&text));
    EXPECT_FALSE(text.CopyFrom(nullptr));
    EXPECT_EQ(text.GetString(), "kept");
    // The refused source was marked as backed up, so this shows that a refusal leaves the mark
    // alone as well as the value.
    EXPECT_FALSE(text.IsBackedUp());
    EXPECT_EQ(copy.GetNumWords(), 3u);
}

TEST(KM_NetVar, OptionsComeFromTheRecordsWordsOrElseFromTheAttributes) {
    KM_NetVar variable(0x12345678, 0x9A);
    EXPECT_EQ(variable.GetItemType(), ITEM_TYPE_NET_VAR);
    std::uint32_t key32 = 0;
    std::uint16_t key16 = 0;
    variable.GetNVKey(key32, key16);
    EXPECT_EQ(key32, 0x12345678u);
    EXPECT_EQ(key16, 0x9A);
    variable.SetNVAttributes(11, 22, 33);
    KM_NVAttributes attributes;
    variable.GetNVAttributes(attributes);
    EXPECT_EQ(attributes.words[0], 11u);
    EXPECT_EQ(attributes.words[2], 33u);
    // Not every bit is reported: 0x07 is 1 + 2 + 4 and gives {1, 2}, while 0x1A is 2 + 8 + 16 and
    // gives {2, 8}.
    variable.SetOptionsFromWords(0x07, 0x1A);
    EXPECT_EQ(variable.GetFirstOptions(), (std::set<std::uint32_t>{1, 2}));
    EXPECT_EQ(variable.GetSecondOptions(), (std::set<std::uint32_t>{2, 8}));
    // Replaces both sets instead of adding to them. The first attribute, 11, fills the first set
    // and the second, 22, the other; 33 appears in neither.
    variable.SetOptionsFromAttributes();
    EXPECT_EQ(variable.GetFirstOptions(), (std::set<std::uint32_t>{11}));
    EXPECT_EQ(variable.GetSecondOptions(), (std::set<std::uint32_t>{22}));
}

} // namespace
