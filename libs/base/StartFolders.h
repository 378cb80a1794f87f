// What each start of the program does with the user's folders before it reads or loads anything
// from them: what an earlier start left writable by the group or others (a umask of 002 did, before
// the program gave its folders and files their modes itself) is made the user's alone again, the
// logs folder is made, and the installed data the data folder lacks is copied in.
#pragma once

#include "base/InstalledData.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace start_folders {

// The folders and files that starts make: the vendor folders of the user's configuration and
// data folders, the configuration folder and its preferences, the data folder, its logs folder
// and list of updates, and the copies of the installed data with their folders.
std::vector<std::filesystem::path> MadeByStarts(const std::filesystem::path& keyPath,
                                                const std::filesystem::path& dataFolder,
                                                const std::filesystem::path& installedFolder);

struct Prepared {
    // The log line of each folder or file made safe, in the order of MadeByStarts.
    std::vector<std::string> madeSafe;
    std::filesystem::path logsFolder;
    // None when there is no installed data folder (a program run from its build).
    std::optional<installed_data::CopyResult> copied;
};

// Makes safe each of MadeByStarts that is the user's own (user_files::MakeSafe; anybody else's is
// left to be refused), makes the logs folder, then copies the installed data.
Prepared Prepare(const std::filesystem::path& keyPath, const std::filesystem::path& dataFolder,
                 const std::filesystem::path& installedFolder, uid_t user);

} // namespace start_folders
