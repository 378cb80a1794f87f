// The update service's answer (docs/update-service.md): its "VersionInfo" records read into a
// program map and a database map, its last "NewURL" into the redirect, and the comparison of the
// service's versions with the installed ones.
#pragma once

#include "UpdateVersions.h"

#include <string>
#include <string_view>

// Whether a file name is a Linux shared library's: ending in ".so", or in ".so." and a version of
// digits and dots.
bool IsSharedLibraryName(std::string_view name);

// Whether a key (a lower-cased name) belongs to the program map: it holds "exe" or "dll"
// anywhere, or it names a Linux program or library (no "." at all, or ending in ".so" or in
// ".so." and a version of digits and dots). Every other key is a data file's.
bool IsProgramKey(std::string_view key);

// Reads the answer into the maps (first record of a key wins) and the redirect (the last
// "NewURL"'s text, which stays as it was when there is none). False when the body is no
// well-formed XML, with a line in the log naming the fault; the maps may then hold what was read
// before the error. A record is not
// offered, and a line says why in the log, when its download URL does not split as https or its
// "size" or "sha256" is malformed.
bool ReadAnswerXml(std::string_view body, VersionMap& programs, VersionMap& databases,
                   std::string& redirect, const UpdateLog& log = {});

// The updates of the answer map over the local map: for each local entry (key order) that the
// answer lists with a newer version (major, then minor, then third, as signed 16-bit numbers), an
// update; then every answer entry that is not installed, with UpdateResult::kNotInstalled. Every
// matched entry is removed from the answer map, newer or not.
std::vector<UpdateResult> CompareVersions(VersionMap& answer, const VersionMap& local);
