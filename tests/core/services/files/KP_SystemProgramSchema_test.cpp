/*
 * Checks the element table that turns system program files into a tag tree with binary data blocks
 * and back into text. One sample with every element is read, written again and compared character
 * by character, then its blocks are inspected for layout and byte order. Further tests read and
 * change the program properties through their accessors, which work on the first matching element
 * and leave an error frame when they fail. The last test compares the table row by row, since a
 * moved offset or size would change what the stored blocks mean.
 */
#include "services/files/KP_SystemProgramSchema.h"

#include "core/services/files/SystemProgramTestTree.h"
#include "services/KP_Errors.h"
#include "services/xml/TagTreeIO.h"
#include "services/xml/TagTreeIter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using program_test::ModuleDataBlock;
using program_test::ProgramTree;

namespace {

// Every element of the schema, in the form the writer prints it. Defaults are left out:
// AllowedTypes "All" and the empty SystemProgram namespace.
const char kEveryElement[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n\n\n"
    "<KVT_File>\n"
    "\t<SystemProgram>\n"
    "\t\t<ProgramProperties MasterModule=\"0x0120\" IsStandard=\"false\" IsTemplate=\"true\" "
    "HasValidLinkage=\"false\">\n"
    "\t\t\t<ModuleID ModID=\"0x0120\"/>\n"
    "\t\t</ProgramProperties>\n"
    "\t\t<ModuleData ModID=\"0x0120\" Ver=\"3\" AllowedTypes=\"1-5,7,Unknown-All\">\n"
    "\t\t\t<VerDescriptor>\n"
    "\t\t\t\t    3     0 65535\n"
    "\t\t\t</VerDescriptor>\n"
    "\t\t\t<BlockData Block=\"0x0001\" SubBlock=\"0x0002\" ReadCmd=\"R &amp; &lt;1&gt;\" "
    "WriteCmd=\"W1\" FormatType=\"0x8001\">\n"
    "\t\t\t\t<HexWordData>\n"
    "\t\t\t\t\t1234 ABCD\n"
    "\t\t\t\t</HexWordData>\n"
    "\t\t\t</BlockData>\n"
    "\t\t\t<SegmentData SegID=\"12\"/>\n"
    "\t\t</ModuleData>\n"
    "\t\t<ModuleData ModID=\"0xFF21\" Ver=\"1\"/>\n"
    "\t\t<CopyList>\n"
    "\t\t\t<PubID PublicID=\"PublicProgramNameString\"/>\n"
    "\t\t</CopyList>\n"
    "\t\t<AttachmentFolder Name=\"folder\">\n"
    "\t\t\t<Attachment Name=\"a.txt\" Type=\"text\"/>\n"
    "\t\t</AttachmentFolder>\n"
    "\t\t<DraftState>\n"
    "\t\t\t<ModuleState ModID=\"0x0120\">\n"
    "\t\t\t\t<ItemFlags>\n"
    "\t\t\t\t\t<Item ID=\"0x0005\" Flags=\"0x0400\"/>\n"
    "\t\t\t\t</ItemFlags>\n"
    "\t\t\t</ModuleState>\n"
    "\t\t</DraftState>\n"
    "\t</SystemProgram>\n"
    "</KVT_File>";

// The iterator has to be initialised on the tree before the filter is set, and moved to the first
// match before the current node is read. Callers ask for tags that the tree contains, as one of
// them follows the result straight to its sibling.
TAG_NODE_T* FirstOf(TAG_TREE* tree, const char* tag) {
    TAG_ITER_T iter;
    TagTreeIter_Init(&iter, tree);
    EXPECT_TRUE(TagTreeIter_SetTagFilter(&iter, tag)) << tag;
    TagTreeIter_First(&iter);
    return TagTreeIter_Current(&iter);
}

TEST(KP_SystemProgramSchema, EveryElementReadsAndWritesBackUnchanged) {
    ProgramTree tree;
    ASSERT_TRUE(tree.Ready());
    std::istringstream in(kEveryElement);
    ASSERT_TRUE(TagTree_Read(tree.Get(), &in, false));
    // Demands the exact text, including tabs, the number of hex digits, attribute order and
    // escapes such as &amp;. It also shows that defaults are omitted on writing, as the second
    // ModuleData comes back without AllowedTypes.
    EXPECT_EQ(tree.Text(), std::string(kEveryElement));

    PROGRAM_PROPERTIES properties{};
    ASSERT_TRUE(GetProgramProperties(tree.Get(), &properties));
    EXPECT_EQ(properties.MasterModule, 0x0120);
    // The flags are stored as numbers, so "false" in the file becomes 0 and "true" becomes 1.
    EXPECT_EQ(properties.IsStandard, 0u);
    EXPECT_EQ(properties.IsTemplate, 1u);

    ModuleDataBlock typed{};
    ASSERT_TRUE(TagTree_GetNodeData(tree.Get(), FirstOf(tree.Get(), "ModuleData"), "ModuleData",
                                    &typed, sizeof typed));
    EXPECT_EQ(typed.ver, 3);
    // "1-5,7,Unknown-All" yields three ranges: 1 to 5, the single number 7 as 7 to 7, and the two
    // words as 253 to 255.
    EXPECT_EQ(typed.count, 3);
    EXPECT_EQ(typed.capacity, 8);
    // The pairs lie flat in memory as low, high, low, high, so the six numbers can be compared as
    // one block of 12 bytes.
    const std::uint16_t ranges[] = {1, 5, 7, 7, 253, 255};
    EXPECT_EQ(std::memcmp(typed.pairs, ranges, sizeof ranges), 0);

    // Without the attribute a module allows every type: the single range 255 to 255.
    ModuleDataBlock untyped{};
    // Takes the next element after the first ModuleData, which in the sample is the one without
    // AllowedTypes.
    TAG_NODE_T* second = FirstOf(tree.Get(), "ModuleData")->nextSibling;
    ASSERT_TRUE(TagTree_GetNodeData(tree.Get(), second, "ModuleData", &untyped, sizeof untyped));
    EXPECT_EQ(untyped.count, 1);
    EXPECT_EQ(untyped.pairs[0], 255);
    EXPECT_EQ(untyped.pairs[1], 255);

    // The version descriptor is kept little-endian, the block bytes big-endian.
    const std::uint8_t* bytes = nullptr;
    std::uint16_t length = 0;
    ASSERT_TRUE(
        TagTree_GetNodeText(tree.Get(), FirstOf(tree.Get(), "VerDescriptor"), &bytes, &length));
    // The numbers 3, 0 and 65535 become 03 00, 00 00 and FF FF. The length of 6 is given because
    // the text contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length),
              std::string("\x03\x00\x00\x00\xFF\xFF", 6));
    ASSERT_TRUE(
        TagTree_GetNodeText(tree.Get(), FirstOf(tree.Get(), "HexWordData"), &bytes, &length));
    // The words 1234 and ABCD keep the order in which they are printed, giving 12 34 AB CD.
    // Swapping the bytes as for the descriptor would give 34 12 CD AB.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length),
              std::string("\x12\x34\xAB\xCD", 4));

    // Item keeps its flags first in the block although ID is written first.
    std::uint16_t item[2] = {};
    ASSERT_TRUE(
        TagTree_GetNodeData(tree.Get(), FirstOf(tree.Get(), "Item"), "Item", item, sizeof item));
    EXPECT_EQ(item[0], 0x0400);
    EXPECT_EQ(item[1], 0x0005);
}

TEST(KP_SystemProgramSchema, RequiredAttributeMissingFailsTheRead) {
    ProgramTree tree;
    // HasValidLinkage is absent while the other three attributes are valid, so the failure comes
    // from that attribute alone.
    std::istringstream in("<KVT_File><SystemProgram><ProgramProperties MasterModule=\"0x0001\" "
                          "IsStandard=\"true\" IsTemplate=\"false\"/></SystemProgram></KVT_File>");
    EXPECT_FALSE(TagTree_Read(tree.Get(), &in, false));
    // Filled with recognisable values, because a failed call must leave the caller's structure as
    // it was.
    PROGRAM_PROPERTIES untouched{0x7777, 7, 7, 7};
    EXPECT_FALSE(GetProgramProperties(tree.Get(), &untouched)) << "the element has no data";
    EXPECT_EQ(untouched.MasterModule, 0x7777);
}

// Two ProgramProperties elements: one inside SystemProgram, a second after it.
const char kTwoProperties[] =
    "<KVT_File><SystemProgram>"
    "<ProgramProperties MasterModule=\"0x0001\" IsStandard=\"true\" IsTemplate=\"false\" "
    "HasValidLinkage=\"true\"/></SystemProgram>"
    "<ProgramProperties MasterModule=\"0x0002\" IsStandard=\"false\" IsTemplate=\"true\" "
    "HasValidLinkage=\"false\"/></KVT_File>";

TEST(KP_SystemProgramSchema, PropertiesOfTheFirstElementOrNone) {
    // Fetching the frames also removes them, so this discards what earlier tests left behind and
    // the later checks see only frames from this test.
    KP_Errors::GetAdditionalErrorInfo();
    ProgramTree tree;
    // The input has no XML declaration and no line breaks, which the reader accepts.
    std::istringstream in(kTwoProperties);
    ASSERT_TRUE(TagTree_Read(tree.Get(), &in, false));
    PROGRAM_PROPERTIES properties{};
    ASSERT_TRUE(GetProgramProperties(tree.Get(), &properties));
    // The second element holds 0x0002, so 0x0001 shows that the first one in document order was
    // used.
    EXPECT_EQ(properties.MasterModule, 0x0001);
    EXPECT_EQ(properties.HasValidLinkage, 1u);
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty()) << "success leaves no frame";

    // A tree without the element, and one whose dictionary does not know it.
    ProgramTree empty;
    // This tree knows the element type but contains only file information nodes, so the search
    // finds no node.
    ASSERT_TRUE(KS_FileInfo::AddFileInfoNodes(empty.Get()));
    TAG_TREE headerOnly;
    TagTree_Init(&headerOnly);
    // Only the file information types are registered here, so the element's name itself is unknown
    // to this tree. The types go in before the nodes that use them.
    ASSERT_TRUE(KS_FileInfo::AddFileInfoTypeTableEntries(&headerOnly));
    ASSERT_TRUE(KS_FileInfo::AddFileInfoNodes(&headerOnly));
    // Both ways of failing must look alike to the caller: false, an untouched structure and
    // exactly one frame. Each pass fetches its own frame, so the second one starts from an empty
    // list.
    for (TAG_TREE* without : {empty.Get(), &headerOnly}) {
        PROGRAM_PROPERTIES untouched{0x7777, 7, 7, 7};
        EXPECT_FALSE(GetProgramProperties(without, &untouched));
        EXPECT_EQ(untouched.MasterModule, 0x7777);
        EXPECT_EQ(untouched.IsStandard, 7u);
        const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].at(0), "GetProgramProperties");
    }
    // This tree was set up by a direct TagTree_Init, so it is also released by hand.
    TagTree_Destroy(&headerOnly);
}

TEST(KP_SystemProgramSchema, SettingPropertiesWritesTheFirstElementOnly) {
    KP_Errors::GetAdditionalErrorInfo();
    ProgramTree tree;
    std::istringstream in(kTwoProperties);
    ASSERT_TRUE(TagTree_Read(tree.Get(), &in, false));
    // The values stand in field order: MasterModule, IsStandard, IsTemplate, HasValidLinkage. Each
    // one differs from the first element, so a field that wasn't written would show.
    const PROGRAM_PROPERTIES changed{0x0C00, 0, 1, 0};
    ASSERT_TRUE(SetProgramProperties(tree.Get(), &changed));
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty()) << "success leaves no frame";
    // One search covers both halves of the rule: the first element carries the new values, and the
    // element after the closing tag still begins with 0x0002.
    EXPECT_NE(tree.Text().find("<ProgramProperties MasterModule=\"0x0C00\" IsStandard=\"false\" "
                               "IsTemplate=\"true\" HasValidLinkage=\"false\"/>\n"
                               "\t</SystemProgram>\n"
                               "\t<ProgramProperties MasterModule=\"0x0002\""),
              std::string::npos)
        << tree.Text();

    ProgramTree empty;
    ASSERT_TRUE(KS_FileInfo::AddFileInfoNodes(empty.Get()));
    // A missing element and null data each fail with a frame of their own. The frames aren't
    // fetched in between, so two are waiting below.
    EXPECT_FALSE(SetProgramProperties(empty.Get(), &changed));
    EXPECT_FALSE(SetProgramProperties(tree.Get(), nullptr));
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].at(0), "SetProgramProperties");
}

// The rows, data sizes, content kinds and attribute places that saved files depend on.
TEST(KP_SystemProgramSchema, TheTableKeepsTheSavedFileLayout) {
    // Each attribute is paired with its byte offset in the data block. The vectors are compared in
    // order, so the order of attributes in the table counts too.
    struct Row {
        const char* name;
        uint16_t size;
        uint32_t content;
        std::vector<std::pair<std::string, uint16_t>> attributes;
    };
    // Offsets and sizes have to add up. In BlockData the two commands take 128 bytes each: 4 + 128
    // = 132, 132 + 128 = 260, and the 2-byte FormatType ends at 262. In ModuleData the range list
    // starts at 4 and fills 36 bytes: a 2-byte count, a 2-byte capacity and eight pairs of 4
    // bytes, giving 40.
    const std::vector<Row> expected = {
        {"SystemProgram", 128, 0, {{"xmlns", 0}}},
        {"ProgramProperties",
         16,
         0,
         {{"MasterModule", 0}, {"IsStandard", 4}, {"IsTemplate", 8}, {"HasValidLinkage", 12}}},
        {"ModuleID", 2, 0, {{"ModID", 0}}},
        {"ModuleData", 40, 0, {{"ModID", 0}, {"Ver", 2}, {"AllowedTypes", 4}}},
        {"VerDescriptor", 0, 7, {}},
        {"CopyList", 0, 0, {}},
        {"PubID", 128, 0, {{"PublicID", 0}}},
        {"BlockData",
         262,
         0,
         {{"Block", 0}, {"SubBlock", 2}, {"ReadCmd", 4}, {"WriteCmd", 132}, {"FormatType", 260}}},
        {"SegmentData", 2, 0, {{"SegID", 0}}},
        {"Attachment", 256, 0, {{"Name", 0}, {"Type", 128}}},
        {"AttachmentFolder", 128, 0, {{"Name", 0}}},
        {"HexWordData", 0, 4, {}},
        {"ModuleState", 2, 0, {{"ModID", 0}}},
        {"Item", 4, 0, {{"ID", 2}, {"Flags", 0}}},
        {"DraftState", 0, 0, {}},
        {"ItemFlags", 0, 0, {}},
    };
    const TAG_TYPE_T* table = GetSystemProgramTypeTable();
    std::size_t row = 0;
    // The table has no stored length; a row with an empty name ends it.
    for (; table[row].name[0] != '\0'; ++row) {
        // A table with extra rows stops here before expected is read past its end. A table with
        // too few rows is caught by the final comparison.
        ASSERT_LT(row, expected.size());
        SCOPED_TRACE(expected[row].name);
        EXPECT_STREQ(table[row].name, expected[row].name);
        EXPECT_EQ(table[row].dataSize, expected[row].size);
        EXPECT_EQ(table[row].contentType, expected[row].content);
        std::vector<std::pair<std::string, uint16_t>> attributes;
        // An element without attributes may have a null list; otherwise the list ends at the entry
        // whose valType is null.
        for (const TAG_ATTRIB_T* a = table[row].attribs; a != nullptr && a->valType != nullptr;
             ++a) {
            attributes.emplace_back(a->name, a->offset);
        }
        EXPECT_EQ(attributes, expected[row].attributes);
    }
    EXPECT_EQ(row, expected.size());
}

} // namespace
