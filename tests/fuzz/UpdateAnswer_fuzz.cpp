// Any bytes as the update service's answer: the reader must not crash, and every record it
// offers must be keyed as the comparison looks it up, fetchable over https only and carry
// well-formed checks. A redirect that splits must split the same again from its request URL.
#include "update/UpdateAnswer.h"
#include "update/UpdateUrl.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void CheckMap(const VersionMap& map, bool programs) {
    for (const auto& [key, record] : map) {
        Require(key == ToLowerCopy(record.name));
        Require(IsProgramKey(key) == programs);
        Require(SplitHttpsUrl(record.downloadUrl).has_value());
        if (record.sha256) {
            Require(record.sha256->size() == 64 &&
                    record.sha256->find_first_not_of("0123456789abcdef") == std::string::npos);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    VersionMap programs;
    VersionMap databases;
    std::string redirect;
    if (!ReadAnswerXml(body, programs, databases, redirect)) {
        return 0;
    }
    CheckMap(programs, true);
    CheckMap(databases, false);
    if (const auto parts = SplitHttpsUrl(redirect)) {
        const auto again = SplitHttpsUrl(parts->RequestUrl());
        Require(again && again->host == parts->host && again->port == parts->port &&
                again->path == parts->path);
    }

    VersionMap local;
    InsertVersion(local, {"Orvane6", {6, 0, 12}, "", "", std::nullopt, std::nullopt});
    InsertVersion(local, {"MDF0100.XMKV", {1, 0, 0}, "", "", std::nullopt, std::nullopt});
    const std::size_t offered = programs.size() + databases.size();
    const auto programUpdates = CompareVersions(programs, local);
    const auto databaseUpdates = CompareVersions(databases, local);
    Require(programUpdates.size() + databaseUpdates.size() <= offered);
    for (const auto* updates : {&programUpdates, &databaseUpdates}) {
        for (const UpdateResult& update : *updates) {
            Require(!update.IsInstalled() || update.newVersion != update.oldVersion);
        }
    }
    return 0;
}
