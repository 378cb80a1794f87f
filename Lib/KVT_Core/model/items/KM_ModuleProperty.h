// Module properties: module-wide facts kept as items, each under a property ID (1 IsMaster,
// 2 BusRoot, 3 BusProgrammable, and the program layer's own), as words, a string or an item ID.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>
#include <string>
#include <vector>

class KVT_CORE_API KM_ModulePropertyABC : public KM_ItemABC {
public:
    explicit KM_ModulePropertyABC(std::uint32_t propertyId) : m_propertyId(propertyId) {}

    // Takes the source's backed-up flag and value; false, nothing changed, for a null source
    // or one of another kind.
    virtual bool CopyFrom(const KM_ModulePropertyABC* source) = 0;

    std::uint32_t GetPropertyID() const { return m_propertyId; }
    bool IsBackedUp() const { return m_backedUp != 0; }
    void SetBackedUp(bool backedUp) { m_backedUp = backedUp ? 1 : 0; }

    // Accepts item types 16 to 20.
    static bool SafeCast(KM_ItemABC* item, KM_ModulePropertyABC*& out);

protected:
    // The source when it is of this property's own kind, else null.
    template <class Kind> const Kind* SameKind(const KM_ModulePropertyABC* source) const {
        if (source == nullptr || source->GetItemType() != GetItemType()) {
            return nullptr;
        }
        return static_cast<const Kind*>(source);
    }
    // CopyFrom of a kind whose value is the one member.
    template <class Kind, class Value>
    bool CopyValueFrom(const KM_ModulePropertyABC* source, Value Kind::*value) {
        const Kind* same = SameKind<Kind>(source);
        if (same == nullptr) {
            return false;
        }
        SetBackedUp(same->IsBackedUp());
        static_cast<Kind*>(this)->*value = same->*value;
        return true;
    }

private:
    std::uint32_t m_propertyId;
    std::uint8_t m_backedUp = 0;
};

class KVT_CORE_API KM_ModulePropertyWords : public KM_ModulePropertyABC {
public:
    explicit KM_ModulePropertyWords(std::uint32_t propertyId);
    bool CopyFrom(const KM_ModulePropertyABC* source) override;

    std::uint32_t GetNumWords() const { return static_cast<std::uint32_t>(m_words.size()); }
    const std::uint16_t* GetWords() const { return m_words.data(); }
    // Replaces the words by a copy of count words (none from a null array).
    void SetWords(std::uint32_t count, const std::uint16_t* words);

private:
    std::vector<std::uint16_t> m_words;
};

class KVT_CORE_API KM_ModulePropertyString : public KM_ModulePropertyABC {
public:
    explicit KM_ModulePropertyString(std::uint32_t propertyId);
    bool CopyFrom(const KM_ModulePropertyABC* source) override;

    const std::string& GetString() const { return m_text; }
    void SetString(const std::string& text) { m_text = text; }

private:
    std::string m_text;
};

class KVT_CORE_API KM_ModulePropertyItemID : public KM_ModulePropertyABC {
public:
    explicit KM_ModulePropertyItemID(std::uint32_t propertyId);
    bool CopyFrom(const KM_ModulePropertyABC* source) override;

    std::uint16_t GetItemID() const { return m_itemId; }
    void SetItemID(std::uint16_t id) { m_itemId = id; }

private:
    std::uint16_t m_itemId = 0;
};
