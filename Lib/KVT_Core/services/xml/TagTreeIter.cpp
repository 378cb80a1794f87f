/*
 * Walks a tree of tags depth first without recursion, keeping the whole position in the caller's
 * iterator. TagTreeIter_Step does the moving: to the first child, else to the next sibling, else
 * up until an ancestor has a next sibling. TagTreeIter_Next repeats it until the tag filter
 * matches. A flag per level keeps a parent's children from being entered again after a climb.
 * TagTreeIter_Init resets the iterator, so a start node, depth limit or filter is set after it.
 */
#include "services/xml/TagTreeIter.h"

#include <algorithm>
#include <iterator>

namespace {

void Restart(TAG_ITER_T* iter) {
    iter->current = iter->start;
    iter->depth = 0;
    iter->done = iter->start == nullptr;
    std::fill(std::begin(iter->cameUp), std::end(iter->cameUp), false);
}

bool MatchesFilter(const TAG_ITER_T* iter) {
    return iter->current != nullptr &&
           (iter->tagFilter == 0 || iter->current->tag == iter->tagFilter);
}

// Stays on the current node when it already matches. The filter does not prune: children of a node
// with another tag are still visited.
void StepToFilteredTag(TAG_ITER_T* iter) {
    while (!iter->done && !MatchesFilter(iter)) {
        TagTreeIter_Step(iter);
    }
}

// Climbs from the current node until an ancestor below the start has a next sibling.
void ClimbToNextSibling(TAG_ITER_T* iter) {
    // From depth 3, with no next sibling there or at the parent's depth 2, the loop runs twice and
    // lands on the next sibling at depth 1.
    TAG_NODE_T* node = iter->current;
    for (;;) {
        if (iter->depth == 0 || node->parent == nullptr) {
            iter->done = true;
            return;
        }
        --iter->depth;
        iter->cameUp[iter->depth] = true;
        if (iter->depth == 0) {
            iter->done = true;
            return;
        }
        node = node->parent;
        if (node->nextSibling != nullptr) {
            // The flag was set for the ancestor; its sibling on the same level has not been
            // entered yet, so its children must stay open to the next step.
            iter->cameUp[iter->depth] = false;
            iter->current = node->nextSibling;
            return;
        }
    }
}

} // namespace

void TagTreeIter_Init(TAG_ITER_T* iter, TAG_TREE* tree) {
    *iter = TAG_ITER_T{};
    iter->tree = tree;
    iter->start = tree != nullptr ? tree->root : nullptr;
    Restart(iter);
    iter->done = false;
}

void TagTreeIter_SetStart(TAG_ITER_T* iter, TAG_NODE_T* node) {
    if (node != nullptr) {
        iter->start = node;
        Restart(iter);
    }
    iter->done = false;
}

bool TagTreeIter_SetMaxDepth(TAG_ITER_T* iter, uint16_t maxDepth) {
    // The depth indexes cameUp, which has one entry more than the largest depth; a higher limit
    // would let a step write behind the array.
    if (maxDepth < 1 || maxDepth > kTagIterMaxDepth) {
        return false;
    }
    iter->maxDepth = maxDepth;
    return true;
}

bool TagTreeIter_GetMaxDepth(const TAG_ITER_T* iter, uint16_t* maxDepth) {
    if (maxDepth == nullptr) {
        return false;
    }
    *maxDepth = iter->maxDepth;
    return true;
}

bool TagTreeIter_SetTagFilter(TAG_ITER_T* iter, const char* tagName) {
    if (tagName == nullptr) {
        return false;
    }
    if (tagName[0] == '\0') {
        iter->tagFilter = 0;
        return true;
    }
    const uint32_t tag = TagTree_FindTag(iter->tree, tagName);
    // An unknown name leaves the earlier filter in force, because row 0 would mean no filter.
    if (tag == 0) {
        return false;
    }
    iter->tagFilter = tag;
    return true;
}

void TagTreeIter_First(TAG_ITER_T* iter) {
    Restart(iter);
    StepToFilteredTag(iter);
}

void TagTreeIter_Next(TAG_ITER_T* iter) {
    TagTreeIter_Step(iter);
    StepToFilteredTag(iter);
}

void TagTreeIter_Step(TAG_ITER_T* iter) {
    if (iter->done) {
        return;
    }
    TAG_NODE_T* node = iter->current;
    if (node == nullptr) {
        iter->done = true;
        return;
    }
    // A node at the depth limit is treated as a leaf. Without the cameUp test, a step after
    // TagTreeIter_Up would enter the same children again.
    if (!iter->cameUp[iter->depth] && node->firstChild != nullptr && iter->depth < iter->maxDepth) {
        ++iter->depth;
        iter->cameUp[iter->depth] = false;
        iter->current = node->firstChild;
        return;
    }
    if (node->nextSibling != nullptr) {
        // The start node's siblings are not part of the walk.
        if (iter->depth == 0) {
            iter->done = true;
            return;
        }
        iter->cameUp[iter->depth] = false;
        iter->current = node->nextSibling;
        return;
    }
    ClimbToNextSibling(iter);
}

TAG_NODE_T* TagTreeIter_Current(const TAG_ITER_T* iter) {
    return iter->done ? nullptr : iter->current;
}

bool TagTreeIter_IsDone(const TAG_ITER_T* iter) {
    return iter->done;
}

TAG_TREE* TagTreeIter_GetTree(const TAG_ITER_T* iter) {
    return iter->tree;
}

bool TagTreeIter_Down(TAG_ITER_T* iter) {
    if (iter->done || iter->current == nullptr || iter->current->firstChild == nullptr ||
        iter->depth >= iter->maxDepth) {
        return false;
    }
    ++iter->depth;
    iter->cameUp[iter->depth] = false;
    iter->current = iter->current->firstChild;
    return true;
}

bool TagTreeIter_NextSibling(TAG_ITER_T* iter) {
    // Running out of siblings ends the walk, whereas a failed Down or Up leaves it as it was.
    if (iter->done || iter->current == nullptr || iter->current->nextSibling == nullptr) {
        iter->done = true;
        return false;
    }
    iter->current = iter->current->nextSibling;
    return true;
}

bool TagTreeIter_Up(TAG_ITER_T* iter) {
    if (iter->done || iter->depth == 0 || iter->current == nullptr ||
        iter->current->parent == nullptr) {
        return false;
    }
    --iter->depth;
    iter->cameUp[iter->depth] = true;
    iter->current = iter->current->parent;
    return true;
}

void TagTreeIter_Close(TAG_ITER_T* iter) {
    // The current node is not cleared, but done makes TagTreeIter_Current return null from here
    // on.
    iter->done = true;
    iter->tree = nullptr;
    iter->start = nullptr;
}

TAG_NODE_T* TagTreeIter_FindFirst(TAG_TREE* tree, const char* tagName) {
    // A filter on a tag the dictionary lacks is refused and would leave the walk unfiltered.
    if (tree == nullptr || TagTree_FindTag(tree, tagName) == 0) {
        return nullptr;
    }
    TAG_ITER_T iter;
    TagTreeIter_Init(&iter, tree);
    TagTreeIter_SetTagFilter(&iter, tagName);
    TagTreeIter_First(&iter);
    return TagTreeIter_Current(&iter);
}
