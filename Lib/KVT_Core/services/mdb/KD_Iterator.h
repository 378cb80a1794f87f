// Walks over a module definition's tree: KD_TagIterator visits elements by tag, KD_RecIterator
// visits the records below one element that fit a module's version descriptor and type.
#pragma once

#include "KVT_Export.h"
#include "services/mdb/KD_VersionDescriptor.h"
#include "services/xml/TagTree.h"
#include "services/xml/TagTreeIter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class KD_ModuleDefinition;

// Module types with a meaning of their own in record selection.
inline constexpr uint16_t kTypeUntyped = 253; // also the records of tags without Type
inline constexpr uint16_t kTypeEveryRecord = 254;
inline constexpr uint16_t kTypeAll = 255; // a record whose Type holds it fits every type

class KVT_CORE_API KD_IteratorABC {
public:
    virtual ~KD_IteratorABC();

    // Maximum depth of the walk below its start, 1 to 20.
    virtual bool SetMaxDepth(uint16_t maxDepth);
    virtual void GetMaxDepth(uint16_t& maxDepth) const;
    // Restarts at the element with that identifier; when none has it, the start stays where it
    // was and only the done state is cleared.
    virtual void StartAtId(const std::string& identifier);
    // Restarts at the other iterator's current element.
    virtual void StartAtCurrent(const KD_IteratorABC& other);
    virtual void StartAtRoot(KD_ModuleDefinition& definition);
    // Whether the tree walked holds an element with that identifier; a restart at an
    // identifier it does not hold would leave the walk where it was.
    bool HoldsId(const std::string& identifier) const;
    // The tag filter; empty when there is none.
    virtual void GetTagFilter(std::string& filter) const;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool IsDone() const = 0;
    // The current element's tag name and, when asked, its data size.
    virtual bool GetTagName(std::string& name, uint32_t* dataSize) const = 0;
    // Copies the current element's data block; size must equal its data size.
    virtual bool GetData(void* buffer, uint32_t size) const = 0;
    // The current element's text (or converted content bytes) and its length.
    virtual bool GetText(std::string& text, uint32_t& length) const = 0;
    // The Id text and Str number of the current record's item.
    virtual bool GetItemIdAndStr(std::string& identifier, uint32_t& str) const = 0;
    // The 1-based position of the current record's item in the tree's ID index.
    virtual bool GetItemIndex(uint16_t& index) const = 0;

protected:
    KD_IteratorABC() = default;
    // A walk over the tree from its root, no filter.
    explicit KD_IteratorABC(TAG_TREE* tree);
    KD_IteratorABC(const KD_IteratorABC&) = delete;
    KD_IteratorABC& operator=(const KD_IteratorABC&) = delete;

    static TAG_TREE* TreeOf(KD_ModuleDefinition& definition);
    static TAG_TREE* TreeOf(const KD_IteratorABC& other) { return other.m_walk.tree; }
    TAG_NODE_T* Current() const { return TagTreeIter_Current(&m_walk); }

    TAG_ITER_T m_walk;
};

class KVT_CORE_API KD_TagIterator : public KD_IteratorABC {
public:
    // A walk over the definition's tree (or the other iterator's) from its root, no filter,
    // maximum depth 20.
    explicit KD_TagIterator(KD_ModuleDefinition& definition);
    explicit KD_TagIterator(const KD_IteratorABC& other);
    KD_TagIterator(const KD_TagIterator& other);
    KD_TagIterator& operator=(const KD_TagIterator&) = delete;
    ~KD_TagIterator() override;

    void GetTagFilter(std::string& filter) const override;
    void First() override;
    void Next() override;
    bool IsDone() const override;
    bool GetTagName(std::string& name, uint32_t* dataSize) const override;
    bool GetData(void* buffer, uint32_t size) const override;
    bool GetText(std::string& text, uint32_t& length) const override;
    bool GetItemIdAndStr(std::string& identifier, uint32_t& str) const override;
    bool GetItemIndex(uint16_t& index) const override;

    // Visits only elements of that tag. A name the dictionary does not know is kept as the filter
    // while the walk keeps its earlier filter, so a record iterator then finds nothing.
    virtual void SetTagFilter(const std::string& tagName);
    // The current element's tag name as GetTagName gives it, without a copy; empty at the end.
    std::string_view CurrentTagName() const;
    // GetData for an element that must be of the named tag, whatever the filter: a walk that
    // takes records of several tags without a filter loads each as its own tag's would.
    bool GetDataOfTag(const char* tagName, void* buffer, uint32_t size) const;
    virtual bool Up();
    virtual bool Down();
    virtual bool NextSibling();

protected:
    std::string m_tagFilter;

private:
    // The dictionary row of the filter's name in the tree walked, as TagTree_FindTag gives it,
    // kept for the loads of one walk: every record a pass loads is checked against it.
    struct FilterRow {
        const TAG_TREE* tree = nullptr; // none: not looked up since the filter was set
        const TAG_TYPE_T* dictionary = nullptr;
        uint32_t rows = 0;
        uint32_t tag = 0;
    };
    uint32_t FilterTag() const;
    mutable FilterRow m_filterRow;
};

class KVT_CORE_API KD_RecIterator : public KD_TagIterator {
public:
    // Visits the direct children of its start (maximum depth 1), every record at first.
    explicit KD_RecIterator(KD_ModuleDefinition& definition);
    explicit KD_RecIterator(const KD_IteratorABC& other);
    KD_RecIterator(const KD_RecIterator& other);
    KD_RecIterator& operator=(const KD_RecIterator&) = delete;
    ~KD_RecIterator() override;

    // A record iterator always looks one level down.
    bool SetMaxDepth(uint16_t maxDepth) override;
    void First() override;
    void Next() override;
    bool GetItemIdAndStr(std::string& identifier, uint32_t& str) const override;
    bool GetItemIndex(uint16_t& index) const override;

    // Selects by version: the descriptor becomes the version followed by seven 0xFFFF.
    virtual void SetVersion(uint16_t version);
    virtual void SetVersionDescriptor(const uint16_t descriptor[kVersionDescriptorWords]);
    // 254 every record; 253 the untyped records; another type the records whose Type holds it
    // or "All".
    virtual void SetType(uint16_t type);

    // What GetItemIndex gives at the first record of a new record iterator started at the
    // element with that identifier; false when no element has it or it holds no record. The
    // builder resolves every reference so, without making an iterator each time.
    static bool ItemIndexOf(KD_ModuleDefinition& definition, const std::string& identifier,
                            uint16_t& index);

private:
    void SkipRejected();
    bool Accepts(const TAG_NODE_T* node) const;
    bool FitsVersion(const TAG_NODE_T* node) const;
    bool FitsType(const TAG_NODE_T* node) const;

    // Where the attributes that select a record lie in the data blocks of one tag's nodes (-1:
    // the tag has none of that name). A walk asks at every record, and an item's records are of
    // a few tags that take turns, so the offsets are looked up by name once per attribute table
    // and kept in a few slots chosen by the node's tag.
    struct SelectorOffsets {
        bool known = false;
        const TAG_ATTRIB_T* attribs = nullptr; // the table they were found in
        int verSel = -1;
        int ver = -1;
        int type = -1;
    };
    static constexpr std::size_t kSelectorSlots = 8;
    const SelectorOffsets& SelectorsOf(const TAG_NODE_T* node) const;

    mutable SelectorOffsets m_selectors[kSelectorSlots];
    bool m_selectVersion = false;
    uint16_t m_descriptor[kVersionDescriptorWords];
    uint16_t m_type = kTypeEveryRecord;
};
