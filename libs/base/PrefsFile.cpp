#include "PrefsFile.h"

#include "base/UserFiles.h"

#include "services/files/KS_TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>

namespace {

// The whole regular file, or false. Opened without blocking, so a FIFO put in the file's place
// cannot hang the start of the program.
bool ReadRegularFile(const std::string& path, std::string& text) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat status {};
    bool read = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    char buffer[4096];
    while (read) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            read = got == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return read;
}

} // namespace

PrefsFile::PrefsFile(std::string path, Privacy privacy)
    : m_path(std::move(path)), m_privacy(privacy) {}

bool PrefsFile::Open() {
    m_key = PrefsKey();
    struct stat status {};
    if (::stat(m_path.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        // The XDG rules' mode for the folders of a user's configuration.
        std::error_code ignored;
        user_files::MakeFolders(std::filesystem::path(m_path).parent_path(), ignored,
                                user_files::kPrivateFolderMode);
        return true;
    }
    std::string text;
    if (!ReadRegularFile(m_path, text)) {
        return false;
    }
    m_key = PrefsKey::Parse(text);
    return true;
}

bool PrefsFile::Save() const {
    KS_TempFile file;
    const auto permissions = m_privacy == Privacy::Private ? KS_TempFile::Permissions::Private
                                                           : KS_TempFile::Permissions::OwnerWrites;
    if (!file.CreateFor(m_path, permissions)) {
        return false;
    }
    file.Stream() << m_key.Serialise();
    return file.Commit();
}
