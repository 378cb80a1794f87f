/*
 * Builds, searches and frees trees of typed nodes, where a node's tag is a row number in the
 * tree's dictionary and that row fixes the size and layout of its data block. TagTree_Init comes
 * first, then the tag tables are added, then nodes are made detached and linked. Linking a node
 * enters its identifier into a sorted index shared by the look-ups, and freeing it through its
 * tree takes the row out. A bulk load brackets TagTree_AppendId between TagTree_BeginIdAppends and
 * TagTree_EndIdAppends; in between, the rows may stand in arrival order, which the binary search
 * cannot use. Hash slots over tags and identifiers speed the searches up, and each has a slower
 * search to fall back on.
 */
#include "services/xml/TagTree.h"

#include "services/xml/TagTreePrivate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVT_TAGTREE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KVT_TAGTREE_ASAN)
#define KVT_TAGTREE_ASAN 1
#endif
#ifdef KVT_TAGTREE_ASAN
#include <sanitizer/asan_interface.h>
// Pooled nodes that are freed stay poisoned until the pool is used again, so that a use after
// free is still found.
#define KVT_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KVT_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
// The arguments are still named here, so a variable that serves just for poisoning, such as the
// loop variable of NodePool::Restart, does not count as unused.
#define KVT_POISON(address, size) ((void)(address), (void)(size))
#define KVT_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

const char kTagTreeDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

const TAG_ENUM_T TagEnum_Boolean[] = {
    {"false", 0}, {"False", 0}, {"FALSE", 0}, {"true", 1}, {"True", 1}, {"TRUE", 1}, {"", 0},
};

// Each row: kind, range, list capacity, radix, name table, flag set.
const TAG_VALTYPE_T TagValType_Identifier = {TAG_KIND_ID, 0, 0, 0, nullptr, 0};
const TAG_VALTYPE_T TagValType_Text64 = {TAG_KIND_TEXT64, 0, 0, 0, nullptr, 0};
const TAG_VALTYPE_T TagValType_Text128 = {TAG_KIND_TEXT128, 0, 0, 0, nullptr, 0};
const TAG_VALTYPE_T TagValType_Double = {TAG_KIND_DOUBLE, 0, 0, 10, nullptr, 0};
const TAG_VALTYPE_T TagValType_U8Dec = {TAG_KIND_U8, 0, 0, 10, nullptr, 0};
const TAG_VALTYPE_T TagValType_U16Dec = {TAG_KIND_U16, 0, 0, 10, nullptr, 0};
const TAG_VALTYPE_T TagValType_U32Dec = {TAG_KIND_U32, 0, 0, 10, nullptr, 0};
const TAG_VALTYPE_T TagValType_U16DecPair = {TAG_KIND_U16, 1, 0, 10, nullptr, 0};
const TAG_VALTYPE_T TagValType_U32DecPair = {TAG_KIND_U32, 1, 0, 10, nullptr, 0};
const TAG_VALTYPE_T TagValType_U8Hex = {TAG_KIND_U8, 0, 0, 16, nullptr, 0};
const TAG_VALTYPE_T TagValType_U16Hex = {TAG_KIND_U16, 0, 0, 16, nullptr, 0};
const TAG_VALTYPE_T TagValType_U32Hex = {TAG_KIND_U32, 0, 0, 16, nullptr, 0};
const TAG_VALTYPE_T TagValType_Boolean = {TAG_KIND_U16, 0, 0, 0, TagEnum_Boolean, 0};
const TAG_VALTYPE_T TagValType_U16DecRangeList = {TAG_KIND_U16, 1, 8, 10, nullptr, 0};

namespace {

// Row 0 of every dictionary, which is why tag number 0 can also mean "not found". TagTree_RowOf
// hands it out for nodes without a valid row; its zero data size and missing attributes keep
// callers from touching such a node's data.
const TAG_TYPE_T kUnknownTagRow = {"UnknownTag", 0, nullptr, TAG_CONTENT_NONE};
// The last byte of an identifier field is kept for the closing zero, so longer text is cut to this
// length.
constexpr std::size_t kIdTextMax = kTagIdSize - 1;

// A node of word content always holds whole words.
bool TextFitsTag(const TAG_TYPE_T* row, uint32_t length) {
    return !TagTree_IsWordContent(row->contentType) || length % 2 == 0;
}

// The table must end with a row whose name is empty; the count has no other stop.
uint32_t CountRows(const TAG_TYPE_T* table) {
    uint32_t count = 0;
    while (table[count].name[0] != '\0') {
        ++count;
    }
    return count;
}

// A fresh dictionary of the built-in row and the rows of the table (none for no table).
TAG_TYPE_T* BuildDictionary(const TAG_TYPE_T* old, uint32_t oldCount, const TAG_TYPE_T* table,
                            uint32_t* count) {
    // Old rows keep their positions and new ones follow, so tag numbers stored in existing nodes
    // stay valid. The rows are copied but their attribute lists are just pointed to, so those
    // lists must outlive the tree.
    const TAG_TYPE_T* base = old != nullptr ? old : &kUnknownTagRow;
    const uint32_t baseCount = old != nullptr ? oldCount : 1;
    const uint32_t added = table != nullptr ? CountRows(table) : 0;
    // One zeroed row is kept behind the counted ones, giving the dictionary an empty-named end
    // like a table's. One old row and a table of three make five allocated rows and a count of 4.
    TAG_TYPE_T* rows = new (std::nothrow) TAG_TYPE_T[baseCount + added + 1]();
    if (rows == nullptr) {
        return nullptr;
    }
    std::copy(base, base + baseCount, rows);
    if (added != 0) {
        std::copy(table, table + added, rows + baseCount);
    }
    *count = baseCount + added;
    return rows;
}

// Blocks of memory handed out front to back; used again from the front once every node taken
// from them is freed.
struct NodePool {
    // The smallest block. A node with a 65535-byte data block exceeds it once its own struct is
    // added, so Take gives such a node a block of its exact rounded size.
    static constexpr std::size_t kBlockSize = 64 * 1024;
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size;
    };
    std::vector<Block> blocks;
    std::size_t current = 0; // the block being handed out
    std::size_t used = 0;    // bytes of it handed out

    // Returns null when a new block is needed and memory is short. The bytes belong to the pool
    // and are not returned one by one.
    void* Take(std::size_t size) {
        // Rounded up so that the next node also starts at an address fit for any ordinary type.
        // With an alignment of 16, a request of 41 bytes takes 48.
        size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        // A block without enough room is left behind with its tail unused, and smaller requests do
        // not return to it before Restart. After a restart this loop can also pass whole blocks
        // that are too small for a large node.
        while (current < blocks.size() && used + size > blocks[current].size) {
            ++current;
            used = 0;
        }
        if (current == blocks.size()) {
            const std::size_t blockSize = std::max(kBlockSize, size);
            unsigned char* bytes = new (std::nothrow) unsigned char[blockSize];
            if (bytes == nullptr) {
                return nullptr;
            }
            KVT_POISON(bytes, blockSize);
            blocks.push_back(Block{std::unique_ptr<unsigned char[]>(bytes), blockSize});
            used = 0;
        }
        unsigned char* taken = blocks[current].bytes.get() + used;
        used += size;
        KVT_UNPOISON(taken, size);
        return taken;
    }

    // Keeps the blocks for the next read instead of giving them back. Every node taken from the
    // pool must be freed before, since their memory is handed out again from the first byte.
    void Restart() {
        for (const Block& block : blocks) {
            KVT_POISON(block.bytes.get(), block.size);
        }
        current = 0;
        used = 0;
    }

    ~NodePool() {
        // This body runs before the member vector is destroyed, so the bytes are unpoisoned by the
        // time the allocator gets them back.
        for (const Block& block : blocks) {
            KVT_UNPOISON(block.bytes.get(), block.size);
        }
    }
};

// The tree holds the pool without its type, so the cast is what makes delete run NodePool's
// destructor. The pool's nodes must be freed first, because FreeNode still reads and poisons their
// memory.
void DestroyNodePool(TAG_TREE* tree) {
    delete static_cast<NodePool*>(tree->nodePool);
    tree->nodePool = nullptr;
}

// Where the data block lies when it was allocated with its node.
const uint8_t* InlineDataOf(const TAG_NODE_T* node) {
    return reinterpret_cast<const uint8_t*>(node + 1);
}

void FreeNode(TAG_NODE_T* node) {
    // A data block that lies behind its node goes with the node's storage; one that was allocated
    // apart is deleted here. A node without data takes this branch too, and deleting null does
    // nothing.
    if (node->data != InlineDataOf(node)) {
        delete[] node->data;
    }
    delete[] node->text;
    // Read before the destructor ends the node's life. Zero marks a node with storage of its own;
    // a pooled node's bytes wait for the pool's restart.
    const uint32_t pooledSize = node->pooledSize;
    node->~TAG_NODE_T();
    if (pooledSize != 0) {
        KVT_POISON(node, pooledSize);
        return;
    }
    ::operator delete(node);
}

// FNV-1a over the name's bytes: tag names differ mostly in their middle and end.
uint32_t HashName(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

// Rebuilds the name slots from the dictionary. A name that occurs twice keeps its first row,
// as the search from row 1 finds it. Without slots (memory short) names are searched row by row.
void BuildTagSlots(TAG_TREE* tree) {
    delete[] tree->tagSlots;
    tree->tagSlots = nullptr;
    tree->tagSlotMask = 0;
    if (tree->dictionary == nullptr) {
        return;
    }
    // A power of two, so that masking with size - 1 replaces a division, and at least twice the
    // row count, so that probing meets an empty slot. Twenty rows ask for 40 and get 64.
    uint32_t size = 16;
    while (size < tree->dictionaryCount * 2) {
        size *= 2;
    }
    uint32_t* slots = new (std::nothrow) uint32_t[size]();
    if (slots == nullptr) {
        return;
    }
    // Row 0 is left out because a slot value of 0 means empty. The built-in name is therefore not
    // found by a name search.
    for (uint32_t row = 1; row < tree->dictionaryCount; ++row) {
        const std::string_view name = TagTree_NameOf(tree->dictionary[row].name);
        uint32_t slot = HashName(name) & (size - 1);
        // Stops at an empty slot or at the same name. In the second case the slot is left alone,
        // which keeps the first of two equal names.
        while (slots[slot] != 0 && TagTree_NameOf(tree->dictionary[slots[slot]].name) != name) {
            slot = (slot + 1) & (size - 1);
        }
        if (slots[slot] == 0) {
            slots[slot] = row;
        }
    }
    tree->tagSlots = slots;
    tree->tagSlotMask = size - 1;
}

uint32_t FindTagBySlots(const TAG_TREE* tree, std::string_view wanted) {
    // Ends at an empty slot, which exists because at most half the slots are filled. A name that
    // is present lies before the first empty slot of its run.
    for (uint32_t slot = HashName(wanted) & tree->tagSlotMask; tree->tagSlots[slot] != 0;
         slot = (slot + 1) & tree->tagSlotMask) {
        const uint32_t row = tree->tagSlots[slot];
        if (TagTree_NameOf(tree->dictionary[row].name) == wanted) {
            return row;
        }
    }
    return 0;
}

uint32_t FindTagByRows(const TAG_TREE* tree, std::string_view wanted) {
    for (uint32_t row = 1; row < tree->dictionaryCount; ++row) {
        if (TagTree_NameOf(tree->dictionary[row].name) == wanted) {
            return row;
        }
    }
    return 0;
}

// Slots store row positions, so inserting, removing or sorting rows makes them stale. Without them
// FindIdRow searches the sorted rows until TagTree_HashIds builds new ones.
void DropIdSlots(TAG_TREE* tree) {
    delete[] tree->idSlots;
    tree->idSlots = nullptr;
    tree->idSlotMask = 0;
}

void RemoveId(TAG_TREE* tree, const TAG_NODE_T* node) {
    // Found by node, not by text: a node refused as a duplicate shares its text with the node
    // that holds the row, and a data block changed after linking no longer shows the row's text.
    for (uint16_t row = 0; row < tree->idCount; ++row) {
        if (tree->idIndex[row].node == node) {
            // The later rows move down by one, which keeps the order that the binary search relies
            // on.
            std::copy(tree->idIndex + row + 1, tree->idIndex + tree->idCount, tree->idIndex + row);
            --tree->idCount;
            DropIdSlots(tree);
            return;
        }
    }
}

// Makes room for more rows, or returns false with the index unchanged. Callers grow when idCount +
// 1 reaches the capacity, so one row stays spare and at most kTagIdCapacityMax - 1 identifiers
// fit. Identifier slots survive this step because they hold positions, not addresses.
bool GrowIdIndex(TAG_TREE* tree) {
    if (tree->idCapacity >= kTagIdCapacityMax - 1) {
        return false;
    }
    // Doubling rather than a fixed step: at a fixed step the rows of a definition with nearly a
    // thousand identifiers were copied, and new rows zeroed, nine times in each read.
    const uint16_t capacity = static_cast<uint16_t>(std::min<uint32_t>(
        kTagIdCapacityMax, std::max<uint32_t>(kTagIdGrowth, uint32_t{tree->idCapacity} * 2)));
    TAG_ID_T* rows = new (std::nothrow) TAG_ID_T[capacity]();
    if (rows == nullptr) {
        return false;
    }
    std::copy(tree->idIndex, tree->idIndex + tree->idCount, rows);
    delete[] tree->idIndex;
    tree->idIndex = rows;
    tree->idCapacity = capacity;
    return true;
}

// The row's identifier against another, byte-wise as unsigned characters, without measuring
// the row's text first: the look-ups of a build compare against many rows each. A row's text
// always ends with a zero within its field.
int CompareId(const TAG_ID_T& row, std::string_view id) {
    // The view need not end with a zero, so the comparison is bounded by its length. For a row
    // "AB12" and the identifier "AB", the two characters agree and the row's next one makes it the
    // greater; for a row "A", the row's closing zero already makes it the smaller.
    const std::size_t length = std::min(id.size(), kTagIdSize);
    const int order = std::strncmp(row.identifier, id.data(), length);
    if (order != 0 || length == kTagIdSize) {
        return order;
    }
    return row.identifier[length] != '\0' ? 1 : 0;
}

// Position of the first row not less than the identifier.
uint16_t LowerBound(const TAG_TREE* tree, std::string_view id) {
    // Needs the rows in sorted order. Returns idCount when every row is less, so callers check the
    // position before they read the row.
    const TAG_ID_T* begin = tree->idIndex;
    const TAG_ID_T* found = std::lower_bound(
        begin, begin + tree->idCount, id,
        [](const TAG_ID_T& row, std::string_view wanted) { return CompareId(row, wanted) < 0; });
    return static_cast<uint16_t>(found - tree->idIndex);
}

// Row index of the identifier, or -1.
int FindIdRow(const TAG_TREE* tree, std::string_view id) {
    if (tree == nullptr || tree->idIndex == nullptr) {
        return -1;
    }
    // Existing slots cover every row, so a miss here is final and needs no second search.
    if (tree->idSlots != nullptr) {
        for (uint32_t slot = HashName(id) & tree->idSlotMask; tree->idSlots[slot] != 0;
             slot = (slot + 1) & tree->idSlotMask) {
            // Slots hold the row number plus one, as 0 marks an empty slot.
            const uint16_t row = static_cast<uint16_t>(tree->idSlots[slot] - 1);
            if (CompareId(tree->idIndex[row], id) == 0) {
                return row;
            }
        }
        return -1;
    }
    const uint16_t row = LowerBound(tree, id);
    if (row < tree->idCount && CompareId(tree->idIndex[row], id) == 0) {
        return row;
    }
    return -1;
}

int FindIdRow(const TAG_TREE* tree, const char* identifier) {
    return identifier != nullptr ? FindIdRow(tree, std::string_view(identifier)) : -1;
}

const TAG_ATTRIB_T* FindAttrib(const TAG_TYPE_T* row, const char* name) {
    if (row->attribs == nullptr || name == nullptr) {
        return nullptr;
    }
    // The builder asks for offsets by name throughout a build: a name is compared where it
    // stands, its first character ruling most rows out.
    for (const TAG_ATTRIB_T* attrib = row->attribs; attrib->valType != nullptr; ++attrib) {
        // Neither name is measured first. A row "ID" against the wanted "IDRef" stops at index 2,
        // where the row's name has ended but the wanted one has not, so it is no match.
        std::size_t index = 0;
        while (index < kTagNameSize && attrib->name[index] != '\0' &&
               attrib->name[index] == name[index]) {
            ++index;
        }
        // Equal when the row's name ended (or filled its field) where the wanted one ends.
        if ((index == kTagNameSize || attrib->name[index] == '\0') && name[index] == '\0') {
            return attrib;
        }
    }
    return nullptr;
}

// Whether the node is of the named tag; no name passes.
bool TagMatches(const TAG_TREE* tree, const TAG_NODE_T* node, const char* tagName) {
    if (tagName == nullptr) {
        return true;
    }
    const uint32_t tag = TagTree_FindTag(tree, tagName);
    // A name missing from the dictionary matches no node, not even one whose own tag is 0.
    return tag != 0 && node->tag == tag;
}

// Takes ownership of the node once the three pointers are given: it is either linked or, when its
// identifier is a duplicate or the index cannot grow, freed with everything below it, and the
// caller must drop its pointer. With a null argument nothing is freed.
TAG_NODE_T* LinkChild(TAG_TREE* tree, TAG_NODE_T* parent, TAG_NODE_T* node, bool first) {
    if (tree == nullptr || parent == nullptr || node == nullptr) {
        return nullptr;
    }
    // Done before any link is set, so a refused node was never reachable from the parent. Just
    // this node is entered; its descendants entered when they were linked.
    if (!TagTree_EnterId(tree, node)) {
        // Descendants linked below the refused node entered the index then; their rows must go
        // with them. The refused node's own row, if its text is there, belongs to another node.
        TagTree_FreeChain(tree, node);
        return nullptr;
    }
    node->parent = parent;
    if (first) {
        node->nextSibling = parent->firstChild;
        parent->firstChild = node;
    } else if (parent->firstChild == nullptr) {
        parent->firstChild = node;
    } else {
        // Each append walks the whole sibling list, so long lists are cheaper to build by
        // inserting at the front in reverse order.
        TAG_NODE_T* last = parent->firstChild;
        while (last->nextSibling != nullptr) {
            last = last->nextSibling;
        }
        last->nextSibling = node;
    }
    return node;
}

// Frees the node, its later siblings and all their descendants.
void FreeListFrom(TAG_TREE* tree, TAG_NODE_T* node) {
    if (node == nullptr) {
        return;
    }
    if (node->parent != nullptr) {
        // A list can be freed from its first child alone. From a later one, the sibling before it
        // would be left pointing at freed memory, so the call does nothing.
        if (node->parent->firstChild != node) {
            return;
        }
        node->parent->firstChild = nullptr;
    }
    if (tree != nullptr && tree->root == node) {
        tree->root = nullptr;
    }
    TagTree_FreeChain(tree, node);
}

} // namespace

// Node and data block share one allocation, which lets FreeNode recognise the block by its
// address. The node comes back detached, with zeroed data, or null when memory is short; a size of
// 0 gives it no data block.
TAG_NODE_T* TagTree_AllocNode(uint16_t dataSize) {
    void* storage = ::operator new(sizeof(TAG_NODE_T) + dataSize, std::nothrow);
    if (storage == nullptr) {
        return nullptr;
    }
    auto* node = new (storage) TAG_NODE_T{};
    if (dataSize != 0) {
        node->data = reinterpret_cast<uint8_t*>(node + 1);
        std::memset(node->data, 0, dataSize);
    }
    return node;
}

// The pool is made on first use. A node from here lives no longer than the next TagTree_FreeNodes,
// which lets the pool hand its bytes out again.
TAG_NODE_T* TagTree_AllocPooledNode(TAG_TREE* tree, uint16_t dataSize) {
    if (tree->nodePool == nullptr) {
        tree->nodePool = new (std::nothrow) NodePool;
        if (tree->nodePool == nullptr) {
            return nullptr;
        }
    }
    const std::size_t size = sizeof(TAG_NODE_T) + dataSize;
    void* storage = static_cast<NodePool*>(tree->nodePool)->Take(size);
    if (storage == nullptr) {
        return nullptr;
    }
    auto* node = new (storage) TAG_NODE_T{};
    // Tells FreeNode not to give the storage to operator delete, and how many bytes to poison.
    node->pooledSize = static_cast<uint32_t>(size);
    if (dataSize != 0) {
        node->data = reinterpret_cast<uint8_t*>(node + 1);
        std::memset(node->data, 0, dataSize);
    }
    return node;
}

// The copy belongs to the caller and is released with delete[], as FreeNode does for a node's
// text. Null means memory was short.
uint8_t* TagTree_CopyBytes(const void* bytes, std::size_t length) {
    uint8_t* copy = new (std::nothrow) uint8_t[length];
    if (copy != nullptr) {
        std::memcpy(copy, bytes, length);
    }
    return copy;
}

// Never returns null. With no dictionary, or a tag beyond its end, the built-in row stands in and
// the node counts as having no data.
const TAG_TYPE_T* TagTree_RowOf(const TAG_TREE* tree, const TAG_NODE_T* node) {
    if (tree == nullptr || tree->dictionary == nullptr || node->tag >= tree->dictionaryCount) {
        return &kUnknownTagRow;
    }
    return &tree->dictionary[node->tag];
}

bool TagTree_IdentifierOf(const TAG_TREE* tree, const TAG_NODE_T* node, std::string_view* id) {
    if (node == nullptr || node->data == nullptr) {
        return false;
    }
    const TAG_TYPE_T* row = TagTree_RowOf(tree, node);
    if (row->attribs == nullptr) {
        return false;
    }
    for (const TAG_ATTRIB_T* attrib = row->attribs; attrib->valType != nullptr; ++attrib) {
        // The first identifier attribute of the row decides; later ones are not looked at.
        if (attrib->valType->kind == TAG_KIND_ID) {
            // The whole field must lie inside the data block: at offset 4 the row needs at least 4
            // + kTagIdSize bytes. Otherwise the node is treated as having no identifier.
            if (attrib->offset + kTagIdSize > row->dataSize) {
                return false;
            }
            // The view handed back points into the node's own data, so it is good until that data
            // changes or the node is freed.
            const char* text = reinterpret_cast<const char*>(node->data + attrib->offset);
            *id = std::string_view(text, strnlen(text, kIdTextMax));
            return true;
        }
    }
    return false;
}

// True also for a node without an identifier, which needs no row. False for a duplicate or a full
// index, with the rows as they were. An empty identifier counts like any other, so a second node
// with one is refused.
bool TagTree_EnterId(TAG_TREE* tree, TAG_NODE_T* node) {
    std::string_view id;
    if (!TagTree_IdentifierOf(tree, node, &id)) {
        return true;
    }
    const uint16_t position = LowerBound(tree, id);
    if (position < tree->idCount && CompareId(tree->idIndex[position], id) == 0) {
        return false;
    }
    if (tree->idCount + 1 >= tree->idCapacity && !GrowIdIndex(tree)) {
        return false;
    }
    DropIdSlots(tree);
    // The ranges overlap, so the last row has to move first. Entering B into A, C, D moves D to
    // position 3 and C to 2, then B takes position 1.
    std::copy_backward(tree->idIndex + position, tree->idIndex + tree->idCount,
                       tree->idIndex + tree->idCount + 1);
    TAG_ID_T& row = tree->idIndex[position];
    // The field still holds the row that was moved up. Clearing it also supplies the closing zero,
    // since the text is at most kIdTextMax bytes.
    std::memset(row.identifier, 0, sizeof row.identifier);
    std::memcpy(row.identifier, id.data(), id.size());
    row.tag = node->tag;
    row.node = node;
    ++tree->idCount;
    return true;
}

// Frees the node, its later siblings and everything below them. Pointers to the node from a parent
// or the root are the caller's to clear. A null tree leaves the identifier index alone.
void TagTree_FreeChain(TAG_TREE* tree, TAG_NODE_T* node) {
    // Each node's children are spliced in after it, so the whole forest becomes one sibling
    // list that is walked without recursion or extra memory.
    while (node != nullptr) {
        if (node->firstChild != nullptr) {
            TAG_NODE_T* lastChild = node->firstChild;
            while (lastChild->nextSibling != nullptr) {
                lastChild = lastChild->nextSibling;
            }
            // The children go between the node and its next sibling. A with child B and sibling C
            // becomes the list A, B, C, and B's own children are spliced in when B's turn comes.
            lastChild->nextSibling = node->nextSibling;
            node->nextSibling = node->firstChild;
            node->firstChild = nullptr;
        }
        // Read before the node is freed, as the link dies with it.
        TAG_NODE_T* next = node->nextSibling;
        if (tree != nullptr && tree->idCount != 0) {
            RemoveId(tree, node);
        }
        FreeNode(node);
        node = next;
    }
}

// Stops at 65535 rather than wrapping to 0, so a very large count never looks like none.
void TagTree_CountUp(uint16_t* counter) {
    if (*counter != UINT16_MAX) {
        ++*counter;
    }
}

// The latest code replaces the earlier one; the count shows how many there were.
void TagTree_RecordError(TAG_TREE* tree, uint32_t code) {
    tree->errorCode = code;
    TagTree_CountUp(&tree->errorCount);
}

// Overwrites the struct without freeing what it held, so it is for a new tree or one already
// destroyed.
void TagTree_Init(TAG_TREE* tree) {
    if (tree == nullptr) {
        return;
    }
    *tree = TAG_TREE{};
    std::memcpy(tree->firstOutputLine, kTagTreeDeclaration, sizeof kTagTreeDeclaration);
    // When memory is short the dictionary stays null and no tag is found. A later
    // TagTree_AddTagTable then starts again from the built-in row.
    tree->dictionary = BuildDictionary(nullptr, 0, nullptr, &tree->dictionaryCount);
    BuildTagSlots(tree);
}

bool TagTree_AddTagTable(TAG_TREE* tree, const TAG_TYPE_T* table) {
    if (tree == nullptr || table == nullptr) {
        return false;
    }
    uint32_t count = 0;
    // The new rows are built from the old ones, which must live until this returns. If it fails,
    // the old dictionary is deleted all the same: the tree has no tags left and its nodes read as
    // the built-in row.
    TAG_TYPE_T* rows = BuildDictionary(tree->dictionary, tree->dictionaryCount, table, &count);
    delete[] tree->dictionary;
    tree->dictionary = rows;
    tree->dictionaryCount = rows != nullptr ? count : 0;
    BuildTagSlots(tree);
    return rows != nullptr;
}

void TagTree_Destroy(TAG_TREE* tree) {
    if (tree == nullptr) {
        return;
    }
    // The nodes go before the pool, because pooled nodes lie in its blocks and may own text
    // allocated apart. The tree struct itself stays the caller's, and with the pointers cleared a
    // second call does nothing.
    TagTree_FreeNodes(tree);
    DropIdSlots(tree);
    DestroyNodePool(tree);
    delete[] tree->idIndex;
    delete[] tree->dictionary;
    delete[] tree->tagSlots;
    tree->tagSlots = nullptr;
    tree->tagSlotMask = 0;
    tree->idIndex = nullptr;
    tree->idCount = 0;
    tree->idCapacity = 0;
    tree->dictionary = nullptr;
    tree->dictionaryCount = 0;
}

// Empties the tree for another read. The dictionary, the index's row memory and the pool's blocks
// are kept for reuse.
void TagTree_FreeNodes(TAG_TREE* tree) {
    if (tree == nullptr) {
        return;
    }
    // Every indexed node belongs to the tree, so freeing them all empties the index at once.
    TagTree_FreeChain(nullptr, tree->root);
    tree->root = nullptr;
    tree->currentNode = nullptr;
    tree->idCount = 0;
    DropIdSlots(tree);
    // Every node a read took from the pool belonged to the tree's nodes, freed now.
    if (tree->nodePool != nullptr) {
        static_cast<NodePool*>(tree->nodePool)->Restart();
    }
}

void TagTree_BeginIdAppends(TAG_TREE* tree) {
    DropIdSlots(tree);
    // With rows already present no slots are made, and TagTree_AppendId then enters each
    // identifier in sorted position instead. The same happens when the slots cannot be allocated.
    if (tree->idCount != 0) {
        return;
    }
    // Room for every identifier the index can hold at half load, so appends never rehash.
    uint32_t size = 16;
    while (size < uint32_t{kTagIdCapacityMax} * 2) {
        size *= 2;
    }
    tree->idSlots = new (std::nothrow) uint16_t[size]();
    tree->idSlotMask = tree->idSlots != nullptr ? size - 1 : 0;
}

bool TagTree_AppendId(TAG_TREE* tree, TAG_NODE_T* node) {
    if (tree->idSlots == nullptr) {
        return TagTree_EnterId(tree, node);
    }
    std::string_view id;
    if (!TagTree_IdentifierOf(tree, node, &id)) {
        return true;
    }
    // After the loop this is the first empty slot of the probe run, where the new row is recorded
    // below.
    uint32_t slot = HashName(id) & tree->idSlotMask;
    for (; tree->idSlots[slot] != 0; slot = (slot + 1) & tree->idSlotMask) {
        if (CompareId(tree->idIndex[tree->idSlots[slot] - 1], id) == 0) {
            return false;
        }
    }
    if (tree->idCount + 1 >= tree->idCapacity && !GrowIdIndex(tree)) {
        return false;
    }
    // Added at the end whatever its order, which spares moving the later rows for each identifier;
    // TagTree_EndIdAppends sorts them once.
    TAG_ID_T& row = tree->idIndex[tree->idCount];
    std::memset(row.identifier, 0, sizeof row.identifier);
    std::memcpy(row.identifier, id.data(), id.size());
    row.tag = node->tag;
    row.node = node;
    ++tree->idCount;
    // The raised count is the new row's number plus one: the first identifier sits in row 0 and is
    // stored as 1.
    tree->idSlots[slot] = tree->idCount;
    return true;
}

void TagTree_EndIdAppends(TAG_TREE* tree) {
    // This must run before anything relies on the binary search. The order is the one CompareId
    // uses. Sorting moves the rows, so the slots filled during the appends are replaced
    // afterwards.
    std::sort(tree->idIndex, tree->idIndex + tree->idCount,
              [](const TAG_ID_T& one, const TAG_ID_T& other) {
                  return std::strncmp(one.identifier, other.identifier, kTagIdSize) < 0;
              });
    TagTree_HashIds(tree);
}

void TagTree_HashIds(TAG_TREE* tree) {
    DropIdSlots(tree);
    if (tree->idCount == 0) {
        return;
    }
    // At least twice the number of rows, as for the tag slots: 100 identifiers need 200 and get
    // 256.
    uint32_t size = 16;
    while (size < uint32_t{tree->idCount} * 2) {
        size *= 2;
    }
    uint16_t* slots = new (std::nothrow) uint16_t[size]();
    if (slots == nullptr) {
        return; // look-ups search the sorted rows
    }
    for (uint16_t row = 0; row < tree->idCount; ++row) {
        const char* text = tree->idIndex[row].identifier;
        uint32_t slot = HashName({text, strnlen(text, kTagIdSize)}) & (size - 1);
        // No texts are compared, because duplicates were refused when the rows were entered.
        while (slots[slot] != 0) {
            slot = (slot + 1) & (size - 1);
        }
        slots[slot] = static_cast<uint16_t>(row + 1);
    }
    tree->idSlots = slots;
    tree->idSlotMask = size - 1;
}

uint32_t TagTree_FindTag(const TAG_TREE* tree, const char* tagName) {
    if (tree == nullptr || tree->dictionary == nullptr || tagName == nullptr) {
        return 0;
    }
    return TagTree_FindTagNamed(tree, tagName);
}

uint32_t TagTree_FindTagNamed(const TAG_TREE* tree, std::string_view name) {
    // Every element of a read and every filter of an iteration is looked up here.
    if (tree == nullptr || tree->dictionary == nullptr) {
        return 0;
    }
    return tree->tagSlots != nullptr ? FindTagBySlots(tree, name) : FindTagByRows(tree, name);
}

TAG_NODE_T* TagTree_NewNode(TAG_TREE* tree, const char* tagName, const void* data, const void* text,
                            uint16_t textLength) {
    // An unknown tag, or text that does not fit the tag, gives null without a recorded error;
    // running out of memory is recorded.
    const uint32_t tag = TagTree_FindTag(tree, tagName);
    if (tag == 0) {
        return nullptr;
    }
    const TAG_TYPE_T& row = tree->dictionary[tag];
    const uint16_t length = text != nullptr ? textLength : 0;
    if (!TextFitsTag(&row, length)) {
        return nullptr;
    }
    // A node without given data still gets a zeroed block of its tag's size.
    TAG_NODE_T* node = TagTree_AllocNode(row.dataSize);
    bool made = node != nullptr;
    if (made) {
        node->tag = tag;
        if (row.dataSize != 0 && data != nullptr) {
            // Given data must hold at least the row's full data size, as that many bytes are
            // copied.
            std::memcpy(node->data, data, row.dataSize);
        }
        if (made && length != 0) {
            node->text = TagTree_CopyBytes(text, length);
            node->textLength = length;
            made = node->text != nullptr;
        }
    }
    if (!made) {
        if (node != nullptr) {
            FreeNode(node);
        }
        TagTree_RecordError(tree, TAGTREE_ERR_MEMORY);
        return nullptr;
    }
    // The node is still detached and owned by the caller. Its identifier is checked for duplicates
    // when it is linked.
    return node;
}

bool TagTree_SetRoot(TAG_TREE* tree, TAG_NODE_T* node) {
    if (tree == nullptr || node == nullptr || tree->root != nullptr) {
        return false;
    }
    // Unlike a refused child, a refused root is not freed and stays the caller's.
    if (!TagTree_EnterId(tree, node)) {
        return false;
    }
    node->parent = nullptr;
    tree->root = node;
    return true;
}

TAG_NODE_T* TagTree_AddChild(TAG_TREE* tree, TAG_NODE_T* parent, TAG_NODE_T* node) {
    return LinkChild(tree, parent, node, false);
}

TAG_NODE_T* TagTree_InsertFirstChild(TAG_TREE* tree, TAG_NODE_T* parent, TAG_NODE_T* node) {
    return LinkChild(tree, parent, node, true);
}

// No tree is given, so neither an identifier row nor a root pointer is updated. Nodes that have
// entered an index need TagTree_FreeNodeListInTree.
void TagTree_FreeNodeList(TAG_NODE_T* node) {
    FreeListFrom(nullptr, node);
}

void TagTree_FreeNodeListInTree(TAG_TREE* tree, TAG_NODE_T* node) {
    if (tree != nullptr) {
        FreeListFrom(tree, node);
    }
}

bool TagTree_GetNodeData(const TAG_TREE* tree, const TAG_NODE_T* node, const char* tagName,
                         void* buffer, uint16_t size) {
    if (node == nullptr || !TagMatches(tree, node, tagName)) {
        return false;
    }
    // Without a buffer the call is a test of the node's tag.
    if (buffer == nullptr) {
        return true;
    }
    if (node->data == nullptr) {
        return false;
    }
    const uint16_t dataSize = TagTree_RowOf(tree, node)->dataSize;
    // Copies the smaller of the two sizes. A 10-byte buffer for a 6-byte block receives 6 bytes
    // and keeps its last 4 as they were.
    std::memcpy(buffer, node->data, std::min(size, dataSize));
    return true;
}

bool TagTree_SetNodeData(TAG_TREE* tree, TAG_NODE_T* node, const char* tagName, const void* data,
                         uint16_t size) {
    if (node == nullptr || data == nullptr || node->data == nullptr ||
        !TagMatches(tree, node, tagName) || size != TagTree_RowOf(tree, node)->dataSize) {
        return false;
    }
    // The index is not renewed: a node whose identifier changes here is still found under the one
    // it was linked with.
    std::memcpy(node->data, data, size);
    return true;
}

bool TagTree_GetDataSize(const TAG_TREE* tree, const TAG_NODE_T* node, uint16_t* size) {
    if (node == nullptr || size == nullptr) {
        return false;
    }
    *size = TagTree_RowOf(tree, node)->dataSize;
    return true;
}

bool TagTree_GetAttribOffset(const TAG_TREE* tree, const TAG_NODE_T* node, const char* attribName,
                             uint16_t* offset) {
    if (node == nullptr || offset == nullptr) {
        return false;
    }
    const TAG_ATTRIB_T* attrib = FindAttrib(TagTree_RowOf(tree, node), attribName);
    if (attrib == nullptr) {
        return false;
    }
    *offset = attrib->offset;
    return true;
}

bool TagTree_GetNodeText(const TAG_TREE*, const TAG_NODE_T* node, const uint8_t** text,
                         uint16_t* length) {
    // The text handed out is the node's own and lasts until it is replaced or the node is freed.
    // The length is capped at kTagTextMax.
    if (node == nullptr || node->text == nullptr) {
        return false;
    }
    if (text != nullptr) {
        *text = node->text;
    }
    if (length != nullptr) {
        *length = static_cast<uint16_t>(std::min<uint32_t>(node->textLength, kTagTextMax));
    }
    return true;
}

bool TagTree_SetNodeText(TAG_TREE* tree, TAG_NODE_T* node, const void* bytes, uint16_t length) {
    if (node == nullptr) {
        return false;
    }
    if (bytes == nullptr || length == 0) {
        delete[] node->text;
        node->text = nullptr;
        node->textLength = 0;
        return true;
    }
    if (!TextFitsTag(TagTree_RowOf(tree, node), length)) {
        return false;
    }
    // Copied before the old text is deleted, so a failure leaves the node unchanged and the bytes
    // may even come from that old text.
    uint8_t* copy = TagTree_CopyBytes(bytes, length);
    if (copy == nullptr) {
        return false;
    }
    delete[] node->text;
    node->text = copy;
    node->textLength = length;
    return true;
}

TAG_NODE_T* TagTree_GetFirstChild(const TAG_NODE_T* node) {
    return node != nullptr ? node->firstChild : nullptr;
}

TAG_NODE_T* TagTree_GetParent(const TAG_NODE_T* node) {
    return node != nullptr ? node->parent : nullptr;
}

// The name buffer needs kTagNameSize bytes and the identifier buffer kTagIdSize. A node without an
// identifier leaves the second buffer untouched and still gives true.
bool TagTree_GetTagName(const TAG_TREE* tree, const TAG_NODE_T* node, char* name,
                        char* identifier) {
    if (node == nullptr) {
        return false;
    }
    if (name != nullptr) {
        const std::string_view tagName = TagTree_NameOf(TagTree_RowOf(tree, node)->name);
        const std::size_t length = std::min(tagName.size(), kTagNameSize - 1);
        std::memcpy(name, tagName.data(), length);
        name[length] = '\0';
    }
    std::string_view id;
    if (identifier != nullptr && TagTree_IdentifierOf(tree, node, &id)) {
        std::memcpy(identifier, id.data(), id.size());
        identifier[id.size()] = '\0';
    }
    return true;
}

TAG_NODE_T* TagTree_GetRoot(const TAG_TREE* tree) {
    return tree != nullptr ? tree->root : nullptr;
}

TAG_NODE_T* TagTree_FindId(const TAG_TREE* tree, const char* identifier) {
    const int row = FindIdRow(tree, identifier);
    return row >= 0 ? tree->idIndex[row].node : nullptr;
}

// Positions count from 1 in identifier order, and 0 means not found, because the missing row is
// -1. They shift when identifiers are entered or removed.
bool TagTree_FindIdPosition(const TAG_TREE* tree, const char* identifier, uint16_t* position) {
    const int row = FindIdRow(tree, identifier);
    if (position != nullptr) {
        *position = static_cast<uint16_t>(row + 1);
    }
    return row >= 0;
}

// The position pointer must not be null here, unlike in TagTree_FindIdPosition.
bool TagTree_FindIdPositionOf(const TAG_TREE* tree, std::string_view identifier,
                              uint16_t* position) {
    const int row = FindIdRow(tree, identifier);
    *position = static_cast<uint16_t>(row + 1);
    return row >= 0;
}

bool TagTree_GetErrorInfo(const TAG_TREE* tree, uint32_t* code, uint16_t* line, const char** text) {
    if (tree == nullptr) {
        return false;
    }
    if (code != nullptr) {
        *code = tree->errorCode;
    }
    if (line != nullptr) {
        *line = tree->parserErrorLine;
    }
    // The text is written just when there is one, so the caller sets its pointer beforehand.
    if (text != nullptr && tree->errorText != nullptr) {
        *text = tree->errorText;
    }
    return true;
}

bool TagTree_GetBadTagName(const TAG_TREE* tree, char* buffer, std::size_t size) {
    if (tree == nullptr || buffer == nullptr || size == 0) {
        return false;
    }
    // The search for the end is bounded by the field, and the result is cut to leave room for the
    // closing zero. A size of 1 gives an empty string.
    const std::size_t length = std::min(strnlen(tree->offendingName, kTagLineSize), size - 1);
    std::memcpy(buffer, tree->offendingName, length);
    buffer[length] = '\0';
    return true;
}

bool TagTree_GetNodesRead(const TAG_TREE* tree, uint16_t* count) {
    if (tree == nullptr || count == nullptr) {
        return false;
    }
    *count = tree->nodesRead;
    return true;
}

bool TagTree_GetTotalNodesRead(const TAG_TREE* tree, uint16_t* count) {
    if (tree == nullptr || count == nullptr) {
        return false;
    }
    *count = tree->totalNodesRead;
    return true;
}

bool TagTree_GetNodesWritten(const TAG_TREE* tree, uint16_t* count) {
    if (tree == nullptr || count == nullptr) {
        return false;
    }
    *count = tree->nodesWritten;
    return true;
}

void TagTree_SetNodeLimit(TAG_TREE* tree, uint16_t limit) {
    if (tree != nullptr) {
        tree->nodeLimit = limit;
    }
}

void TagTree_SetReadChunk(TAG_TREE* tree, uint32_t chunk) {
    if (tree != nullptr) {
        tree->readChunk = chunk;
    }
}
