// What the update check compares: the versions of updatable files, as the service lists them and
// as they are installed, and the updates that result.
#pragma once

#include "version/VersionText.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One updatable file. Local records leave the download URL and the target sub-path empty.
struct UpdateVersionRecord {
    std::string name;
    VersionNumbers version;
    // An https URL; it may hold blanks (the service writes them as "&nbsp;"), which a request
    // sends as %20 (SplitHttpsUrl).
    std::string downloadUrl;
    std::string targetSubPath;
    // What the file must be when downloaded, when the service says: its length in bytes and its
    // SHA-256 digest as 64 lower-case hexadecimal digits.
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;
};

// Records by ToLowerCopy of their name, so names match without regard to letter case.
using VersionMap = std::map<std::string, UpdateVersionRecord>;

// Inserts the record under its key; a key already present keeps its first record. True when
// the record went in.
bool InsertVersion(VersionMap& map, UpdateVersionRecord record);

// One available update.
struct UpdateResult {
    // The old major of a file that is not installed; its old minor and third mean nothing.
    static constexpr std::int16_t kNotInstalled = -1;

    std::string name;
    VersionNumbers newVersion;
    VersionNumbers oldVersion;
    std::string downloadUrl;
    std::string targetSubPath;
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;

    bool IsInstalled() const { return oldVersion.major != kNotInstalled; }
};

// What a check found: the program files and the data files with newer versions, each list in
// key order, installed files first.
struct UpdateLists {
    std::vector<UpdateResult> programs;
    std::vector<UpdateResult> databases;
    bool Empty() const { return programs.empty() && databases.empty(); }
};

// Where the check's log lines go (one line each, ending in a line feed).
using UpdateLog = std::function<void(const std::string& line)>;
