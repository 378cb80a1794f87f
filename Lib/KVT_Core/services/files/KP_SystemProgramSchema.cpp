/*
 * Describes how the elements of a saved program map onto fixed-size data blocks, and copies one of
 * those blocks to and from a record. Each row of the type table joins a tag name to a block size,
 * an attribute list and a content kind, and each attribute row gives the byte offset of its value
 * in the block. A tree that is given this table through GetSystemProgramTypeTable can then be
 * passed to GetProgramProperties and SetProgramProperties, which work on its first
 * ProgramProperties element.
 */
#include "services/files/KP_SystemProgramSchema.h"

#include "services/KP_Errors.h"
#include "services/xml/TagTreeIter.h"

#include <bit>
#include <cstddef>

// The booleans of PROGRAM_PROPERTIES are 16-bit tree values in 32-bit fields; read as 32-bit
// numbers they are only right where the low half comes first.
static_assert(std::endian::native == std::endian::little);
// The record is copied to and from the node as raw bytes, so its padding is part of the block: 2
// bytes of MasterModule, 2 of padding and three 4-byte fields make 16.
static_assert(sizeof(PROGRAM_PROPERTIES) == 16);
static_assert(offsetof(PROGRAM_PROPERTIES, IsStandard) == 4);
static_assert(offsetof(PROGRAM_PROPERTIES, IsTemplate) == 8);
static_assert(offsetof(PROGRAM_PROPERTIES, HasValidLinkage) == 12);

const char kSystemProgramNamespace[] = "http://korvalt.example/Orvane/KVT_SystemProgram/14-08-01";

namespace {

// The row with the empty name ends the list, so new names go above it.
const TAG_ENUM_T kTypeNames[] = {{"Unknown", 253}, {"Null", 254}, {"All", 255}, {"", 0}};

// Sizes of the data blocks.
constexpr uint16_t kTextSize = 128;
constexpr uint16_t kModuleDataSize = 40; // ModID, Ver, then a list of eight u16 pairs
// The sum of the fields in kBlockDataAttribs: Block at 0 and SubBlock at 2, two texts of 128 bytes
// at 4 and 132, and FormatType at 260, so 260 + 2 = 262. A change to one offset moves those after
// it and this size.
constexpr uint16_t kBlockDataSize = 262;

const TAG_ATTRIB_T kSystemProgramAttribs[] = {
    {"xmlns", &TagValType_Text128, "", 0},
    {"", nullptr, nullptr, 0},
};

const TAG_ATTRIB_T kProgramPropertiesAttribs[] = {
    {"MasterModule", &TagValType_U16Hex, nullptr, offsetof(PROGRAM_PROPERTIES, MasterModule)},
    {"IsStandard", &TagValType_Boolean, nullptr, offsetof(PROGRAM_PROPERTIES, IsStandard)},
    {"IsTemplate", &TagValType_Boolean, nullptr, offsetof(PROGRAM_PROPERTIES, IsTemplate)},
    {"HasValidLinkage", &TagValType_Boolean, nullptr,
     offsetof(PROGRAM_PROPERTIES, HasValidLinkage)},
    {"", nullptr, nullptr, 0},
};

// Shared by the ModuleID and ModuleState rows, so a change here alters both elements.
const TAG_ATTRIB_T kModIdAttribs[] = {
    {"ModID", &TagValType_U16Hex, nullptr, 0},
    {"", nullptr, nullptr, 0},
};

const TAG_ATTRIB_T kModuleDataAttribs[] = {
    {"ModID", &TagValType_U16Hex, nullptr, 0},
    {"Ver", &TagValType_U16Dec, nullptr, 2},
    {"AllowedTypes", &TagValType_TypeRangeList, "All", 4},
    {"", nullptr, nullptr, 0},
};

const TAG_ATTRIB_T kPubIdAttribs[] = {
    {"PublicID", &TagValType_Text128, nullptr, 0},
    {"", nullptr, nullptr, 0},
};

const TAG_ATTRIB_T kBlockDataAttribs[] = {
    {"Block", &TagValType_U16Hex, nullptr, 0},
    {"SubBlock", &TagValType_U16Hex, nullptr, 2},
    {"ReadCmd", &TagValType_Text128, nullptr, 4},
    {"WriteCmd", &TagValType_Text128, nullptr, 132},
    {"FormatType", &TagValType_U16Hex, nullptr, 260},
    {"", nullptr, nullptr, 0},
};

const TAG_ATTRIB_T kSegmentDataAttribs[] = {
    {"SegID", &TagValType_U16Dec, nullptr, 0},
    {"", nullptr, nullptr, 0},
};

const TAG_ATTRIB_T kAttachmentAttribs[] = {
    {"Name", &TagValType_Text128, nullptr, 0},
    {"Type", &TagValType_Text128, nullptr, 128},
    {"", nullptr, nullptr, 0},
};

const TAG_ATTRIB_T kAttachmentFolderAttribs[] = {
    {"Name", &TagValType_Text128, nullptr, 0},
    {"", nullptr, nullptr, 0},
};

// The flags word comes first in the block, yet ID is written first.
const TAG_ATTRIB_T kItemAttribs[] = {
    {"ID", &TagValType_U16Hex, nullptr, 2},
    {"Flags", &TagValType_U16Hex, nullptr, 0},
    {"", nullptr, nullptr, 0},
};

// Each size must cover the furthest attribute of its list: Attachment has a second 128-byte text
// at offset 128, hence 2 * 128. Rows without an attribute list have a size of 0. New rows go above
// the empty-name row.
const TAG_TYPE_T kSystemProgramTable[] = {
    {"SystemProgram", kTextSize, kSystemProgramAttribs, TAG_CONTENT_NONE},
    {"ProgramProperties", sizeof(PROGRAM_PROPERTIES), kProgramPropertiesAttribs, TAG_CONTENT_NONE},
    {"ModuleID", 2, kModIdAttribs, TAG_CONTENT_NONE},
    {"ModuleData", kModuleDataSize, kModuleDataAttribs, TAG_CONTENT_NONE},
    {"VerDescriptor", 0, nullptr, TAG_CONTENT_DEC_WORDS_LE},
    {"CopyList", 0, nullptr, TAG_CONTENT_NONE},
    {"PubID", kTextSize, kPubIdAttribs, TAG_CONTENT_NONE},
    {"BlockData", kBlockDataSize, kBlockDataAttribs, TAG_CONTENT_NONE},
    {"SegmentData", 2, kSegmentDataAttribs, TAG_CONTENT_NONE},
    {"Attachment", 2 * kTextSize, kAttachmentAttribs, TAG_CONTENT_NONE},
    {"AttachmentFolder", kTextSize, kAttachmentFolderAttribs, TAG_CONTENT_NONE},
    {"HexWordData", 0, nullptr, TAG_CONTENT_HEX_WORDS_BE},
    {"ModuleState", 2, kModIdAttribs, TAG_CONTENT_NONE},
    {"Item", 4, kItemAttribs, TAG_CONTENT_NONE},
    {"DraftState", 0, nullptr, TAG_CONTENT_NONE},
    {"ItemFlags", 0, nullptr, TAG_CONTENT_NONE},
    {"", 0, nullptr, TAG_CONTENT_NONE},
};

} // namespace

const TAG_VALTYPE_T TagValType_TypeRangeList = {TAG_KIND_U16, 1, 8, 10, kTypeNames, 0};

const TAG_TYPE_T* GetSystemProgramTypeTable() {
    return kSystemProgramTable;
}

bool GetProgramProperties(TAG_TREE* tree, PROGRAM_PROPERTIES* properties) {
    KP_ErrorInfoScope scope("GetProgramProperties");
    if (properties == nullptr) {
        return false;
    }
    // The block lands in this local first, and the caller's record is assigned once the copy has
    // succeeded.
    PROGRAM_PROPERTIES found{};
    if (!TagTree_GetNodeData(tree, TagTreeIter_FindFirst(tree, "ProgramProperties"),
                             "ProgramProperties", &found, sizeof found)) {
        return false;
    }
    *properties = found;
    scope.SetSuccess();
    return true;
}

// All 16 bytes are copied, padding included. The IsStandard attribute covers just bytes 4 and 5 of
// the block, so a flag has to be held in the low 16 bits of its field: 1 is stored there as 01 00.
bool SetProgramProperties(TAG_TREE* tree, const PROGRAM_PROPERTIES* properties) {
    KP_ErrorInfoScope scope("SetProgramProperties");
    if (properties == nullptr ||
        !TagTree_SetNodeData(tree, TagTreeIter_FindFirst(tree, "ProgramProperties"),
                             "ProgramProperties", properties, sizeof *properties)) {
        return false;
    }
    scope.SetSuccess();
    return true;
}
