// The folders every test process runs with (OwnFolders.cpp): the variable naming the folder that
// holds them (which every user may pass through), and each one's variable, name in it and
// mode; and the session bus and settings store the toolkit of a test's windows meets.
#pragma once

namespace own_folders {

inline constexpr const char* kVariable = "KVT_TEST_OWN_FOLDERS";
inline constexpr unsigned kMode = 0711;
// The file the process that made the folders leaves in them, the user's alone: with it, and each
// folder's variable naming that folder, an inherited variable is a test's and not a shell's.
inline constexpr const char* kMarker = "made-for-a-test";
inline constexpr unsigned kMarkerMode = 0600;

struct Folder {
    const char* variable;
    const char* name;
    unsigned mode;
};

inline constexpr Folder kFolders[] = {
    {"HOME", "home", 0700},
    {"XDG_CONFIG_HOME", "config", 0700},
    {"XDG_DATA_HOME", "data", 0700},
    {"XDG_CACHE_HOME", "cache", 0700},
    {"XDG_RUNTIME_DIR", "runtime", 0700},
    // The test temporary folder too: what a test's child leaves there (a death test's, which
    // ends without its destructors) goes with the process that made the folders. Open to every
    // user as /tmp is: a test that drops its privileges still reaches its files.
    {"TMPDIR", "tmp", 01777},
};

// The session bus's address: a socket in the process's own runtime folder, where nothing listens.
// Unset, GLib would look for a bus of its own and might launch one; the caller's would take a
// window's settings (a file chooser's) to the user's own store.
inline constexpr const char* kSessionBusVariable = "DBUS_SESSION_BUS_ADDRESS";
inline constexpr const char* kNoSessionBus = "runtime/no-session-bus";
// The toolkit's settings stay in the process's memory.
inline constexpr const char* kSettingsBackendVariable = "GSETTINGS_BACKEND";
inline constexpr const char* kSettingsBackend = "memory";

} // namespace own_folders
