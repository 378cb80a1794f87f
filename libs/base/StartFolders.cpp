#include "base/StartFolders.h"

#include "base/UserFiles.h"
#include "base/UserPrefs.h"

#include "platform/StandardFolders.h"

namespace fs = std::filesystem;

namespace start_folders {

namespace {

constexpr const char* kVendorFolder = "Korvalt";

} // namespace

std::vector<fs::path> MadeByStarts(const fs::path& keyPath, const fs::path& dataFolder,
                                   const fs::path& installedFolder) {
    std::vector<fs::path> made = {
        fs::path(StandardFolders::UserConfigFolder()) / kVendorFolder,
        fs::path(StandardFolders::UserDataFolder()) / kVendorFolder,
        keyPath,
        keyPath / UserPrefs::kMachineFileName,
        keyPath / UserPrefs::kUserFileName,
        dataFolder,
        dataFolder / "Logs",
        dataFolder / "FileList.txt",
    };
    for (fs::path& copy : installed_data::CopyPlaces(installedFolder, dataFolder)) {
        made.push_back(std::move(copy));
    }
    return made;
}

Prepared Prepare(const fs::path& keyPath, const fs::path& dataFolder,
                 const fs::path& installedFolder, uid_t user) {
    Prepared prepared;
    prepared.madeSafe =
        user_files::MakeEachSafe(MadeByStarts(keyPath, dataFolder, installedFolder), user);
    prepared.logsFolder = dataFolder / "Logs";
    std::error_code ignored;
    user_files::MakeFolders(prepared.logsFolder, ignored);
    if (fs::is_directory(installedFolder, ignored)) {
        prepared.copied = installed_data::CopyMissingFiles(installedFolder, dataFolder);
    }
    return prepared;
}

} // namespace start_folders
