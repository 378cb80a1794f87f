// Files and folders whose contents steer what runs or what is replaced with the user's rights (a
// plug-in library, the updater's preferences and list): one that anybody but the user and root
// could have written, or put into its folder, is not trusted.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

inline constexpr const char* kWritableByOthers = "writable by group or others";
inline constexpr const char* kOwnedByAnother = "owned by neither the user nor root";

// Why the open file or folder could have been changed by someone other than the user (the
// effective user given) or root: kWritableByOthers, kOwnedByAnother, or that it cannot be
// examined. None when only they could.
std::optional<std::string> ChangeableByOthers(int descriptor, uid_t user);

// What the user can do about a file or folder refused for that reason (as ChangeableByOthers
// gives it): one sentence naming it, ready to paste into a terminal where a command does it.
// Empty when there is no advice to give.
std::string RefusalAdvice(const std::filesystem::path& refused, const std::string& why);

struct OwnedFileRead {
    enum class Outcome { kRead, kMissing, kRefused };
    Outcome outcome = Outcome::kMissing;
    // The whole file, when read.
    std::string text;
    // Why it was refused, naming the folder when the folder was the reason.
    std::string reason;
    // What the user can do about it (RefusalAdvice), or empty.
    std::string advice;
};

// Reads the whole file when neither it nor its folder could have been changed by anybody but the
// user and root. Both are checked as opened and the file is read from that very folder: a name
// swapped after the check changes nothing. A symbolic link in the file's place, or anything but
// a plain file, is refused; a file or folder that does not exist is missing.
OwnedFileRead ReadOwnedFile(const std::filesystem::path& file, uid_t user);
