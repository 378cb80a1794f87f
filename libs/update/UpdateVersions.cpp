/*
 * Files version records under lower-cased names, the first record winning.
 */
#include "UpdateVersions.h"

#include <utility>

bool InsertVersion(VersionMap& map, UpdateVersionRecord record) {
    // Made first, because the next line moves the record away.
    std::string key = ToLowerCopy(record.name);
    return map.try_emplace(std::move(key), std::move(record)).second;
}
