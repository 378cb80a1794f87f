/*
 * Checks where the program looks for user data, configuration and its own folder. A table of
 * environment settings runs through the fallbacks: an absolute XDG variable wins, otherwise the
 * folder is built under HOME, and without an absolute HOME under the account's home directory.
 * EnvironmentScope sets each variable for one table row and restores it afterwards, so rows do not
 * affect each other.
 */
#include "platform/StandardFolders.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Sets (or unsets) an environment variable for the scope of a test and puts it back after.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied before Set runs, because changing the environment can invalidate the pointer
            // getenv returned.
            m_old = old;
        }
        Set(value);
    }
    // A variable that was unset is unset again, not left as an empty string; the optional keeps
    // the two apart.
    ~EnvironmentScope() { Set(m_old ? m_old->c_str() : nullptr); }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    void Set(const char* value) {
        if (value == nullptr) {
            ::unsetenv(m_name);
        } else {
            ::setenv(m_name, value, 1);
        }
    }
    // Only the pointer is kept, so the name must outlive the scope, as the string literals here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(StandardFolders, XdgFoldersFollowTheBaseDirectoryRules) {
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    // Copied out because getpwuid returns a record that later calls may overwrite.
    const std::string accountHome = account->pw_dir;
    const struct {
        const char* dataHome;
        const char* configHome;
        const char* home;
        std::string data;
        std::string config;
    } cases[] = {
        {"/x/data", "/x/config", "/home/ann", "/x/data", "/x/config"},
        {nullptr, nullptr, "/home/ann", "/home/ann/.local/share", "/home/ann/.config"},
        {"", "", "/home/ann", "/home/ann/.local/share", "/home/ann/.config"},
        {"relative/data", "relative", "/home/ann", "/home/ann/.local/share", "/home/ann/.config"},
        {nullptr, nullptr, nullptr, accountHome + "/.local/share", accountHome + "/.config"},
        {nullptr, nullptr, "not/absolute", accountHome + "/.local/share", accountHome + "/.config"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.data);
        const EnvironmentScope data("XDG_DATA_HOME", test.dataHome);
        const EnvironmentScope config("XDG_CONFIG_HOME", test.configHome);
        const EnvironmentScope home("HOME", test.home);
        EXPECT_EQ(StandardFolders::UserDataFolder(), test.data);
        EXPECT_EQ(StandardFolders::UserConfigFolder(), test.config);
    }
}

TEST(StandardFolders, ProgramFolderIsTheRunningProgramsFolder) {
    EXPECT_EQ(StandardFolders::ProgramFolder(), KVT_TEST_BIN_DIR);
}

} // namespace
