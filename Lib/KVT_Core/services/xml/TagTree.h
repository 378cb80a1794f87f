// The typed XML tree: one XML document held as nodes whose element names index a dictionary of
// tag types and whose attributes are binary values at fixed offsets of a per-node data block.
// Plain structures and plain functions; reading and writing files is in TagTreeIO.h.
#pragma once

#include "KVT_Export.h"

#include <cstddef>
#include <cstdint>

// Sizes of the fixed text fields.
inline constexpr std::size_t kTagNameSize = 32;  // dictionary and name-table names
inline constexpr std::size_t kTagIdSize = 64;    // identifiers, with their terminating zero
inline constexpr std::size_t kTagLineSize = 128; // first output line, offending name
inline constexpr uint16_t kTagTextMax = 0xFFFF;  // every text accessor hands a 16-bit length
inline constexpr uint32_t kTagDefaultReadChunk = 1024;

// The ID index starts with this many rows and doubles up to kTagIdCapacityMax, which leaves
// room for kTagIdCapacityMax - 1 identifiers.
inline constexpr uint16_t kTagIdGrowth = 100;
inline constexpr uint16_t kTagIdCapacityMax = 2000;

// How a value is stored (TAG_VALTYPE_T::kind).
enum TagKind : uint32_t {
    TAG_KIND_ID = 1,      // text of up to 63 characters entered in the ID index, 64 bytes
    TAG_KIND_TEXT64 = 2,  // text of up to 63 characters, 64 bytes
    TAG_KIND_TEXT128 = 3, // text of up to 127 characters, 128 bytes
    TAG_KIND_DOUBLE = 4,
    TAG_KIND_S8 = 5,
    TAG_KIND_S16 = 6,
    TAG_KIND_S32 = 7,
    TAG_KIND_U8 = 8,
    TAG_KIND_U16 = 9,
    TAG_KIND_U32 = 10,
};

// How a node's text is kept (TAG_TYPE_T::contentType).
enum TagContent : uint32_t {
    TAG_CONTENT_NONE = 0,         // character data is ignored
    TAG_CONTENT_TEXT = 1,         // kept as read
    TAG_CONTENT_HEX_BYTES = 2,    // bytes, written in hexadecimal
    TAG_CONTENT_DEC_BYTES = 3,    // bytes, written in decimal
    TAG_CONTENT_HEX_WORDS_BE = 4, // 16-bit words in hexadecimal, stored big-endian
    TAG_CONTENT_DEC_WORDS_BE = 5, // 16-bit words in decimal, stored big-endian
    TAG_CONTENT_HEX_WORDS_LE = 6, // 16-bit words in hexadecimal, stored little-endian
    TAG_CONTENT_DEC_WORDS_LE = 7, // 16-bit words in decimal, stored little-endian
};

// Error codes of a read (TAG_TREE::errorCode).
enum TagTreeError : uint32_t {
    TAGTREE_OK = 0,
    TAGTREE_ERR_PARSER = 1,      // the XML parser failed
    TAGTREE_ERR_MEMORY = 2,      // memory allocation failed
    TAGTREE_ERR_ATTRIB = 3,      // an attribute cannot be converted, or a required one is absent
    TAGTREE_ERR_UNKNOWN_TAG = 4, // an element name is not in the dictionary
    TAGTREE_ERR_ID_TABLE = 5,    // a duplicate identifier, or the ID index is full
    TAGTREE_ERR_CHAR_CONV = 6,   // an element text cannot be converted or held
    TAGTREE_ERR_FILE = 7,        // no file was given
};

// One symbolic name of an integer value; a table ends with an empty name.
struct TAG_ENUM_T {
    char name[kTagNameSize];
    uint16_t value;
};

// How an attribute value is stored and converted.
struct TAG_VALTYPE_T {
    uint32_t kind;           // TagKind
    uint32_t range;          // not 0: every value is a pair, low then high
    uint16_t listCapacity;   // 0: one value (or pair); N: a list of up to N
    uint16_t radix;          // integer kinds: 0 names only, 10 decimal, 16 hexadecimal
    const TAG_ENUM_T* names; // symbolic names, or none
    uint32_t flagSet;        // not 0: the names are bits, a value is the OR of named bits
};

// One attribute of a tag; a table ends with a row whose value type is none.
struct TAG_ATTRIB_T {
    char name[kTagNameSize];
    const TAG_VALTYPE_T* valType;
    const char* defaultText; // none: the attribute is required
    uint16_t offset;         // where the value lies in the node's data block
};

// One dictionary row; a schema's tag table ends with a row whose name is empty.
struct TAG_TYPE_T {
    char name[kTagNameSize];
    uint16_t dataSize;           // bytes of a node's data block; 0 = no attributes stored
    const TAG_ATTRIB_T* attribs; // in schema order, or none
    uint32_t contentType;        // TagContent
};

// One element. A node owns its data block and text; a parent owns its children and, through
// them, their following siblings. Text is never null with a length of 0.
struct TAG_NODE_T {
    uint32_t tag = 0;        // dictionary row; 0 = unknown element
    uint32_t pooledSize = 0; // bytes taken from the tree's node pool by a read; 0: allocated alone
    TAG_NODE_T* parent = nullptr;
    TAG_NODE_T* firstChild = nullptr;
    TAG_NODE_T* nextSibling = nullptr;
    uint8_t* data = nullptr; // the tag's data size in bytes, or none
    uint8_t* text = nullptr; // element text or converted content, no terminating zero
    uint32_t textLength = 0;
};

// One row of the ID index.
struct TAG_ID_T {
    char identifier[kTagIdSize];
    uint32_t tag;
    TAG_NODE_T* node;
};

// One document with its dictionary, ID index and the state of its last read or write.
// Usable after TagTree_Init; a zero-initialised tree may safely be destroyed.
struct TAG_TREE {
    TAG_NODE_T* root = nullptr;
    TAG_TYPE_T* dictionary = nullptr; // rows ending with an empty name; row 0 is "UnknownTag"
    uint32_t dictionaryCount = 0;     // rows before the empty-name row
    uint32_t* tagSlots = nullptr;     // dictionary rows by a hash of their names; 0 = free slot
    uint32_t tagSlotMask = 0;         // slots - 1; the slot count is a power of two
    TAG_ID_T* idIndex = nullptr;      // sorted ascending by byte-wise identifier
    uint16_t idCount = 0;
    uint16_t idCapacity = 0;
    void* nodePool = nullptr;    // where a read's nodes are taken from; kept for the next read
    uint16_t* idSlots = nullptr; // index rows + 1 by a hash of their identifiers, made by a read;
    uint32_t idSlotMask = 0;     // none once the index changes. Slots - 1, a power of two - 1.
    uint32_t readChunk = kTagDefaultReadChunk;
    uint16_t nodeLimit = 0; // 0 = none
    bool stopAtFirstError = false;
    TAG_NODE_T* currentNode = nullptr; // the open element during a read
    uint16_t depth = 0;                // the nesting level during a write
    uint16_t totalNodesRead = 0;
    uint16_t nodesRead = 0;
    uint16_t nodesWritten = 0;
    uint16_t errorCount = 0;
    uint32_t errorCode = TAGTREE_OK;
    const char* errorText = nullptr;
    uint32_t parserErrorCode = 0;
    uint16_t parserErrorLine = 0;
    uint32_t unknownTags = 0;
    char firstOutputLine[kTagLineSize] = {};
    char offendingName[kTagLineSize] = {};
};

// The value types that every schema shares.
KVT_CORE_API extern const TAG_ENUM_T TagEnum_Boolean[];
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_Identifier;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_Text64;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_Text128;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_Double;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_U8Dec;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_U16Dec;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_U32Dec;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_U16DecPair;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_U32DecPair;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_U8Hex;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_U16Hex;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_U32Hex;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_Boolean;
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_U16DecRangeList;

// The declaration that a write prints first unless the tree says otherwise.
KVT_CORE_API extern const char kTagTreeDeclaration[];

// Tree life cycle and dictionary.
KVT_CORE_API void TagTree_Init(TAG_TREE* tree);
KVT_CORE_API bool TagTree_AddTagTable(TAG_TREE* tree, const TAG_TYPE_T* table);
KVT_CORE_API void TagTree_Destroy(TAG_TREE* tree);
KVT_CORE_API void TagTree_FreeNodes(TAG_TREE* tree);
// Dictionary row of a tag name, searched from row 1; 0 when none matches.
KVT_CORE_API uint32_t TagTree_FindTag(const TAG_TREE* tree, const char* tagName);

// Nodes.
KVT_CORE_API TAG_NODE_T* TagTree_NewNode(TAG_TREE* tree, const char* tagName, const void* data,
                                         const void* text, uint16_t textLength);
KVT_CORE_API bool TagTree_SetRoot(TAG_TREE* tree, TAG_NODE_T* node);
KVT_CORE_API TAG_NODE_T* TagTree_AddChild(TAG_TREE* tree, TAG_NODE_T* parent, TAG_NODE_T* node);
KVT_CORE_API TAG_NODE_T* TagTree_InsertFirstChild(TAG_TREE* tree, TAG_NODE_T* parent,
                                                  TAG_NODE_T* node);
KVT_CORE_API void TagTree_FreeNodeList(TAG_NODE_T* node);
KVT_CORE_API void TagTree_FreeNodeListInTree(TAG_TREE* tree, TAG_NODE_T* node);
KVT_CORE_API bool TagTree_GetNodeData(const TAG_TREE* tree, const TAG_NODE_T* node,
                                      const char* tagName, void* buffer, uint16_t size);
KVT_CORE_API bool TagTree_SetNodeData(TAG_TREE* tree, TAG_NODE_T* node, const char* tagName,
                                      const void* data, uint16_t size);
KVT_CORE_API bool TagTree_GetDataSize(const TAG_TREE* tree, const TAG_NODE_T* node, uint16_t* size);
KVT_CORE_API bool TagTree_GetAttribOffset(const TAG_TREE* tree, const TAG_NODE_T* node,
                                          const char* attribName, uint16_t* offset);
KVT_CORE_API bool TagTree_GetNodeText(const TAG_TREE* tree, const TAG_NODE_T* node,
                                      const uint8_t** text, uint16_t* length);
KVT_CORE_API bool TagTree_SetNodeText(TAG_TREE* tree, TAG_NODE_T* node, const void* bytes,
                                      uint16_t length);
KVT_CORE_API TAG_NODE_T* TagTree_GetFirstChild(const TAG_NODE_T* node);
KVT_CORE_API TAG_NODE_T* TagTree_GetParent(const TAG_NODE_T* node);
// name: kTagNameSize bytes or none; identifier: kTagIdSize bytes or none.
KVT_CORE_API bool TagTree_GetTagName(const TAG_TREE* tree, const TAG_NODE_T* node, char* name,
                                     char* identifier);
KVT_CORE_API TAG_NODE_T* TagTree_GetRoot(const TAG_TREE* tree);

// The ID index.
KVT_CORE_API TAG_NODE_T* TagTree_FindId(const TAG_TREE* tree, const char* identifier);
KVT_CORE_API bool TagTree_FindIdPosition(const TAG_TREE* tree, const char* identifier,
                                         uint16_t* position);

// Outcome of the last read or write, and settings of the next reads.
KVT_CORE_API bool TagTree_GetErrorInfo(const TAG_TREE* tree, uint32_t* code, uint16_t* line,
                                       const char** text);
KVT_CORE_API bool TagTree_GetBadTagName(const TAG_TREE* tree, char* buffer, std::size_t size);
KVT_CORE_API bool TagTree_GetNodesRead(const TAG_TREE* tree, uint16_t* count);
KVT_CORE_API bool TagTree_GetTotalNodesRead(const TAG_TREE* tree, uint16_t* count);
KVT_CORE_API bool TagTree_GetNodesWritten(const TAG_TREE* tree, uint16_t* count);
KVT_CORE_API void TagTree_SetNodeLimit(TAG_TREE* tree, uint16_t limit);
KVT_CORE_API void TagTree_SetReadChunk(TAG_TREE* tree, uint32_t chunk);
