// A folder of a run's own under the temporary folder (TMPDIR, else /tmp), removed with what it
// holds at the end. The benchmarks' and the fuzz targets' scratch folders, and the tests' socket
// folders (SocketFolder.h).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
public:
    // A new folder "PREFIX-XXXXXX"; its path is empty when it could not be made.
    explicit ScratchFolder(const std::string& prefix) {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        std::string pattern = ((error ? "/tmp" : temporary) / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
