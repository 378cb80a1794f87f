// Linked into every test program: the process runs with a home, XDG configuration, data, cache
// and runtime folders and a temporary folder of its own, made in the temporary folder before
// anything else of the program runs and removed when it exits. No test then reads or writes the
// user's own folders, whether through the program's standard folders, a library that falls back
// to HOME, or a program a test starts (a window manager, the updater), which inherits them. Nor
// does the toolkit of a test's windows reach a session bus or store its settings anywhere but in
// memory.
//
// A process that finds the folders already made (a death test's child, a test program a test
// starts) keeps them and leaves their removal to the process that made them; only a test's own
// folders count as that (the variable may come from a developer's shell too). The session bus
// and the settings store are set in either case.
#include "support/OwnFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Plain storage: the removal runs among the handlers at exit, after the objects with destructors
// made during the run are gone.
char g_made[PATH_MAX] = {};
pid_t g_maker = 0;

void RemoveOwnFolders() {
    // A forked child that exits (a death test's) runs the handlers it inherited: the folders are
    // its parent's, still in use.
    if (g_made[0] == '\0' || ::getpid() != g_maker) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(g_made, ignored);
}

[[noreturn]] void Fail(const char* what, const char* path) {
    std::fprintf(stderr, "test folders: cannot %s %s: %s\n", what, path, std::strerror(errno));
    std::abort();
}

// A folder or file of this user's own (not a link) with exactly the mode.
bool IsOwnWithMode(const std::string& path, bool folder, unsigned mode) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 &&
           (folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode)) &&
           status.st_uid == ::geteuid() && (status.st_mode & 07777) == mode;
}

// The inherited folders are a test's: the folder and the marker its maker left are ours with
// their modes, and each folder's variable names that folder as it was made.
bool InheritedFoldersAreATests(const char* inherited) {
    if (inherited == nullptr || inherited[0] != '/' ||
        !IsOwnWithMode(inherited, true, own_folders::kMode) ||
        !IsOwnWithMode(std::string(inherited) + "/" + own_folders::kMarker, false,
                       own_folders::kMarkerMode)) {
        return false;
    }
    for (const own_folders::Folder& folder : own_folders::kFolders) {
        const std::string path = std::string(inherited) + "/" + folder.name;
        const char* value = std::getenv(folder.variable);
        if (value == nullptr || path != value || !IsOwnWithMode(path, true, folder.mode)) {
            return false;
        }
    }
    return true;
}

void MakeMarker() {
    const std::string marker = std::string(g_made) + "/" + own_folders::kMarker;
    const int made = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0 || ::fchmod(made, own_folders::kMarkerMode) != 0) {
        Fail("make", marker.c_str());
    }
    ::close(made);
}

// Whatever bus and store the caller had.
void UseNoSessionBus(const char* own) {
    const std::string noBus = std::string("unix:path=") + own + "/" + own_folders::kNoSessionBus;
    ::setenv(own_folders::kSessionBusVariable, noBus.c_str(), 1);
    ::setenv(own_folders::kSettingsBackendVariable, own_folders::kSettingsBackend, 1);
}

bool IsSet(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// A display the caller reaches stays reachable (a benchmark's, run by hand): with no XAUTHORITY,
// Xlib looks for the display's authority in HOME, which the own folders replace.
void KeepDisplayAuthority() {
    const char* home = std::getenv("HOME");
    if (!IsSet(std::getenv("DISPLAY")) || IsSet(std::getenv("XAUTHORITY")) || !IsSet(home)) {
        return;
    }
    const std::string authority = std::string(home) + "/.Xauthority";
    if (::access(authority.c_str(), F_OK) == 0) {
        ::setenv("XAUTHORITY", authority.c_str(), 1);
    }
}

void MakeOwnFolders() {
    KeepDisplayAuthority();
    const char* temporary = std::getenv("TMPDIR");
    if (temporary == nullptr || temporary[0] != '/') {
        temporary = "/tmp";
    }
    const int length = std::snprintf(g_made, sizeof g_made, "%s/kvt-test.XXXXXX", temporary);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof g_made ||
        ::mkdtemp(g_made) == nullptr) {
        Fail("make a folder in", temporary);
    }
    g_maker = ::getpid();
    std::atexit(RemoveOwnFolders);
    if (::chmod(g_made, own_folders::kMode) != 0) {
        Fail("open", g_made);
    }
    for (const own_folders::Folder& folder : own_folders::kFolders) {
        const std::string path = std::string(g_made) + "/" + folder.name;
        // The mode is set apart: the one mkdir takes is narrowed by the umask.
        if (::mkdir(path.c_str(), 0700) != 0 || ::chmod(path.c_str(), folder.mode) != 0) {
            Fail("make", path.c_str());
        }
        ::setenv(folder.variable, path.c_str(), 1);
    }
    MakeMarker();
    ::setenv(own_folders::kVariable, g_made, 1);
}

// Before every other constructor of the program, some of which read the folders.
[[gnu::constructor(101)]] void UseOwnFolders() {
    if (!InheritedFoldersAreATests(std::getenv(own_folders::kVariable))) {
        MakeOwnFolders();
    }
    UseNoSessionBus(std::getenv(own_folders::kVariable));
}

} // namespace
