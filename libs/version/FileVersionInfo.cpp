/*
 * Loads the version record of one file into a map of keys and values. Load opens the file, insists
 * on a regular one, and hands the record search a callback that reads byte ranges through the open
 * descriptor. Each failure becomes a FileVersionError, and QueryString then answers from the map
 * alone.
 */
#include "version/FileVersionInfo.h"

#include "version/VersionRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Closes the descriptor however Load ends. Opened without waiting, so a pipe named in place of
// a binary does not block the open until a writer comes.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~OpenFile() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    // A copy would close the same descriptor twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

std::string SystemError(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error) + " (errno " + std::to_string(error) +
           ")";
}

// Reads exactly size bytes or fails. pread may deliver fewer than asked, so the loop moves on by
// what came; an interrupted call is repeated, and 0, the end of the file, is a failure.
bool ReadFully(int fd, std::uint64_t offset, std::size_t size, void* out) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        // Offsets come from the file's own headers; one beyond off_t would turn negative in the
        // cast below.
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return false;
        }
        const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace

void FileVersionInfo::Load(const std::string& path) {
    // Emptied before the first possible throw, so a failed load cannot leave the previous file's
    // values.
    m_values.clear();
    OpenFile file(path);
    if (file.Fd() < 0) {
        throw FileVersionError(SystemError("cannot open", path, errno));
    }
    // Only a regular file: a pipe or device named here must not block or be read forever.
    struct stat status {};
    if (fstat(file.Fd(), &status) != 0) {
        throw FileVersionError(SystemError("cannot examine", path, errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileVersionError("not a regular file: " + path);
    }
    // The callback borrows the descriptor, which stays open until Load returns, after the search
    // is over.
    auto values = version_record::Find([&file](std::uint64_t offset, std::size_t size, void* out) {
        return ReadFully(file.Fd(), offset, size, out);
    });
    if (!values) {
        throw FileVersionError("no version record in " + path);
    }
    m_values = std::move(*values);
}

std::string FileVersionInfo::QueryString(const std::string& key) const {
    const auto found = m_values.find(key);
    return found == m_values.end() ? std::string() : found->second;
}
