#include "services/mdb/KD_Iterator.h"

#include "core/services/mdb/ModuleDefinitionTestFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The records of item "R" cover every shape the record test tells apart: a tag without VerSel,
// Ver and Type; a versioned, untyped tag; typed records of several type lists; a type left to
// its default "All"; and records selected by other words of the version descriptor.
const char kBody[] = R"(<ModuleDefinition ModID="0x0B00" Str="0" DefStr="Iterated">
  <VersionName PrimaryVer="3" Id="V3" AcceptsVer="3" Str="1"/>
  <VersionName PrimaryVer="4" Id="V4" AcceptsVer="1-4" Str="2"/>
  <Section Id="ModuleProperties">
    <Item Id="T1" Str="11"><TypeNameRec Ver="3-4" LookupValue="0" TypeNum="1"/></Item>
    <Item Id="T7" Str="17"><TypeNameRec Ver="4" LookupValue="5" TypeNum="7"/></Item>
    <Item Id="Words"><ModulePropertyWordsRec Ver="3-4" Type="All" Property="IsMaster">0102 0304</ModulePropertyWordsRec></Item>
  </Section>
  <Section Id="Records">
    <Item Id="R">
      <Transfer BlockRef="B"/>
      <BlockRec Ver="1-5"/>
      <Use Ver="1-5" Type="1-3" View="D" Edit="D" AbsMin="0" AbsMax="1"/>
      <Use Ver="1-5" Type="1-3,7" View="D" Edit="D" AbsMin="0" AbsMax="2"/>
      <Use Ver="1-5" Type="All" View="D" Edit="D" AbsMin="0" AbsMax="3"/>
      <CopySetRec Ver="1-5"/>
      <Loc VerSel="8" Ver="0-65535" Seg="S" Addr="1" BitPos="0" BitWidth="1"/>
      <Loc VerSel="1" Ver="65535" Seg="S" Addr="2" BitPos="0" BitWidth="1"/>
      <Loc VerSel="1" Ver="4" Seg="S" Addr="3" BitPos="0" BitWidth="1"/>
      <Loc Ver="4" Seg="S" Addr="4" BitPos="0" BitWidth="1"/>
    </Item>
    <Item Id="Empty"/>
    <Item Id="Nested"><Item Id="Inner"><BlockRec Ver="1"/></Item></Item>
  </Section>
</ModuleDefinition>)";

class KD_IteratorTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadDefinitionFile(definition, WriteDefinition(folder, "Iter.xmd", kBody)));
    }

    // What the iterator yields from First to done, each record named by its tag and, for the
    // records that occur more than once, the value that tells them apart.
    static std::vector<std::string> Visit(KD_IteratorABC& iterator) {
        std::vector<std::string> seen;
        for (iterator.First(); !iterator.IsDone(); iterator.Next()) {
            seen.push_back(Signature(iterator));
        }
        return seen;
    }

    static std::string Signature(const KD_IteratorABC& iterator) {
        std::string name;
        uint32_t size = 0;
        if (!iterator.GetTagName(name, &size)) {
            return "?";
        }
        std::vector<uint8_t> data(size);
        if (size == 0 || !iterator.GetData(data.data(), size)) {
            return name;
        }
        uint32_t value = 0;
        if (name == "Use") {
            std::memcpy(&value, data.data() + 84, sizeof value); // AbsMax
        } else if (name == "Loc") {
            std::memcpy(&value, data.data() + 102, sizeof(uint16_t)); // Addr
        } else {
            return name;
        }
        return name + std::to_string(value);
    }

    TempFolder folder;
    KD_ModuleDefinition definition;
};

struct SelectionCase {
    const char* what;
    int version;         // -1: no version selection; else SetVersion
    bool secondWordFour; // SetVersionDescriptor {4, 4, 0xFFFF...} instead
    uint16_t type;
    const char* filter;
    std::vector<std::string> expected;
};

TEST_F(KD_IteratorTest, RecordSelectionByVersionAndType) {
    const SelectionCase cases[] = {
        {"every record",
         -1,
         false,
         254,
         "",
         {"Transfer", "BlockRec", "Use1", "Use2", "Use3", "CopySetRec", "Loc1", "Loc2", "Loc3",
          "Loc4"}},
        {"untyped: tags without Type and types holding All",
         -1,
         false,
         253,
         "",
         {"Transfer", "BlockRec", "Use3", "CopySetRec", "Loc1", "Loc2", "Loc3", "Loc4"}},
        {"type 7", -1, false, 7, "", {"Use2", "Use3", "CopySetRec"}},
        {"type 2", -1, false, 2, "", {"Use1", "Use2", "Use3", "CopySetRec"}},
        {"version 4: VerSel 8 never, VerSel 1 meets 0xFFFF",
         4,
         false,
         254,
         "",
         {"BlockRec", "Use1", "Use2", "Use3", "CopySetRec", "Loc2", "Loc4"}},
        {"version 6", 6, false, 254, "", {"Loc2"}},
        {"second word of the descriptor",
         -1,
         true,
         254,
         "",
         {"BlockRec", "Use1", "Use2", "Use3", "CopySetRec", "Loc3", "Loc4"}},
        {"filter and type", -1, false, 7, "Use", {"Use2", "Use3"}},
        {"filter and version", 3, false, 254, "Loc", {"Loc2"}},
        {"a tag the dictionary does not know", -1, false, 254, "Bogus", {}},
    };
    for (const SelectionCase& c : cases) {
        KD_TagIterator items(definition);
        items.StartAtId("R");
        items.First();
        KD_RecIterator records(definition);
        records.StartAtCurrent(items);
        if (c.version >= 0) {
            records.SetVersion(static_cast<uint16_t>(c.version));
        }
        if (c.secondWordFour) {
            const uint16_t descriptor[8] = {4, 4, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
            records.SetVersionDescriptor(descriptor);
        }
        records.SetType(c.type);
        records.SetTagFilter(c.filter);
        EXPECT_EQ(Visit(records), c.expected) << c.what;
    }
}

// Only the start's direct children are records of it: an element without children has none,
// and the records of a nested item are not the outer item's.
TEST_F(KD_IteratorTest, RecordsAreTheStartsDirectChildrenOnly) {
    KD_RecIterator records(definition);
    records.StartAtId("Empty");
    EXPECT_TRUE(Visit(records).empty());
    records.StartAtId("Nested");
    EXPECT_EQ(Visit(records), std::vector<std::string>{"Item"});
    records.SetTagFilter("BlockRec");
    EXPECT_TRUE(Visit(records).empty());

    EXPECT_FALSE(records.SetMaxDepth(2));
    uint16_t depth = 0;
    records.GetMaxDepth(depth);
    EXPECT_EQ(depth, 1);
}

TEST_F(KD_IteratorTest, TagWalkDepthAndFilter) {
    KD_TagIterator walk(definition);
    EXPECT_TRUE(walk.SetMaxDepth(1));
    EXPECT_TRUE(walk.SetMaxDepth(20));
    EXPECT_FALSE(walk.SetMaxDepth(0));
    EXPECT_FALSE(walk.SetMaxDepth(21));
    uint16_t depth = 0;
    walk.GetMaxDepth(depth);
    EXPECT_EQ(depth, 20);

    walk.SetTagFilter("BlockRec");
    EXPECT_EQ(Visit(walk), (std::vector<std::string>{"BlockRec", "BlockRec"}));
    std::string filter;
    walk.GetTagFilter(filter);
    EXPECT_EQ(filter, "BlockRec");

    // Depth 3 below the root (KVT_File > ModuleDefinition > Section > Item) does not reach the
    // records of the items.
    walk.SetTagFilter("");
    walk.SetMaxDepth(3);
    walk.SetTagFilter("Use");
    EXPECT_TRUE(Visit(walk).empty());
}

TEST_F(KD_IteratorTest, StartPoints) {
    KD_TagIterator walk(definition);
    walk.SetTagFilter("Item");
    walk.StartAtId("Nested");
    EXPECT_EQ(Visit(walk), (std::vector<std::string>{"Item", "Item"}));
    // An identifier nobody has leaves the start where it was.
    walk.StartAtId("NoSuchId");
    EXPECT_EQ(Visit(walk), (std::vector<std::string>{"Item", "Item"}));

    walk.StartAtRoot(definition);
    walk.SetTagFilter("VersionName");
    EXPECT_EQ(Visit(walk).size(), 2u);

    // A record iterator made from another walks the same tree from its root.
    KD_TagIterator items(walk);
    items.SetTagFilter("Item");
    items.StartAtId("T7");
    items.First();
    KD_RecIterator records(items);
    records.StartAtCurrent(items);
    EXPECT_EQ(Visit(records), std::vector<std::string>{"TypeNameRec"});
}

TEST_F(KD_IteratorTest, RecordItemIdentifierTextAndData) {
    KD_RecIterator records(definition);
    records.StartAtId("T7");
    records.First();
    ASSERT_FALSE(records.IsDone());
    std::string id;
    uint32_t str = 0;
    ASSERT_TRUE(records.GetItemIdAndStr(id, str));
    EXPECT_EQ(id, "T7");
    EXPECT_EQ(str, 17u);
    // Sorted byte-wise: Empty, Inner, ModuleProperties, Nested, R, Records, T1, T7, V3, V4, Words.
    uint16_t index = 0;
    ASSERT_TRUE(records.GetItemIndex(index));
    EXPECT_EQ(index, 8);

    uint8_t record[48] = {};
    EXPECT_FALSE(records.GetData(record, 47));
    EXPECT_TRUE(records.GetData(record, 48));
    records.SetTagFilter("Use");
    EXPECT_FALSE(records.GetData(record, 48)) << "the current record is not of the filter's tag";

    // A tag iterator knows no items.
    KD_TagIterator walk(definition);
    walk.StartAtId("T7");
    walk.Down();
    EXPECT_FALSE(walk.GetItemIdAndStr(id, str));
    EXPECT_FALSE(walk.GetItemIndex(index));
    std::string name;
    EXPECT_TRUE(walk.GetTagName(name, nullptr));
    EXPECT_EQ(name, "TypeNameRec");
    EXPECT_TRUE(walk.Up());
    EXPECT_TRUE(walk.GetTagName(name, nullptr));
    EXPECT_EQ(name, "Item");

    KD_RecIterator words(definition);
    words.StartAtId("Words");
    words.First();
    std::string text;
    uint32_t length = 0;
    ASSERT_TRUE(words.GetText(text, length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(text, std::string("\x02\x01\x04\x03", 4));
}

TEST_F(KD_IteratorTest, DoneWalkAnswersNothing) {
    KD_RecIterator records(definition);
    records.StartAtId("Empty");
    records.First();
    ASSERT_TRUE(records.IsDone());
    std::string text = "unchanged";
    uint32_t number = 5;
    uint16_t index = 9;
    uint8_t data[68];
    EXPECT_FALSE(records.GetTagName(text, &number));
    EXPECT_FALSE(records.GetData(data, sizeof data));
    EXPECT_FALSE(records.GetText(text, number));
    EXPECT_FALSE(records.GetItemIdAndStr(text, number));
    EXPECT_FALSE(records.GetItemIndex(index));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(index, 9);
}

} // namespace
