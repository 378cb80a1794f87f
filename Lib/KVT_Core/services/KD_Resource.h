// The core library's binding of the text library: loads it at first use and offers one call for
// each of its exported functions (texts by id, languages, text-file versions).
#pragma once

#include "KVT_Export.h"
#include "services/CSingleton.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class KVT_CORE_API KD_Resource {
public:
    // Loads the text library from the folder of the core library and initialises it with no
    // folder, so it knows no text file until ResourceInit.
    KD_Resource();
    // The same with the library at this absolute path; any other path loads nothing.
    explicit KD_Resource(const std::string& libraryPath);
    // Lets the text library destroy its texts; the library itself stays loaded.
    ~KD_Resource();
    KD_Resource(const KD_Resource&) = delete;
    KD_Resource& operator=(const KD_Resource&) = delete;

    // The absolute path from which the default constructor loads the library; empty when the
    // core library's folder cannot be told.
    static std::string DefaultLibraryPath();

    bool IsLoaded() const { return m_library != nullptr; }

    // Each call looks its function up in the library and answers its result; false, with the
    // out arguments untouched, when the library or the function is missing.
    bool GetInterfaceVersion(std::uint32_t& version);
    bool ResourceInit(const std::string& folder);
    bool GetResourceString(std::uint32_t textId, std::string& text);
    bool GetSupportedLanguagesIndex(std::uint32_t* index, const std::string& language);
    // The languages' display names (or identifiers) and the current language pair; both indexes
    // 0 and true when the library reports no list.
    bool GetSupportedLanguagesList(std::vector<std::string>& languages, std::uint32_t& primary,
                                   std::uint32_t& second);
    bool SetLanguages(std::uint32_t primary, std::uint32_t second);
    // Walk the registered text files' versions; false ends the walk.
    bool GetFirstDBVersion(std::int16_t& major, std::int16_t& minor, std::string& fileName);
    bool GetNextDBVersion(std::int16_t& major, std::int16_t& minor, std::string& fileName);
    // The whole walk under the binding's lock, so that no call of another thread (a language
    // switch, a new folder) comes between its first and last step. The visit runs after the
    // lock is released and may call the binding.
    using DBVersionVisit =
        std::function<void(const std::string& fileName, std::int16_t major, std::int16_t minor)>;
    void ForEachDBVersion(const DBVersionVisit& visit);

private:
    void Load(const std::string& libraryPath);
    template <class Function> Function* Lookup(const char* name) const;
    // Looks the function up and calls it under the lock; false when it is missing.
    template <class Function, class... Arguments>
    bool CallLocked(const char* name, Arguments... arguments);

    void* m_library = nullptr;
    // The text library locks nothing itself; calls from the GUI and update-check threads
    // must not overlap.
    std::mutex m_lock;
};
