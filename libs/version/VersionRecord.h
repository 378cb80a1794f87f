// The version record a binary of the build carries in its ELF section ".kvt_version"
// (docs/version-record.md), found from the file's bytes alone: nothing is loaded or run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace version_record {

inline constexpr std::string_view kSectionName = ".kvt_version";
inline constexpr std::string_view kMagic = "KVT-VERSION-RECORD\n";
// A record is a few short lines; a larger section is no record of ours.
inline constexpr std::uint64_t kMaxSectionSize = 64 * 1024;

// Fills size bytes from the offset of the file; false when the file holds fewer.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, void* out)>;

// The record's "Key=Value" lines, the first of each key kept; nothing when the bytes are no ELF
// file or hold no record.
std::optional<std::map<std::string, std::string>> Find(const ReadAt& read);

// The lines of a record's text after its magic, up to its terminating zero.
std::map<std::string, std::string> ParseLines(std::string_view text);

} // namespace version_record
