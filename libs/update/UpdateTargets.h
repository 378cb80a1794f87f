// Where an update may put its file. Sub-paths and names come from the network and the list from
// a file; a target is accepted only strictly inside one of the allowed roots (the program folder,
// the shared data folder, the shared files folder), judged after normalising with symbolic links
// resolved.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

using UpdateRoots = std::vector<std::filesystem::path>;

// Whether a sub-path may be joined below a root: empty, or relative with elements (split at "/",
// empty ones from a doubled or trailing "/" skipped) that are neither "." nor ".." and hold no
// "\" and no control character.
bool IsSafeSubPath(std::string_view subPath);

// Whether a name may be a target's last element: not empty, not "." or "..", no "/" or "\", no
// control character.
bool IsSafeFileName(std::string_view name);

struct ConfinedTarget {
    std::filesystem::path root;   // the allowed root that holds the target, normalised
    std::filesystem::path target; // normalised, symbolic links resolved as far as it exists
};

// The target and its root when the target is absolute, names a file (no "/" at its end) and,
// normalised, lies strictly below one of the roots (each normalised the same way; of nested
// roots, the deepest that holds it). Nothing otherwise, or when a root is empty or relative.
std::optional<ConfinedTarget> ConfineTarget(const std::filesystem::path& target,
                                            const UpdateRoots& roots);

// root / subPath / name, normalised, when the sub-path and name are safe and the result is
// confined to the roots; nothing otherwise.
std::optional<std::filesystem::path> BuildTarget(const std::filesystem::path& root,
                                                 std::string_view subPath, std::string_view name,
                                                 const UpdateRoots& roots);
