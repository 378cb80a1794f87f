#include "InstalledData.h"

#include "base/OwnedFile.h"
#include "base/UserFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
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

// What a name on the way to an installed file must be.
enum class Kind { kFile, kFolder, kFolderOrLink };

// Why the file or folder could have been changed by someone but the user and root; none when it
// could not. A folder with the sticky bit (the machine's temporary folder) lets others add
// names but neither remove nor rename one they do not own: with its owner trusted, and every
// folder and file below it on the way checked in turn, what the copy reads through it stays the
// user's or root's. A link (allowed where asked for) is changed only by its owner.
std::optional<std::string> ChangeableByOthersAt(const fs::path& path, uid_t user, Kind kind) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::string("cannot be examined: ") + std::strerror(errno);
    }
    const bool link = kind == Kind::kFolderOrLink && S_ISLNK(status.st_mode);
    if (kind == Kind::kFile ? !S_ISREG(status.st_mode) : !(S_ISDIR(status.st_mode) || link)) {
        return std::string(kind == Kind::kFile ? "not a plain file" : "not a folder");
    }
    if (status.st_uid != user && status.st_uid != 0) {
        return std::string(kOwnedByAnother);
    }
    const bool othersWrite = (status.st_mode & user_files::kOthersWrite) != 0;
    const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
    if (othersWrite && !link && !sticky) {
        return std::string(kWritableByOthers);
    }
    return std::nullopt;
}

// Why a folder from the one given up to the root could have been changed by someone but the user
// and root.
std::optional<std::string> UntrustedFolders(fs::path folder, uid_t user, Kind kind) {
    for (;; folder = folder.parent_path()) {
        if (std::optional<std::string> why = ChangeableByOthersAt(folder, user, kind)) {
            return "the folder " + folder.string() + " is " + *why;
        }
        if (folder == folder.root_path() || !folder.has_relative_path()) {
            return std::nullopt;
        }
    }
}

// Why the installed file is not taken: it, or a folder from it up to the root, could have been
// changed by someone but the user and root. The copy would make such a file the user's own and
// so trusted (a plug-in is loaded from the copy), whoever put it there. The path is one without
// links, so each name checked is the one read.
std::optional<std::string> Untrusted(const fs::path& file, uid_t user) {
    if (std::optional<std::string> why = ChangeableByOthersAt(file, user, Kind::kFile)) {
        return "it is " + *why;
    }
    return UntrustedFolders(file.parent_path(), user, Kind::kFolder);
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

CopyResult CopyMissingFiles(const fs::path& installedFolder, const fs::path& sharedFolder,
                            uid_t user) {
    CopyResult result;
    std::error_code error;
    if (!fs::is_directory(installedFolder, error)) {
        return result;
    }
    // The folder's own path, links resolved, so that the check up to the root sees real folders;
    // and the way the program's folder names it, whose links someone else may not have made.
    const fs::path realFolder = fs::canonical(installedFolder, error);
    const fs::path namedFolder =
        error ? fs::path() : fs::absolute(installedFolder, error).lexically_normal();
    if (error) {
        result.failures.push_back(installedFolder.string() + ": " + error.message());
        return result;
    }
    const std::optional<std::string> untrustedWay =
        UntrustedFolders(namedFolder, user, Kind::kFolderOrLink);
    for (const fs::path& file : InstalledFiles(realFolder, result.failures)) {
        const fs::path target = sharedFolder / file;
        // A link the user put there counts as a file, even a dangling one.
        if (fs::exists(fs::symlink_status(target, error))) {
            continue;
        }
        if (const std::optional<std::string> why =
                untrustedWay ? untrustedWay : Untrusted(realFolder / file, user)) {
            result.refused.push_back((installedFolder / file).string() + ": " + *why);
            continue;
        }
        std::string failure;
        if (CopyOne(realFolder / file, target, failure)) {
            result.copied.push_back(file);
        } else {
            result.failures.push_back(failure);
        }
    }
    return result;
}

} // namespace installed_data
