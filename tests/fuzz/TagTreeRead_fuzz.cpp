// Feeds arbitrary bytes to the typed XML tree's reader with the tests' schema, then writes what
// was read. A document that reads without error must write, and its output must read back
// without error.
#include "core/services/xml/TagTreeTestSchema.h"
#include "services/xml/TagTreeIO.h"
#include "services/xml/TagTreeIter.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

struct Tree {
    Tree() {
        TagTree_Init(&tree);
        TagTree_AddTagTable(&tree, tagtree_test::kSchema);
    }
    ~Tree() { TagTree_Destroy(&tree); }
    TAG_TREE tree;
};

bool Read(TAG_TREE* tree, const std::string& bytes, uint32_t chunk, uint16_t limit) {
    std::istringstream stream(bytes);
    TagTree_SetReadChunk(tree, chunk);
    TagTree_SetNodeLimit(tree, limit);
    return TagTree_Read(tree, &stream, false);
}

bool Write(TAG_TREE* tree, std::string* bytes) {
    std::ostringstream stream;
    const bool written = TagTree_Write(tree, "", &stream);
    *bytes = stream.str();
    return written;
}

void Walk(TAG_TREE* tree) {
    TAG_ITER_T iter;
    TagTreeIter_Init(&iter, tree);
    for (TagTreeIter_First(&iter); !TagTreeIter_IsDone(&iter); TagTreeIter_Next(&iter)) {
        char name[kTagNameSize];
        char id[kTagIdSize];
        TagTree_GetTagName(tree, TagTreeIter_Current(&iter), name, id);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte picks the chunk size and whether a node limit applies, so chunk borders
    // and the limit fall everywhere in the document.
    const uint32_t chunk = 1u + data[0] % 64u;
    const uint16_t limit = (data[1] & 0x80) != 0 ? static_cast<uint16_t>(data[1] & 0x7F) : 0;
    const std::string document(reinterpret_cast<const char*>(data) + 2, size - 2);

    Tree first;
    const bool read = Read(&first.tree, document, chunk, limit);
    Walk(&first.tree);
    std::string written;
    const bool wrote = Write(&first.tree, &written);
    if (!read || limit != 0) {
        return 0;
    }
    if (!wrote) {
        std::abort();
    }
    Tree second;
    if (!Read(&second.tree, written, 1024, 0)) {
        std::abort();
    }
    std::string rewritten;
    if (!Write(&second.tree, &rewritten)) {
        std::abort();
    }
    return 0;
}
