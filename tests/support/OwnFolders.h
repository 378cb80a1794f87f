// The folders every test process runs with (OwnFolders.cpp): the variable naming the folder that
// holds them (which every user may pass through), and each one's variable, name in it and
// mode.
#pragma once

namespace own_folders {

inline constexpr const char* kVariable = "KVT_TEST_OWN_FOLDERS";
inline constexpr unsigned kMode = 0711;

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

} // namespace own_folders
