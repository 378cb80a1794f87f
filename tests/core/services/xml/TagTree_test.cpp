/*
 * Checks the typed XML tree itself: its tag dictionary, its nodes and its sorted index of
 * identifiers. A tag table must be added before nodes can be made, and a node enters the index
 * when it is linked below a parent. Many tests therefore follow a node from creation through
 * linking to freeing, and look after each step at what the index still finds. Ownership is a
 * shared theme: a linked node belongs to the tree, while an unlinked one has to be freed by the
 * test.
 */
#include "services/xml/TagTree.h"

#include "core/services/xml/TagTreeTestSchema.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tagtree_test;

namespace {

// Serves as a later table, to show how indexes go on after those of the shared schema.
const TAG_TYPE_T kSecondSchema[] = {
    {"Extra", 4, nullptr, TAG_CONTENT_NONE},
    {"", 0, nullptr, 0},
};

class TagTreeTest : public testing::Test {
protected:
    void SetUp() override {
        TagTree_Init(&m_tree);
        ASSERT_TRUE(TagTree_AddTagTable(&m_tree, kSchema));
    }
    // Some tests destroy the tree themselves, so this relies on a second destroy being harmless.
    void TearDown() override { TagTree_Destroy(&m_tree); }

    // The node is not linked yet, so the caller must link it or free it.
    TAG_NODE_T* Group(const std::string& id) {
        char data[64] = {};
        // At most 63 bytes are copied into the zeroed block, so the identifier keeps its end mark.
        std::memcpy(data, id.data(), std::min<std::size_t>(id.size(), 63));
        return TagTree_NewNode(&m_tree, "Group", data, nullptr, 0);
    }

    TAG_NODE_T* Root() {
        TAG_NODE_T* root = TagTree_NewNode(&m_tree, "Doc", nullptr, nullptr, 0);
        EXPECT_TRUE(TagTree_SetRoot(&m_tree, root));
        return root;
    }

    // Follows the sibling links from the first child. A child whose tag has no identifier shows up
    // as a dash, because the buffer is left alone.
    std::vector<std::string> ChildIds(const TAG_NODE_T* parent) {
        std::vector<std::string> ids;
        for (const TAG_NODE_T* child = TagTree_GetFirstChild(parent); child != nullptr;
             child = child->nextSibling) {
            char id[kTagIdSize] = "-";
            // The tag name is not wanted here, and a null buffer for it is accepted.
            TagTree_GetTagName(&m_tree, child, nullptr, id);
            ids.emplace_back(id);
        }
        return ids;
    }

    TAG_TREE m_tree;
};

TEST_F(TagTreeTest, DictionaryStartsWithUnknownTagThatIsNeverFound) {
    // Index 0 is taken by a placeholder, so a lookup can return 0 for a name that is not found
    // without meaning a real tag.
    EXPECT_STREQ(m_tree.dictionary[0].name, "UnknownTag");
    EXPECT_EQ(m_tree.dictionary[0].dataSize, 0);
    EXPECT_EQ(TagTree_FindTag(&m_tree, "UnknownTag"), 0u);
    EXPECT_EQ(TagTree_FindTag(&m_tree, "Doc"), 1u);
    EXPECT_EQ(TagTree_FindTag(&m_tree, "DecWordsLE"), 11u);
    // Tag names are compared with regard to case.
    EXPECT_EQ(TagTree_FindTag(&m_tree, "doc"), 0u);
    // A later table gets higher indexes and leaves earlier ones alone.
    ASSERT_TRUE(TagTree_AddTagTable(&m_tree, kSecondSchema));
    // The schema fills the indexes 1 to 11, so the next table starts at 12.
    EXPECT_EQ(TagTree_FindTag(&m_tree, "Extra"), 12u);
    EXPECT_EQ(TagTree_FindTag(&m_tree, "Doc"), 1u);
    // The entry after the last one in use has no name, which marks the end of the dictionary.
    EXPECT_EQ(m_tree.dictionary[m_tree.dictionaryCount].name[0], '\0');
    EXPECT_STREQ(m_tree.firstOutputLine, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
    EXPECT_EQ(m_tree.readChunk, 1024u);
    EXPECT_EQ(m_tree.nodeLimit, 0);
}

TEST_F(TagTreeTest, EveryTagIsFoundAtItsFirstRow) {
    // More rows than a small table of names holds, names filling their whole field, and a
    // table added again: every name keeps the row it got first.
    std::vector<TAG_TYPE_T> many(41);
    for (std::size_t row = 0; row < 40; ++row) {
        std::snprintf(many[row].name, kTagNameSize, "T%zu", row);
    }
    // This name fills its field and leaves no room for an end mark, so a comparison has to stop at
    // the field size by itself. It replaces T39.
    std::memset(many[39].name, 'W', kTagNameSize);
    ASSERT_TRUE(TagTree_AddTagTable(&m_tree, many.data()));
    ASSERT_TRUE(TagTree_AddTagTable(&m_tree, kSchema));
    // T0 follows the 11 schema rows and the placeholder, so it has index 12. T38 has 50, and the
    // long name comes next with 51.
    for (uint32_t row = 0; row < 39; ++row) {
        std::string name = "T";
        name += std::to_string(row);
        EXPECT_EQ(TagTree_FindTag(&m_tree, name.c_str()), 12 + row);
    }
    const std::string whole(kTagNameSize, 'W');
    EXPECT_EQ(TagTree_FindTag(&m_tree, whole.c_str()), 51u);
    // A name one character longer than the field is not cut down to match.
    EXPECT_EQ(TagTree_FindTag(&m_tree, (whole + "W").c_str()), 0u);
    EXPECT_EQ(TagTree_FindTag(&m_tree, "T40"), 0u);
    EXPECT_EQ(TagTree_FindTag(&m_tree, "Doc"), 1u);
    EXPECT_EQ(TagTree_FindTag(&m_tree, "DecWordsLE"), 11u);
    // The count is 1 placeholder + 11 + 40 + 11 rows. Repeated names do take rows, but a lookup
    // gives the earlier one.
    EXPECT_EQ(m_tree.dictionaryCount, 63u);
}

TEST_F(TagTreeTest, IdentifiersSortBytewiseWithPrefixesFirst) {
    TAG_NODE_T* root = Root();
    // The longest identifier that fits its field together with the end mark.
    const std::string longest(kTagIdSize - 1, 'z');
    // Added out of order on purpose, so the positions below come from sorting and not from the
    // order of linking.
    for (const std::string& id : {std::string("Ab"), std::string("A"), longest, std::string("Abc"),
                                  std::string("B\x80"), std::string("B")}) {
        ASSERT_NE(TagTree_AddChild(&m_tree, root, Group(id)), nullptr) << id;
    }
    const std::vector<std::pair<std::string, uint16_t>> expected = {
        {"A", 1}, {"Ab", 2}, {"Abc", 3}, {"B", 4}, {"B\x80", 5}, {longest, 6}};
    for (const auto& [id, position] : expected) {
        uint16_t found = 0;
        EXPECT_TRUE(TagTree_FindIdPosition(&m_tree, id.c_str(), &found)) << id;
        EXPECT_EQ(found, position) << id;
    }
    // Near misses: one character more than an entry, another case, one character less than the
    // longest entry, and one more than the field can hold.
    for (const std::string& absent : {std::string("Abcd"), std::string("a"), std::string(""),
                                      longest.substr(1), longest + "z"}) {
        EXPECT_EQ(TagTree_FindId(&m_tree, absent.c_str()), nullptr) << absent;
    }
    // A duplicate of a prefix is still refused.
    EXPECT_EQ(TagTree_AddChild(&m_tree, root, Group("Ab")), nullptr);
}

TEST_F(TagTreeTest, DestroyTwiceAndInitAgain) {
    Root();
    TagTree_Destroy(&m_tree);
    TagTree_Destroy(&m_tree);
    EXPECT_EQ(TagTree_GetRoot(&m_tree), nullptr);
    TagTree_Init(&m_tree);
    // After a new Init the old table is gone, so it has to be added again before its tags are
    // found.
    EXPECT_EQ(TagTree_FindTag(&m_tree, "Doc"), 0u);
    EXPECT_TRUE(TagTree_AddTagTable(&m_tree, kSchema));
    EXPECT_EQ(TagTree_FindTag(&m_tree, "Doc"), 1u);
}

TEST_F(TagTreeTest, NewNodeCopiesDataAndTextAndZeroesAMissingBlock) {
    EXPECT_EQ(TagTree_NewNode(&m_tree, "Nowhere", nullptr, nullptr, 0), nullptr);
    // An unknown tag name is reported by the null result alone, and the tree's error code stays as
    // it was.
    EXPECT_EQ(m_tree.errorCode, TAGTREE_OK);

    TAG_NODE_T* rec = TagTree_NewNode(&m_tree, "Rec", nullptr, nullptr, 0);
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(rec->data, nullptr);
    // Without given data the node still gets a block of the full size for its tag, filled with
    // zeros.
    EXPECT_EQ(std::vector<uint8_t>(rec->data, rec->data + kRecSize),
              std::vector<uint8_t>(kRecSize, 0));
    EXPECT_EQ(rec->text, nullptr);
    // This node was not linked into the tree, so destroying the tree would not reach it.
    TagTree_FreeNodeList(rec);

    const uint8_t words[] = {1, 2, 3, 4};
    TAG_NODE_T* content = TagTree_NewNode(&m_tree, "HexWordsBE", nullptr, words, 4);
    ASSERT_NE(content, nullptr);
    // The tag has a data size of 0, so the node has no block at all.
    EXPECT_EQ(content->data, nullptr);
    const uint8_t* text = nullptr;
    uint16_t length = 0;
    ASSERT_TRUE(TagTree_GetNodeText(&m_tree, content, &text, &length));
    EXPECT_EQ(std::vector<uint8_t>(text, text + length), std::vector<uint8_t>(words, words + 4));
    // The node holds a copy, so the caller's array may change or go away.
    EXPECT_NE(text, words);
    // Word content always holds whole words.
    EXPECT_FALSE(TagTree_SetNodeText(&m_tree, content, words, 3));
    EXPECT_EQ(TagTree_NewNode(&m_tree, "HexWordsLE", nullptr, words, 3), nullptr);
    // Setting a null text removes the old one, and reading it then fails.
    EXPECT_TRUE(TagTree_SetNodeText(&m_tree, content, nullptr, 0));
    EXPECT_FALSE(TagTree_GetNodeText(&m_tree, content, &text, &length));
    TagTree_FreeNodeList(content);
}

TEST_F(TagTreeTest, NodeDataAccess) {
    TAG_NODE_T* rec = TagTree_NewNode(&m_tree, "Rec", nullptr, nullptr, 0);
    std::vector<uint8_t> block(kRecSize);
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Each byte holds its own position modulo 256, so a copy from the wrong place would show.
        block[i] = static_cast<uint8_t>(i);
    }
    // Writing demands the exact size of the block and the tag name of the node, unlike reading,
    // which accepts a smaller buffer.
    EXPECT_FALSE(TagTree_SetNodeData(&m_tree, rec, "Rec", block.data(), kRecSize - 1));
    EXPECT_FALSE(TagTree_SetNodeData(&m_tree, rec, "Group", block.data(), kRecSize));
    ASSERT_TRUE(TagTree_SetNodeData(&m_tree, rec, "Rec", block.data(), kRecSize));

    // A smaller buffer takes only its size.
    uint8_t small[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(TagTree_GetNodeData(&m_tree, rec, "Rec", small, 4));
    EXPECT_EQ(std::vector<uint8_t>(small, small + 5), (std::vector<uint8_t>{0, 1, 2, 3, 0xEE}));
    EXPECT_FALSE(TagTree_GetNodeData(&m_tree, rec, "Group", small, 4));
    EXPECT_FALSE(TagTree_GetNodeData(&m_tree, rec, "Nowhere", nullptr, 0));
    // With no buffer and size 0 the call just checks that the node has the given tag.
    EXPECT_TRUE(TagTree_GetNodeData(&m_tree, rec, "Rec", nullptr, 0));
    EXPECT_FALSE(TagTree_GetNodeData(&m_tree, nullptr, nullptr, small, 4));

    uint16_t size = 0;
    ASSERT_TRUE(TagTree_GetDataSize(&m_tree, rec, &size));
    EXPECT_EQ(size, kRecSize);
    uint16_t offset = 0;
    ASSERT_TRUE(TagTree_GetAttribOffset(&m_tree, rec, "Hex16", &offset));
    // The offset comes from the attribute's row in the schema.
    EXPECT_EQ(offset, kHex16);
    EXPECT_FALSE(TagTree_GetAttribOffset(&m_tree, rec, "Nowhere", &offset));

    TAG_NODE_T* plain = TagTree_NewNode(&m_tree, "Plain", nullptr, nullptr, 0);
    // Plain has no data block, so there is nothing to read, yet the check of its tag name still
    // succeeds.
    EXPECT_FALSE(TagTree_GetNodeData(&m_tree, plain, nullptr, small, 4));
    EXPECT_TRUE(TagTree_GetNodeData(&m_tree, plain, "Plain", nullptr, 0));
    TagTree_FreeNodeList(plain);
    TagTree_FreeNodeList(rec);
}

TEST_F(TagTreeTest, TagNameAndIdentifier) {
    TAG_NODE_T* root = Root();
    TAG_NODE_T* group = TagTree_AddChild(&m_tree, root, Group("Segments"));
    char name[kTagNameSize];
    // The filling shows that the buffer is not written for a tag without an identifier.
    char id[kTagIdSize] = "untouched";
    ASSERT_TRUE(TagTree_GetTagName(&m_tree, root, name, id));
    EXPECT_STREQ(name, "Doc");
    EXPECT_STREQ(id, "untouched");
    ASSERT_TRUE(TagTree_GetTagName(&m_tree, group, name, id));
    EXPECT_STREQ(name, "Group");
    EXPECT_STREQ(id, "Segments");
    EXPECT_FALSE(TagTree_GetTagName(&m_tree, nullptr, name, id));
    EXPECT_EQ(TagTree_GetParent(group), root);
}

TEST_F(TagTreeTest, ChildrenAreLinkedLastOrFirst) {
    TAG_NODE_T* root = Root();
    // A refused root stays the caller's.
    TAG_NODE_T* secondRoot = Group("second root");
    // The tree already has a root, and a second one does not replace it.
    EXPECT_FALSE(TagTree_SetRoot(&m_tree, secondRoot));
    TagTree_FreeNodeList(secondRoot);
    ASSERT_NE(TagTree_AddChild(&m_tree, root, Group("b")), nullptr);
    ASSERT_NE(TagTree_AddChild(&m_tree, root, Group("c")), nullptr);
    // Linked after b and c but placed in front of them.
    ASSERT_NE(TagTree_InsertFirstChild(&m_tree, root, Group("a")), nullptr);
    EXPECT_EQ(ChildIds(root), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(TagTree_AddChild(&m_tree, nullptr, nullptr), nullptr);
}

TEST_F(TagTreeTest, IndexIsSortedWithOneBasedPositions) {
    TAG_NODE_T* root = Root();
    for (const char* id : {"Segments", "Blocks", "", "ModuleProperties"}) {
        ASSERT_NE(TagTree_AddChild(&m_tree, root, Group(id)), nullptr) << id;
    }
    // The empty identifier is an identifier and sorts first.
    const std::vector<std::pair<const char*, uint16_t>> expected = {
        {"", 1}, {"Blocks", 2}, {"ModuleProperties", 3}, {"Segments", 4}};
    for (const auto& [id, position] : expected) {
        uint16_t found = 0;
        EXPECT_TRUE(TagTree_FindIdPosition(&m_tree, id, &found)) << id;
        EXPECT_EQ(found, position) << id;
        ASSERT_NE(TagTree_FindId(&m_tree, id), nullptr);
    }
    // Starts at 7 so that the 0 expected below must have been written by the failed lookup.
    uint16_t found = 7;
    EXPECT_FALSE(TagTree_FindIdPosition(&m_tree, "Tables", &found));
    EXPECT_EQ(found, 0);
    EXPECT_EQ(TagTree_FindId(&m_tree, "Tables"), nullptr);
    // Identifiers are byte-wise: case and high bytes count.
    EXPECT_EQ(TagTree_FindId(&m_tree, "blocks"), nullptr);
    ASSERT_NE(TagTree_AddChild(&m_tree, root, Group("\xE9t\xE9")), nullptr);
    EXPECT_TRUE(TagTree_FindIdPosition(&m_tree, "\xE9t\xE9", &found));
    // The byte 0xE9 counts as 233 and sorts after the letters. Compared as a signed character it
    // would be negative and come first.
    EXPECT_EQ(found, 5);
}

TEST_F(TagTreeTest, DuplicateIdentifiersAreRefusedAndFreed) {
    TAG_NODE_T* root = Root();
    ASSERT_NE(TagTree_AddChild(&m_tree, root, Group("")), nullptr);
    TAG_NODE_T* duplicate = Group("");
    // Linking below a node that is itself not in the tree already enters the child into the index.
    TagTree_AddChild(&m_tree, duplicate, Group("child of duplicate"));
    // Refused: the node and its descendants are freed (the sanitizer sees a leak otherwise).
    EXPECT_EQ(TagTree_AddChild(&m_tree, root, duplicate), nullptr);
    // The freed child had entered the index when it was linked below the refused node.
    EXPECT_EQ(TagTree_FindId(&m_tree, "child of duplicate"), nullptr);
    // The count falls back to the one identifier that was linked under the root.
    EXPECT_EQ(m_tree.idCount, 1);
    EXPECT_EQ(TagTree_InsertFirstChild(&m_tree, root, Group("")), nullptr);
    EXPECT_EQ(ChildIds(root).size(), 1u);
    EXPECT_NE(TagTree_FindId(&m_tree, ""), nullptr);
}

TEST_F(TagTreeTest, IndexHoldsAtMost1999Identifiers) {
    TAG_NODE_T* root = Root();
    for (int i = 0; i < 1999; ++i) {
        ASSERT_NE(TagTree_AddChild(&m_tree, root, Group("id" + std::to_string(i))), nullptr) << i;
    }
    EXPECT_EQ(m_tree.idCount, 1999);
    // The capacity is one row more than the number of identifiers the index accepts.
    EXPECT_EQ(m_tree.idCapacity, 2000);
    EXPECT_EQ(TagTree_AddChild(&m_tree, root, Group("one too many")), nullptr);
    // Nodes without identifier are still taken.
    EXPECT_NE(
        TagTree_AddChild(&m_tree, root, TagTree_NewNode(&m_tree, "Plain", nullptr, nullptr, 0)),
        nullptr);
    // "id0" < "id1" < "id10" < "id100" < "id1000" < "id1001": byte order, not number order.
    uint16_t position = 0;
    EXPECT_TRUE(TagTree_FindIdPosition(&m_tree, "id1001", &position));
    EXPECT_EQ(position, 6);
    EXPECT_EQ(TagTree_FindId(&m_tree, "one too many"), nullptr);
}

TEST_F(TagTreeTest, FreeNodeListOnlyFreesWholeLists) {
    TAG_NODE_T* root = Root();
    TAG_NODE_T* first = TagTree_AddChild(&m_tree, root, Group("first"));
    TAG_NODE_T* second = TagTree_AddChild(&m_tree, root, Group("second"));
    TagTree_AddChild(&m_tree, second, Group("grandchild"));
    // Neither the root nor a first child: nothing happens.
    TagTree_FreeNodeListInTree(&m_tree, second);
    EXPECT_EQ(ChildIds(root), (std::vector<std::string>{"first", "second"}));

    // Given the first child, the call frees its following siblings and everything below them, and
    // takes their identifiers out of the index.
    TagTree_FreeNodeListInTree(&m_tree, first);
    EXPECT_EQ(TagTree_GetFirstChild(root), nullptr);
    for (const char* id : {"first", "second", "grandchild"}) {
        EXPECT_EQ(TagTree_FindId(&m_tree, id), nullptr) << id;
    }
    EXPECT_EQ(m_tree.idCount, 0);
    // The identifiers can be entered again.
    EXPECT_NE(TagTree_AddChild(&m_tree, root, Group("first")), nullptr);
}

TEST_F(TagTreeTest, FreeingTheRootClearsTheRoot) {
    TAG_NODE_T* root = Root();
    TagTree_AddChild(&m_tree, root, Group("a"));
    TagTree_FreeNodeListInTree(&m_tree, root);
    EXPECT_EQ(TagTree_GetRoot(&m_tree), nullptr);
    EXPECT_EQ(TagTree_FindId(&m_tree, "a"), nullptr);
    // TearDown's destroy must not free it again.
}

TEST_F(TagTreeTest, FreeNodesKeepsDictionaryAndIndex) {
    TAG_NODE_T* root = Root();
    TagTree_AddChild(&m_tree, root, Group("a"));
    TagTree_FreeNodes(&m_tree);
    EXPECT_EQ(TagTree_GetRoot(&m_tree), nullptr);
    EXPECT_EQ(TagTree_FindId(&m_tree, "a"), nullptr);
    // The dictionary survives, so a new root can be made below without adding the table again.
    EXPECT_EQ(TagTree_FindTag(&m_tree, "Group"), 2u);
    root = Root();
    EXPECT_NE(TagTree_AddChild(&m_tree, root, Group("a")), nullptr);
}

TEST_F(TagTreeTest, IdentifierChangedAfterLinkingStillLeavesTheIndex) {
    TAG_NODE_T* root = Root();
    TAG_NODE_T* group = TagTree_AddChild(&m_tree, root, Group("before"));
    char renamed[64] = "after";
    // Overwrites the identifier in the node's data, while the index row keeps the name it was
    // entered with. Removal therefore cannot look the row up by the node's present identifier,
    // after.
    ASSERT_TRUE(TagTree_SetNodeData(&m_tree, group, "Group", renamed, 64));
    TagTree_FreeNodeListInTree(&m_tree, group);
    // The row named "before" pointed at the freed node; it must be gone with it.
    EXPECT_EQ(TagTree_FindId(&m_tree, "before"), nullptr);
    EXPECT_EQ(m_tree.idCount, 0);
}

TEST_F(TagTreeTest, LongLookupIdentifiersMatchNothing) {
    TAG_NODE_T* root = Root();
    const std::string sixtyThree(63, 'k');
    ASSERT_NE(TagTree_AddChild(&m_tree, root, Group(sixtyThree)), nullptr);
    EXPECT_NE(TagTree_FindId(&m_tree, sixtyThree.c_str()), nullptr);
    // The identifier of 64 characters is not cut to 63, which would wrongly match the stored one.
    EXPECT_EQ(TagTree_FindId(&m_tree, (sixtyThree + "k").c_str()), nullptr);
}

// A recursive free would need one call per level or per sibling, and 200000 of them could exhaust
// the call stack.
TEST_F(TagTreeTest, DeepAndWideTreesAreFreedWithoutRecursion) {
    TAG_NODE_T* node = Root();
    for (int i = 0; i < 200000; ++i) {
        node =
            TagTree_AddChild(&m_tree, node, TagTree_NewNode(&m_tree, "Plain", nullptr, nullptr, 0));
        ASSERT_NE(node, nullptr);
    }
    TAG_NODE_T* wide = TagTree_NewNode(&m_tree, "Plain", nullptr, nullptr, 0);
    TAG_NODE_T* last = nullptr;
    for (int i = 0; i < 200000; ++i) {
        TAG_NODE_T* child = TagTree_NewNode(&m_tree, "Plain", nullptr, nullptr, 0);
        // The children are linked by hand, which needs all three links: first child, next sibling
        // and parent. Plain has no identifier, so the index misses nothing.
        if (last == nullptr) {
            wide->firstChild = child;
        } else {
            last->nextSibling = child;
        }
        child->parent = wide;
        last = child;
    }
    // Hangs the wide list below the end of the deep chain, so a single destroy has to deal with
    // both shapes.
    TagTree_AddChild(&m_tree, node, wide);
    TagTree_Destroy(&m_tree);
    EXPECT_EQ(TagTree_GetRoot(&m_tree), nullptr);
}

TEST_F(TagTreeTest, CountersAndErrorInfo) {
    // The error fields are set by hand, because the functions tested here merely report them.
    m_tree.errorCode = TAGTREE_ERR_ID_TABLE;
    m_tree.parserErrorLine = 12;
    std::strcpy(m_tree.offendingName, "Segments");
    uint32_t code = 0;
    uint16_t line = 0;
    const char* text = "kept";
    ASSERT_TRUE(TagTree_GetErrorInfo(&m_tree, &code, &line, &text));
    EXPECT_EQ(code, TAGTREE_ERR_ID_TABLE);
    EXPECT_EQ(line, 12);
    // The text pointer of the caller is left alone for this error.
    EXPECT_STREQ(text, "kept");
    // Room for four characters and the end mark, so Segments is cut to Segm.
    char name[5];
    ASSERT_TRUE(TagTree_GetBadTagName(&m_tree, name, sizeof name));
    EXPECT_STREQ(name, "Segm");
    TagTree_SetNodeLimit(&m_tree, 100);
    TagTree_SetReadChunk(&m_tree, 16);
    EXPECT_EQ(m_tree.nodeLimit, 100);
    EXPECT_EQ(m_tree.readChunk, 16u);
}

} // namespace
