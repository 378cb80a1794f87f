#include "InstalledData.h"

#include "base/UserFiles.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace installed_data {

namespace {

// The installed regular files, relative to the folder, in name order so that copies and their
// log happen the same way on every start.
std::vector<fs::path> InstalledFiles(const fs::path& folder, std::vector<std::string>& failures) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator entry(folder, error), end;
    for (; !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (entry->is_regular_file(typeError)) {
            files.push_back(entry->path().lexically_relative(folder));
        }
    }
    if (error) {
        failures.push_back(folder.string() + ": " + error.message());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool CopyOne(const fs::path& from, const fs::path& to, std::string& failure) {
    std::error_code error;
    user_files::MakeFolders(to.parent_path(), error);
    // copy_file refuses to replace a file that appeared meanwhile.
    if (!error) {
        fs::copy_file(from, to, fs::copy_options::none, error);
    }
    // The installed file is the administrator's, read-only to users; the copy is the user's
    // alone to change, whatever the installed file allowed.
    if (!error) {
        fs::permissions(to, fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, error);
    }
    if (!error) {
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                        error);
    }
    if (error) {
        failure = to.string() + ": " + error.message();
    }
    return !error;
}

} // namespace

std::vector<fs::path> CopyPlaces(const fs::path& installedFolder, const fs::path& sharedFolder) {
    std::vector<fs::path> copies;
    std::error_code error;
    if (!fs::is_directory(installedFolder, error)) {
        return copies;
    }
    std::vector<std::string> ignored;
    for (const fs::path& file : InstalledFiles(installedFolder, ignored)) {
        fs::path made = sharedFolder;
        for (const fs::path& part : file.parent_path()) {
            made /= part;
            if (std::find(copies.begin(), copies.end(), made) == copies.end()) {
                copies.push_back(made);
            }
        }
        copies.push_back(sharedFolder / file);
    }
    return copies;
}

fs::path FolderOfProgramFolder(const fs::path& programFolder) {
    return (programFolder / KVT_INSTALLED_DATA_FROM_PROGRAM).lexically_normal();
}

CopyResult CopyMissingFiles(const fs::path& installedFolder, const fs::path& sharedFolder) {
    CopyResult result;
    std::error_code error;
    if (!fs::is_directory(installedFolder, error)) {
        return result;
    }
    for (const fs::path& file : InstalledFiles(installedFolder, result.failures)) {
        const fs::path target = sharedFolder / file;
        // A link the user put there counts as a file, even a dangling one.
        if (fs::exists(fs::symlink_status(target, error))) {
            continue;
        }
        std::string failure;
        if (CopyOne(installedFolder / file, target, failure)) {
            result.copied.push_back(file);
        } else {
            result.failures.push_back(failure);
        }
    }
    return result;
}

} // namespace installed_data
