// A folder of the fuzz target's process in the temporary folder (TMPDIR, else /tmp), removed
// with all it holds when the run ends; the process ends at once when it cannot be made.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

class FuzzFolder {
public:
    explicit FuzzFolder(const std::string& prefix) {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary != nullptr && temporary[0] == '/'
                                              ? temporary
                                              : "/tmp") +
                              "/" + prefix + ".XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        m_path = pattern;
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
