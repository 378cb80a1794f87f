/*
 * Drives the tag tree's reader and writer with fixture files and XML built in memory, then checks
 * the nodes, the values, the recorded error and the bytes written. A fixture class owns one tree
 * per test, with the test schema added, and its helpers read into that tree, build nodes in it by
 * hand or turn stored bytes back into text. A test usually reads, or builds and writes, and then
 * asks the same tree what the last call recorded; a new read replaces the nodes of the one before.
 * The replaced non-throwing allocation functions share one countdown, by which the memory test
 * picks the allocation that fails.
 */
#include "services/xml/TagTreeIO.h"

#include "core/services/xml/TagTreeTestSchema.h"
#include "services/xml/TagTreeIter.h"
#include "services/xml/TagTreeValue.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tagtree_test;

// Allocation failures cannot be provoked from a file, so the tests replace the non-throwing
// allocation the tree uses and make a chosen one fail. Unarmed, it allocates as usual. clang's
// ThreadSanitizer runtime (the race check's build) defines the allocation functions itself, so
// there they are not replaced.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVT_TEST_OWN_ALLOCATION 0
#endif
#endif
#ifndef KVT_TEST_OWN_ALLOCATION
// Stays 1 unless the sanitizer check above has set it to 0. The memory test also reads it at run
// time, to skip itself where no allocation can be made to fail.
#define KVT_TEST_OWN_ALLOCATION 1
#endif

namespace {
// Negative means unarmed. A value n lets n non-throwing allocations succeed and fails the one
// after them, so 0 fails the very next. It is declared outside the conditional block because the
// tear-down and the memory test name it in either build.
int g_nothrowAllocationsUntilFailure = -1;
} // namespace

#if KVT_TEST_OWN_ALLOCATION
namespace {

// Counts one allocation and tells whether it is the chosen one. Armed with 3, three calls return
// false while the count goes 3, 2, 1, 0; the fourth compares 0, returns true and leaves -1. An
// armed failure therefore happens once and disarms itself. Unarmed, the count is not touched, so
// it cannot run on downwards.
bool NextNothrowAllocationFails() {
    if (g_nothrowAllocationsUntilFailure < 0) {
        return false;
    }
    return g_nothrowAllocationsUntilFailure-- == 0;
}
} // namespace

// Replaces the function for the whole test program, so everything that allocates this way is
// counted while the countdown is armed. Ordinary throwing allocations, such as those of
// std::string, do not come through here and leave the count alone.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (NextNothrowAllocationFails()) {
        return nullptr;
    }
    // The throwing form does the real work, so the memory can be released by the usual operator
    // delete. Its exception must be caught here, since one leaving a noexcept function would end
    // the program.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

// The array form takes from the same countdown as the single-object form, so a test counts both
// kinds together in the order they happen.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (NextNothrowAllocationFails()) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
#endif

namespace {

// Returns the path by value. A caller that passes c_str() of the result straight to fopen is fine,
// as the temporary lives until the end of that full expression.
std::string Fixture(const std::string& name) {
    return (std::filesystem::path(KVT_TEST_FIXTURES_DIR) / "xml" / name).string();
}

// Holds the tree under test and the helpers around it. The helpers use EXPECT rather than ASSERT
// because they return values, which a fatal assertion does not allow; after a failed expectation
// they carry on.
class TagTreeIOTest : public testing::Test {
protected:
    void SetUp() override {
        TagTree_Init(&m_tree);
        // The tag table goes in after the initialisation and before anything is read or built,
        // because tags are looked up by name in it. If this fails, the fatal assertion in the
        // set-up keeps the test body from running.
        ASSERT_TRUE(TagTree_AddTagTable(&m_tree, kSchema));
    }
    void TearDown() override {
        // Disarms first, so that a countdown left over from a test that ended early reaches
        // neither the destruction of this tree nor the next test.
        g_nothrowAllocationsUntilFailure = -1;
        TagTree_Destroy(&m_tree);
    }

    // Opens in binary mode, so that no platform changes line ends before the parser sees them. A
    // fixture that cannot be opened is reported, and the null handle still goes to the reader,
    // which answers it with a file error; only the fclose has to be skipped.
    bool ReadFixture(const std::string& name, bool stopAtFirstError = false) {
        std::FILE* file = std::fopen(Fixture(name).c_str(), "rb");
        EXPECT_NE(file, nullptr) << name;
        const bool read = TagTree_Read(&m_tree, file, stopAtFirstError);
        if (file != nullptr) {
            std::fclose(file);
        }
        return read;
    }

    // The stream needs to live only for this call: the tests go on using the tree after it is
    // gone.
    bool ReadText(const std::string& xml, bool stopAtFirstError = false) {
        std::istringstream stream(xml);
        return TagTree_Read(&m_tree, &stream, stopAtFirstError);
    }

    // Returns whatever reached the stream even when the write reports failure, so a comparison
    // after it shows how far the output got. The second line is empty unless a test gives one.
    std::string Written(const char* secondLine = "") {
        std::ostringstream stream;
        EXPECT_TRUE(TagTree_Write(&m_tree, secondLine, &stream));
        return stream.str();
    }

    // Asks for one of the three outputs and passes null for the others. The code describes the
    // latest call that recorded or cleared an error, so it must be read before the next read.
    uint32_t ErrorCode() {
        uint32_t code = 0;
        TagTree_GetErrorInfo(&m_tree, &code, nullptr, nullptr);
        return code;
    }

    // Copies the message into a string, so the result does not depend on how long the tree keeps
    // its own text.
    std::string ErrorText() {
        const char* text = "";
        TagTree_GetErrorInfo(&m_tree, nullptr, nullptr, &text);
        return text;
    }

    std::string BadTagName() {
        char name[kTagLineSize];
        TagTree_GetBadTagName(&m_tree, name, sizeof name);
        return name;
    }

    uint16_t NodesRead() {
        uint16_t count = 0;
        TagTree_GetNodesRead(&m_tree, &count);
        return count;
    }

    // Steps to the first node with the given tag through a filtered iterator. The result is null
    // when the tree has no such node, which the node limit test relies on; other callers check it
    // or know that the node is there.
    TAG_NODE_T* First(const char* tagName) {
        TAG_ITER_T iter;
        TagTreeIter_Init(&iter, &m_tree);
        EXPECT_TRUE(TagTreeIter_SetTagFilter(&iter, tagName));
        TagTreeIter_First(&iter);
        return TagTreeIter_Current(&iter);
    }

    std::string Text(const TAG_NODE_T* node) {
        const uint8_t* text = nullptr;
        uint16_t length = 0;
        if (!TagTree_GetNodeText(&m_tree, node, &text, &length)) {
            return "<none>";
        }
        return std::string(reinterpret_cast<const char*>(text), length);
    }

    // Finds the tag's row by the node's tag number, walks its attributes up to the entry without a
    // value type and formats the bytes at that attribute's offset. What comes back is the
    // formatted value, not the text of the file: a Scale given as "2.5" returns "2.500". The node
    // must have data and a tag with an attribute table.
    std::string Attribute(const TAG_NODE_T* node, const char* name) {
        const TAG_TYPE_T& row = m_tree.dictionary[node->tag];
        for (const TAG_ATTRIB_T* attrib = row.attribs; attrib->valType != nullptr; ++attrib) {
            if (std::strcmp(attrib->name, name) == 0) {
                std::string text;
                // The size passed along is what remains of the node's data from this offset on,
                // the upper bound for what the value type may touch.
                EXPECT_TRUE(TagValue_FormatAttribute(*attrib->valType, node->data + attrib->offset,
                                                     row.dataSize - attrib->offset, &text));
                return text;
            }
        }
        ADD_FAILURE() << "no attribute " << name;
        return {};
    }

    using Values = std::vector<std::pair<const char*, const char*>>;

    // A node whose attributes are the texts given and the defaults of the others, linked
    // under the parent (or as the root) once its identifier is in place.
    TAG_NODE_T* Add(TAG_NODE_T* parent, const char* tag, const Values& values = {},
                    const std::vector<uint8_t>& text = {}) {
        // The node is made without attribute data, and the loop below fills it in place. The cast
        // narrows the text length to 16 bits, so callers must keep the text within 65535 bytes.
        TAG_NODE_T* node =
            TagTree_NewNode(&m_tree, tag, nullptr, text.data(), static_cast<uint16_t>(text.size()));
        EXPECT_NE(node, nullptr) << tag;
        const TAG_TYPE_T& row = m_tree.dictionary[node->tag];
        // Tags without attributes may have no table at all, hence the null test before the usual
        // end test on the value type.
        for (const TAG_ATTRIB_T* attrib = row.attribs;
             attrib != nullptr && attrib->valType != nullptr; ++attrib) {
            // Starts from the schema's default and lets a given value replace it. If a name is
            // given twice, the later one counts.
            const char* value = attrib->defaultText;
            for (const auto& [name, given] : values) {
                if (std::strcmp(name, attrib->name) == 0) {
                    value = given;
                }
            }
            EXPECT_TRUE(TagValue_ConvertAttribute(*attrib->valType, value,
                                                  node->data + attrib->offset,
                                                  row.dataSize - attrib->offset))
                << attrib->name;
        }
        // Setting the root answers with a bool and adding a child with the node, so the root case
        // is turned into a node or null as well. Callers can then chain calls and use the result
        // as the next parent.
        return parent == nullptr ? (TagTree_SetRoot(&m_tree, node) ? node : nullptr)
                                 : TagTree_AddChild(&m_tree, parent, node);
    }

    // Defined further down, since it needs the byte order helpers that follow the class.
    void BuildGoldenDocument();

    TAG_TREE m_tree;
};

// Lays words out high byte first, independent of the machine's own order: 0x1000 becomes 10 00.
std::vector<uint8_t> BigEndian(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (const uint16_t word : words) {
        bytes.push_back(static_cast<uint8_t>(word >> 8));
        bytes.push_back(static_cast<uint8_t>(word));
    }
    return bytes;
}

// The counterpart with the low byte first: 0xA000 becomes 00 A0.
std::vector<uint8_t> LittleEndian(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (const uint16_t word : words) {
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

// Counts up from the first word: 0x1000 with a count of 33 ends at 0x1020. The cast keeps 16 bits,
// so a sequence passing 0xFFFF would go on from 0.
std::vector<uint16_t> Sequence(uint16_t first, int count) {
    std::vector<uint16_t> words;
    for (int i = 0; i < count; ++i) {
        words.push_back(static_cast<uint16_t>(first + i));
    }
    return words;
}

// Builds by hand the tree that golden.xml describes: one Doc, one Group, two Recs and eight
// content elements, 12 nodes in all, three of them with identifiers. Tests below depend on both
// numbers, so a node added here changes them and the fixture.
void TagTreeIOTest::BuildGoldenDocument() {
    TAG_NODE_T* doc = Add(nullptr, "Doc", {{"xmlns", "http://example.invalid/Orvane/KVT_Test/1"}});
    TAG_NODE_T* group = Add(doc, "Group", {{"Id", "Records"}});
    Add(group, "Rec",
        {{"Id", "all"},
         {"Name", "Caf\xE9 & \"bar\""},
         {"Long", "<long> 'text'"},
         {"Scale", "2.5"},
         {"Small", "-5"},
         {"Medium", "-300"},
         {"Large", "-70000"},
         {"Byte", "200"},
         {"Word", "65535"},
         {"LongWord", "4294967295"},
         {"Pair16", "3-9"},
         {"Pair32", "7-7"},
         {"Hex8", "0xab"},
         {"Hex16", "0x12"},
         {"Hex32", "0xDEADBEEF"},
         {"Flag", "True"},
         {"Ver", "1-5,7-7"},
         {"Types", "1-3,255"},
         {"Access", "NMD"},
         {"TypeNum", "254"},
         {"Protocol", "KV"},
         {"HexList", "0x1,0xa"}});
    // Gives only the identifier and Word, so the other attributes are stored as their defaults,
    // and the write and the read each have to deal with them.
    Add(group, "Rec", {{"Id", "defaults"}, {"Word", "0"}});
    // Contains characters that XML needs escaped and one above ASCII, so the comparison covers
    // both escaping and encoding.
    const std::string text = "Tom & Jerry <3 caf\xE9";
    Add(doc, "Text", {}, std::vector<uint8_t>(text.begin(), text.end()));
    Add(doc, "HexBytes", {}, {0x01, 0xAB, 0xFF});
    Add(doc, "DecBytes", {}, {7, 255});
    Add(doc, "HexWordsBE", {}, BigEndian(Sequence(0x1000, 33)));
    Add(doc, "DecWordsBE", {}, BigEndian({1, 65535}));
    Add(doc, "HexWordsLE", {}, LittleEndian(Sequence(0xA000, 16)));
    Add(doc, "DecWordsLE", {}, LittleEndian({42}));
    Add(doc, "Plain");
}

TEST_F(TagTreeIOTest, GoldenDocumentIsWrittenByteForByteAndRoundTrips) {
    BuildGoldenDocument();
    const std::string golden = ReadWholeFile(Fixture("golden.xml"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Written(), golden);
    uint16_t written = 0;
    TagTree_GetNodesWritten(&m_tree, &written);
    EXPECT_EQ(written, 12);

    // Empties the tree, so that the second output can come only from what the file gave and not
    // from the nodes built by hand.
    TagTree_FreeNodes(&m_tree);
    ASSERT_TRUE(ReadFixture("golden.xml"));
    EXPECT_EQ(NodesRead(), 12);
    EXPECT_EQ(Written(), golden);

    // What the file says arrives as ISO-8859-1 values.
    const TAG_NODE_T* all = TagTree_FindId(&m_tree, "all");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(Attribute(all, "Name"), "Caf\xE9 & \"bar\"");
    EXPECT_EQ(Attribute(all, "Long"), "<long> 'text'");
    EXPECT_EQ(Text(First("Text")), "Tom & Jerry <3 caf\xE9");
    // Word content is kept in the byte order its tag names, not as native integers. The expected
    // bytes begin 00 A0 01 A0, whatever machine runs the test.
    const std::vector<uint8_t> le = LittleEndian(Sequence(0xA000, 16));
    EXPECT_EQ(Text(First("HexWordsLE")), std::string(le.begin(), le.end()));
    EXPECT_EQ(Attribute(TagTree_FindId(&m_tree, "defaults"), "Types"), "All");
}

TEST_F(TagTreeIOTest, ChunkSizesDoNotChangeTheTree) {
    const std::string golden = ReadWholeFile(Fixture("golden.xml"));
    // One byte, odd sizes, a second chunk shorter than the first, the exact size, and a size
    // that leaves an empty final chunk.
    for (const uint32_t chunk : {1u, 7u, 1024u, static_cast<uint32_t>(golden.size() - 5),
                                 static_cast<uint32_t>(golden.size()), 0u}) {
        // The chunk size stays with the tree until it is set again. Size minus 5, for instance,
        // makes a second chunk of only five bytes.
        TagTree_SetReadChunk(&m_tree, chunk);
        ASSERT_TRUE(ReadText(golden)) << chunk;
        EXPECT_EQ(Written(), golden) << chunk;
    }
    uint16_t total = 0;
    TagTree_GetTotalNodesRead(&m_tree, &total);
    // Six chunk sizes with 12 nodes each give 72. This total adds up over all reads of the tree,
    // unlike the count of nodes read, which starts again with each read.
    EXPECT_EQ(total, 6 * 12);
}

TEST_F(TagTreeIOTest, ParserErrorsEndTheRead) {
    EXPECT_FALSE(ReadFixture("malformed.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_PARSER);
    // The text is the parser's own message. Errors the tree finds itself carry texts that begin
    // with "TagTree:".
    EXPECT_EQ(ErrorText(), "mismatched tag");
    uint16_t line = 0;
    TagTree_GetErrorInfo(&m_tree, nullptr, &line, nullptr);
    EXPECT_EQ(line, 4);
    // The tree keeps what was built.
    ASSERT_NE(TagTree_GetRoot(&m_tree), nullptr);
    EXPECT_NE(TagTree_FindId(&m_tree, "a"), nullptr);

    EXPECT_FALSE(ReadFixture("empty.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_PARSER);
    EXPECT_EQ(ErrorText(), "no element found");
    // The nodes kept from the malformed file are gone: a read drops the earlier tree even when it
    // then finds no element.
    EXPECT_EQ(TagTree_GetRoot(&m_tree), nullptr);
}

TEST_F(TagTreeIOTest, MissingOrUnconvertibleAttributesFailTheirElement) {
    EXPECT_FALSE(ReadFixture("missing_required.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_ATTRIB);
    EXPECT_EQ(ErrorText(), "TagTree: attrib conversion error");
    // Names the element that failed, not the attribute that caused it.
    EXPECT_EQ(BadTagName(), "Rec");
    // The element stays, without data and so without identifier; its sibling reads normally.
    const TAG_NODE_T* failed = First("Rec");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->data, nullptr);
    EXPECT_EQ(TagTree_FindId(&m_tree, "r"), nullptr);
    EXPECT_NE(TagTree_FindId(&m_tree, "s"), nullptr);
    EXPECT_EQ(NodesRead(), 4);

    EXPECT_FALSE(ReadFixture("bad_hex.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_ATTRIB);
    EXPECT_EQ(First("Rec")->data, nullptr);
}

// A read converts each value once and takes the bytes again for the same text of the same type:
// the same texts given to attributes of other types, again after they failed to convert, and in
// later elements, must each read as converting that attribute on its own gives.
TEST_F(TagTreeIOTest, RepeatedValuesReadAsTheirOwnTypeConvertsThem) {
    // The order of the records matters, because each one meets texts that earlier ones have
    // already used. "70000" fails as a Word in b, must still convert as a LongWord in c, and must
    // fail again as a Byte in d and as a Word in e. Likewise "200" is fine as a Byte or a Medium
    // but not as a Small.
    const struct {
        const char* id;
        Values values; // converts, or (bad) fails the element
        bool bad;
    } records[] = {
        {"a",
         {{"Word", "200"},
          {"Byte", "200"},
          {"LongWord", "200"},
          {"Small", "-5"},
          {"Medium", "-5"},
          {"Pair16", "3-9"},
          {"Ver", "3-9"},
          {"Hex8", "0x12"},
          {"Hex16", "0x12"}},
         false},
        {"b", {{"Word", "70000"}, {"Byte", "200"}}, true},
        {"c",
         {{"Word", "1"},
          {"LongWord", "70000"},
          {"Byte", "200"},
          {"Pair16", "3-9"},
          {"Ver", "3-9,12"},
          {"Hex16", "0x12"},
          {"Hex32", "0x12"}},
         false},
        {"d", {{"Word", "200"}, {"Byte", "70000"}}, true},
        {"e", {{"Word", "70000"}}, true},
        {"f", {{"Word", "200"}, {"Small", "200"}}, true},
        {"g", {{"Word", "200"}, {"Medium", "200"}, {"Ver", "3-9"}, {"Flag", "true"}}, false},
    };
    std::string xml = "<Doc><Group Id=\"all\">";
    for (const auto& record : records) {
        xml += std::string("<Rec Id=\"") + record.id + "\"";
        for (const auto& [name, value] : record.values) {
            xml += std::string(" ") + name + "=\"" + value + "\"";
        }
        xml += "/>";
    }
    // The read as a whole reports failure because four of the records are bad; the good ones are
    // complete all the same and are checked one by one below.
    EXPECT_FALSE(ReadText(xml + "</Group></Doc>"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_ATTRIB);

    const TAG_TYPE_T& row = m_tree.dictionary[TagTree_FindTag(&m_tree, "Rec")];
    for (const auto& record : records) {
        const TAG_NODE_T* node = TagTree_FindId(&m_tree, record.id);
        if (record.bad) {
            // A failed element keeps no data and so no identifier, which makes it impossible to
            // find by its id.
            EXPECT_EQ(node, nullptr) << record.id;
            continue;
        }
        ASSERT_NE(node, nullptr) << record.id;
        // Begins with zeroes because the whole row is compared below: bytes that belong to no
        // attribute must be zero in the node too.
        std::vector<uint8_t> expected(row.dataSize, 0);
        for (const TAG_ATTRIB_T* attrib = row.attribs; attrib->valType != nullptr; ++attrib) {
            // The identifier is not among the record's values, so it is supplied here; everything
            // else begins as the default.
            const char* text =
                std::strcmp(attrib->name, "Id") == 0 ? record.id : attrib->defaultText;
            for (const auto& [name, value] : record.values) {
                if (std::strcmp(name, attrib->name) == 0) {
                    text = value;
                }
            }
            ASSERT_TRUE(TagValue_ConvertAttribute(*attrib->valType, text,
                                                  expected.data() + attrib->offset,
                                                  row.dataSize - attrib->offset))
                << record.id << " " << attrib->name;
        }
        // Compares raw bytes instead of formatted text, so a value stored wrongly cannot hide
        // behind formatting that happens to look the same.
        EXPECT_EQ(std::vector<uint8_t>(node->data, node->data + row.dataSize), expected)
            << record.id;
    }
}

TEST_F(TagTreeIOTest, EachElementGetsTheDefaultsOfWhatItDoesNotGive) {
    // Elements of one tag in turn, each giving other attributes: an empty value reads as
    // zeroes, never as the default, and no element's values reach the next one's.
    ASSERT_TRUE(ReadText("<Doc>"
                         "<Rec Id='a' Word='1' Access='' Scale='' Ver='' Types=''/>"
                         "<Rec Id='b' Word='2'/>"
                         "<Rec Id='c' Word='3' Access='M' Scale='2.5' Ver='1-3,5' Name='x'/>"
                         "<Rec Id='d' Word='4'/>"
                         "</Doc>"));
    struct Expected {
        const char* id;
        const char* access;
        const char* scale;
        const char* ver;
        const char* types;
        const char* name;
    };
    // Rows a and b show an empty value against a missing one: Scale is 0.000 in the first and the
    // default 1.000 in the second. Row d follows the fully given c and must show the defaults
    // again.
    const Expected cases[] = {
        {"a", "", "0.000", "", "", ""},
        {"b", "DMNS", "1.000", "", "All", ""},
        {"c", "M", "2.500", "1-3,5", "All", "x"},
        {"d", "DMNS", "1.000", "", "All", ""},
    };
    for (const Expected& expected : cases) {
        const TAG_NODE_T* node = TagTree_FindId(&m_tree, expected.id);
        ASSERT_NE(node, nullptr) << expected.id;
        EXPECT_EQ(Attribute(node, "Access"), expected.access) << expected.id;
        EXPECT_EQ(Attribute(node, "Scale"), expected.scale) << expected.id;
        EXPECT_EQ(Attribute(node, "Ver"), expected.ver) << expected.id;
        EXPECT_EQ(Attribute(node, "Types"), expected.types) << expected.id;
        EXPECT_EQ(Attribute(node, "Name"), expected.name) << expected.id;
    }
}

// Tags whose defaults an element cannot simply start from: two attributes sharing their bytes
// (rows are converted in order, so the later one's value stands) and a default that does not
// convert (only an element that gives its own value reads).
const TAG_ATTRIB_T kSharedAttribs[] = {
    {"A", &TagValType_U16Dec, "1", 0},
    {"B", &TagValType_U16Dec, "2", 0},
    {"", nullptr, nullptr, 0},
};
// "none" is not a decimal number, so V has to be given by the element. W lies behind V's two bytes
// and has a usable default. The entry without a value type ends the table.
const TAG_ATTRIB_T kBadDefaultAttribs[] = {
    {"V", &TagValType_U16Dec, "none", 0},
    {"W", &TagValType_U16Dec, "7", 2},
    {"", nullptr, nullptr, 0},
};
// The sizes follow from the offsets: both attributes of Shared lie at 0, so two bytes hold them,
// while BadDefault needs two bytes for each of its two.
const TAG_TYPE_T kDefaultsSchema[] = {
    {"Shared", 2, kSharedAttribs, TAG_CONTENT_NONE},
    {"BadDefault", 4, kBadDefaultAttribs, TAG_CONTENT_NONE},
    {"", 0, nullptr, 0},
};

TEST_F(TagTreeIOTest, SharedBytesAndUnconvertibleDefaultsAreConvertedRowByRow) {
    ASSERT_TRUE(TagTree_AddTagTable(&m_tree, kDefaultsSchema));
    ASSERT_TRUE(ReadText("<Doc><Shared A='5'/><Shared B='6'/><BadDefault V='3'/></Doc>"));
    const TAG_NODE_T* shared = First("Shared");
    ASSERT_NE(shared, nullptr);
    // A='5' is stored first, then B's default 2 goes over the same bytes, so A reads 2. In the
    // second element B is given as 6, and A reads 6.
    EXPECT_EQ(Attribute(shared, "A"), "2");
    ASSERT_NE(shared->nextSibling, nullptr);
    EXPECT_EQ(Attribute(shared->nextSibling, "A"), "6");
    const TAG_NODE_T* given = First("BadDefault");
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(Attribute(given, "V"), "3");
    EXPECT_EQ(Attribute(given, "W"), "7");

    // The second element gives only W, so V falls back to "none" and the element is left without
    // data. The first one, read just before it, keeps its own.
    EXPECT_FALSE(ReadText("<Doc><BadDefault V='3'/><BadDefault W='1'/></Doc>"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_ATTRIB);
    ASSERT_NE(First("BadDefault"), nullptr);
    EXPECT_NE(First("BadDefault")->data, nullptr);
    ASSERT_NE(First("BadDefault")->nextSibling, nullptr);
    EXPECT_EQ(First("BadDefault")->nextSibling->data, nullptr);
}

TEST_F(TagTreeIOTest, IdentifiersAreFoundAfterAReadAndAfterTheIndexChanges) {
    ASSERT_TRUE(ReadText("<Doc><Group Id='c'><Group Id='a'/><Group Id='e'/></Group>"
                         "<Rec Id='b' Word='1'/></Doc>"));
    // Positions in the sorted index begin at 1, so 0 can stand for an identifier that is not
    // found.
    const auto position = [this](const std::string& id) {
        uint16_t found = 0;
        return TagTree_FindIdPosition(&m_tree, id.c_str(), &found) ? found : uint16_t{0};
    };
    const auto positions = [&](const std::vector<std::string>& ids) {
        std::vector<uint16_t> found;
        for (const std::string& id : ids) {
            found.push_back(position(id));
        }
        return found;
    };
    const std::vector<std::string> ids = {"a", "ab", "b", "c", "e", "", "d"};
    // The document order is c, a, e, b, but the index is sorted: a, b, c, e take positions 1 to 4.
    // The texts "ab", "" and "d" are not in it.
    EXPECT_EQ(positions(ids), (std::vector<uint16_t>{1, 0, 2, 3, 4, 0, 0}));
    EXPECT_EQ(TagTree_FindId(&m_tree, "b"), First("Rec"));

    // A node added after the read moves the rows behind it; freed ones move them back.
    char data[64] = "ab";
    // The data already begins with the identifier, because linking the node into the tree is what
    // enters it into the index.
    TAG_NODE_T* added = TagTree_NewNode(&m_tree, "Group", data, nullptr, 0);
    ASSERT_NE(TagTree_AddChild(&m_tree, TagTree_GetRoot(&m_tree), added), nullptr);
    EXPECT_EQ(positions(ids), (std::vector<uint16_t>{1, 2, 3, 4, 5, 0, 0}));
    EXPECT_EQ(TagTree_FindId(&m_tree, "ab"), added);
    TAG_NODE_T* c = TagTree_FindId(&m_tree, "c");
    ASSERT_NE(c, nullptr);
    TagTree_FreeNodeListInTree(&m_tree, c->firstChild);
    // Freeing the children of c removes a and e, which leaves ab, b and c at positions 1 to 3.
    EXPECT_EQ(positions(ids), (std::vector<uint16_t>{0, 1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(TagTree_FindId(&m_tree, "c"), c);
}

TEST_F(TagTreeIOTest, UnknownElementsBecomeTagZeroWithTheirChildrenRead) {
    EXPECT_FALSE(ReadFixture("unknown_tag.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_UNKNOWN_TAG);
    EXPECT_EQ(ErrorText(), "TagTree: unknown tag error");
    EXPECT_EQ(BadTagName(), "Mystery");
    EXPECT_EQ(m_tree.unknownTags, 1u);
    const TAG_NODE_T* inner = TagTree_FindId(&m_tree, "inner");
    ASSERT_NE(inner, nullptr);
    // Tag number 0 stands for an element the schema does not know. It stays in the tree without
    // data, so that its children still have a parent.
    EXPECT_EQ(inner->parent->tag, 0u);
    EXPECT_EQ(inner->parent->data, nullptr);
    EXPECT_NE(TagTree_FindId(&m_tree, "after"), nullptr);
}

TEST_F(TagTreeIOTest, DuplicateIdentifiersAreReportedAndTheNodeStays) {
    EXPECT_FALSE(ReadFixture("duplicate_id.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_ID_TABLE);
    EXPECT_EQ(ErrorText(), "TagTree: id table error");
    EXPECT_EQ(BadTagName(), "Group");
    TAG_NODE_T* first = TagTree_FindId(&m_tree, "same");
    TAG_NODE_T* holder = TagTree_FindId(&m_tree, "holder");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(holder, nullptr);
    // The refused node is still linked under its parent although the index has no row for it, so
    // it can be reached only by walking the tree.
    TAG_NODE_T* refused = TagTree_GetFirstChild(holder);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->tag, first->tag);
    // Freeing the refused node must not take the other node's row with it.
    TagTree_FreeNodeListInTree(&m_tree, refused);
    EXPECT_EQ(TagTree_FindId(&m_tree, "same"), first);
}

TEST_F(TagTreeIOTest, ContentThatDoesNotConvertIsKeptAsText) {
    EXPECT_FALSE(ReadFixture("bad_content.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_CHAR_CONV);
    EXPECT_EQ(ErrorText(), "TagTree: char conversion error");
    // 12345 has more hex digits than a 16-bit word holds, so the element keeps its entire text,
    // white space included, and not just the words that would convert. The DecBytes element is
    // converted as usual.
    EXPECT_EQ(Text(First("HexWordsBE")), "\n\t\t0001 12345\n\t");
    EXPECT_EQ(Text(First("DecBytes")), std::string("\x01\x02", 2));
}

TEST_F(TagTreeIOTest, NoFileIsError7) {
    // The cast picks the overload, as a plain nullptr would fit both the FILE and the stream
    // version.
    EXPECT_FALSE(TagTree_Read(&m_tree, static_cast<std::FILE*>(nullptr), false));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_FILE);
    EXPECT_EQ(ErrorText(), "TagTree: file handle error");
    EXPECT_EQ(m_tree.errorCount, 1);
    EXPECT_FALSE(TagTree_Read(&m_tree, static_cast<std::istream*>(nullptr), false));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_FILE);
}

TEST_F(TagTreeIOTest, MemoryFailures) {
    // An ordinary if keeps the rest of the test compiled in the sanitizer build, where nothing
    // would ever consume the countdown.
    if (!KVT_TEST_OWN_ALLOCATION) {
        GTEST_SKIP() << "the sanitizer's runtime owns the allocation functions";
    }
    // The read buffer: false with no error recorded.
    g_nothrowAllocationsUntilFailure = 0;
    // Returning false is the only sign of this failure: the error code stays at its success value,
    // so a caller must look at the result as well.
    EXPECT_FALSE(ReadFixture("duplicate_id.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_OK);

    // The memory of the nodes (the tree's first read: after the buffer, the hash and the
    // pool): TAGTREE_ERR_MEMORY, and the rest of the file is still parsed.
    g_nothrowAllocationsUntilFailure = 3;
    // Three allocations succeed, the buffer, the hash and the pool, and the fourth fails. The
    // number depends on that order and on the earlier read having failed before it made the pool.
    EXPECT_FALSE(ReadFixture("golden.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_MEMORY);
    EXPECT_EQ(ErrorText(), "TagTree: malloc error");
    EXPECT_GE(m_tree.errorCount, 1);

    // The hash the identifiers of a read are checked by: they are entered into the sorted
    // index one by one instead, and the read is the same.
    g_nothrowAllocationsUntilFailure = 1;
    // The buffer is granted and the hash refused. The read must still succeed, as the hash only
    // speeds up the identifier check.
    EXPECT_TRUE(ReadFixture("golden.xml"));
    const std::string whole = Written();
    g_nothrowAllocationsUntilFailure = -1;
    EXPECT_TRUE(ReadFixture("golden.xml"));
    EXPECT_EQ(Written(), whole);

    g_nothrowAllocationsUntilFailure = 0;
    // Outside a read, a node's first allocation fails at once, and this time the error is
    // recorded.
    EXPECT_EQ(TagTree_NewNode(&m_tree, "Rec", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_MEMORY);
}

TEST_F(TagTreeIOTest, TheLastErrorIsRecordedAndEveryErrorCounted) {
    EXPECT_FALSE(ReadFixture("several_errors.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_ATTRIB);
    // Two errors are counted, but the code and the tag name describe the later one.
    EXPECT_EQ(m_tree.errorCount, 2);
    EXPECT_EQ(BadTagName(), "Rec");
}

TEST_F(TagTreeIOTest, StopAtFirstErrorEndsAfterTheChunk) {
    std::string xml = "<Doc><Mystery/>";
    for (int i = 0; i < 50; ++i) {
        xml += "<Plain/>";
    }
    xml += "</Doc>";
    // The opening text is 15 characters long, so the first chunk of 16 already contains the
    // unknown element. The read may finish that chunk but must not go on through the 50 that
    // follow.
    TagTree_SetReadChunk(&m_tree, 16);
    EXPECT_FALSE(ReadText(xml, true));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_UNKNOWN_TAG);
    EXPECT_LT(NodesRead(), 10);
    EXPECT_FALSE(ReadText(xml, false));
    // Doc, Mystery and 50 Plain elements make 52: an unknown element counts as a node read.
    EXPECT_EQ(NodesRead(), 52);
}

TEST_F(TagTreeIOTest, NodeLimitKeepsTheFirstElements) {
    std::string xml = "<Doc>";
    for (int i = 0; i < 150; ++i) {
        xml += "<Group Id=\"g" + std::to_string(i) + "\"/>";
    }
    xml += "<Text>late</Text></Doc>";
    TagTree_SetNodeLimit(&m_tree, 100);
    EXPECT_TRUE(ReadText(xml));
    // Doc takes one of the 100 places, so the groups g0 to g98 fit and g99 is the first left out.
    // Reaching the limit is not an error; the read returns true.
    EXPECT_EQ(NodesRead(), 100);
    EXPECT_NE(TagTree_FindId(&m_tree, "g98"), nullptr);
    EXPECT_EQ(TagTree_FindId(&m_tree, "g99"), nullptr);
    EXPECT_EQ(First("Text"), nullptr);
}

// Past the limit nothing is built or converted, but the parser still checks the document to its
// end; in small chunks the limit is reached long before the last one.
TEST_F(TagTreeIOTest, PastTheNodeLimitOnlyTheDocumentIsChecked) {
    // The tails come after the limit. The first would cause several tree errors if its elements
    // were built, so success shows that they were not; the other two break the document itself and
    // must still fail.
    const struct {
        const char* what;
        std::string tail;
        bool read;
    } cases[] = {
        {"unknown elements, bad attributes and text",
         "<Mystery/><Group/><HexWordsBE>zz</HexWordsBE><Text>late</Text>", true},
        {"a mismatched end tag", "<Plain>\n</Group>", false},
        {"an unclosed element", "<Plain>", false},
    };
    for (const auto& c : cases) {
        std::string xml = "<Doc>\n<Group Id=\"first\"/>\n";
        for (int i = 0; i < 40; ++i) {
            xml += "<Plain/>\n";
        }
        xml += c.tail + "\n</Doc>\n";
        // Two nodes are Doc and the first Group, so all 40 Plain elements and the tail lie past
        // the limit.
        TagTree_SetNodeLimit(&m_tree, 2);
        TagTree_SetReadChunk(&m_tree, 16);
        EXPECT_EQ(ReadText(xml), c.read) << c.what;
        EXPECT_EQ(NodesRead(), 2) << c.what;
        EXPECT_NE(TagTree_FindId(&m_tree, "first"), nullptr) << c.what;
        EXPECT_EQ(ErrorCode(), c.read ? TAGTREE_OK : TAGTREE_ERR_PARSER) << c.what;
        if (!c.read) {
            uint16_t line = 0;
            TagTree_GetErrorInfo(&m_tree, nullptr, &line, nullptr);
            EXPECT_GE(line, 43) << c.what;
        }
    }
    // The next read of the same tree without a limit builds every element again.
    TagTree_SetNodeLimit(&m_tree, 0);
    EXPECT_TRUE(ReadText("<Doc><Plain/><Plain/><Plain/></Doc>"));
    EXPECT_EQ(NodesRead(), 4);
}

TEST_F(TagTreeIOTest, ElementsOpenAtTheNodeLimitKeepTheirTextUnconverted) {
    TagTree_SetNodeLimit(&m_tree, 3);
    EXPECT_TRUE(ReadText("<Doc><HexWordsBE>0001 <Plain/><Plain/> 0002</HexWordsBE></Doc>"));
    // Doc, HexWordsBE and the first Plain use up the three nodes. The text collected so far stays
    // as characters instead of the two bytes 00 01, and the 0002 after the limit is not added.
    EXPECT_EQ(Text(First("HexWordsBE")), "0001 ");
}

TEST_F(TagTreeIOTest, ExcessiveNestingEndsTheRead) {
    std::string xml;
    // One level deeper than allowed. The elements up to the limit are built, and the next one ends
    // the read with a parser error although the document is well formed.
    for (int i = 0; i < kTagReadMaxDepth + 1; ++i) {
        xml += "<Plain>";
    }
    for (int i = 0; i < kTagReadMaxDepth + 1; ++i) {
        xml += "</Plain>";
    }
    EXPECT_FALSE(ReadText(xml));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_PARSER);
    EXPECT_EQ(NodesRead(), kTagReadMaxDepth);
    // The tree it leaves is freed without recursion by the tear-down.
}

TEST_F(TagTreeIOTest, DeclaredEncodingsArriveAsLatin1) {
    ASSERT_TRUE(ReadFixture("utf8_latin1_range.xml"));
    EXPECT_EQ(Attribute(TagTree_FindId(&m_tree, "r"), "Name"), "caf\xE9");
    EXPECT_EQ(Text(First("Text")), "\xE9t\xE9");
    // xmlns arrives as an ordinary attribute.
    EXPECT_EQ(Attribute(TagTree_GetRoot(&m_tree), "xmlns"), "urn:\xE9");

    // The euro sign has no ISO-8859-1 code. In an attribute that counts as a failed attribute
    // conversion, in element text as a failed character conversion.
    EXPECT_FALSE(ReadFixture("utf8_euro_attribute.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_ATTRIB);
    EXPECT_FALSE(ReadFixture("utf8_euro_text.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_CHAR_CONV);
}

TEST_F(TagTreeIOTest, ARunOfTextThatDoesNotConvertLeavesWhatCameBefore) {
    // Expat hands "ab", "&" and "c\u20AC d" over as three runs; the third fails as a whole.
    EXPECT_FALSE(ReadText("<Doc><Text>ab&amp;c\xE2\x82\xAC"
                          "d</Text></Doc>"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_CHAR_CONV);
    // The "c" would convert by itself, but it belongs to the failed run and is taken off again
    // with it.
    EXPECT_EQ(Text(First("Text")), "ab&");
}

TEST_F(TagTreeIOTest, EachElementKeepsOnlyItsOwnTextAroundItsChildren) {
    // Text before, between and after children that take none (or are unknown) is the
    // element's; theirs and that of elements without content is dropped.
    EXPECT_FALSE(ReadText("<Doc>no<Text>ab<Plain>xy</Plain>cd<Group Id=\"g\">zz<Text>in</Text>"
                          "zz</Group>ef<Mystery>qq</Mystery>gh</Text>no<HexBytes>01 ab"
                          "<Plain>xy</Plain> ff</HexBytes><Plain>no</Plain><Text>last</Text>"
                          "</Doc>"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_UNKNOWN_TAG);
    const TAG_NODE_T* outer = First("Text");
    // The four pieces ab, cd, ef and gh are joined in order, without the xy, zz and qq that stand
    // inside the children.
    EXPECT_EQ(Text(outer), "abcdefgh");
    EXPECT_EQ(Text(TagTree_GetFirstChild(TagTree_FindId(&m_tree, "g"))), "in");
    // The pieces on both sides of the child are joined before they are converted: "01 ab" and "
    // ff" give three bytes.
    EXPECT_EQ(Text(First("HexBytes")), std::string("\x01\xAB\xFF", 3));
    // The three steps pass HexBytes and Plain and arrive at the second Text.
    EXPECT_EQ(Text(outer->nextSibling->nextSibling->nextSibling), "last");
}

TEST_F(TagTreeIOTest, TextLongerThanANodeHoldsIsAnError) {
    const std::string fits(kTagTextMax, 'a');
    ASSERT_TRUE(ReadText("<Doc><Text>" + fits + "</Text></Doc>"));
    EXPECT_EQ(Text(First("Text")).size(), kTagTextMax);
    // One character more than the longest text that was just accepted.
    EXPECT_FALSE(ReadText("<Doc><Text>" + fits + "b</Text></Doc>"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_CHAR_CONV);
    // Numeric content may be longer as text, as long as its bytes fit.
    std::string words;
    // Each word takes eight characters here but only two bytes once converted: 262136 characters
    // become 65534 bytes, which a 16-bit length can hold.
    for (int i = 0; i < 32767; ++i) {
        words += "\t\t\tFFFF\n";
    }
    ASSERT_TRUE(ReadText("<Doc><HexWordsBE>" + words + "</HexWordsBE></Doc>"));
    EXPECT_EQ(Text(First("HexWordsBE")).size(), 65534u);
    std::string bytes;
    // 65536 bytes are one more than a 16-bit length can express, so here the converted size is
    // what fails.
    for (int i = 0; i < 65536; ++i) {
        bytes += "01 ";
    }
    EXPECT_FALSE(ReadText("<Doc><HexBytes>" + bytes + "</HexBytes></Doc>"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_CHAR_CONV);
}

TEST_F(TagTreeIOTest, ErrorCountDoesNotWrapToSuccess) {
    std::string xml = "<Doc>";
    // Each of these elements is unknown and so counts as an error. A 16-bit count that wrapped
    // would be back at 0 after 65536 of them and look like success; it has to stop at 65535. The
    // node count stops there as well, with Doc making 65537 elements.
    for (int i = 0; i < 65536; ++i) {
        xml += "<X/>";
    }
    xml += "</Doc>";
    EXPECT_FALSE(ReadText(xml));
    EXPECT_EQ(m_tree.errorCount, UINT16_MAX);
    EXPECT_EQ(NodesRead(), UINT16_MAX);
}

TEST_F(TagTreeIOTest, ReadingAgainReplacesTheEarlierNodes) {
    ASSERT_TRUE(ReadFixture("golden.xml"));
    // Without freeing first, the old identifiers would make every new one a duplicate.
    ASSERT_TRUE(ReadFixture("golden.xml"));
    // The three are Records, all and defaults, each entered once.
    EXPECT_EQ(m_tree.idCount, 3);
}

TEST_F(TagTreeIOTest, ExternalEntitiesAreNotLoaded) {
    // The result is not checked, only the text: nothing may appear between the parts on either
    // side of the entity.
    ReadFixture("external_entity.xml");
    EXPECT_EQ(Text(First("Text")), "beforeafter");
}

TEST_F(TagTreeIOTest, EntityExpansionIsLimited) {
    EXPECT_FALSE(ReadFixture("entity_expansion.xml"));
    EXPECT_EQ(ErrorCode(), TAGTREE_ERR_PARSER);
}

TEST_F(TagTreeIOTest, WriteFailures) {
    std::ostringstream stream;
    // Without a root nothing at all is written, not even the XML declaration.
    EXPECT_FALSE(TagTree_Write(&m_tree, "", &stream)); // no root
    EXPECT_TRUE(stream.str().empty());

    TAG_NODE_T* doc = Add(nullptr, "Doc");
    TAG_NODE_T* rec = Add(doc, "Rec", {{"Id", "r"}, {"Word", "1"}});
    const uint16_t two = 2;
    // Goes past the value conversion and puts a number into the node that the writer has no name
    // for. The copy is made bytewise because node data is a plain byte array.
    std::memcpy(rec->data + kFlag, &two, sizeof two); // a boolean no name stands for
    EXPECT_FALSE(TagTree_Write(&m_tree, "", &stream));
    // Makes the tree writable again, which the next line proves, so that the failures after it can
    // come only from the output.
    std::memset(rec->data + kFlag, 0, 2);
    EXPECT_TRUE(Written().size() > 0);

    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(TagTree_Write(&m_tree, "", &broken));
    // A file opened for reading refuses the output, which covers the FILE version of the writer
    // and leaves the fixture as it is.
    std::FILE* readOnly = std::fopen(Fixture("golden.xml").c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(TagTree_Write(&m_tree, "", readOnly));
    std::fclose(readOnly);
}

// Every ISO-8859-1 character but the control characters XML cannot carry and the zero byte.
std::string BytesXmlCarries() {
    std::string bytes = "\t\n\r";
    // The counter is an int because an 8-bit one would wrap after 0xFF and never end the loop.
    // With the three characters above, 227 are collected.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

std::string RandomText(std::mt19937& random, const std::string& bytes, std::size_t length) {
    // The set must not be empty, or the upper bound would wrap to a huge index. The generator
    // comes in by reference, so each call continues its sequence.
    std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(bytes[pick(random)]);
    }
    return text;
}

// Whatever text of those characters is written comes back from the reader as it was: as an
// attribute (at most 126 characters, the longest a text attribute converts) and as element text.
TEST_F(TagTreeIOTest, EveryTextOfTheCharactersXmlCarriesReadsBackAsWritten) {
    const std::string bytes = BytesXmlCarries();
    // The fixed seed makes a run repeatable, so the round number in a failure message is enough to
    // find the same text again.
    std::mt19937 random(14);
    std::uniform_int_distribution<std::size_t> attributeLength(0, 126);
    std::uniform_int_distribution<std::size_t> textLength(1, 600);
    for (int round = 0; round < 400; ++round) {
        std::string attribute;
        std::string text;
        if (round < 2) {
            // Every character, in order, and around line breaks of both kinds.
            const std::size_t half = bytes.size() / 2;
            // Half of 227 is 113, so the first round takes characters 0 to 112 and the second the
            // remaining 114, which is below the limit of 126. Together they cover the whole set.
            attribute = round == 0 ? bytes.substr(0, half) : bytes.substr(half, 126);
            // An XML parser turns a plain carriage return into a line feed, so these texts come
            // back unchanged only if the writer stores it in another form.
            text = round == 0 ? bytes : "\r\n \r\r\n\n\t" + bytes + "\r";
        } else {
            attribute = RandomText(random, bytes, attributeLength(random));
            text = RandomText(random, bytes, textLength(random));
        }
        TagTree_FreeNodes(&m_tree);
        TAG_NODE_T* doc = Add(nullptr, "Doc");
        // Passing a C string is possible because the character set has no zero byte that could cut
        // the attribute short.
        Add(doc, "Rec", {{"Id", "r"}, {"Word", "1"}, {"Long", attribute.c_str()}});
        Add(doc, "Text", {}, std::vector<uint8_t>(text.begin(), text.end()));
        const std::string xml = Written();

        TagTree_FreeNodes(&m_tree);
        ASSERT_TRUE(ReadText(xml)) << "round " << round << ": " << ErrorText();
        ASSERT_EQ(Attribute(TagTree_FindId(&m_tree, "r"), "Long"), attribute) << "round " << round;
        ASSERT_EQ(Text(First("Text")), text) << "round " << round;
    }
}

// XML cannot carry the other control characters, not even as character references: a tree
// holding one in an attribute or in element text is not written.
TEST_F(TagTreeIOTest, TextsXmlCannotCarryFailTheWrite) {
    const std::string pasted = "Chair 7 \x1b[1m";
    TAG_NODE_T* doc = Add(nullptr, "Doc");
    TAG_NODE_T* rec = Add(doc, "Rec", {{"Id", "r"}, {"Word", "1"}, {"Long", pasted.c_str()}});
    std::ostringstream stream;
    EXPECT_FALSE(TagTree_Write(&m_tree, "", &stream));

    // Replaces the text directly in the node's data. The write that then succeeds shows that the
    // escape character alone made the first one fail.
    ASSERT_TRUE(TagValue_ConvertAttribute(TagValType_Text128, "Chair 7", rec->data + kLong,
                                          kRecSize - kLong));
    EXPECT_FALSE(Written().empty());
    // The zero is appended as a single character, since inside a literal it would end the text and
    // "zero" would be lost.
    const std::string text = std::string("bell\x07") + '\0' + "zero";
    Add(doc, "Text", {}, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_FALSE(TagTree_Write(&m_tree, "", &stream));
}

TEST_F(TagTreeIOTest, FirstLinesAndEmptyElements) {
    TAG_NODE_T* doc = Add(nullptr, "Doc");
    Add(doc, "Plain");
    // The inner call returns the new node, which becomes the parent of another Plain. That gives
    // one element without children and one with a child.
    Add(Add(doc, "Plain"), "Plain");
    // The line passed in follows a blank line after the declaration. An element without children
    // is closed in its own tag, one with children gets a separate end tag at its own depth, and no
    // line break follows the last one.
    EXPECT_EQ(Written("<!DOCTYPE Doc>"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n<!DOCTYPE Doc>\n"
              "\n<Doc>\n\t<Plain/>\n\t<Plain>\n\t\t<Plain/>\n\t</Plain>\n</Doc>");
}

} // namespace
