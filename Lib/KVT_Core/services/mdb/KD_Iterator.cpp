/*
 * Moves a cursor over the nodes of a module definition's tag tree and reads what the current node
 * holds. All the iterators share one walk state, m_walk, which the TagTreeIter functions advance
 * and from which the readers take the current node on each call. The record iterator steps from
 * the start down to its children, then passes over those whose tag, version ranges or type ranges
 * do not fit, so a caller sets the start and the selection before First. The tree is borrowed, and
 * what the walk learns about its tags is kept in small caches that are checked against the tree's
 * tables before use.
 */
#include "services/mdb/KD_Iterator.h"

#include "services/KS_RangeList.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/xml/TagTreePrivate.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// Reads a value of type T at the offset of the named attribute of the node's tag. False when the
// tag does not define the attribute, the node has no data block, or the value would not fit it.
template <class T>
bool ReadAttribute(const TAG_TREE* tree, const TAG_NODE_T* node, const char* attribute, T& value) {
    uint16_t offset = 0;
    uint16_t dataSize = 0;
    // The sum is made in size_t, so it cannot wrap at 16 bits: offset 65534 with a 4-byte value
    // gives 65538, which is more than any dataSize and is refused. On false the value is left as
    // it was.
    if (!TagTree_GetAttribOffset(tree, node, attribute, &offset) ||
        !TagTree_GetDataSize(tree, node, &dataSize) || node->data == nullptr ||
        static_cast<std::size_t>(offset) + sizeof(T) > dataSize) {
        return false;
    }
    // Copied byte by byte because nothing guarantees that the offset is aligned for T; T must be a
    // type that may be filled this way.
    std::memcpy(&value, node->data + offset, sizeof(T));
    return true;
}

// ReadAttribute for an attribute whose offset is known (-1: the tag does not define it).
template <class T>
bool ReadAttributeAt(const TAG_TREE* tree, const TAG_NODE_T* node, int offset, T& value) {
    // The sign must be tested before the cast: -1 as a size_t plus 4 wraps round to 3, which would
    // pass the size check and read in front of the block.
    if (offset < 0 || node->data == nullptr ||
        static_cast<std::size_t>(offset) + sizeof(T) > TagTree_RowOf(tree, node)->dataSize) {
        return false;
    }
    std::memcpy(&value, node->data + offset, sizeof(T));
    return true;
}

// Whether the row's name field holds the name, as TagTree_GetAttribOffset compares them.
bool AttribNamed(const TAG_ATTRIB_T& attrib, std::string_view name) {
    return TagTree_NameOf(attrib.name) == name;
}

// The offsets of the first rows named VerSel, Ver and Type (-1: none), as TagTree_GetAttribOffset
// gives each, in one walk over the table instead of one per name.
void FindSelectors(const TAG_ATTRIB_T* attribs, int& verSel, int& ver, int& type) {
    // -1 also means "not found yet" during the walk, which is how the first row of a name wins
    // over later ones.
    verSel = -1;
    ver = -1;
    type = -1;
    if (attribs == nullptr) {
        return;
    }
    // The table carries no count; a row with a null valType ends it.
    for (const TAG_ATTRIB_T* attrib = attribs; attrib->valType != nullptr; ++attrib) {
        // The first letter spares most rows a full comparison. Whole names are compared, so a row
        // named VerSel is not taken for Ver, even when verSel is already set.
        if (attrib->name[0] == 'V') {
            if (verSel < 0 && AttribNamed(*attrib, "VerSel")) {
                verSel = attrib->offset;
            } else if (ver < 0 && AttribNamed(*attrib, "Ver")) {
                ver = attrib->offset;
            }
        } else if (type < 0 && attrib->name[0] == 'T' && AttribNamed(*attrib, "Type")) {
            type = attrib->offset;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// KD_IteratorABC

KD_IteratorABC::KD_IteratorABC(TAG_TREE* tree) {
    TagTreeIter_Init(&m_walk, tree);
}

KD_IteratorABC::~KD_IteratorABC() = default;

// The iterators keep this address, not a copy, so the definition must outlive every walk over it.
TAG_TREE* KD_IteratorABC::TreeOf(KD_ModuleDefinition& definition) {
    return &definition.m_tree;
}

bool KD_IteratorABC::SetMaxDepth(uint16_t maxDepth) {
    return TagTreeIter_SetMaxDepth(&m_walk, maxDepth);
}

void KD_IteratorABC::GetMaxDepth(uint16_t& maxDepth) const {
    TagTreeIter_GetMaxDepth(&m_walk, &maxDepth);
}

void KD_IteratorABC::StartAtId(const std::string& identifier) {
    TagTreeIter_SetStart(&m_walk, TagTree_FindId(m_walk.tree, identifier.c_str()));
}

bool KD_IteratorABC::HoldsId(const std::string& identifier) const {
    return m_walk.tree != nullptr && TagTree_FindId(m_walk.tree, identifier.c_str()) != nullptr;
}

void KD_IteratorABC::StartAtCurrent(const KD_IteratorABC& other) {
    TAG_NODE_T* node = other.Current();
    // The tree changes only together with a node of it. When the other iterator has no current
    // element, this walk keeps its own tree, so start and tree still belong together.
    if (node != nullptr) {
        m_walk.tree = other.m_walk.tree;
    }
    TagTreeIter_SetStart(&m_walk, node);
}

void KD_IteratorABC::StartAtRoot(KD_ModuleDefinition& definition) {
    m_walk.tree = TreeOf(definition);
    TAG_NODE_T* root = TagTree_GetRoot(m_walk.tree);
    if (root == nullptr) {
        // Nothing to walk; never keep a start node of a tree that may have been freed.
        m_walk.start = nullptr;
        m_walk.current = nullptr;
        m_walk.done = true;
        return;
    }
    TagTreeIter_SetStart(&m_walk, root);
}

void KD_IteratorABC::GetTagFilter(std::string& filter) const {
    filter.clear();
}

// ---------------------------------------------------------------------------------------------
// KD_TagIterator

KD_TagIterator::KD_TagIterator(KD_ModuleDefinition& definition)
    : KD_IteratorABC(TreeOf(definition)) {}

// Only the tree comes from the other iterator. Its position, depth and filter do not, so the new
// walk begins at the root.
KD_TagIterator::KD_TagIterator(const KD_IteratorABC& other) : KD_IteratorABC(TreeOf(other)) {}

// Copying goes the same way: a copy is a fresh walk over the same tree, without the filter of the
// one copied.
KD_TagIterator::KD_TagIterator(const KD_TagIterator& other)
    : KD_TagIterator(static_cast<const KD_IteratorABC&>(other)) {}

KD_TagIterator::~KD_TagIterator() = default;

void KD_TagIterator::GetTagFilter(std::string& filter) const {
    filter = m_tagFilter;
}

void KD_TagIterator::SetTagFilter(const std::string& tagName) {
    m_tagFilter = tagName;
    // FilterTag compares the tree and its dictionary but not the name, so without this reset it
    // would go on giving the row of the previous filter.
    m_filterRow = FilterRow{};
    TagTreeIter_SetTagFilter(&m_walk, tagName.c_str());
}

// Looks the filter's name up again only when the tree, its dictionary's address or its row count
// has changed; a dictionary grown from 40 to 41 rows is searched anew even if it stayed in place.
// The method is const but writes the cache, so threads sharing an iterator need a lock even for
// GetData.
uint32_t KD_TagIterator::FilterTag() const {
    const TAG_TREE* tree = m_walk.tree;
    // The walk may have moved to another tree, or the tree's dictionary grown, since.
    if (m_filterRow.tree != tree || tree == nullptr || m_filterRow.dictionary != tree->dictionary ||
        m_filterRow.rows != tree->dictionaryCount) {
        m_filterRow.tree = tree;
        m_filterRow.dictionary = tree != nullptr ? tree->dictionary : nullptr;
        m_filterRow.rows = tree != nullptr ? tree->dictionaryCount : 0;
        m_filterRow.tag = TagTree_FindTag(tree, m_tagFilter.c_str());
    }
    return m_filterRow.tag;
}

void KD_TagIterator::First() {
    TagTreeIter_First(&m_walk);
}

void KD_TagIterator::Next() {
    TagTreeIter_Next(&m_walk);
}

bool KD_TagIterator::IsDone() const {
    return TagTreeIter_IsDone(&m_walk);
}

bool KD_TagIterator::GetTagName(std::string& name, uint32_t* dataSize) const {
    const TAG_NODE_T* node = Current();
    char tagName[kTagNameSize] = {};
    if (node == nullptr || !TagTree_GetTagName(m_walk.tree, node, tagName, nullptr)) {
        return false;
    }
    name = tagName;
    if (dataSize != nullptr) {
        uint16_t size = 0;
        TagTree_GetDataSize(m_walk.tree, node, &size);
        *dataSize = size;
    }
    return true;
}

bool KD_TagIterator::GetData(void* buffer, uint32_t size) const {
    // Without a filter the null name lets an element of any tag through, and only the size has to
    // match.
    if (m_tagFilter.empty()) {
        return GetDataOfTag(nullptr, buffer, size);
    }
    // As TagTree_GetNodeData checks a named tag, with the filter's row looked up once.
    const TAG_NODE_T* node = Current();
    uint16_t dataSize = 0;
    // Sizes are compared in 32 bits before anything is narrowed: a size of 65544 is refused for an
    // 8-byte block, though its low 16 bits are 8.
    if (node == nullptr || buffer == nullptr ||
        !TagTree_GetDataSize(m_walk.tree, node, &dataSize) || size != dataSize) {
        return false;
    }
    const uint32_t tag = FilterTag();
    // Tag 0 is the answer for a name without a row, so with such a filter no element loads.
    if (tag == 0 || node->tag != tag) {
        return false;
    }
    // The tag has just been compared by number, so no name is passed for a second check.
    return TagTree_GetNodeData(m_walk.tree, node, nullptr, buffer, dataSize);
}

bool KD_TagIterator::GetDataOfTag(const char* tagName, void* buffer, uint32_t size) const {
    const TAG_NODE_T* node = Current();
    uint16_t dataSize = 0;
    if (node == nullptr || buffer == nullptr ||
        !TagTree_GetDataSize(m_walk.tree, node, &dataSize) || size != dataSize) {
        return false;
    }
    return TagTree_GetNodeData(m_walk.tree, node, tagName, buffer, dataSize);
}

std::string_view KD_TagIterator::CurrentTagName() const {
    const TAG_NODE_T* node = Current();
    if (node == nullptr) {
        return {};
    }
    // Cut to the length that fits GetTagName's buffer beside its terminator, so both give the same
    // name for a long tag. The view points to the name where it is stored and must not be kept
    // longer than that.
    return TagTree_NameOf(TagTree_RowOf(m_walk.tree, node)->name).substr(0, kTagNameSize - 1);
}

bool KD_TagIterator::GetText(std::string& text, uint32_t& length) const {
    const TAG_NODE_T* node = Current();
    const uint8_t* bytes = nullptr;
    uint16_t size = 0;
    if (node == nullptr || !TagTree_GetNodeText(m_walk.tree, node, &bytes, &size)) {
        return false;
    }
    // Assigned with its length, so zero bytes within converted content are kept.
    text.assign(reinterpret_cast<const char*>(bytes), size);
    length = size;
    return true;
}

// A plain tag walk has no notion of a record's item; KD_RecIterator overrides this and
// GetItemIndex.
bool KD_TagIterator::GetItemIdAndStr(std::string& /*identifier*/, uint32_t& /*str*/) const {
    return false;
}

bool KD_TagIterator::GetItemIndex(uint16_t& /*index*/) const {
    return false;
}

bool KD_TagIterator::Up() {
    return TagTreeIter_Up(&m_walk);
}

bool KD_TagIterator::Down() {
    return TagTreeIter_Down(&m_walk);
}

bool KD_TagIterator::NextSibling() {
    return TagTreeIter_NextSibling(&m_walk);
}

// ---------------------------------------------------------------------------------------------
// KD_RecIterator

KD_RecIterator::KD_RecIterator(KD_ModuleDefinition& definition) : KD_TagIterator(definition) {
    std::fill(std::begin(m_descriptor), std::end(m_descriptor), uint16_t{0xFFFF});
    // Set on the walk directly, since this class's own SetMaxDepth refuses every change.
    TagTreeIter_SetMaxDepth(&m_walk, 1);
}

KD_RecIterator::KD_RecIterator(const KD_IteratorABC& other) : KD_TagIterator(other) {
    std::fill(std::begin(m_descriptor), std::end(m_descriptor), uint16_t{0xFFFF});
    TagTreeIter_SetMaxDepth(&m_walk, 1);
}

// The copy is built from the tree alone, so it takes every record until its own filter, version
// and type are set.
KD_RecIterator::KD_RecIterator(const KD_RecIterator& other)
    : KD_RecIterator(static_cast<const KD_IteratorABC&>(other)) {}

KD_RecIterator::~KD_RecIterator() = default;

bool KD_RecIterator::SetMaxDepth(uint16_t /*maxDepth*/) {
    return false;
}

void KD_RecIterator::SetVersion(uint16_t version) {
    m_selectVersion = true;
    m_descriptor[0] = version;
    // The other words are reset so that none remains from an earlier descriptor. After
    // SetVersion(5), a record with VerSel 0 is tested against 5 and one with VerSel 3 against
    // 0xFFFF.
    std::fill(std::begin(m_descriptor) + 1, std::end(m_descriptor), uint16_t{0xFFFF});
}

void KD_RecIterator::SetVersionDescriptor(const uint16_t descriptor[kVersionDescriptorWords]) {
    m_selectVersion = true;
    std::copy(descriptor, descriptor + kVersionDescriptorWords, m_descriptor);
}

void KD_RecIterator::SetType(uint16_t type) {
    m_type = type;
}

void KD_RecIterator::First() {
    TAG_NODE_T* start = m_walk.start;
    // Setting the same start again brings the walk back after an earlier pass, so the step down
    // below leads from the start to its first child.
    TagTreeIter_SetStart(&m_walk, start);
    if (start == nullptr || start->firstChild == nullptr) {
        // Only the start's children are records of it; a start without children has none, and
        // must not be offered as a record of itself (an empty display row would be taken for a
        // row nested in itself).
        m_walk.done = true;
        return;
    }
    TagTreeIter_Down(&m_walk);
    // The first child may itself not fit, so it is tested like those that Next reaches.
    SkipRejected();
}

void KD_RecIterator::Next() {
    TagTreeIter_Next(&m_walk);
    SkipRejected();
}

// Afterwards the walk is either done or at a record that Accepts takes; First and Next both rely
// on this.
void KD_RecIterator::SkipRejected() {
    while (!TagTreeIter_IsDone(&m_walk) && !Accepts(Current())) {
        TagTreeIter_Next(&m_walk);
    }
}

bool KD_RecIterator::Accepts(const TAG_NODE_T* node) const {
    if (m_walk.tree == nullptr || node == nullptr) {
        return false;
    }
    if (!m_tagFilter.empty()) {
        // The tag's name as TagTree_GetTagName would copy it, compared where it stands.
        const std::string_view tagName = TagTree_NameOf(TagTree_RowOf(m_walk.tree, node)->name);
        // The walk keeps its earlier filter when a new name is unknown to the dictionary, so the
        // name is tested here as well; such a filter then rejects every record.
        if (tagName.substr(0, kTagNameSize - 1) != m_tagFilter) {
            return false;
        }
    }
    if (m_selectVersion && !FitsVersion(node)) {
        return false;
    }
    // The type is tested last, and not at all for 254, so kTypeEveryRecord also takes records
    // whose Type could not be read.
    return m_type == kTypeEveryRecord || FitsType(node);
}

const KD_RecIterator::SelectorOffsets& KD_RecIterator::SelectorsOf(const TAG_NODE_T* node) const {
    const TAG_ATTRIB_T* attribs = TagTree_RowOf(m_walk.tree, node)->attribs;
    // Tags 3 and 11 share slot 3. The attribute table tells whose offsets the slot holds, and a
    // different table replaces them, so the returned reference is good only until another call
    // fills the same slot.
    SelectorOffsets& selectors = m_selectors[node->tag % kSelectorSlots];
    if (!selectors.known || selectors.attribs != attribs) {
        selectors.known = true;
        selectors.attribs = attribs;
        FindSelectors(attribs, selectors.verSel, selectors.ver, selectors.type);
    }
    return selectors;
}

// VerSel picks the descriptor word and Ver holds the ranges that word must fall in. With word 0 at
// 5, a record with VerSel 0 and a range of 3 to 7 fits. A record that lacks either attribute is
// rejected, as is a VerSel beyond the descriptor, which is checked before it is used as an index.
bool KD_RecIterator::FitsVersion(const TAG_NODE_T* node) const {
    const SelectorOffsets& selectors = SelectorsOf(node);
    uint16_t verSel = 0;
    RANGE_LIST versions;
    if (!ReadAttributeAt(m_walk.tree, node, selectors.verSel, verSel) ||
        !ReadAttributeAt(m_walk.tree, node, selectors.ver, versions) ||
        verSel >= kVersionDescriptorWords) {
        return false;
    }
    return IsInRangeList(versions, m_descriptor[verSel]);
}

// A tag without Type fits only when 253 is asked for. Otherwise the record's ranges decide: for
// type 12, a range of 10 to 20 fits, and so does a list that holds 255.
bool KD_RecIterator::FitsType(const TAG_NODE_T* node) const {
    const SelectorOffsets& selectors = SelectorsOf(node);
    if (selectors.type < 0) {
        return m_type == kTypeUntyped;
    }
    RANGE_LIST types;
    if (!ReadAttributeAt(m_walk.tree, node, selectors.type, types)) {
        return false;
    }
    return IsInRangeList(types, kTypeAll) || IsInRangeList(types, m_type);
}

bool KD_RecIterator::GetItemIdAndStr(std::string& identifier, uint32_t& str) const {
    const TAG_NODE_T* node = Current();
    if (node == nullptr || node->parent == nullptr) {
        return false;
    }
    const TAG_NODE_T* item = node->parent;
    char text[kTagIdSize] = {};
    uint32_t number = 0;
    // Both attributes are read into locals first, so the caller's values change only when the item
    // has both.
    if (!ReadAttribute(m_walk.tree, item, "Id", text) ||
        !ReadAttribute(m_walk.tree, item, "Str", number)) {
        return false;
    }
    // The Id field may fill its whole width without a terminator, so the last byte is forced to
    // zero before the text is used as a string.
    text[kTagIdSize - 1] = '\0';
    identifier = text;
    str = number;
    return true;
}

bool KD_RecIterator::ItemIndexOf(KD_ModuleDefinition& definition, const std::string& identifier,
                                 uint16_t& index) {
    // A new record iterator takes every record, so its first is the element's first child.
    const TAG_TREE* tree = TreeOf(definition);
    const TAG_NODE_T* node = TagTree_FindId(tree, identifier.c_str());
    std::string_view own;
    uint16_t position = 0;
    // An element without children fails because a new record iterator started there would be done
    // at once. The position is found through the element's own identifier, as GetItemIndex does
    // it.
    if (node == nullptr || node->firstChild == nullptr || !TagTree_IdentifierOf(tree, node, &own) ||
        !TagTree_FindIdPositionOf(tree, own, &position)) {
        return false;
    }
    index = position;
    return true;
}

bool KD_RecIterator::GetItemIndex(uint16_t& index) const {
    const TAG_NODE_T* node = Current();
    std::string_view identifier;
    // The index belongs to the item, which is the record's parent, so all records of one item give
    // the same position.
    if (node == nullptr || !TagTree_IdentifierOf(m_walk.tree, node->parent, &identifier)) {
        return false;
    }
    uint16_t position = 0;
    if (!TagTree_FindIdPositionOf(m_walk.tree, identifier, &position)) {
        return false;
    }
    index = position;
    return true;
}
