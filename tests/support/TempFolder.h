// A folder of the running test's own under the test temporary folder, removed when done, so
// tests that write files can run in parallel.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> s_count{0};
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string testName =
            test == nullptr ? "kvt" : std::string(test->test_suite_name()) + "_" + test->name();
        // A parameterised test's names hold '/': one level, so that the removal takes it all.
        std::replace(testName.begin(), testName.end(), '/', '_');
        m_path = std::filesystem::path(testing::TempDir()) /
                 (testName + "_" + std::to_string(getpid()) + "_" + std::to_string(++s_count));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        // The test's alone whatever the umask, as a folder mkdtemp makes: code that refuses what
        // others could change (a umask of 002 leaves a folder writable by the group) sees the
        // test's files as the user's own.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_path;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
