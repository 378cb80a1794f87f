// Texts kept in memory by 32-bit key (a text id, or an item's unique hash for texts the data
// model builds), so that painting a cell does not ask the text library each time.
#pragma once

#include "KVT_Export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class KVT_CORE_API StringCache {
public:
    // Every cache that is alive, which ClearAll empties after a language change.
    using Registry = std::set<StringCache*>;

    // A loading cache fetches a missing text from the text library on first use; one without
    // loading only answers what was inserted. Either joins the registry.
    explicit StringCache(bool loading = false);
    // A copy owns copies of the texts and joins the registry itself.
    StringCache(const StringCache& other);
    StringCache& operator=(const StringCache& other);
    ~StringCache();

    // The text under the id, or null. A loading cache that finds no entry asks the text library;
    // when the library lacks the text, the default (when given) is kept under the id and
    // answered from then on, whatever default later calls pass. Id 0 is never a text. The
    // pointer stays valid until the entry is replaced or removed or the cache is cleared.
    const std::string* Get(std::uint32_t id, const char* defaultText = nullptr);
    // Takes ownership of the text, replacing (and deleting) the one under the id.
    void Insert(std::uint32_t id, std::string* text);
    void Remove(std::uint32_t id);
    void Clear();

    // Clears every cache of the process, the program's own included.
    static void ClearAll();

private:
    static Registry& AllCaches();

    std::map<std::uint32_t, std::unique_ptr<std::string>> m_entries;
    bool m_loading = false;
};

// The core library's own caches.
namespace KS_TextCaches {
// Loading; option, unit and label texts by text id.
KVT_CORE_API StringCache& Text();
// Without loading; the built texts of text displays and labels by the display's unique hash.
KVT_CORE_API StringCache& TextLine();
// Without loading; titles of display groups and module headers by the group's unique hash.
KVT_CORE_API StringCache& GroupName();
// Loading; the explanations of conversion problems (text ids 2002 to 2008). Made at first use.
KVT_CORE_API StringCache& Message();
} // namespace KS_TextCaches
