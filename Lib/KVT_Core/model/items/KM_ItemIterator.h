// Walks over a module's items in ascending item ID, with validators that pick the kinds a walk
// wants.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemMap.h"

#include <cstdint>
#include <memory>

// An item filter.
class KVT_CORE_API KM_ValidatorABC {
public:
    virtual ~KM_ValidatorABC() = default;
    virtual bool IsValid(const KM_ItemABC* item) const = 0;
};

// The filter a walk is given: refuses null items and otherwise asks the inner filter it owns
// (every item passes when it has none).
class KVT_CORE_API KM_ItemValidator : public KM_ValidatorABC {
public:
    KM_ItemValidator() = default;
    explicit KM_ItemValidator(std::unique_ptr<KM_ValidatorABC> inner) : m_inner(std::move(inner)) {}
    // Deletes the inner filter held and takes the new one over (null allowed).
    void SetValidator(std::unique_ptr<KM_ValidatorABC> inner) { m_inner = std::move(inner); }
    bool IsValid(const KM_ItemABC* item) const override;

private:
    std::unique_ptr<KM_ValidatorABC> m_inner;
};

// Items of one type.
class KVT_CORE_API KM_IsAValidator : public KM_ValidatorABC {
public:
    explicit KM_IsAValidator(ITEM_TYPE type) : m_type(type) {}
    bool IsValid(const KM_ItemABC* item) const override;

private:
    ITEM_TYPE m_type;
};

// Items whose type lies in [lowest, highest].
class KVT_CORE_API KM_IsOneOfValidator : public KM_ValidatorABC {
public:
    KM_IsOneOfValidator(ITEM_TYPE lowest, ITEM_TYPE highest)
        : m_lowest(lowest), m_highest(highest) {}
    bool IsValid(const KM_ItemABC* item) const override;

private:
    ITEM_TYPE m_lowest;
    ITEM_TYPE m_highest;
};

// Items with at least one bit of the mask set.
class KVT_CORE_API KM_FlagIsSetValidator : public KM_ValidatorABC {
public:
    explicit KM_FlagIsSetValidator(ITEM_FLAGS mask) : m_mask(mask) {}
    bool IsValid(const KM_ItemABC* item) const override;

private:
    ITEM_FLAGS m_mask;
};

// The walk over a map. It owns neither the map nor the validator, and must not outlive them;
// nobody inserts into or erases from a map while it is walked.
class KVT_CORE_API KM_ItemIteratorABC {
public:
    KM_ItemIteratorABC() = default;
    virtual ~KM_ItemIteratorABC() = default;
    KM_ItemIteratorABC(const KM_ItemIteratorABC&) = delete;
    KM_ItemIteratorABC& operator=(const KM_ItemIteratorABC&) = delete;

    // Positions at the first entry and marks the walk done: it starts with First.
    virtual void Attach(KM_ItemMap* map);
    virtual void Attach(KM_ItemMap& map);
    // Null lets every item pass.
    virtual void SetValidator(const KM_ValidatorABC* validator);
    // Starts the walk at the smallest ID; true when an item passes.
    virtual bool First() = 0;
    // Nothing once done; else the next item that passes.
    virtual void Next() = 0;
    virtual bool IsDone() const;

protected:
    // Moves forward to the first item at or after the position that passes the validator; at
    // the end the walk is done.
    void SkipToValid();

    KM_ItemMap* m_map = nullptr;
    KM_ItemMap::Entries::const_iterator m_position;
    bool m_done = true;
    const KM_ValidatorABC* m_validator = nullptr;
};

class KVT_CORE_API KM_MapIterator : public KM_ItemIteratorABC {
public:
    KM_MapIterator() = default;
    explicit KM_MapIterator(KM_ItemMap& map) { KM_ItemIteratorABC::Attach(map); }

    bool First() override;
    void Next() override;
    // The current item; null once done.
    KM_ItemABC* GetCurrentItem() const;
};
