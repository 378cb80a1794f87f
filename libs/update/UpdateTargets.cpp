/*
 * Decides whether a path may receive an update's file. BuildTarget first checks the sub-path and
 * name as text, joins them to a root, and passes the result to ConfineTarget, which can also be
 * called with a ready path. ConfineTarget resolves target and roots the same way and compares them
 * element by element. Callers get the resolved path back, the very one that was judged, not the
 * one they passed in.
 */
#include "update/UpdateTargets.h"

#include <algorithm>

namespace {

bool HasControlCharacter(std::string_view text) {
    // The cast keeps UTF-8 bytes above 127 acceptable; as signed chars they would be negative and
    // count as below 0x20.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Symbolic links resolved as far as the path exists; the rest normalised lexically.
std::optional<std::filesystem::path> Normalised(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path normal = std::filesystem::weakly_canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    return normal.lexically_normal();
}

// Whether the path lies strictly below the folder: the folder's elements, then at least one more.
bool IsStrictlyBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Whole elements are compared, not characters, so "/opt/ab" is not taken to lie below
    // "/opt/a".
    auto pathElement = path.begin();
    for (const std::filesystem::path& element : folder) {
        if (element.empty()) {
            continue; // the empty last element of a folder written with "/" at its end
        }
        if (pathElement == path.end() || *pathElement != element) {
            return false;
        }
        ++pathElement;
    }
    // At the end here means the path is the folder itself, which is no place for a file.
    return pathElement != path.end();
}

} // namespace

bool IsSafeSubPath(std::string_view subPath) {
    if (!subPath.empty() && subPath.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    // The "<=" lets the last element, even an empty one, be looked at. "a//b/" gives "a", "", "b"
    // and "", then start becomes 6, past the size of 5, and the loop ends.
    while (start <= subPath.size()) {
        const std::size_t slash = std::min(subPath.find('/', start), subPath.size());
        const std::string_view element = subPath.substr(start, slash - start);
        if (!element.empty() &&
            (element == "." || element == ".." || element.find('\\') != std::string_view::npos ||
             HasControlCharacter(element))) {
            return false;
        }
        start = slash + 1;
    }
    return true;
}

bool IsSafeFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos && !HasControlCharacter(name);
}

std::optional<ConfinedTarget> ConfineTarget(const std::filesystem::path& target,
                                            const UpdateRoots& roots) {
    const std::string written = target.string();
    // back() needs a non-empty string; the is_absolute test before it ensures that.
    if (!target.is_absolute() || written.back() == '/' || HasControlCharacter(written)) {
        return std::nullopt;
    }
    // A target that names a folder ("." or ".." last) would be normalised into one.
    const std::string last = target.filename().string();
    if (last == "." || last == "..") {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> normal = Normalised(target);
    if (!normal || !normal->has_filename()) {
        return std::nullopt;
    }
    std::optional<ConfinedTarget> confined;
    for (const std::filesystem::path& root : roots) {
        if (root.empty() || !root.is_absolute()) {
            // One unusable root refuses every target, even one that an earlier root already holds.
            return std::nullopt;
        }
        const std::optional<std::filesystem::path> normalRoot = Normalised(root);
        if (!normalRoot) {
            return std::nullopt;
        }
        // Depth is the number of path elements. For "/opt/data/x" with the roots "/opt" (2
        // elements) and "/opt/data" (3), the second is chosen in whichever order they are listed.
        // At equal depth the earlier one stays.
        const bool deeper =
            !confined || std::distance(normalRoot->begin(), normalRoot->end()) >
                             std::distance(confined->root.begin(), confined->root.end());
        if (IsStrictlyBelow(*normal, *normalRoot) && deeper) {
            confined = ConfinedTarget{*normalRoot, *normal};
        }
    }
    return confined;
}

std::optional<std::filesystem::path> BuildTarget(const std::filesystem::path& root,
                                                 std::string_view subPath, std::string_view name,
                                                 const UpdateRoots& roots) {
    if (!IsSafeSubPath(subPath) || !IsSafeFileName(name)) {
        return std::nullopt;
    }
    std::filesystem::path target = root;
    if (!subPath.empty()) {
        // Joining an absolute path with "/=" would replace the root altogether; relative_path
        // keeps the right side relative.
        target /= std::filesystem::path(subPath).relative_path();
    }
    target /= name;
    // Clean text is not enough: a symbolic link inside the root can lead elsewhere, which shows
    // only once the joined path is resolved. The root passed in must itself fit the roots list.
    const std::optional<ConfinedTarget> confined = ConfineTarget(target, roots);
    if (!confined) {
        return std::nullopt;
    }
    return confined->target;
}
