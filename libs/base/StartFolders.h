// What each start of the program does with the user's folders before it reads or loads anything
// from them: what an earlier start left writable by the group or others (a umask of 002 did, before
// the program gave its folders and files their modes itself) is made the user's alone again, the
// logs folder is made, and the installed data the data folder lacks is copied in. The
// configuration folder and the preferences come first: their values name the data folder.
#pragma once

#include "base/InstalledData.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace start_folders {

// The folders and files of the configuration that starts make: the vendor folder of the user's
// configuration folder, the configuration folder and its preferences.
std::vector<std::filesystem::path> ConfigurationMadeByStarts(const std::filesystem::path& keyPath);

// Those of the data: the vendor folder of the user's data folder, the data folder, its logs
// folder and list of updates, the folders the installed data and the updates fill, and the
// copies of the installed data with their folders.
std::vector<std::filesystem::path> DataMadeByStarts(const std::filesystem::path& dataFolder,
                                                    const std::filesystem::path& installedFolder);

struct Prepared {
    // The log line of each folder or file made safe: the configuration's in the order of
    // ConfigurationMadeByStarts, then the data's in the order of DataMadeByStarts.
    std::vector<std::string> madeSafe;
    std::filesystem::path logsFolder;
    // None when there is no installed data folder (a program run from its build).
    std::optional<installed_data::CopyResult> copied;
};

// Reads the preferences and gives the data folder they name.
using ReadPreferences = std::function<std::filesystem::path()>;

// Makes safe each of ConfigurationMadeByStarts that is the user's own (user_files::MakeSafe;
// anybody else's is left to be refused), then reads the preferences, then makes safe each of
// DataMadeByStarts of the data folder they name, makes its logs folder and copies the installed
// data into it.
Prepared Prepare(const std::filesystem::path& keyPath, const ReadPreferences& readPreferences,
                 const std::filesystem::path& installedFolder, uid_t user);

} // namespace start_folders
