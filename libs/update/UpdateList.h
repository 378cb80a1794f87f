// The list of downloads the update dialog hands to the updater ("FileList.txt" in the shared data
// folder): one line per file, "URL|target|size|sha256|" and a line feed, the size and digest
// fields empty when the service gave none. An older list of "URL|target|" lines is read too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UpdateListEntry {
    std::string url;
    std::string target; // the installed file's full path
    // What the download must be, when the service said: its length in bytes, and its SHA-256
    // digest as 64 lower-case hexadecimal digits.
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;

    bool operator==(const UpdateListEntry&) const = default;
};

// The list's text. Nothing when a URL or target is empty or holds a "|", a line feed, a carriage
// return or a NUL, or a digest is not 64 hexadecimal digits: such a list would not read back as
// written.
std::optional<std::string> FormatUpdateList(const std::vector<UpdateListEntry>& entries);

// Writes the list with mode 0600 through a temporary file in the same folder that is renamed over
// the file only when every byte was written. False on any failure; the file is then as it was.
bool WriteUpdateListFile(const std::filesystem::path& file,
                         const std::vector<UpdateListEntry>& entries);

// Reads a list. Lines end at line feeds; empty lines are skipped and a carriage return before the
// line feed is nothing. A line's fields are split at "|": the first two non-empty ones are the URL
// and the target; the two fields after the target, when not empty, are the size (decimal digits)
// and the digest (64 hexadecimal digits, either case, kept in lower case); what follows is
// ignored. Nothing, the whole list refused, when the text does not end with a line feed (a list
// cut short), a line has no "|" after its target, or a size or digest is malformed.
std::optional<std::vector<UpdateListEntry>> ReadUpdateList(std::string_view text);
