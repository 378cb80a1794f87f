/*
 * Filters and walks the entries of an item map. Attach only binds the map and leaves the walk
 * done; First rewinds, and both First and Next let SkipToValid move on to an item the validator
 * accepts, so a caller loops until IsDone. The map and the validator are borrowed pointers.
 */
#include "model/items/KM_ItemIterator.h"

bool KM_ItemValidator::IsValid(const KM_ItemABC* item) const {
    if (item == nullptr) {
        return false;
    }
    return m_inner == nullptr || m_inner->IsValid(item);
}

bool KM_IsAValidator::IsValid(const KM_ItemABC* item) const {
    return item != nullptr && item->GetItemType() == m_type;
}

bool KM_IsOneOfValidator::IsValid(const KM_ItemABC* item) const {
    return item != nullptr && m_lowest <= item->GetItemType() && item->GetItemType() <= m_highest;
}

bool KM_FlagIsSetValidator::IsValid(const KM_ItemABC* item) const {
    return item != nullptr && item->IsFlagSet(m_mask);
}

void KM_ItemIteratorABC::Attach(KM_ItemMap* map) {
    m_map = map;
    if (m_map != nullptr) {
        m_position = m_map->m_entries.begin();
    }
    m_done = true;
}

void KM_ItemIteratorABC::Attach(KM_ItemMap& map) {
    Attach(&map);
}

void KM_ItemIteratorABC::SetValidator(const KM_ValidatorABC* validator) {
    m_validator = validator;
}

bool KM_ItemIteratorABC::IsDone() const {
    return m_done;
}

// Needs an attached map: First checks for null, and Next gets here only after First has cleared
// m_done.
void KM_ItemIteratorABC::SkipToValid() {
    while (m_position != m_map->m_entries.end()) {
        if (m_validator == nullptr || m_validator->IsValid(m_position->second.item)) {
            return;
        }
        ++m_position;
    }
    m_done = true;
}

bool KM_MapIterator::First() {
    if (m_map == nullptr) {
        m_done = true;
        return false;
    }
    m_done = false;
    m_position = m_map->m_entries.begin();
    SkipToValid();
    return !m_done;
}

void KM_MapIterator::Next() {
    // Once done, the position may be the map's end or unset, and stepping it would be undefined.
    if (m_done) {
        return;
    }
    ++m_position;
    SkipToValid();
}

KM_ItemABC* KM_MapIterator::GetCurrentItem() const {
    return m_done ? nullptr : m_position->second.item;
}
