// What the program, the updater and the tools make for their user (configuration and data folders,
// copies of the installed data, preferences, logs, downloads) is writable by the user alone,
// whatever the umask: the updater and the plug-in host refuse anything others could have changed
// (base/OwnedFile.h), so a folder a umask of 002 left writable by the group would be refused.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace user_files {

// The modes new folders and files are made with; the umask may narrow them, never widen them,
// and none gives the group or others the right to write.
inline constexpr mode_t kFolderMode = 0755;
inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kFileMode = 0644;
inline constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// Makes the folder when it does not exist; one already there (a folder, or a link to one) is
// left as it is. False with the error when it cannot be made.
bool MakeFolder(const std::filesystem::path& folder, std::error_code& error,
                mode_t mode = kFolderMode);

// Makes each missing folder of the path, as MakeFolder does.
bool MakeFolders(const std::filesystem::path& folder, std::error_code& error,
                 mode_t mode = kFolderMode);

// Takes the right to write from group and others off a folder or plain file of the user's own
// that has it. A symbolic link is not followed, and a file or folder of anybody else is left
// exactly as it is (its refusal says what to do). The log line saying what was made safe, or
// nothing when nothing was changed.
std::optional<std::string> MakeSafe(const std::filesystem::path& path, uid_t user);

// MakeSafe of each path, in order: the log lines of those made safe.
std::vector<std::string> MakeEachSafe(const std::vector<std::filesystem::path>& paths, uid_t user);

// The path quoted for a shell, so advice can be pasted into a terminal as it stands.
std::string ShellQuoted(const std::filesystem::path& path);

} // namespace user_files
