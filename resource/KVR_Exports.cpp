// The text library's ten exported functions. All of them work on one database, made by
// KVR_GetInterfaceVersion and deleted by KVR_Destroy; without it they answer false or nothing.
#include "KR_ResourceDatabase.h"

#include "services/KVR_Interface.h"

#include <type_traits>

#define KVR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A plain pointer, not an object with a destructor: at process exit this library may be finalised
// before the core library, whose orderly shutdown then calls KVR_Destroy.
KR::ResourceDatabase* g_database = nullptr;

// Nothing may leave a function with C linkage by exception; a failure is a false answer.
template <class Work> bool Guarded(Work work) {
    try {
        return work();
    } catch (...) {
        return false;
    }
}

// Runs the work on the database, or answers false when there is none.
template <class Work> bool WithDatabase(Work work) {
    return Guarded([&] { return g_database != nullptr && work(*g_database); });
}

} // namespace

KVR_EXPORT bool KVR_GetInterfaceVersion(std::uint32_t* version) {
    return Guarded([&] {
        if (version == nullptr) {
            return false;
        }
        *version = KVR_Interface::kVersion;
        if (g_database == nullptr) {
            g_database = new KR::ResourceDatabase();
        }
        return true;
    });
}

KVR_EXPORT bool KVR_ResourceInit(const std::string* folder) {
    return WithDatabase([&](KR::ResourceDatabase& database) {
        return folder != nullptr && database.ScanFolder(*folder);
    });
}

KVR_EXPORT bool KVR_GetResource(std::uint32_t textId, std::int32_t /*reserved*/,
                                std::string* text) {
    if (text == nullptr) {
        return false;
    }
    text->clear();
    return WithDatabase(
        [&](KR::ResourceDatabase& database) { return database.GetText(textId, *text); });
}

KVR_EXPORT bool KVR_GetSupportedLanguagesList(std::vector<std::string>* languages) {
    return WithDatabase([&](KR::ResourceDatabase& database) {
        if (languages == nullptr) {
            return false;
        }
        *languages = database.LanguageList();
        return true;
    });
}

KVR_EXPORT bool KVR_GetSupportedLanguagesIndex(std::uint32_t* index, const std::string* language) {
    return WithDatabase([&](KR::ResourceDatabase& database) {
        return index != nullptr && language != nullptr && database.FindLanguage(*language, *index);
    });
}

KVR_EXPORT bool KVR_GetLanguages(std::uint32_t* primary, std::uint32_t* second) {
    return WithDatabase([&](KR::ResourceDatabase& database) {
        if (primary == nullptr || second == nullptr) {
            return false;
        }
        database.GetLanguages(*primary, *second);
        return true;
    });
}

KVR_EXPORT bool KVR_SetLanguages(std::uint32_t primary, std::uint32_t second) {
    return WithDatabase([&](KR::ResourceDatabase& database) {
        database.SetLanguages(primary, second);
        return true;
    });
}

KVR_EXPORT bool KVR_GetFirstDBVersion(std::int16_t* major, std::int16_t* minor,
                                      std::string* fileName) {
    return WithDatabase([&](KR::ResourceDatabase& database) {
        return major != nullptr && minor != nullptr && fileName != nullptr &&
               database.FirstVersion(*major, *minor, *fileName);
    });
}

KVR_EXPORT bool KVR_GetNextDBVersion(std::int16_t* major, std::int16_t* minor,
                                     std::string* fileName) {
    return WithDatabase([&](KR::ResourceDatabase& database) {
        return major != nullptr && minor != nullptr && fileName != nullptr &&
               database.NextVersion(*major, *minor, *fileName);
    });
}

KVR_EXPORT bool KVR_Destroy() {
    delete g_database;
    g_database = nullptr;
    return true;
}

// The exports have exactly the types the binding looks them up with.
using namespace KVR_Interface;
static_assert(std::is_same_v<decltype(KVR_GetInterfaceVersion), GetInterfaceVersionFn>);
static_assert(std::is_same_v<decltype(KVR_ResourceInit), ResourceInitFn>);
static_assert(std::is_same_v<decltype(KVR_GetResource), GetResourceFn>);
static_assert(std::is_same_v<decltype(KVR_GetSupportedLanguagesList), GetSupportedLanguagesListFn>);
static_assert(
    std::is_same_v<decltype(KVR_GetSupportedLanguagesIndex), GetSupportedLanguagesIndexFn>);
static_assert(std::is_same_v<decltype(KVR_GetLanguages), GetLanguagesFn>);
static_assert(std::is_same_v<decltype(KVR_SetLanguages), SetLanguagesFn>);
static_assert(std::is_same_v<decltype(KVR_GetFirstDBVersion), GetDBVersionFn>);
static_assert(std::is_same_v<decltype(KVR_GetNextDBVersion), GetDBVersionFn>);
static_assert(std::is_same_v<decltype(KVR_Destroy), DestroyFn>);
