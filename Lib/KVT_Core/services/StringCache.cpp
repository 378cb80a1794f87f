/*
 * Keeps texts by id, and lists each living cache in a shared registry so that ClearAll can empty
 * them together. Constructors join the registry and the destructor leaves it, so the service
 * objects must outlive the caches. A loading cache fills itself from the text library on a miss;
 * the others hold only what Insert gave them.
 */
#include "services/StringCache.h"

#include "services/KD_Resource.h"
#include "services/KS_ServiceObjects.h"

StringCache::StringCache(bool loading) : m_loading(loading) {
    AllCaches().insert(this);
}

StringCache::StringCache(const StringCache& other) : m_loading(other.m_loading) {
    for (const auto& [id, text] : other.m_entries) {
        m_entries.emplace(id, text ? std::make_unique<std::string>(*text) : nullptr);
    }
    AllCaches().insert(this);
}

StringCache& StringCache::operator=(const StringCache& other) {
    if (this != &other) {
        // The copy is built first and then swapped in; the temporary takes the old texts with it
        // and leaves the registry. This cache's own registration is untouched.
        StringCache copy(other);
        m_entries.swap(copy.m_entries);
        m_loading = other.m_loading;
    }
    return *this;
}

StringCache::~StringCache() {
    Clear();
    AllCaches().erase(this);
}

const std::string* StringCache::Get(std::uint32_t id, const char* defaultText) {
    if (id == 0) {
        return nullptr;
    }
    if (const auto entry = m_entries.find(id); entry != m_entries.end()) {
        // An entry holding null counts as found, so it answers null without asking the text
        // library.
        return entry->second.get();
    }
    if (!m_loading) {
        return nullptr;
    }
    auto text = std::make_unique<std::string>();
    KD_Resource* resource = CSingleton<KD_Resource>::Instance();
    if (resource == nullptr || !resource->GetResourceString(id, *text)) {
        if (defaultText == nullptr) {
            // Nothing is stored here, so the next call asks the library again.
            return nullptr;
        }
        *text = defaultText;
    }
    // Taken before the move, which leaves text empty; the string itself stays where it is.
    const std::string* stored = text.get();
    m_entries[id] = std::move(text);
    return stored;
}

void StringCache::Insert(std::uint32_t id, std::string* text) {
    std::unique_ptr<std::string>& entry = m_entries[id];
    // Resetting to the pointer already held would delete the string and keep a dangling pointer.
    if (entry.get() != text) {
        entry.reset(text);
    }
}

void StringCache::Remove(std::uint32_t id) {
    m_entries.erase(id);
}

void StringCache::Clear() {
    m_entries.clear();
}

void StringCache::ClearAll() {
    for (StringCache* cache : AllCaches()) {
        cache->Clear();
    }
}

StringCache::Registry& StringCache::AllCaches() {
    return KS_ServiceObjects::Process().TextCacheRegistry();
}

namespace KS_TextCaches {

StringCache& Text() {
    return KS_ServiceObjects::Process().TextCache();
}

StringCache& TextLine() {
    return KS_ServiceObjects::Process().TextLineCache();
}

StringCache& GroupName() {
    return KS_ServiceObjects::Process().GroupNameCache();
}

// Made at first use, so it goes at unload before the caches built at load.
StringCache& Message() {
    static StringCache messages(true);
    return messages;
}

} // namespace KS_TextCaches
