/*
 * Loads the resource library at run time and forwards calls to its entry points, which are looked
 * up by name on each call. The constructors load it through Load, and a failed load is not
 * reported there: the later calls simply answer false. One mutex guards the library handle and
 * serialises the calls into the library. It is not recursive, so code that already holds it uses
 * Lookup directly and must not go through CallLocked.
 */
#include "services/KD_Resource.h"

#include "platform/StandardFolders.h"
#include "services/KVR_Interface.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

// The resource library's interface: its file, its entry points' names and their types.
using KVR_Interface::DestroyFn, KVR_Interface::GetDBVersionFn, KVR_Interface::GetInterfaceVersionFn,
    KVR_Interface::GetLanguagesFn, KVR_Interface::GetResourceFn,
    KVR_Interface::GetSupportedLanguagesIndexFn, KVR_Interface::GetSupportedLanguagesListFn,
    KVR_Interface::ResourceInitFn, KVR_Interface::SetLanguagesFn;
using KVR_Interface::kDestroy, KVR_Interface::kGetFirstDBVersion, KVR_Interface::kGetLanguages,
    KVR_Interface::kGetInterfaceVersion, KVR_Interface::kGetNextDBVersion,
    KVR_Interface::kGetResource, KVR_Interface::kGetSupportedLanguagesIndex,
    KVR_Interface::kGetSupportedLanguagesList, KVR_Interface::kResourceInit,
    KVR_Interface::kSetLanguages;
using KVR_Interface::kLibraryFileName;

namespace {

// Any object of the core library tells the loader which file the library was mapped from.
const int g_addressInCoreLibrary = 0;

} // namespace

KD_Resource::KD_Resource() {
    Load(DefaultLibraryPath());
}

KD_Resource::KD_Resource(const std::string& libraryPath) {
    Load(libraryPath);
}

KD_Resource::~KD_Resource() {
    std::lock_guard<std::mutex> guard(m_lock);
    // With no library loaded, or no such entry point, the lookup gives null and nothing is called.
    if (auto* destroy = Lookup<DestroyFn>(kDestroy)) {
        destroy();
    }
}

// Looks beside the file this code was mapped from: a core library in /opt/app/lib gives
// /opt/app/lib plus the resource library's file name. If the loader reports no absolute path, the
// program's folder is used instead. An empty result makes Load do nothing.
std::string KD_Resource::DefaultLibraryPath() {
    Dl_info info{};
    std::filesystem::path folder;
    if (dladdr(&g_addressInCoreLibrary, &info) != 0 && info.dli_fname != nullptr &&
        std::filesystem::path(info.dli_fname).is_absolute()) {
        folder = std::filesystem::path(info.dli_fname).parent_path();
    } else {
        folder = StandardFolders::ProgramFolder();
    }
    if (folder.empty()) {
        return {};
    }
    return (folder / kLibraryFileName).string();
}

// Only an absolute path is loaded, so neither the loader's search path nor the working folder
// can put another library in its place.
void KD_Resource::Load(const std::string& libraryPath) {
    if (libraryPath.empty() || !std::filesystem::path(libraryPath).is_absolute()) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // RTLD_NOW makes unresolved functions fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's symbols from resolving references in libraries loaded afterwards.
    m_library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr) {
        return;
    }
    std::uint32_t version = 0;
    auto* getVersion = Lookup<GetInterfaceVersionFn>(kGetInterfaceVersion);
    // The library's initialisation runs only after it has reported an interface version other than
    // 0.
    if (getVersion == nullptr || !getVersion(&version) || version == 0) {
        return;
    }
    if (auto* init = Lookup<ResourceInitFn>(kResourceInit)) {
        const std::string noFolder;
        init(&noFolder);
    }
}

// Takes no lock itself; its callers hold m_lock. Nothing checks the cast, so Function must match
// the real signature of the entry point called name.
template <class Function> Function* KD_Resource::Lookup(const char* name) const {
    if (m_library == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function*>(dlsym(m_library, name));
}

// False can mean that no library is loaded, that the entry point is missing or that the function
// itself answered false; the caller cannot tell these apart. Arguments are passed by value, so
// results come back through the pointers the wrappers hand in.
template <class Function, class... Arguments>
bool KD_Resource::CallLocked(const char* name, Arguments... arguments) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto* function = Lookup<Function>(name);
    return function != nullptr && function(arguments...);
}

bool KD_Resource::GetInterfaceVersion(std::uint32_t& version) {
    return CallLocked<GetInterfaceVersionFn>(kGetInterfaceVersion, &version);
}

bool KD_Resource::ResourceInit(const std::string& folder) {
    return CallLocked<ResourceInitFn>(kResourceInit, &folder);
}

bool KD_Resource::GetResourceString(std::uint32_t textId, std::string& text) {
    return CallLocked<GetResourceFn>(kGetResource, textId, 0, &text);
}

bool KD_Resource::GetSupportedLanguagesIndex(std::uint32_t* index, const std::string& language) {
    return CallLocked<GetSupportedLanguagesIndexFn>(kGetSupportedLanguagesIndex, index, &language);
}

bool KD_Resource::GetSupportedLanguagesList(std::vector<std::string>& languages,
                                            std::uint32_t& primary, std::uint32_t& second) {
    // Held across both entry points, so no other call through this object can change the languages
    // between reading the list and reading the current pair.
    std::lock_guard<std::mutex> guard(m_lock);
    auto* list = Lookup<GetSupportedLanguagesListFn>(kGetSupportedLanguagesList);
    if (list == nullptr) {
        return false;
    }
    // A list call that answers false still counts as success, with both languages set to 0. Only a
    // missing entry point makes this method fail.
    if (!list(&languages)) {
        primary = 0;
        second = 0;
        return true;
    }
    auto* getLanguages = Lookup<GetLanguagesFn>(kGetLanguages);
    if (getLanguages == nullptr) {
        return false;
    }
    getLanguages(&primary, &second);
    return true;
}

bool KD_Resource::SetLanguages(std::uint32_t primary, std::uint32_t second) {
    return CallLocked<SetLanguagesFn>(kSetLanguages, primary, second);
}

bool KD_Resource::GetFirstDBVersion(std::int16_t& major, std::int16_t& minor,
                                    std::string& fileName) {
    return CallLocked<GetDBVersionFn>(kGetFirstDBVersion, &major, &minor, &fileName);
}

// The lock is released between this call and the one before, so calls from other threads can come
// in between. ForEachDBVersion holds it for the whole walk.
bool KD_Resource::GetNextDBVersion(std::int16_t& major, std::int16_t& minor,
                                   std::string& fileName) {
    return CallLocked<GetDBVersionFn>(kGetNextDBVersion, &major, &minor, &fileName);
}

// Collects all versions under the lock and visits them after releasing it, so the visitor may call
// this object again without blocking on the mutex.
void KD_Resource::ForEachDBVersion(const DBVersionVisit& visit) {
    struct Version {
        std::string fileName;
        std::int16_t major = 0;
        std::int16_t minor = 0;
    };
    std::vector<Version> versions;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto* first = Lookup<GetDBVersionFn>(kGetFirstDBVersion);
        auto* next = Lookup<GetDBVersionFn>(kGetNextDBVersion);
        // Both entry points are required before the walk starts; if either is missing, nothing is
        // visited.
        if (first == nullptr || next == nullptr) {
            return;
        }
        Version version;
        for (bool found = first(&version.major, &version.minor, &version.fileName); found;
             found = next(&version.major, &version.minor, &version.fileName)) {
            versions.push_back(version);
        }
    }
    for (const Version& version : versions) {
        visit(version.fileName, version.major, version.minor);
    }
}
