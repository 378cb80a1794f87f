#include "base/OwnedFile.h"

#include "base/ScopedDescriptor.h"
#include "base/UserFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsMissing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

OwnedFileRead Refused(std::string reason, std::string advice = {}) {
    return {OwnedFileRead::Outcome::kRefused, {}, std::move(reason), std::move(advice)};
}

// The rest of the open file; false on a read error.
bool ReadAll(int descriptor, std::string& text) {
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace

std::optional<std::string> ChangeableByOthers(int descriptor, uid_t user) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::string("cannot be examined");
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::string(kWritableByOthers);
    }
    if (status.st_uid != user && status.st_uid != 0) {
        return std::string(kOwnedByAnother);
    }
    return std::nullopt;
}

std::string RefusalAdvice(const std::filesystem::path& refused, const std::string& why) {
    const std::string quoted = user_files::ShellQuoted(refused);
    if (why == kWritableByOthers) {
        return "Make it writable by you alone, then try again: chmod go-w " + quoted;
    }
    if (why == kOwnedByAnother) {
        return "It belongs to another user: have an administrator remove it or give it to you "
               "(chown), then try again: " +
               quoted;
    }
    return {};
}

OwnedFileRead ReadOwnedFile(const std::filesystem::path& file, uid_t user) {
    const std::filesystem::path folderPath =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const ScopedDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        const int error = errno;
        if (IsMissing(error)) {
            return {};
        }
        return Refused("the folder " + folderPath.string() +
                       " cannot be opened: " + std::strerror(error));
    }
    if (const std::optional<std::string> why = ChangeableByOthers(folder.Get(), user)) {
        return Refused("the folder " + folderPath.string() + " is " + *why,
                       RefusalAdvice(folderPath, *why));
    }
    // Not blocked by a pipe in the file's place; not led out of the checked folder by a link.
    const ScopedDescriptor opened(::openat(folder.Get(), file.filename().c_str(),
                                           O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (opened.Get() < 0) {
        const int error = errno;
        if (IsMissing(error)) {
            return {};
        }
        if (error == ELOOP) {
            return Refused("it is a symbolic link",
                           "Put the file itself in place of the link, then try again: " +
                               user_files::ShellQuoted(file));
        }
        return Refused(std::string("it cannot be opened: ") + std::strerror(error));
    }
    struct stat status {};
    if (::fstat(opened.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Refused("it is not a plain file");
    }
    if (const std::optional<std::string> why = ChangeableByOthers(opened.Get(), user)) {
        return Refused("it is " + *why, RefusalAdvice(file, *why));
    }
    OwnedFileRead read;
    if (!ReadAll(opened.Get(), read.text)) {
        return Refused(std::string("it cannot be read: ") + std::strerror(errno));
    }
    read.outcome = OwnedFileRead::Outcome::kRead;
    return read;
}
