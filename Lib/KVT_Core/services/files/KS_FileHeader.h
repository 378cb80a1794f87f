// The kinds of saved file and the FileInfo header a saved file carries, on their own for those
// who keep a header without reading or writing the file.
#pragma once

#include <cstddef>
#include <cstdint>

// The kinds of file the librarian keeps; any other value has no folder of its own.
enum KVT_FILE_TYPE : std::uint16_t {
    KVT_FILE_NONE = 0,
    KVT_FILE_PROGRAM = 1,
    KVT_FILE_TEMPLATE = 2,
    KVT_FILE_MODULE_DATABASE = 3,
    KVT_FILE_LANGUAGE = 4,
};

inline constexpr std::size_t kFileInfoTextSize = 128;

// The FileInfo header of a saved file, as it lies in the FileInfo node's data block. Texts are
// zero-terminated and hold at most 127 characters.
struct FILE_INFO_DATA {
    std::uint16_t FileType;
    std::uint16_t FileVariant;
    char Name[kFileInfoTextSize];
    char Description[kFileInfoTextSize];
    std::uint16_t MajorVersion;
    std::uint16_t MinorVersion;
    char WriteName[kFileInfoTextSize];
    char WriteDate[kFileInfoTextSize];
    char User0[kFileInfoTextSize];
    char User1[kFileInfoTextSize];
    char User2[kFileInfoTextSize];
    char User3[kFileInfoTextSize];
};
