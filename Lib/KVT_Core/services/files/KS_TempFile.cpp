#include "services/files/KS_TempFile.h"

#include <ext/stdio_filebuf.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

namespace {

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

} // namespace

// The file's stream over the descriptor that mkstemp returned, so the file is never reopened by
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

bool KS_TempFile::CreateFor(const std::string& targetPath) {
    return Create(targetPath, false);
}

bool KS_TempFile::CreateScratchFor(const std::string& targetPath) {
    return Create(targetPath, true);
}

bool KS_TempFile::Create(const std::string& targetPath, bool scratch) {
    Discard();
    if (targetPath.empty()) {
        return false;
    }
    const std::string pattern = targetPath + ".tmp.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp's family makes the file with mode 0600 and O_EXCL, so nobody else shares it.
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const std::string path(name.data());
    if (scratch) {
        ::unlink(path.c_str());
    } else {
        m_path = path;
        m_target = targetPath;
    }
    m_open = std::make_unique<Open>(descriptor);
    return true;
}

bool KS_TempFile::IsOpen() const {
    return m_open != nullptr;
}

std::iostream& KS_TempFile::Stream() {
    return m_open->stream;
}

bool KS_TempFile::Commit() {
    if (!m_open || m_path.empty()) {
        Discard();
        return false;
    }
    m_open->stream.flush();
    bool written = static_cast<bool>(m_open->stream) && m_open->buffer.pubsync() == 0 &&
                   ::fsync(m_open->buffer.fd()) == 0;
    written = (m_open->buffer.close() != nullptr) && written;
    m_open.reset();
    if (!written || std::rename(m_path.c_str(), m_target.c_str()) != 0) {
        Discard();
        return false;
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
