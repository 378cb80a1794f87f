// What the typed XML tree's node functions, value conversions, reader and writer share; not
// exported.
#pragma once

#include "services/xml/TagTree.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// A fixed name field (tag, attribute or symbolic name) as text, up to its zero or its end.
inline std::string_view TagTree_NameOf(const char (&name)[kTagNameSize]) {
    return {name, strnlen(name, kTagNameSize)};
}

inline bool TagTree_IsWordContent(uint32_t contentType) {
    return contentType >= TAG_CONTENT_HEX_WORDS_BE && contentType <= TAG_CONTENT_DEC_WORDS_LE;
}

// A zeroed node with a zeroed data block taken from the tree's node pool, for a read: the
// nodes of a read are many and all live until the tree's nodes are freed, when the pool is
// used again from its start. Nothing when memory is short.
TAG_NODE_T* TagTree_AllocPooledNode(TAG_TREE* tree, uint16_t dataSize);

// TagTree_FindTag for a name whose length is known.
uint32_t TagTree_FindTagNamed(const TAG_TREE* tree, std::string_view name);

// A zeroed node with a zeroed data block of that size in the same allocation (none for 0);
// TagTree_FreeChain frees it. Nothing when memory is short.
TAG_NODE_T* TagTree_AllocNode(uint16_t dataSize);

// A copy of the bytes, or none when memory is short.
uint8_t* TagTree_CopyBytes(const void* bytes, std::size_t length);

// The dictionary row of a node's tag; row 0 for a tag the dictionary does not hold.
const TAG_TYPE_T* TagTree_RowOf(const TAG_TREE* tree, const TAG_NODE_T* node);

// The node's identifier: the text of the first attribute of kind identifier in its data block.
bool TagTree_IdentifierOf(const TAG_TREE* tree, const TAG_NODE_T* node, std::string_view* id);

// TagTree_FindIdPosition for an identifier whose length is known, such as one that
// TagTree_IdentifierOf shows where it stands.
bool TagTree_FindIdPositionOf(const TAG_TREE* tree, std::string_view identifier,
                              uint16_t* position);

// Enters the node's identifier in the ID index; false on a duplicate or a full index.
bool TagTree_EnterId(TAG_TREE* tree, TAG_NODE_T* node);

// A read enters identifiers in document order: each is checked against the others by a hash
// and appended, and the rows are sorted once when the read ends, instead of moving the rows
// behind each new one. Begin needs an empty index; End sorts and hashes the rows.
void TagTree_BeginIdAppends(TAG_TREE* tree);
bool TagTree_AppendId(TAG_TREE* tree, TAG_NODE_T* node);
void TagTree_EndIdAppends(TAG_TREE* tree);

// Hashes the ID index's identifiers for look-ups that need not search the sorted rows; any
// change of the index drops the hash again.
void TagTree_HashIds(TAG_TREE* tree);

// Frees the node, its following siblings and all their descendants without recursion, taking
// their identifiers out of the tree's index when a tree is given.
void TagTree_FreeChain(TAG_TREE* tree, TAG_NODE_T* node);

// Counters of the tree stop at their largest value rather than wrap: a wrapped error count
// would report a failed read as a good one.
void TagTree_CountUp(uint16_t* counter);

// Records an error of a read or node operation: the code, and one more error.
void TagTree_RecordError(TAG_TREE* tree, uint32_t code);
