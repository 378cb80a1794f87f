// The folders every test process runs with (OwnFolders.cpp): the variable naming the folder that
// holds them, and each one's variable and name in it.
#pragma once

namespace own_folders {

inline constexpr const char* kVariable = "KVT_TEST_OWN_FOLDERS";

struct Folder {
    const char* variable;
    const char* name;
};

inline constexpr Folder kFolders[] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
    // The test temporary folder too: what a test's child leaves there (a death test's, which
    // ends without its destructors) goes with the process that made the folders.
    {"TMPDIR", "tmp"},
};

} // namespace own_folders
