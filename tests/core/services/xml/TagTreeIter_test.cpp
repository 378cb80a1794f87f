/*
 * Checks that an iterator visits the nodes of a typed XML tree depth first, in the order they were
 * linked. The fixture builds one tree of eight nodes and binds an iterator to it. Most tests then
 * change the start node, the depth limit or the tag filter and compare the labels that a full walk
 * collects. The rest move by single steps and look at the iterator's own depth and flags, or
 * search without an iterator of their own.
 */
#include "services/xml/TagTreeIter.h"

#include "core/services/xml/TagTreeTestSchema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tagtree_test;

namespace {

// Doc
//   Group a
//     Group a1
//       Group a1x
//     Group a2
//   Group b
//   Plain
//     Group p1
class TagTreeIterTest : public testing::Test {
protected:
    // The tag table goes in before the first node, because TagTree_NewNode finds its tag by name
    // and returns null for an unknown one.
    void SetUp() override {
        TagTree_Init(&m_tree);
        ASSERT_TRUE(TagTree_AddTagTable(&m_tree, kSchema));
        TAG_NODE_T* root = TagTree_NewNode(&m_tree, "Doc", nullptr, nullptr, 0);
        ASSERT_TRUE(TagTree_SetRoot(&m_tree, root));
        m_a = Add(root, "a");
        TAG_NODE_T* a1 = Add(m_a, "a1");
        Add(a1, "a1x");
        Add(m_a, "a2");
        m_b = Add(root, "b");
        TAG_NODE_T* plain =
            TagTree_AddChild(&m_tree, root, TagTree_NewNode(&m_tree, "Plain", nullptr, nullptr, 0));
        Add(plain, "p1");
        TagTreeIter_Init(&m_iter, &m_tree);
    }
    void TearDown() override { TagTree_Destroy(&m_tree); }

    // The block has 64 bytes because that is the data size of Group in the schema, with Id at
    // offset 0. An id may have at most 63 characters. The linked node is returned, so a deeper
    // level can be added below it.
    TAG_NODE_T* Add(TAG_NODE_T* parent, const char* id) {
        char data[64] = {};
        std::strcpy(data, id);
        return TagTree_AddChild(&m_tree, parent,
                                TagTree_NewNode(&m_tree, "Group", data, nullptr, 0));
    }

    // Doc and Plain have no Id attribute, so TagTree_GetTagName leaves the id buffer as it was and
    // the tag name becomes the label.
    std::string Label(const TAG_NODE_T* node) {
        char name[kTagNameSize];
        char id[kTagIdSize] = "";
        TagTree_GetTagName(&m_tree, node, name, id);
        return id[0] != '\0' ? id : name;
    }

    // Starts again at the first node on each call, so a test can change the iterator's settings
    // between two walks. It leaves the iterator done.
    std::vector<std::string> Walk() {
        std::vector<std::string> seen;
        for (TagTreeIter_First(&m_iter); !TagTreeIter_IsDone(&m_iter); TagTreeIter_Next(&m_iter)) {
            seen.push_back(Label(TagTreeIter_Current(&m_iter)));
        }
        return seen;
    }

    TAG_TREE m_tree;
    TAG_ITER_T m_iter;
    TAG_NODE_T* m_a = nullptr;
    TAG_NODE_T* m_b = nullptr;
};

TEST_F(TagTreeIterTest, WalksDepthFirstInDocumentOrder) {
    EXPECT_EQ(TagTreeIter_GetTree(&m_iter), &m_tree);
    EXPECT_EQ(Walk(),
              (std::vector<std::string>{"Doc", "a", "a1", "a1x", "a2", "b", "Plain", "p1"}));
    EXPECT_EQ(TagTreeIter_Current(&m_iter), nullptr);
}

TEST_F(TagTreeIterTest, WalkFromAStartNodeNeverReachesItsSiblings) {
    TagTreeIter_SetStart(&m_iter, m_a);
    // The walk ends after a2 and does not go on to b, the next sibling of the start node.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"a", "a1", "a1x", "a2"}));
    TagTreeIter_SetStart(&m_iter, m_b);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"b"}));
}

TEST_F(TagTreeIterTest, MaximumDepth) {
    EXPECT_FALSE(TagTreeIter_SetMaxDepth(&m_iter, 0));
    EXPECT_FALSE(TagTreeIter_SetMaxDepth(&m_iter, 21));
    EXPECT_TRUE(TagTreeIter_SetMaxDepth(&m_iter, 20));
    ASSERT_TRUE(TagTreeIter_SetMaxDepth(&m_iter, 1));
    uint16_t depth = 0;
    ASSERT_TRUE(TagTreeIter_GetMaxDepth(&m_iter, &depth));
    EXPECT_EQ(depth, 1);
    // Depth counts from the start node as 0, so a limit of 1 gives Doc and its three children.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"Doc", "a", "b", "Plain"}));
}

TEST_F(TagTreeIterTest, NodesBelowTwentyLevelsAreNotVisited) {
    TAG_NODE_T* node = m_b;
    // Builds a chain below b, with deep0 at depth 1 and deep24 at depth 25.
    for (int level = 0; level < 25; ++level) {
        node = Add(node, ("deep" + std::to_string(level)).c_str());
    }
    TagTreeIter_SetStart(&m_iter, m_b);
    const std::vector<std::string> seen = Walk();
    // Without a limit set by the test, 20 levels below the start are visited: b itself plus deep0
    // to deep19 makes 21 nodes.
    ASSERT_EQ(seen.size(), 21u);
    EXPECT_EQ(seen.back(), "deep19");
}

TEST_F(TagTreeIterTest, TagFilter) {
    EXPECT_FALSE(TagTreeIter_SetTagFilter(&m_iter, "Nowhere"));
    ASSERT_TRUE(TagTreeIter_SetTagFilter(&m_iter, "Plain"));
    EXPECT_EQ(Walk(), (std::vector<std::string>{"Plain"}));
    // An unknown name leaves the filter as it was.
    EXPECT_FALSE(TagTreeIter_SetTagFilter(&m_iter, "Nowhere"));
    EXPECT_EQ(Walk(), (std::vector<std::string>{"Plain"}));
    ASSERT_TRUE(TagTreeIter_SetTagFilter(&m_iter, "Group"));
    // The filter chooses which nodes are reported, not which are entered: p1 is found although its
    // parent Plain does not match.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"a", "a1", "a1x", "a2", "b", "p1"}));
    ASSERT_TRUE(TagTreeIter_SetTagFilter(&m_iter, ""));
    EXPECT_EQ(Walk().size(), 8u);
}

TEST_F(TagTreeIterTest, UpSetsTheFlagThatSkipsTheChildren) {
    TagTreeIter_First(&m_iter);
    EXPECT_FALSE(TagTreeIter_Up(&m_iter)); // at the start node
    ASSERT_TRUE(TagTreeIter_Down(&m_iter));
    ASSERT_TRUE(TagTreeIter_Down(&m_iter));
    EXPECT_EQ(Label(TagTreeIter_Current(&m_iter)), "a1");
    EXPECT_EQ(m_iter.depth, 2);
    ASSERT_TRUE(TagTreeIter_NextSibling(&m_iter));
    EXPECT_EQ(Label(TagTreeIter_Current(&m_iter)), "a2");
    ASSERT_TRUE(TagTreeIter_Up(&m_iter));
    EXPECT_EQ(Label(TagTreeIter_Current(&m_iter)), "a");
    // The flag is kept per depth. Up landed on a, which is at depth 1, so entry 1 is set.
    EXPECT_TRUE(m_iter.cameUp[1]);
    // With the flag set, the step passes over a1 and a2 and goes to b. It also clears the flag,
    // which now would concern b.
    TagTreeIter_Step(&m_iter);
    EXPECT_EQ(Label(TagTreeIter_Current(&m_iter)), "b");
    EXPECT_FALSE(m_iter.cameUp[1]);
    EXPECT_FALSE(TagTreeIter_Down(&m_iter)); // b has no children
    ASSERT_TRUE(TagTreeIter_NextSibling(&m_iter));
    // Plain is the last child of Doc. A failed move to a sibling ends the iteration, whereas the
    // failed Up and Down above left the iterator on its node.
    EXPECT_FALSE(TagTreeIter_NextSibling(&m_iter));
    EXPECT_TRUE(TagTreeIter_IsDone(&m_iter));
}

TEST_F(TagTreeIterTest, DownStopsAtTheMaximumDepth) {
    ASSERT_TRUE(TagTreeIter_SetMaxDepth(&m_iter, 1));
    TagTreeIter_First(&m_iter);
    ASSERT_TRUE(TagTreeIter_Down(&m_iter));
    // The node a does have children, so it is the limit that refuses the move.
    EXPECT_FALSE(TagTreeIter_Down(&m_iter));
}

TEST_F(TagTreeIterTest, FindFirstOfATag) {
    EXPECT_EQ(Label(TagTreeIter_FindFirst(&m_tree, "Group")), "a");
    EXPECT_EQ(Label(TagTreeIter_FindFirst(&m_tree, "Plain")), "Plain");
    // Not the root, which an unfiltered walk would give.
    EXPECT_EQ(TagTreeIter_FindFirst(&m_tree, "Nowhere"), nullptr);
    // Text is a tag of the schema, but no node in this tree has it. The result is null, as for an
    // unknown name.
    EXPECT_EQ(TagTreeIter_FindFirst(&m_tree, "Text"), nullptr);
    EXPECT_EQ(TagTreeIter_FindFirst(nullptr, "Group"), nullptr);
}

TEST_F(TagTreeIterTest, CloseAndEmptyTree) {
    TagTreeIter_Close(&m_iter);
    EXPECT_TRUE(TagTreeIter_IsDone(&m_iter));
    EXPECT_EQ(TagTreeIter_GetTree(&m_iter), nullptr);
    EXPECT_EQ(TagTreeIter_Current(&m_iter), nullptr);
    // Starting a closed iterator is allowed and leaves it done.
    TagTreeIter_First(&m_iter);
    EXPECT_TRUE(TagTreeIter_IsDone(&m_iter));

    TAG_TREE empty;
    TagTree_Init(&empty);
    TAG_ITER_T iter;
    TagTreeIter_Init(&iter, &empty);
    TagTreeIter_First(&iter);
    EXPECT_TRUE(TagTreeIter_IsDone(&iter));
    // Moving on from a finished iterator keeps it finished.
    TagTreeIter_Next(&iter);
    EXPECT_EQ(TagTreeIter_Current(&iter), nullptr);
    TagTree_Destroy(&empty);
}

} // namespace
