// The data block of one module-definition record, copied out of the tree at the size of its
// tag, with readers for the values that lie at fixed offsets in it.
#pragma once

#include "services/mdb/KD_Iterator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class KM_RecordData {
public:
    // A build reads thousands of records, each into one of these: a block of a schema's size is
    // kept inline, a larger one (none yet) on the heap.
    explicit KM_RecordData(std::uint32_t size) : m_size(size) {
        if (size > kInlineSize) {
            m_heap.resize(size);
            m_data = m_heap.data();
        } else {
            std::memset(m_inline, 0, size);
            m_data = m_inline;
        }
    }
    KM_RecordData(const KM_RecordData&) = delete;
    KM_RecordData& operator=(const KM_RecordData&) = delete;

    // Copies the current record's data block; false when its tag's block has another size.
    bool Load(const KD_IteratorABC& iterator) { return iterator.GetData(m_data, m_size); }
    // Load for a record that must be of the named tag, from a walk without a tag filter.
    bool LoadOfTag(const KD_TagIterator& iterator, const char* tag) {
        return iterator.GetDataOfTag(tag, m_data, m_size);
    }

    std::uint16_t U16(std::uint32_t offset) const { return Read<std::uint16_t>(offset); }
    std::uint32_t U32(std::uint32_t offset) const { return Read<std::uint32_t>(offset); }
    double Double(std::uint32_t offset) const { return Read<double>(offset); }
    // A bool attribute: any value but 0 counts as set.
    bool Flag(std::uint32_t offset) const { return U16(offset) != 0; }
    // A zero-terminated text field of fieldSize bytes; an unterminated field ends with it.
    std::string Text(std::uint32_t offset, std::uint32_t fieldSize) const {
        if (offset >= m_size) {
            return {};
        }
        const std::uint32_t limit = std::min<std::uint32_t>(fieldSize, m_size - offset);
        const char* start = reinterpret_cast<const char*>(m_data) + offset;
        return std::string(start, strnlen(start, limit));
    }

private:
    static constexpr std::uint32_t kInlineSize = 640;

    template <class T> T Read(std::uint32_t offset) const {
        T value{};
        if (offset + sizeof value <= m_size) {
            std::memcpy(&value, m_data + offset, sizeof value);
        }
        return value;
    }

    std::uint32_t m_size;
    std::uint8_t* m_data;
    std::vector<std::uint8_t> m_heap;
    std::uint8_t m_inline[kInlineSize];
};

// Sizes of the schema's text fields.
inline constexpr std::uint32_t kIdentifierTextSize = 64;
inline constexpr std::uint32_t kLongTextSize = 128;

// Walks the elements of one tag at or below another iterator's current element, as deep as a
// tag iterator goes; positioned at the first one when made.
class KM_WalkBelow : public KD_TagIterator {
public:
    KM_WalkBelow(const KD_IteratorABC& at, const char* tag) : KD_TagIterator(at) {
        StartAtCurrent(at);
        SetTagFilter(tag);
        First();
    }
};

// Walks the records at or below another iterator's current element that hold for one version
// and type of a module: the records of an item node, or the elements below a record.
class KM_RecordsBelow : public KD_RecIterator {
public:
    KM_RecordsBelow(const KD_IteratorABC& at, std::uint16_t version, std::uint16_t type)
        : KD_RecIterator(at) {
        StartAtCurrent(at);
        SetVersion(version);
        SetType(type);
    }
    // Positions at the first record of the tag; false when there is none.
    bool FirstOf(const char* tag) {
        SetTagFilter(tag);
        First();
        return !IsDone();
    }
};
