// A small saved program as the program layer builds it: the container's root and header, then a
// SystemProgram with its properties, two modules, a version descriptor and two blocks.
#pragma once

#include "services/files/KP_SystemProgramSchema.h"
#include "services/files/KS_FileInfo.h"
#include "services/xml/TagTree.h"
#include "services/xml/TagTreeIO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace program_test {

// A tree whose dictionary holds the file-information and SystemProgram schemas.
class ProgramTree {
public:
    // The && stops at the first failure, so the SystemProgram table is not added when the
    // file-information entries are rejected. A constructor returns nothing, so the outcome waits
    // in m_ready, and BuildProgram checks it before it adds a node.
    ProgramTree() {
        TagTree_Init(&m_tree);
        m_ready = KS_FileInfo::AddFileInfoTypeTableEntries(&m_tree) &&
                  TagTree_AddTagTable(&m_tree, GetSystemProgramTypeTable());
    }
    ~ProgramTree() { TagTree_Destroy(&m_tree); }
    // The destructor tears the tree down in place. A memberwise copy would leave two objects
    // destroying the same nodes, which is why BuildProgram takes the tree by reference.
    ProgramTree(const ProgramTree&) = delete;
    ProgramTree& operator=(const ProgramTree&) = delete;

    TAG_TREE* operator->() { return &m_tree; }
    TAG_TREE* Get() { return &m_tree; }
    bool Ready() const { return m_ready; }

    // The tree as the writer prints it.
    std::string Text() {
        std::ostringstream stream;
        EXPECT_TRUE(TagTree_Write(&m_tree, "", &stream));
        return stream.str();
    }

    // Returns the linked node so that the caller can hang children below it. Empty text goes in as
    // null with length 0. The length is cast to 16 bits, so text must stay within 65535 bytes:
    // 65536 would be passed on as 0. The checks are EXPECT because gtest's ASSERT macros need a
    // function returning void; after a failed one the call runs on.
    TAG_NODE_T* Add(TAG_NODE_T* parent, const char* tag, const void* data = nullptr,
                    const std::vector<std::uint8_t>& text = {}) {
        TAG_NODE_T* node = TagTree_NewNode(&m_tree, tag, data, text.empty() ? nullptr : text.data(),
                                           static_cast<std::uint16_t>(text.size()));
        EXPECT_NE(node, nullptr) << tag;
        TAG_NODE_T* linked = TagTree_AddChild(&m_tree, parent, node);
        EXPECT_NE(linked, nullptr) << tag;
        return linked;
    }

private:
    TAG_TREE m_tree;
    bool m_ready = false;
};

#pragma pack(push, 1)
// pairs holds low and high bounds side by side. count is the number of pairs in use and capacity
// the number that fit, 8 in 16 words: count 2 with {1, 5, 7, 7} means the ranges 1-5 and 7-7.
struct ModuleDataBlock {
    std::uint16_t modId;
    std::uint16_t ver;
    std::uint16_t count;
    std::uint16_t capacity;
    std::uint16_t pairs[16];
};
struct BlockDataBlock {
    std::uint16_t block;
    std::uint16_t subBlock;
    char readCmd[128];
    char writeCmd[128];
    std::uint16_t formatType;
};
#pragma pack(pop)
// 8 + 32 = 40 bytes here and 2 + 2 + 128 + 128 + 2 = 262 below. A field added or resized stops the
// build.
static_assert(sizeof(ModuleDataBlock) == 40);
static_assert(sizeof(BlockDataBlock) == 262);

inline BlockDataBlock MakeBlock(std::uint16_t block, std::uint16_t subBlock, const char* readCmd,
                                const char* writeCmd, std::uint16_t formatType) {
    // The braces zero the whole block and each copy stops at 127 characters, so both commands end
    // in a zero even when an argument is cut.
    BlockDataBlock data{};
    data.block = block;
    data.subBlock = subBlock;
    std::strncpy(data.readCmd, readCmd, sizeof data.readCmd - 1);
    std::strncpy(data.writeCmd, writeCmd, sizeof data.writeCmd - 1);
    data.formatType = formatType;
    return data;
}

// Builds the program into an empty tree. With extraBlocks, the master gets that many more blocks,
// which makes the file longer.
inline void BuildProgram(ProgramTree& tree, const PROGRAM_PROPERTIES& properties,
                         int extraBlocks = 0) {
    ASSERT_TRUE(tree.Ready());
    ASSERT_TRUE(KS_FileInfo::AddFileInfoNodes(tree.Get()));
    TAG_NODE_T* root = TagTree_GetRoot(tree.Get());
    char nameSpace[128] = {};
    std::strncpy(nameSpace, kSystemProgramNamespace, sizeof nameSpace - 1);
    TAG_NODE_T* program = tree.Add(root, "SystemProgram", nameSpace);
    TAG_NODE_T* props = tree.Add(program, "ProgramProperties", &properties);
    const std::uint16_t master = 0x0120;
    const std::uint16_t power = 0xFF21;
    tree.Add(props, "ModuleID", &master);
    tree.Add(props, "ModuleID", &power);

    ModuleDataBlock typed{master, 3, 2, 8, {1, 5, 7, 7}};
    TAG_NODE_T* masterData = tree.Add(program, "ModuleData", &typed);
    // Sixteen bytes, read as eight words with the low byte first: 3, 1, 0x2710 (10000), 0, 2, 0,
    // 0, 0.
    tree.Add(masterData, "VerDescriptor", nullptr,
             {3, 0, 1, 0, 0x10, 0x27, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0});
    const BlockDataBlock first = MakeBlock(1, 0, "R01 & <x>", "W01", 0x0012);
    TAG_NODE_T* block = tree.Add(masterData, "BlockData", &first);
    tree.Add(block, "HexWordData", nullptr, {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01});
    for (int i = 0; i < extraBlocks; ++i) {
        const BlockDataBlock more =
            MakeBlock(static_cast<std::uint16_t>(2 + i), 0, "R", "W", 0x0001);
        TAG_NODE_T* extra = tree.Add(masterData, "BlockData", &more);
        // The round brackets matter: they make 64 bytes of 0x5A, while braces would make just two
        // bytes, 64 and 0x5A.
        tree.Add(extra, "HexWordData", nullptr, std::vector<std::uint8_t>(64, 0x5A));
    }

    ModuleDataBlock untyped{power, 1, 1, 8, {255, 255}};
    TAG_NODE_T* powerData = tree.Add(program, "ModuleData", &untyped);
    const BlockDataBlock second = MakeBlock(0x20, 1, "R20", "W20", 0x8000);
    TAG_NODE_T* powerBlock = tree.Add(powerData, "BlockData", &second);
    tree.Add(powerBlock, "HexWordData", nullptr, {0xFF, 0xEE});
}

} // namespace program_test
