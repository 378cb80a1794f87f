/*
 * Finds the running program's folder through /proc and the user's folders from the environment,
 * falling back to the home folder; a failed lookup gives an empty string.
 */
#include "platform/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with a null result, so both are checked. The entry's strings
    // lie in the buffer, so the folder is copied out on return.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && IsAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return std::string();
}

std::string XdgFolder(const char* variable, const char* underHome) {
    const char* setting = std::getenv(variable);
    if (IsAbsolute(setting)) {
        return setting;
    }
    const std::string home = HomeFolder();
    // Without this check a missing home would yield "/.local/share" at the file system's root.
    return home.empty() ? std::string() : home + underHome;
}

} // namespace

namespace StandardFolders {

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::string UserDataFolder() {
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

} // namespace StandardFolders
