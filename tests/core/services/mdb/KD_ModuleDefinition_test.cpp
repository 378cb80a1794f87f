/*
 * Checks how one module definition is read from a file: its header, its version and type tables,
 * what a head read gives against a full read, and which files are refused. The tests build a small
 * document or take a fixture, and LoadDefinitionFile opens it and picks the head or the full read.
 * The expected numbers are those written in the document text. Two kinds of state are kept apart:
 * the tables, which stay once they are built, and the element tree, which FreeDefinition and a
 * head read take away.
 */
#include "services/mdb/KD_ModuleDefinition.h"

#include "core/services/mdb/ModuleDefinitionTestFile.h"
#include "services/mdb/KD_Iterator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Two versions; types by item, one of them only in version 4; a type item outside
// "ModuleProperties" that the version table must not take.
std::string Body(const std::string& moduleId = "0x0B00", const std::string& extraVersion = "") {
    // extraVersion lands after the version 4 element and before the sections, so a caller can put
    // further top-level elements there, not only versions. V4 and T7 leave out InfoStr on purpose:
    // the tests expect 0 for it.
    return R"(<ModuleDefinition ModID=")" + moduleId +
           R"(" Str="4711" DefStr="Defined" DatabaseVersion="0B00.4.1">
  <VersionName PrimaryVer="3" Id="V3" AcceptsVer="3" Str="31" InfoStr="32"/>
  <VersionName PrimaryVer="4" Id="V4" AcceptsVer="1-2,4" Str="41"/>)" +
           extraVersion + R"(
  <Section Id="ModuleProperties">
    <Item Id="T1" Str="11"><TypeNameRec Ver="3-4" LookupValue="10" TypeNum="1" InfoStr="12"/></Item>
    <Section Id="Deeper"><Item Id="T7" Str="17"><TypeNameRec Ver="4" LookupValue="70" TypeNum="7"/></Item></Section>
  </Section>
  <Section Id="Elsewhere"><Item Id="T9" Str="19"><TypeNameRec Ver="3-4" LookupValue="0" TypeNum="9"/></Item></Section>
</ModuleDefinition>)";
}

// Defaulted equality compares all four fields, so one EXPECT_EQ on a vector checks a whole type
// table, order included. The expected rows are brace-initialized in field order, so reordering the
// fields would change their meaning.
struct TypeRow {
    uint16_t typeNum;
    uint16_t lookup;
    uint32_t nameId;
    uint32_t infoId;
    bool operator==(const TypeRow&) const = default;
};

// Reads the table through the public getters, from index 0 to the count less one; a version
// without types gives an empty vector.
std::vector<TypeRow> Types(const KD_ModuleDefinition& definition, uint16_t version) {
    std::vector<TypeRow> rows;
    for (int i = 0; i < definition.GetNumTypes(version); ++i) {
        // Zeroed first, because a failing getter is only reported by EXPECT_TRUE and the row is
        // still added and compared.
        TypeRow row{};
        EXPECT_TRUE(definition.GetTypeByIndex(version, i, row.typeNum, &row.lookup, &row.nameId,
                                              &row.infoId));
        rows.push_back(row);
    }
    return rows;
}

TEST(KD_ModuleDefinition, VersionAndTypeTable) {
    TempFolder folder;
    KD_ModuleDefinition definition;
    EXPECT_EQ(definition.GetNumVersions(), 0);
    std::string text;
    uint32_t id = 0;
    EXPECT_FALSE(definition.GetModuleName(id, text)) << "not loaded";
    EXPECT_FALSE(definition.GetDatabaseVersion(text));

    ASSERT_TRUE(LoadDefinitionFile(definition, WriteDefinition(folder, "Def.xmd", Body())));
    EXPECT_EQ(definition.GetModuleID(), 0x0B00);
    ASSERT_TRUE(definition.GetModuleName(id, text));
    EXPECT_EQ(id, 4711u);
    EXPECT_EQ(text, "Defined");
    ASSERT_TRUE(definition.GetDatabaseVersion(text));
    EXPECT_EQ(text, "0B00.4.1");

    ASSERT_EQ(definition.GetNumVersions(), 2);
    uint16_t version = 0;
    uint32_t nameId = 0;
    // Starts at 99 so that the 0 expected below must have been written by the call: V4 has no
    // InfoStr.
    uint32_t infoId = 99;
    ASSERT_TRUE(definition.GetVersionByIndex(1, version, &nameId, &infoId));
    EXPECT_EQ(version, 4);
    EXPECT_EQ(nameId, 41u);
    EXPECT_EQ(infoId, 0u);
    // Two versions make 0 and 1 the valid indices; one past the end and a negative index both
    // fail.
    EXPECT_FALSE(definition.GetVersionByIndex(2, version, nullptr, nullptr));
    EXPECT_FALSE(definition.GetVersionByIndex(-1, version, nullptr, nullptr));

    // T1 covers the range 3-4 and so appears under both versions, while T7 is found one section
    // deeper and only under version 4. The rows follow document order.
    EXPECT_EQ(Types(definition, 3), (std::vector<TypeRow>{{1, 10, 11, 12}}));
    EXPECT_EQ(Types(definition, 4), (std::vector<TypeRow>{{1, 10, 11, 12}, {7, 70, 17, 0}}));
    EXPECT_EQ(definition.GetNumTypes(5), 0);
    uint16_t typeNum = 0;
    // Version 4 has indices 0 and 1, so 2 fails; version 5 is absent, so even index 0 fails.
    EXPECT_FALSE(definition.GetTypeByIndex(4, 2, typeNum, nullptr, nullptr, nullptr));
    EXPECT_FALSE(definition.GetTypeByIndex(5, 0, typeNum, nullptr, nullptr, nullptr));

    // AcceptsVer "1-2,4" is a list of ranges and single numbers: 2 lies inside 1-2, 4 stands
    // alone, and 3 falls in the gap between them.
    EXPECT_TRUE(definition.AcceptsVersion(4, 2));
    EXPECT_TRUE(definition.AcceptsVersion(4, 4));
    EXPECT_FALSE(definition.AcceptsVersion(4, 3));
    EXPECT_FALSE(definition.AcceptsVersion(5, 5)) << "an absent version accepts nothing";

    uint16_t descriptor[8] = {};
    // Version 9 is not in the table, yet the call succeeds: the first entry gets the number asked
    // for and the other seven 0xFFFF. The zeroed array shows that they are really written.
    EXPECT_TRUE(definition.GetVersionDescriptor(9, descriptor));
    EXPECT_EQ(descriptor[0], 9);
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(descriptor[i], 0xFFFF);
    }
}

TEST(KD_ModuleDefinition, HeaderNeedsTheTreeVersionsDoNot) {
    TempFolder folder;
    KD_ModuleDefinition definition;
    ASSERT_TRUE(LoadDefinitionFile(definition, WriteDefinition(folder, "Def.xmd", Body())));
    uint8_t header[392] = {};
    // The size passed in is checked before the header is given out: 391 is one byte short and is
    // refused, 392 is enough.
    EXPECT_FALSE(definition.GetHeader(header, 391));
    ASSERT_TRUE(definition.GetHeader(header, 392));
    uint16_t moduleId = 0;
    // Copies the two bytes at offset 128 instead of casting the pointer, since a byte array
    // promises no alignment for a uint16_t.
    std::memcpy(&moduleId, header + 128, sizeof moduleId);
    EXPECT_EQ(moduleId, 0x0B00);

    // IsLoaded stays true after the tree is gone, so it does not tell whether GetHeader or an
    // iterator will find anything.
    definition.FreeDefinition();
    EXPECT_FALSE(definition.GetHeader(header, 392));
    KD_TagIterator walk(definition);
    walk.First();
    EXPECT_TRUE(walk.IsDone());
    EXPECT_EQ(definition.GetNumVersions(), 2);
    EXPECT_TRUE(definition.IsLoaded());
}

// The head read keeps the first 100 elements and frees them after parsing; a version beyond
// them is seen only by the full read.
TEST(KD_ModuleDefinition, HeadReadSeesOnlyTheFirstHundredElements) {
    TempFolder folder;
    std::string filler = "<Section Id=\"Filler\">";
    // These 100 items alone use up the head's limit, so V9 after them lies beyond it whatever
    // comes before, while V3 and V4 precede them and are still seen.
    for (int i = 0; i < 100; ++i) {
        filler += "<Item Id=\"F" + std::to_string(i) + "\"/>";
    }
    filler += "</Section><VersionName PrimaryVer=\"9\" Id=\"V9\" AcceptsVer=\"9\" Str=\"0\"/>";
    const std::string path = WriteDefinition(folder, "Def.xmd", Body("0x0B00", filler));

    KD_ModuleDefinition head;
    ASSERT_TRUE(LoadDefinitionFile(head, path, true));
    EXPECT_EQ(head.GetNumVersions(), 2);
    uint8_t header[392];
    EXPECT_FALSE(head.GetHeader(header, sizeof header)) << "the head's tree is freed";
    EXPECT_TRUE(LoadDefinitionFile(head, path, true)) << "already loaded";

    KD_ModuleDefinition full;
    ASSERT_TRUE(LoadDefinitionFile(full, path));
    EXPECT_EQ(full.GetNumVersions(), 3);
}

// Header and versions are built once: another thread may read them while a borrow reloads the
// tree, so a later load keeps them and only checks that the file is of the same module.
TEST(KD_ModuleDefinition, LaterLoadsKeepTheVersionTable) {
    TempFolder folder;
    KD_ModuleDefinition definition;
    // The head read of A.xmd builds the table with versions 3 and 4; the full read of B.xmd below
    // is then the later load.
    ASSERT_TRUE(LoadDefinitionFile(definition, WriteDefinition(folder, "A.xmd", Body()), true));
    const std::string changed = WriteDefinition(
        folder, "B.xmd",
        Body("0x0B00", "<VersionName PrimaryVer=\"5\" Id=\"V5\" AcceptsVer=\"5\" Str=\"0\"/>"));
    ASSERT_TRUE(LoadDefinitionFile(definition, changed));
    EXPECT_EQ(definition.GetNumVersions(), 2);
    KD_TagIterator walk(definition);
    // The iterator walks the tree and not the table, so it counts V3, V4 and V5 of B.xmd while
    // GetNumVersions still answers 2.
    walk.SetTagFilter("VersionName");
    int seen = 0;
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        ++seen;
    }
    EXPECT_EQ(seen, 3) << "the full tree is the new file's";
    EXPECT_FALSE(LoadDefinitionFile(definition, WriteDefinition(folder, "C.xmd", Body("0x0B20"))))
        << "a file of another module";
    EXPECT_EQ(definition.GetModuleID(), 0x0B00);
}

// Version elements are optional, the ModuleDefinition element is not, and a fault inside that
// element fails the whole load. After a failed first load the definition counts as not loaded.
TEST(KD_ModuleDefinition, FilesThatLoadAndFilesThatDoNot) {
    TempFolder folder;
    {
        KD_ModuleDefinition definition;
        EXPECT_TRUE(LoadDefinitionFile(
            definition, WriteDefinition(folder, "NoVersions.xmd",
                                        R"(<ModuleDefinition ModID="0x0001" Str="0"/>)")));
        EXPECT_TRUE(definition.IsLoaded());
        EXPECT_EQ(definition.GetNumVersions(), 0);
    }
    {
        KD_ModuleDefinition definition;
        EXPECT_FALSE(LoadDefinitionFile(
            definition, WriteDefinition(folder, "NoHeader.xmd", R"(<Section Id="S"/>)")));
        EXPECT_FALSE(definition.IsLoaded());
    }
    {
        KD_ModuleDefinition definition;
        EXPECT_FALSE(LoadDefinitionFile(
            definition,
            WriteDefinition(
                folder, "Broken.xmd",
                R"(<ModuleDefinition ModID="0x0001" Str="0"><NVRec/></ModuleDefinition>)")));
        EXPECT_FALSE(definition.IsLoaded());
        // A null file is answered with false by both kinds of load.
        EXPECT_FALSE(definition.LoadDefinition(nullptr));
        EXPECT_FALSE(definition.LoadDefinitionInfo(nullptr));
    }
}

// Each broken fixture fails both the scan's head read and a borrow's full read, and loads once
// its one fault (the last occurrence of the text) is mended: the fault alone is what fails it.
TEST(KD_ModuleDefinition, BrokenFixturesFailOnlyByTheirFault) {
    // An empty mended text means that the faulty element is simply removed.
    const struct {
        const char* file;
        const char* fault;
        const char* mended;
    } cases[] = {
        {"unknown-element.xmd", R"(<NVRec Ver="1-2"/>)", ""},
        {"missing-required-attribute.xmd", R"(Id="V1" Str="0")",
         R"(Id="V1" AcceptsVer="1" Str="0")"},
        {"duplicate-identifier.xmd", R"(<Item Id="TypeA">)", R"(<Item Id="TypeB">)"},
        {"hex-without-prefix.xmd", R"(ModID="0B60")", R"(ModID="0x0B60")"},
        {"blank-in-list.xmd", R"(AcceptsVer="1, 2")", R"(AcceptsVer="1,2")"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = std::string(KVT_TEST_FIXTURES_DIR) + "/mdb/" + c.file;
        // Head, full and mended reads each get their own definition, because an earlier load would
        // change what a later one does.
        KD_ModuleDefinition head;
        KD_ModuleDefinition full;
        EXPECT_FALSE(LoadDefinitionFile(head, path, true)) << c.file;
        EXPECT_FALSE(LoadDefinitionFile(full, path)) << c.file;

        std::string text = ReadWholeFile(path);
        const std::size_t at = text.rfind(c.fault);
        // Stops the test if the fixture no longer holds the text; replace would throw for a
        // position of npos.
        ASSERT_NE(at, std::string::npos) << c.file;
        text.replace(at, std::strlen(c.fault), c.mended);
        const std::string mendedPath = folder / (std::string("mended-") + c.file);
        WriteWholeFile(mendedPath, text);
        KD_ModuleDefinition mended;
        EXPECT_TRUE(LoadDefinitionFile(mended, mendedPath)) << c.file;
        // Loading alone is not enough: the mended file must also give both versions and both types
        // of version 2, as when the renamed TypeB counts beside TypeA.
        EXPECT_EQ(mended.GetNumVersions(), 2) << c.file;
        EXPECT_EQ(mended.GetNumTypes(2), 2) << c.file;
    }
}

} // namespace
