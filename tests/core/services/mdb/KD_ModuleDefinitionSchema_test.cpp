/*
 * Checks the module-definition schema from two sides. The first tests walk the static table
 * itself: row order, attribute offsets, sizes, overlaps and default texts. The others parse short
 * XML texts through SchemaTree, which owns a tree holding this schema alone, and then look at the
 * raw record bytes by tag name and byte offset. Those offsets are written out as numbers, so
 * moving a field in the schema means changing them here as well. Each SchemaTree reads its text
 * once, in its constructor, and a test asks Read() before it relies on any value.
 */
#include "services/mdb/KD_ModuleDefinitionSchema.h"

#include "services/KS_RangeList.h"
#include "services/xml/TagTree.h"
#include "services/xml/TagTreeIO.h"
#include "services/xml/TagTreeIter.h"
#include "services/xml/TagTreeValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The table carries no length; it ends at a row whose name is empty. The pointers lead into the
// table itself, so they stay usable after the vector is gone.
std::vector<const TAG_TYPE_T*> Rows() {
    std::vector<const TAG_TYPE_T*> rows;
    for (const TAG_TYPE_T* row = GetModuleDefinitionTypeTable(); row->name[0] != '\0'; ++row) {
        rows.push_back(row);
    }
    return rows;
}

// Two cases end the walk: a row without an attribute list has a null pointer here, and a list ends
// at the entry whose valType is null. The result keeps table order, which the overlap test relies
// on when it names its pairs.
std::vector<const TAG_ATTRIB_T*> Attributes(const TAG_TYPE_T& row) {
    std::vector<const TAG_ATTRIB_T*> attributes;
    for (const TAG_ATTRIB_T* a = row.attribs; a != nullptr && a->valType != nullptr; ++a) {
        attributes.push_back(a);
    }
    return attributes;
}

// A tree with the module-definition schema alone, read from the text.
class SchemaTree {
public:
    // The constructor cannot report a failed read, so the result is kept for Read(). Tests of
    // broken files depend on this: the object still exists after the failure and ErrorCode() can
    // be asked for the reason.
    explicit SchemaTree(const std::string& xml) {
        TagTree_Init(&m_tree);
        TagTree_AddTagTable(&m_tree, GetModuleDefinitionTypeTable());
        // rfind with position 0 can match only at the very start, so this is a prefix test. Text
        // that already opens with an XML declaration is used as it is; the bare bodies in the
        // tests get one put in front. That lets the same constructor take hand-written bodies and
        // the output of Write().
        const bool declared = xml.rfind("<?xml", 0) == 0;
        std::istringstream in(declared ? xml : kTagTreeDeclaration + xml);
        m_read = TagTree_Read(&m_tree, &in, false);
    }
    ~SchemaTree() { TagTree_Destroy(&m_tree); }
    // The tree is destroyed with its object, so a copy would destroy the same nodes a second time.
    // For the same reason a node from Find() must not be used after its SchemaTree has gone.
    SchemaTree(const SchemaTree&) = delete;
    SchemaTree& operator=(const SchemaTree&) = delete;

    bool Read() const { return m_read; }
    uint32_t ErrorCode() const {
        // Both values start at 0 so that the result is defined even if the call leaves them alone.
        // The last argument is null because the tests compare the code only.
        uint32_t code = 0;
        uint16_t line = 0;
        TagTree_GetErrorInfo(&m_tree, &code, &line, nullptr);
        return code;
    }
    TAG_TREE* Tree() { return &m_tree; }

    // The first node of the tag, in document order.
    const TAG_NODE_T* Find(const char* tag) {
        // The walk starts afresh on every call, so the answer does not depend on earlier lookups.
        // With several nodes of one tag only the first can be reached, which is why the test
        // bodies hold one record of each tag they look at.
        TAG_ITER_T walk;
        TagTreeIter_Init(&walk, &m_tree);
        TagTreeIter_SetTagFilter(&walk, tag);
        TagTreeIter_First(&walk);
        return TagTreeIter_Current(&walk);
    }

    // Reads a field of the tag's first record. The offset and the size of T must lie within that
    // record, as nothing here compares them with its dataSize. A missing node or a node without
    // data gives a zero value, so an expected 0 alone does not show that the record exists.
    template <class T> T At(const char* tag, uint16_t offset) {
        const TAG_NODE_T* node = Find(tag);
        T value{};
        if (node != nullptr && node->data != nullptr) {
            // Copying the bytes avoids a cast to T*, which would need the address to be aligned
            // for T; a record offset does not promise that.
            std::memcpy(&value, node->data + offset, sizeof value);
        }
        return value;
    }

    // Reads a text field of at most 128 bytes. The limit keeps a field filled to its last byte
    // from running into the next one. "<no data>" marks a missing record, so that it cannot pass
    // for an empty field.
    std::string TextAt(const char* tag, uint16_t offset) {
        const TAG_NODE_T* node = Find(tag);
        if (node == nullptr || node->data == nullptr) {
            return "<no data>";
        }
        const char* text = reinterpret_cast<const char*>(node->data + offset);
        return std::string(text, strnlen(text, 128));
    }

    std::string Write() {
        std::ostringstream out;
        TagTree_Write(&m_tree, "", &out);
        return out.str();
    }

private:
    TAG_TREE m_tree;
    bool m_read = false;
};

// ----------------------------------------------------------------------------------------------
// The tables themselves

TEST(ModuleDefinitionSchema, HasTheFortyFourRowsInSchemaOrder) {
    const std::string expected =
        "ModuleDefinition VersionName Section Item ItemParam ItemDataParam TypeNameRec "
        "ModulePropertyWordsRec PublicTargetRec PublicLinkRec TransferListRec BlockRec "
        "CommsProtocolRec CommsScripts SegmentHandlerRec SegmentRec CopySetRec TableRec "
        "DisplayGroupRec IconRec MacroParam MacroVal Loc Use TypeConv VerConv DataLoc DataUse "
        "MinLimit MaxLimit AnaDisp OptDisp StrDisp TxtDisp RefDisp DisplayRow Transfer IdRefList "
        "Ref Opt TransferCmd TransferFraming BlockFraming Column";
    const std::vector<const TAG_TYPE_T*> rows = Rows();
    ASSERT_EQ(rows.size(), kModuleDefinitionTagCount);
    // The names are joined into one string so that a failure prints the whole order, not just the
    // first row that differs. The count is asserted before that, against the constant the schema
    // header exports.
    std::string names;
    for (const TAG_TYPE_T* row : rows) {
        if (!names.empty()) {
            names += ' ';
        }
        names += row->name;
        // Only the property words carry element content, stored as words with the low byte first.
        // A row that gained another content type would fail here under its own name.
        const uint32_t content = std::string(row->name) == "ModulePropertyWordsRec"
                                     ? TAG_CONTENT_HEX_WORDS_LE
                                     : TAG_CONTENT_NONE;
        EXPECT_EQ(row->contentType, content) << row->name;
    }
    EXPECT_EQ(names, expected);
}

// Every value lies inside its record, and the only attributes that share bytes are the three
// names of the first comms script (Init and Exit give way to EnterWrite, converted after them).
TEST(ModuleDefinitionSchema, EveryAttributeFitsItsRecordAndOnlyTheScriptNamesOverlap) {
    using Overlap = std::tuple<std::string, std::string, std::string>;
    // Each entry is a row name and two attribute names, the earlier one in the table first,
    // because j starts after i. A pair is therefore entered in one direction only, and the
    // expected set has to name its pairs in table order.
    std::set<Overlap> overlaps;
    for (const TAG_TYPE_T* row : Rows()) {
        const std::vector<const TAG_ATTRIB_T*> attributes = Attributes(*row);
        // A row with no record has nowhere to put a value, so it may not list attributes.
        if (row->dataSize == 0) {
            EXPECT_TRUE(attributes.empty()) << row->name;
        }
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const TAG_ATTRIB_T& a = *attributes[i];
            const std::size_t size = TagValue_StorageSize(*a.valType);
            // An attribute of size 0 would pass the fit check at the end of a record and could
            // hide from the overlap check, so the test stops here.
            ASSERT_GT(size, 0u) << row->name << "." << a.name;
            EXPECT_LE(a.offset + size, row->dataSize) << row->name << "." << a.name;
            for (std::size_t j = i + 1; j < attributes.size(); ++j) {
                const TAG_ATTRIB_T& b = *attributes[j];
                const std::size_t bSize = TagValue_StorageSize(*b.valType);
                // Both ranges exclude their end, so neighbours do not count as overlapping. With
                // two bytes at 522 and the next field at 524, the second test is 524 < 524, which
                // is false. Two fields that both start at 0 meet both conditions.
                if (a.offset < b.offset + bSize && b.offset < a.offset + size) {
                    overlaps.insert({row->name, a.name, b.name});
                }
            }
        }
    }
    // Three fields sharing the same bytes give three pairs. The sets are compared as a whole, so a
    // new overlap fails the test, and so does one of these going away.
    const std::set<Overlap> expected = {{"CommsScripts", "Init", "Exit"},
                                        {"CommsScripts", "Init", "EnterWrite"},
                                        {"CommsScripts", "Exit", "EnterWrite"}};
    EXPECT_EQ(overlaps, expected);
}

// A default is kept as text and converted like an attribute from a file, so a misspelt one would
// otherwise show only when a file leaves that attribute out.
TEST(ModuleDefinitionSchema, EveryDefaultConvertsWithItsValueType) {
    for (const TAG_TYPE_T* row : Rows()) {
        for (const TAG_ATTRIB_T* a : Attributes(*row)) {
            // A null default means that the attribute has none, so there is nothing to convert.
            if (a->defaultText == nullptr) {
                continue;
            }
            // The buffer has exactly the storage size of the value type, the same room that the
            // fit check above grants the attribute in its record.
            std::vector<uint8_t> storage(TagValue_StorageSize(*a->valType));
            EXPECT_TRUE(TagValue_ConvertAttribute(*a->valType, a->defaultText, storage.data(),
                                                  storage.size()))
                << row->name << "." << a->name << " = " << a->defaultText;
        }
    }
}

// The offsets that the definition reads straight from its records are those of the table.
TEST(ModuleDefinitionSchema, ReaderOffsetsMatchTheTable) {
    namespace layout = KD_ModuleDefinitionLayout;
    const struct {
        const char* tag;
        const char* attribute;
        uint16_t offset;
    } cases[] = {
        {"ModuleDefinition", "ModID", layout::kHeaderModId},
        {"ModuleDefinition", "Str", layout::kHeaderStr},
        {"ModuleDefinition", "DefStr", layout::kHeaderDefStr},
        {"ModuleDefinition", "DatabaseVersion", layout::kHeaderDatabaseVersion},
        {"VersionName", "PrimaryVer", layout::kVersionPrimaryVer},
        {"VersionName", "AcceptsVer", layout::kVersionAcceptsVer},
        {"VersionName", "Str", layout::kVersionStr},
        {"VersionName", "InfoStr", layout::kVersionInfoStr},
        {"TypeNameRec", "LookupValue", layout::kTypeLookupValue},
        {"TypeNameRec", "TypeNum", layout::kTypeTypeNum},
        {"TypeNameRec", "InfoStr", layout::kTypeInfoStr},
        {"Item", "Str", layout::kItemStr},
    };
    for (const auto& c : cases) {
        // Without this flag a misspelt or renamed tag or attribute would match nothing, compare
        // nothing and let the case pass.
        bool found = false;
        for (const TAG_TYPE_T* row : Rows()) {
            if (std::string(row->name) != c.tag) {
                continue;
            }
            for (const TAG_ATTRIB_T* a : Attributes(*row)) {
                if (std::string(a->name) == c.attribute) {
                    found = true;
                    EXPECT_EQ(a->offset, c.offset) << c.tag << "." << c.attribute;
                }
            }
        }
        EXPECT_TRUE(found) << c.tag << "." << c.attribute;
    }
    const std::vector<const TAG_TYPE_T*> rows = Rows();
    // These positions rest on the row order tested above: 0 is ModuleDefinition, 1 is VersionName
    // and 6 is TypeNameRec. A row inserted before one of them shifts its index.
    EXPECT_EQ(rows[0]->dataSize, kModuleDefinitionHeaderSize);
    EXPECT_EQ(rows[1]->dataSize, kVersionNameSize);
    EXPECT_EQ(rows[6]->dataSize, kTypeNameRecSize);
}

// ----------------------------------------------------------------------------------------------
// Files read with the schema

TEST(ModuleDefinitionSchema, CommsProtocolRecWithOnlyVerTakesTheLineDefaults) {
    SchemaTree tree(R"(<ModuleDefinition ModID="0x0001" Str="0"><CommsProtocolRec Ver="1"/>
                       </ModuleDefinition>)");
    ASSERT_TRUE(tree.Read());
    EXPECT_EQ(tree.At<uint32_t>("CommsProtocolRec", 40), 9600u);
    const uint16_t expected[] = {0 /*None*/, 0 /*1 stop bit*/, 8, 0 /*QV*/, 1, 1, 1};
    // The seven words lie side by side from offset 44, so entry i is at 44 + 2 * i: the 8 is at
    // 48, the protocol at 50 and the last entry at 56.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(tree.At<uint16_t>("CommsProtocolRec", static_cast<uint16_t>(44 + 2 * i)),
                  expected[i])
            << "field at " << 44 + 2 * i;
    }
}

TEST(ModuleDefinitionSchema, NamedValuesDefaultsAndLists) {
    SchemaTree tree(R"(<ModuleDefinition ModID="0x1A2B" Str="7" DefStr="Name">
        <VersionName PrimaryVer="4" Id="V4" AcceptsVer="1-3,5" Str="1"/>
        <CopySetRec Ver="1" Edit="SNMD"/>
        <Opt Str="1" Value="2"/>
        <OptDisp Ver="1" Ref="P" NameStr="1" InfoStr="2"/>
        <CommsProtocolRec Ver="1" Protocol="TQ" StopBits="1.5" Parity="Even"/>
        <TypeNameRec Ver="1" LookupValue="0" TypeNum="All"/>
        <TransferFraming ByteLEN="0xFC_Len"/>
        <SegmentHandlerRec Ver="1" HandlerType="TQRunTimeLogType" Variant="0" Options="0"
                           Entries="0" User="0"/>
        <TransferListRec Ver="1" Device="D" TransferClass="Diag"/>
        <TypeConv Ver="1" EntryRules="RU" EntryRange="3-9"/>
      </ModuleDefinition>)");
    ASSERT_TRUE(tree.Read());
    EXPECT_EQ(tree.At<uint16_t>("ModuleDefinition", 128), 0x1A2B);
    const RANGE_LIST accepts = tree.At<RANGE_LIST>("VersionName", 66);
    // Both ends of a range belong to it: "1-3,5" accepts 1, 3 and 5, while 4 falls in the gap
    // between the two entries.
    EXPECT_TRUE(IsInRangeList(accepts, 1) && IsInRangeList(accepts, 3) &&
                IsInRangeList(accepts, 5));
    EXPECT_FALSE(IsInRangeList(accepts, 4));
    // Each letter sets its own bit, so SNMD gives 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(tree.At<uint16_t>("CopySetRec", 80), 1 | 2 | 4 | 8);
    // The CopySetRec gives no Type, so this list comes from the default: a single pair with 255 at
    // both ends. TypeNum="All" further down gives the same number.
    const RANGE_LIST copySetTypes = tree.At<RANGE_LIST>("CopySetRec", 38);
    ASSERT_EQ(copySetTypes.count, 1);
    EXPECT_EQ(copySetTypes.pairs[0].low, 255);
    EXPECT_EQ(copySetTypes.pairs[0].high, 255);
    // This text and the two after it are not in the XML above, so they show the defaults of the
    // attributes left out.
    EXPECT_EQ(tree.TextAt("Opt", 8), "???");
    EXPECT_EQ(tree.TextAt("OptDisp", 266), "<MDF ERR>");
    EXPECT_EQ(tree.TextAt("OptDisp", 138), "1");
    EXPECT_EQ(tree.At<uint16_t>("CommsProtocolRec", 50), 4);
    EXPECT_EQ(tree.At<uint16_t>("CommsProtocolRec", 46), 1);
    EXPECT_EQ(tree.At<uint16_t>("CommsProtocolRec", 44), 2);
    EXPECT_EQ(tree.At<uint16_t>("TypeNameRec", 40), 255);
    EXPECT_EQ(tree.At<uint16_t>("TransferFraming", 2), 2);
    EXPECT_EQ(tree.At<uint16_t>("SegmentHandlerRec", 38), 15);
    EXPECT_EQ(tree.At<uint16_t>("TransferListRec", 166), 6);
    // R and U each set a bit, 2 + 4 = 6. The range "3-9" is stored as two separate 32-bit numbers,
    // the low end at 80 and the high end at 84.
    EXPECT_EQ(tree.At<uint16_t>("TypeConv", 74), 2 | 4);
    EXPECT_EQ(tree.At<uint32_t>("TypeConv", 80), 3u);
    EXPECT_EQ(tree.At<uint32_t>("TypeConv", 84), 9u);
}

// Init, Exit and EnterWrite are all given here, yet only "enter" may remain at offset 0.
// Attributes are stored by their place in the table, not in the order they are written in the
// file: ResetComs comes after TestLogon in the text but lands at 640, ahead of GetLogonStr at 768.
TEST(ModuleDefinitionSchema, TheStoredFirstScriptIsAlwaysEnterWrite) {
    SchemaTree tree(R"(<ModuleDefinition ModID="0x0001" Str="0"><CommsProtocolRec Ver="1">
        <CommsScripts Init="init" Exit="exit" EnterWrite="enter" LeaveWrite="b" Logon="c"
                      GetLogonStr="d" Logoff="e" TestLogoff="f" TestLogon="g" ResetComs="h"
                      EraseEvents="i" GoToMaster="j"/></CommsProtocolRec></ModuleDefinition>)");
    ASSERT_TRUE(tree.Read());
    // The fields lie 128 bytes apart, from 0 to 1536. Twelve attributes fill ten of them, because
    // three share the first. The fields at 256, 384 and 1408 belong to none of the attributes
    // given and must stay empty.
    const std::pair<uint16_t, const char*> fields[] = {
        {0, "enter"}, {128, "b"},  {256, ""},   {384, ""},   {512, "c"}, {640, "h"}, {768, "d"},
        {896, "e"},   {1024, "f"}, {1152, "g"}, {1280, "i"}, {1408, ""}, {1536, "j"}};
    for (const auto& [offset, text] : fields) {
        EXPECT_EQ(tree.TextAt("CommsScripts", offset), text) << "field at " << offset;
    }
}

// EditStyle and RollOver keep their own bytes: each reads back as written, also through a write.
TEST(ModuleDefinitionSchema, EditStyleAndRollOverDoNotCorruptEachOther) {
    // 65535 sets every bit of the two bytes at 522, and RollOver follows directly at 524. A store
    // wider than 16 bits on either side would change a neighbour, so the values on both sides are
    // checked, up to NameStr at 528.
    SchemaTree first(R"(<ModuleDefinition ModID="0x0001" Str="0">
        <AnaDisp Ver="1" Ref="P" EditStyle="65535" RollOver="true" NameStr="9"/>
        </ModuleDefinition>)");
    ASSERT_TRUE(first.Read());
    EXPECT_EQ(first.At<uint16_t>("AnaDisp", 522), 65535);
    EXPECT_EQ(first.At<uint16_t>("AnaDisp", 524), 1);
    EXPECT_EQ(first.At<uint32_t>("AnaDisp", 528), 9u);
    const std::string written = first.Write();
    // The search text begins with a blank and spans three attributes, so it also requires that
    // they are written in this order with nothing between them.
    EXPECT_NE(written.find(" EditStyle=\"65535\" RollOver=\"true\" NameStr=\"9\""),
              std::string::npos)
        << written;
    SchemaTree second(written);
    ASSERT_TRUE(second.Read());
    EXPECT_EQ(second.At<uint16_t>("AnaDisp", 522), 65535);
    EXPECT_EQ(second.At<uint16_t>("AnaDisp", 524), 1);
}

// The reader keeps going on an unknown name of a value type that has a name table: the value
// becomes 0. Only the lint tool treats it as an error.
TEST(ModuleDefinitionSchema, UnknownEnumerationNameReadsAsZero) {
    SchemaTree tree(R"(<ModuleDefinition ModID="0x0001" Str="0">
        <CommsProtocolRec Ver="1" Parity="Bogus" Protocol="XX"/></ModuleDefinition>)");
    EXPECT_TRUE(tree.Read());
    // 0 is also the number of the names None and QV, so after loading, an unknown name looks the
    // same as one of those. The Read() check above matters here, since At() would return 0 for a
    // missing record too.
    EXPECT_EQ(tree.At<uint16_t>("CommsProtocolRec", 44), 0);
    EXPECT_EQ(tree.At<uint16_t>("CommsProtocolRec", 50), 0);
}

// Two groups of four digits become four bytes: 0001 is stored as 01 00, and abCD as CD AB. Upper
// and lower case digits may be mixed, and the line break before the closing tag adds nothing to
// the length.
TEST(ModuleDefinitionSchema, PropertyWordsAreHexadecimalWordsStoredLowByteFirst) {
    SchemaTree tree(R"(<ModuleDefinition ModID="0x0001" Str="0">
        <ModulePropertyWordsRec Ver="1" Type="All" Property="BusProgrammable">0001 abCD
        </ModulePropertyWordsRec></ModuleDefinition>)");
    ASSERT_TRUE(tree.Read());
    const TAG_NODE_T* node = tree.Find("ModulePropertyWordsRec");
    ASSERT_NE(node, nullptr);
    // textLength counts bytes, not words. It is asserted before the next line builds a vector from
    // exactly four bytes of the text.
    ASSERT_EQ(node->textLength, 4u);
    EXPECT_EQ(std::vector<uint8_t>(node->text, node->text + 4),
              (std::vector<uint8_t>{0x01, 0x00, 0xCD, 0xAB}));
    EXPECT_EQ(tree.At<uint16_t>("ModulePropertyWordsRec", 74), 3);
}

// Each of these makes the file fail to load, with the read's error code.
TEST(ModuleDefinitionSchema, FilesThatDoNotLoad) {
    // The cases mark the edges of what the other tests accept: 65536 is one more than the largest
    // EditStyle, and "1-3, 5" differs from a valid list by one blank. The duplicate identifier is
    // on a Section and an Item, which shows that identifiers must be unique across tags, not just
    // within one.
    const struct {
        const char* what;
        const char* body;
        uint32_t code;
    } cases[] = {
        {"hexadecimal without 0x", R"(<ModuleDefinition ModID="1A2B" Str="0"/>)",
         TAGTREE_ERR_ATTRIB},
        {"capital X", R"(<ModuleDefinition ModID="0X1A2B" Str="0"/>)", TAGTREE_ERR_ATTRIB},
        {"required Type of a display group",
         R"(<ModuleDefinition ModID="0x1" Str="0"><DisplayGroupRec Ver="1" View="D" Edit="D"/>
            </ModuleDefinition>)",
         TAGTREE_ERR_ATTRIB},
        {"blank in a list",
         R"(<ModuleDefinition ModID="0x1" Str="0"><BlockRec Ver="1-3, 5"/></ModuleDefinition>)",
         TAGTREE_ERR_ATTRIB},
        {"unknown name in a type list",
         R"(<ModuleDefinition ModID="0x1" Str="0"><IconRec Ver="1" Type="Any" View="D" Edit="D"
            IconStr="1"/></ModuleDefinition>)",
         TAGTREE_ERR_ATTRIB},
        {"name a builder looks for",
         R"(<ModuleDefinition ModID="0x1" Str="0"><NVRec/></ModuleDefinition>)",
         TAGTREE_ERR_UNKNOWN_TAG},
        {"duplicate identifier",
         R"(<ModuleDefinition ModID="0x1" Str="0"><Section Id="A"/><Item Id="A"/>
            </ModuleDefinition>)",
         TAGTREE_ERR_ID_TABLE},
        {"EditStyle beyond 16 bits",
         R"(<ModuleDefinition ModID="0x1" Str="0"><AnaDisp Ver="1" Ref="P" EditStyle="65536"/>
            </ModuleDefinition>)",
         TAGTREE_ERR_ATTRIB},
    };
    for (const auto& c : cases) {
        SchemaTree tree(c.body);
        // These are EXPECT checks, so one case that loads by mistake does not keep the rest from
        // running. The label tells which body it was.
        EXPECT_FALSE(tree.Read()) << c.what;
        EXPECT_EQ(tree.ErrorCode(), c.code) << c.what;
    }
}

// One record of every tag, read, written and read again, gives the same data blocks: no default
// is written in a form that reads back differently.
TEST(ModuleDefinitionSchema, EveryTagSurvivesAWriteAndAReadBack) {
    // Many optional attributes are left out on purpose of the comparison: their defaults pass
    // through the writer and the reader as well. A tag added to the schema needs an element here,
    // or the count at the end of the test fails.
    const std::string xml =
        R"(<ModuleDefinition ModID="0x0800" Str="3" DefStr="M" DatabaseVersion="1.0">
  <VersionName PrimaryVer="13" Id="V13" AcceptsVer="12-13" Str="1" InfoStr="2"/>
  <Section Id="S"><Item Id="I" Str="4"><TypeNameRec Ver="13" LookupValue="1" TypeNum="2"/></Item>
  <ItemParam Id="P"/><ItemDataParam Id="DP" Str="5"/></Section>
  <ModulePropertyWordsRec Ver="13" Type="1-2" Property="IsMaster" IsBackedUp="true">0102</ModulePropertyWordsRec>
  <PublicTargetRec Ver="13" Type="All" PublicID="PublicTypeParam" Target="P"/>
  <PublicLinkRec Ver="13" Type="Null" ModuleID="0x0100" PublicID="X"/>
  <TransferListRec VerSel="1" Ver="13" Device="Dev" TransferClass="Prog"><Transfer BlockRef="B" Verify="true"/></TransferListRec>
  <BlockRec Ver="13"><IdRefList><Ref Id="S"/></IdRefList>
    <TransferCmd Block="0x0007" SubBlock="0x0001" Length="16" ReadCmd="r" WriteCmd="w" CommsOptions="0x8000"/>
    <TransferFraming HasLEN="true" ByteLEN="0xFC_Len"/><BlockFraming HasDFVN="true" HasTransferLength="true"/></BlockRec>
  <CommsProtocolRec Ver="13" BaudRate="38400" Protocol="HY" TXSetTopBit="false"><CommsScripts EnterWrite="a" LeaveWrite="b" Logon="c" GetLogonStr="d" Logoff="e" TestLogoff="f" TestLogon="g" ResetComs="h" EraseEvents="i"/></CommsProtocolRec>
  <SegmentHandlerRec Ver="13" HandlerType="99" Variant="1" Options="2" Entries="3" User="4"/>
  <SegmentRec Ver="13" MaxSize="8" Handler="H" CanDefault="true"/>
  <CopySetRec Ver="13" StrID="6" Edit="F"/>
  <TableRec Ver="13" Seg="S" BaseAddr="1" MaxRows="2" RowAddrInc="3" Variant="4" Options="5" User="6"><Column Addr="1" BitPos="2" BitWidth="3"/></TableRec>
  <DisplayGroupRec Ver="13" Type="Unknown" View="DP" Edit="L" HasHeaderColumn="true"/>
  <IconRec Ver="13" Type="3" View="G" Edit="E" IconStr="7"/>
  <MacroParam Ver="13" Type="1" View="D" Edit="D" ParamRef1="A" ParamRef2="B" ParamRef3="C" ErrorValue="9"><MacroVal Value="1" ParamRead1="2-3" ParamRead2="4" ParamRead3="5-6" ParamWrite1="7" ParamWrite2="8" ParamWrite3="9"/></MacroParam>
  <Loc Ver="13" Seg="S" Addr="1" BitPos="2" BitWidth="3" Default="4"/>
  <Use Ver="13" Type="1" View="D" Edit="M" AbsMin="0" AbsMax="100"/>
  <TypeConv Ver="13" EntryRules="D" EntryRange="1-2" EntryValue="3" ExitRules="U" ExitRange="4" ExitValue="5"/>
  <VerConv Ver="13" Type="2"/>
  <DataLoc Ver="13" Seg="S" Addr="1" NumBytes="2"/>
  <DataUse Ver="13" Type="1" View="S" Edit="O"/>
  <MinLimit Ver="13" Type="1" Ref="P" Scale="2.5" Offset="-1.25"/>
  <MaxLimit Ver="13" Type="1" Ref="P"/>
  <AnaDisp Ver="13" Ref="P" ShowIf="A==1" OverMax="RED" UnderMin="GREEN" EditStyle="2" RollOver="true" NameStr="1" InfoStr="2" Offset="1.5" Scale="0.1" DisplayOffset="2" Prec="1" Step="0.5" Justify="R" UnitsStr="3"/>
  <OptDisp Ver="13" Ref="P" NameStr="1" InfoStr="2" Default="d" DefaultStr="4"><Opt Str="1" Value="0"/></OptDisp>
  <StrDisp Ver="13" Ref="DP" NameStr="1" InfoStr="2" IsNullTerminated="true" PaddingChar="32" Encoding="Hex"/>
  <TxtDisp Ver="13" Str="1" DefStr="t" View="DM"/>
  <RefDisp Ver="13" Type="All" Ref="P"/>
  <DisplayRow Ver="13" ConditionRef="C" ViewFilter="P" InfoStr="5"/>
</ModuleDefinition>)";
    SchemaTree first(xml);
    ASSERT_TRUE(first.Read());
    std::set<std::string> tagsSeen;
    // The second tree sees nothing but the writer's text, so a value the writer drops or changes
    // has to show up as a difference between the two trees.
    SchemaTree second(first.Write());
    ASSERT_TRUE(second.Read()) << second.ErrorCode();
    TAG_ITER_T a;
    TAG_ITER_T b;
    TagTreeIter_Init(&a, first.Tree());
    TagTreeIter_Init(&b, second.Tree());
    // Both walks advance together, but only the first decides when to stop. If the second tree is
    // shorter, y becomes null and the assertion ends the test; if it is longer, the check after
    // the loop finds nodes left over.
    for (TagTreeIter_First(&a), TagTreeIter_First(&b); !TagTreeIter_IsDone(&a);
         TagTreeIter_Next(&a), TagTreeIter_Next(&b)) {
        const TAG_NODE_T* x = TagTreeIter_Current(&a);
        const TAG_NODE_T* y = TagTreeIter_Current(&b);
        ASSERT_NE(y, nullptr);
        ASSERT_EQ(x->tag, y->tag);
        // A node stores its tag as an index into the tree's dictionary. Both trees were given the
        // same single table, so equal indexes mean equal tags, and the row supplies the record
        // size for the comparison below.
        const TAG_TYPE_T& row = first.Tree()->dictionary[x->tag];
        tagsSeen.insert(row.name);
        // Either both nodes have a record or neither has. This must be an assertion, because the
        // comparison below reads through both pointers after testing only the first.
        ASSERT_EQ(x->data == nullptr, y->data == nullptr) << row.name;
        if (x->data != nullptr) {
            // The whole record is compared, including bytes that belong to no attribute and those
            // behind the end of a short text. Both reads must therefore fill these the same way.
            EXPECT_EQ(std::memcmp(x->data, y->data, row.dataSize), 0) << row.name;
        }
        EXPECT_EQ(x->textLength, y->textLength) << row.name;
    }
    EXPECT_TRUE(TagTreeIter_IsDone(&b));
    // The set holds each tag name once, however often it occurs, so its size equals the number of
    // table rows only when no tag was left out of the sample.
    EXPECT_EQ(tagsSeen.size(), kModuleDefinitionTagCount);
}

} // namespace
