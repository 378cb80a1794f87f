#include "base/UserFiles.h"

#include "base/ScopedDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace user_files {

namespace {

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

// The mode given to mkdir is the one the umask trims: no chmod afterwards, so a folder is never,
// even for a moment, more open than the mode.
bool MakeFolder(const std::filesystem::path& folder, std::error_code& error, mode_t mode) {
    error.clear();
    if (::mkdir(folder.c_str(), mode) == 0) {
        return true;
    }
    const int made = errno;
    struct stat status {};
    if (made == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return true;
    }
    error = std::error_code(made == EEXIST ? ENOTDIR : made, std::generic_category());
    return false;
}

bool MakeFolders(const std::filesystem::path& folder, std::error_code& error, mode_t mode) {
    error.clear();
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        if (part.empty()) {
            continue;
        }
        made /= part;
        if (!MakeFolder(made, error, mode)) {
            return false;
        }
    }
    return true;
}

// Opened without following a link and changed through that descriptor: a name swapped meanwhile
// leads to nothing of anybody else's being changed.
std::optional<std::string> MakeSafe(const std::filesystem::path& path, uid_t user) {
    const ScopedDescriptor opened(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (opened.Get() < 0 || ::fstat(opened.Get(), &status) != 0) {
        return std::nullopt;
    }
    const bool ours = status.st_uid == user && (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode));
    if (!ours || (status.st_mode & kOthersWrite) == 0) {
        return std::nullopt;
    }
    const mode_t safe = status.st_mode & 07777 & ~kOthersWrite;
    if (::fchmod(opened.Get(), safe) != 0) {
        return std::nullopt;
    }
    return "Made writable by the user alone (was " + OctalMode(status.st_mode) + ", now " +
           OctalMode(safe) + "): " + path.string();
}

std::vector<std::string> MakeEachSafe(const std::vector<std::filesystem::path>& paths, uid_t user) {
    std::vector<std::string> lines;
    for (const std::filesystem::path& path : paths) {
        if (std::optional<std::string> line = MakeSafe(path, user)) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

std::string ShellQuoted(const std::filesystem::path& path) {
    std::string quoted = "'";
    for (const char letter : path.string()) {
        quoted += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
    }
    return quoted + "'";
}

} // namespace user_files
