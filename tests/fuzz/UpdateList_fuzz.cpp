// Any bytes as the updater's download list: the reader must not crash, a list it takes must write
// back and read again to the same entries, and every target the path checks confine must lie
// inside its root. The path checks also judge each line's target and its parts as they come.
#include "update/UpdateList.h"
#include "update/UpdateTargets.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Lexically, without the file system: the roots below hold no links.
bool StartsWithFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::string text = path.string();
    const std::string prefix = folder.string() + "/";
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void CheckTarget(const std::string& target, const UpdateRoots& roots) {
    if (const auto confined = ConfineTarget(target, roots)) {
        Require(StartsWithFolder(confined->target, confined->root));
        Require(confined->target.lexically_normal() == confined->target);
    }
    const std::size_t slash = target.rfind('/');
    const std::string subPath =
        slash == std::string::npos ? std::string() : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (const auto built = BuildTarget(roots.front(), subPath, name, roots)) {
        Require(IsSafeSubPath(subPath) && IsSafeFileName(name));
        Require(StartsWithFolder(*built, roots.front()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Folders that do not exist, so nothing on the fuzzing machine is resolved.
    static const UpdateRoots s_roots{"/nonexistent-update-root/program",
                                     "/nonexistent-update-root/data",
                                     "/nonexistent-update-root/data/Programs"};
    const auto entries = ReadUpdateList(text);
    if (!entries) {
        return 0;
    }
    for (const UpdateListEntry& entry : *entries) {
        Require(!entry.url.empty() && !entry.target.empty());
        Require(!entry.sha256 || entry.sha256->size() == 64);
        CheckTarget(entry.target, s_roots);
    }
    if (const auto written = FormatUpdateList(*entries)) {
        Require(ReadUpdateList(*written) == entries);
    }
    return 0;
}
