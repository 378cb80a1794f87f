// A depth-first walk over a typed XML tree from a start node, with a depth limit, an optional
// tag filter and a flag per level telling that the walk has just come back up to it.
#pragma once

#include "KVT_Export.h"
#include "services/xml/TagTree.h"

#include <cstdint>

inline constexpr uint16_t kTagIterMaxDepth = 20;

struct TAG_ITER_T {
    bool done = true;
    TAG_TREE* tree = nullptr;
    TAG_NODE_T* start = nullptr;
    TAG_NODE_T* current = nullptr;
    uint32_t tagFilter = 0;                 // dictionary row, 0 = none
    uint16_t maxDepth = kTagIterMaxDepth;   // 1 to 20
    uint16_t depth = 0;                     // 0 at the start node
    bool cameUp[kTagIterMaxDepth + 1] = {}; // per level: just came back up from below
};

KVT_CORE_API void TagTreeIter_Init(TAG_ITER_T* iter, TAG_TREE* tree);
KVT_CORE_API void TagTreeIter_SetStart(TAG_ITER_T* iter, TAG_NODE_T* node);
KVT_CORE_API bool TagTreeIter_SetMaxDepth(TAG_ITER_T* iter, uint16_t maxDepth);
KVT_CORE_API bool TagTreeIter_GetMaxDepth(const TAG_ITER_T* iter, uint16_t* maxDepth);
KVT_CORE_API bool TagTreeIter_SetTagFilter(TAG_ITER_T* iter, const char* tagName);
KVT_CORE_API void TagTreeIter_First(TAG_ITER_T* iter);
KVT_CORE_API void TagTreeIter_Next(TAG_ITER_T* iter);
KVT_CORE_API void TagTreeIter_Step(TAG_ITER_T* iter);
KVT_CORE_API TAG_NODE_T* TagTreeIter_Current(const TAG_ITER_T* iter);
KVT_CORE_API bool TagTreeIter_IsDone(const TAG_ITER_T* iter);
KVT_CORE_API TAG_TREE* TagTreeIter_GetTree(const TAG_ITER_T* iter);
KVT_CORE_API bool TagTreeIter_Down(TAG_ITER_T* iter);
KVT_CORE_API bool TagTreeIter_NextSibling(TAG_ITER_T* iter);
KVT_CORE_API bool TagTreeIter_Up(TAG_ITER_T* iter);
KVT_CORE_API void TagTreeIter_Close(TAG_ITER_T* iter);

// The tree's first node of the tag in depth-first order (within the default depth); none when
// there is none or the dictionary does not know the tag.
KVT_CORE_API TAG_NODE_T* TagTreeIter_FindFirst(TAG_TREE* tree, const char* tagName);
