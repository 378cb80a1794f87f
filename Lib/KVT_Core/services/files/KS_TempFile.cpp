#include "services/files/KS_TempFile.h"

#include <ext/stdio_filebuf.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

// The name of a file to be committed: short and fixed, so it fits beside any valid name, and
// hidden, so file lists do not show it while it is written.
constexpr const char* kCommitPrefix = ".kvt-";
constexpr int kRandomLetters = 6;
constexpr int kMostNameTries = 100;
// As many links as the system itself follows in one path.
constexpr int kMostLinks = 40;
constexpr unsigned kEditorMode = 0666;
constexpr unsigned kPrivateMode = 0600;
constexpr unsigned kOwnerWritesMode = 0644;
constexpr unsigned kOthersWrite = 0022;

unsigned NewFileMode(KS_TempFile::Permissions permissions) {
    switch (permissions) {
    case KS_TempFile::Permissions::Private:
        return kPrivateMode;
    case KS_TempFile::Permissions::OwnerWrites:
        return kOwnerWritesMode;
    case KS_TempFile::Permissions::LikeAnEditor:
        break;
    }
    return kEditorMode;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// A rename is only durable once the folder that holds the new name is synced; best effort.
void SyncFolder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// Letters that no other process can guess ahead; the clock and a counter stand in when the
// system has no random bytes to give.
std::string RandomLetters() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<std::uint32_t> s_counter{0};
    unsigned char bytes[kRandomLetters] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        std::uint64_t mixed = static_cast<std::uint64_t>(
                                  std::chrono::steady_clock::now().time_since_epoch().count()) ^
                              (static_cast<std::uint64_t>(++s_counter) << 40) ^
                              static_cast<std::uint64_t>(::getpid());
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(mixed);
            mixed = (mixed >> 8) | (mixed << 56);
        }
    }
    std::string letters;
    for (const unsigned char byte : bytes) {
        letters.push_back(kLetters[byte % (sizeof kLetters - 1)]);
    }
    return letters;
}

// Follows the symbolic links of the path's last component to the name that is no link, which may
// not exist yet. Links in the folders above need no following: the rename beside the name goes
// to the same folder they lead to.
bool FollowLinks(const std::string& path, std::string& followed, int& systemError) {
    std::string current = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            followed = current;
            return true;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error) {
            systemError = error.value();
            return false;
        }
        current = link.is_absolute() ? link.string()
                                     : (std::filesystem::path(FolderOf(current)) / link).string();
    }
    systemError = ELOOP;
    return false;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

} // namespace

// The file's stream over the descriptor that created the file, so the file is never reopened by
// name (which another process could have swapped meanwhile).
struct KS_TempFile::Open {
    explicit Open(int descriptor)
        : buffer(descriptor, std::ios::in | std::ios::out | std::ios::binary), stream(&buffer) {}
    __gnu_cxx::stdio_filebuf<char> buffer;
    std::iostream stream;
};

KS_TempFile::KS_TempFile() = default;

KS_TempFile::~KS_TempFile() {
    Discard();
}

bool KS_TempFile::Fail(Failure failure, int systemError) {
    m_failure = failure;
    m_systemError = systemError;
    return false;
}

std::string KS_TempFile::FailureText() const {
    switch (m_failure) {
    case Failure::None:
        return "no failure";
    case Failure::ReadOnly:
        return "the target is read-only";
    case Failure::NotRegular:
        return "the target is " + m_notRegularKind + ", not a regular file; it is left alone";
    case Failure::LinkLoop:
        return "the target's symbolic links lead round in a circle or too far";
    case Failure::System:
        break;
    }
    return std::strerror(m_systemError);
}

// Whether the file the target names may be replaced: it does not exist, or it is a regular file
// that may be written. Write bits are looked at besides the access check because root passes the
// access check of any file, and a file with every write bit clear is locked for root too.
bool KS_TempFile::CheckReplaceable(unsigned& keptMode) {
    keptMode = 0;
    struct stat status {};
    if (::lstat(m_target.c_str(), &status) != 0) {
        return errno == ENOENT || Fail(Failure::System, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        m_notRegularKind = KindOf(status.st_mode);
        return Fail(Failure::NotRegular);
    }
    if ((status.st_mode & 0222) == 0 ||
        ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) {
        return Fail(Failure::ReadOnly);
    }
    keptMode = status.st_mode & 07777;
    return true;
}

bool KS_TempFile::CreateFor(const std::string& targetPath, Permissions permissions) {
    Discard();
    m_failure = Failure::None;
    if (targetPath.empty()) {
        return Fail(Failure::System, ENOENT);
    }
    int systemError = 0;
    if (!FollowLinks(targetPath, m_target, systemError)) {
        m_target.clear();
        return Fail(systemError == ELOOP ? Failure::LinkLoop : Failure::System, systemError);
    }
    unsigned keptMode = 0;
    if (!CheckReplaceable(keptMode)) {
        m_target.clear();
        return false;
    }
    m_permissions = permissions;
    if (!CreateIn(FolderOf(m_target), kCommitPrefix, NewFileMode(permissions))) {
        m_target.clear();
        return false;
    }
    return true;
}

bool KS_TempFile::CreateScratchIn(const std::string& folder, const std::string& prefix) {
    Discard();
    m_failure = Failure::None;
    if (folder.empty()) {
        return Fail(Failure::System, ENOENT);
    }
    if (!CreateIn(folder, prefix, kPrivateMode)) {
        return false;
    }
    ::unlink(m_path.c_str());
    m_path.clear();
    return true;
}

// O_EXCL makes sure nobody else shares the file; the mode given to open is the one the umask
// trims, which is how a new file gets the permissions any editor would give it.
bool KS_TempFile::CreateIn(const std::string& folder, const std::string& prefix, unsigned mode) {
    for (int attempt = 0; attempt < kMostNameTries; ++attempt) {
        const std::string path = folder + "/" + prefix + RandomLetters();
        const int descriptor =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (descriptor >= 0) {
            m_path = path;
            m_open = std::make_unique<Open>(descriptor);
            return true;
        }
        if (errno != EEXIST) {
            return Fail(Failure::System, errno);
        }
    }
    return Fail(Failure::System, EEXIST);
}

bool KS_TempFile::IsOpen() const {
    return m_open != nullptr;
}

std::iostream& KS_TempFile::Stream() {
    return m_open->stream;
}

bool KS_TempFile::Commit() {
    m_failure = Failure::None;
    if (!m_open || m_path.empty()) {
        Discard();
        return Fail(Failure::System, EBADF);
    }
    // The target is looked at again just before it is replaced: it may have been locked or
    // swapped for something else while the content was written.
    unsigned keptMode = 0;
    if (!CheckReplaceable(keptMode)) {
        Discard();
        return false;
    }
    m_open->stream.flush();
    const int descriptor = m_open->buffer.fd();
    bool written = static_cast<bool>(m_open->stream) && m_open->buffer.pubsync() == 0;
    if (written && m_permissions != Permissions::Private && keptMode != 0) {
        const unsigned mode =
            m_permissions == Permissions::OwnerWrites ? keptMode & ~kOthersWrite : keptMode;
        written = ::fchmod(descriptor, mode) == 0;
    }
    written = written && ::fsync(descriptor) == 0;
    int error = written ? 0 : errno;
    written = (m_open->buffer.close() != nullptr) && written;
    m_open.reset();
    if (written && std::rename(m_path.c_str(), m_target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        Discard();
        return Fail(Failure::System, error == 0 ? EIO : error);
    }
    SyncFolder(FolderOf(m_target));
    m_path.clear();
    m_target.clear();
    return true;
}

void KS_TempFile::Discard() {
    m_open.reset();
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
    m_path.clear();
    m_target.clear();
}
