#include "base/StartFolders.h"

#include "base/UserFiles.h"
#include "base/UserPrefs.h"

#include "platform/StandardFolders.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace start_folders {

namespace {

constexpr const char* kVendorFolder = "Korvalt";

// The data folder's folders that the program, the installed data and the updates fill: their
// files are loaded or trusted, so a folder the user made under a umask of 002 would have them
// refused. The saved programs' folder is the user's to open as any editor's.
constexpr const char* kOwnDataFolders[] = {"Plug Ins", "MDB", "System Builder"};

} // namespace

std::vector<fs::path> ConfigurationMadeByStarts(const fs::path& keyPath) {
    return {
        fs::path(StandardFolders::UserConfigFolder()) / kVendorFolder,
        keyPath,
        keyPath / UserPrefs::kMachineFileName,
        keyPath / UserPrefs::kUserFileName,
    };
}

std::vector<fs::path> DataMadeByStarts(const fs::path& dataFolder,
                                       const fs::path& installedFolder) {
    std::vector<fs::path> made = {
        fs::path(StandardFolders::UserDataFolder()) / kVendorFolder,
        dataFolder,
        dataFolder / "Logs",
        dataFolder / "FileList.txt",
    };
    for (const char* folder : kOwnDataFolders) {
        made.push_back(dataFolder / folder);
    }
    for (fs::path& copy : installed_data::CopyPlaces(installedFolder, dataFolder)) {
        if (std::find(made.begin(), made.end(), copy) == made.end()) {
            made.push_back(std::move(copy));
        }
    }
    return made;
}

Prepared Prepare(const fs::path& keyPath, const ReadPreferences& readPreferences,
                 const fs::path& installedFolder, uid_t user) {
    Prepared prepared;
    prepared.madeSafe = user_files::MakeEachSafe(ConfigurationMadeByStarts(keyPath), user);
    const fs::path dataFolder = readPreferences();
    for (std::string& line :
         user_files::MakeEachSafe(DataMadeByStarts(dataFolder, installedFolder), user)) {
        prepared.madeSafe.push_back(std::move(line));
    }
    prepared.logsFolder = dataFolder / "Logs";
    std::error_code ignored;
    user_files::MakeFolders(prepared.logsFolder, ignored);
    if (fs::is_directory(installedFolder, ignored)) {
        prepared.copied = installed_data::CopyMissingFiles(installedFolder, dataFolder, user);
    }
    return prepared;
}

} // namespace start_folders
