// The data an installed program brings (module database, text files, templates, plug-ins) lies
// read-only in the installation's data folder; the program loads and updates such files only in
// the user's data folder ("SharedDataDirectory"), so each start copies over every installed file
// that folder lacks and that only the user and root could have changed. A file already there
// stays as it is, whoever put it there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace installed_data {

// The installation's data folder of a program in the folder: the data folder of the same
// installation prefix (<prefix>/share/orvane6 for a program in <prefix>/lib/orvane6).
std::filesystem::path FolderOfProgramFolder(const std::filesystem::path& programFolder);

struct CopyResult {
    std::vector<std::filesystem::path> copied; // relative to both folders, in name order
    std::vector<std::string> failures;         // one text each: the file and the reason
    // One text each, the file and why: installed files that someone but the user and root could
    // have changed, or put there.
    std::vector<std::string> refused;
};

// Copies every regular file under the installed folder whose relative path names nothing in
// the shared folder, making the folders it needs. Each copy is the user's to change (the update
// check replaces such files), and writable by the user alone, as are the folders made for them.
// Nothing is copied when the installed folder does not exist. Only a plain file owned by the user
// (the effective user given) or root that nobody else may write is copied, and only when each
// folder from it up to the root is as safe (or, owned by either, has the sticky bit); the others
// are refused.
CopyResult CopyMissingFiles(const std::filesystem::path& installedFolder,
                            const std::filesystem::path& sharedFolder, uid_t user);

// The folders and files of the shared folder that copies of the installed files are, or would
// be, made as: each folder once, before the files in it.
std::vector<std::filesystem::path> CopyPlaces(const std::filesystem::path& installedFolder,
                                              const std::filesystem::path& sharedFolder);

} // namespace installed_data
