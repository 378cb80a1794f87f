// The ten functions that the text library exports with C linkage, as the library defines them
// and the core library's binding calls them. Strings and lists belong to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KVR_Interface {

inline constexpr std::uint32_t kVersion = 1;
inline constexpr const char* kLibraryFileName = "libKVT_Resource.so";

using GetInterfaceVersionFn = bool(std::uint32_t* version);
using ResourceInitFn = bool(const std::string* folder);
using GetResourceFn = bool(std::uint32_t textId, std::int32_t reserved, std::string* text);
using GetSupportedLanguagesListFn = bool(std::vector<std::string>* languages);
using GetSupportedLanguagesIndexFn = bool(std::uint32_t* index, const std::string* language);
using GetLanguagesFn = bool(std::uint32_t* primary, std::uint32_t* second);
using SetLanguagesFn = bool(std::uint32_t primary, std::uint32_t second);
using GetDBVersionFn = bool(std::int16_t* major, std::int16_t* minor, std::string* fileName);
using DestroyFn = bool();

inline constexpr const char* kGetInterfaceVersion = "KVR_GetInterfaceVersion";
inline constexpr const char* kResourceInit = "KVR_ResourceInit";
inline constexpr const char* kGetResource = "KVR_GetResource";
inline constexpr const char* kGetSupportedLanguagesList = "KVR_GetSupportedLanguagesList";
inline constexpr const char* kGetSupportedLanguagesIndex = "KVR_GetSupportedLanguagesIndex";
inline constexpr const char* kGetLanguages = "KVR_GetLanguages";
inline constexpr const char* kSetLanguages = "KVR_SetLanguages";
inline constexpr const char* kGetFirstDBVersion = "KVR_GetFirstDBVersion";
inline constexpr const char* kGetNextDBVersion = "KVR_GetNextDBVersion";
inline constexpr const char* kDestroy = "KVR_Destroy";

} // namespace KVR_Interface
