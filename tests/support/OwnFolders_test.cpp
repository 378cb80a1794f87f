// Every test process runs with a home, XDG and temporary folders of its own, in the temporary
// folder it was started with: made at its start, removed at its exit, shared with the programs
// it starts and with a forked child. Its toolkit reaches no session bus, whatever bus its caller
// had, and keeps its settings in memory.
#include "support/ChildProgram.h"
#include "support/OwnFolders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

// The probe's folders (variable to path) and toolkit variables as it printed them; empty when it
// failed.
std::map<std::string, std::string> RunProbe(const std::vector<std::string>& settings) {
    TempFolder output;
    const pid_t child = child_program::Start({KVT_TEST_OWN_FOLDERS_PROBE}, settings, output / "out",
                                             output / "err");
    if (child == -1 || child_program::Wait(child) != 0) {
        ADD_FAILURE() << "the probe failed: " << ReadWholeFile(output / "err");
        return {};
    }
    std::map<std::string, std::string> folders;
    std::istringstream lines(ReadWholeFile(output / "out"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        folders[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return folders;
}

constexpr std::size_t kPrinted = std::size(own_folders::kFolders) + 3;

// The address names a socket in the own runtime folder that nothing made.
void ExpectNoSessionBus(const std::string& address, const fs::path& own) {
    const std::string prefix = "unix:path=";
    ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
    const fs::path socket = address.substr(prefix.size());
    EXPECT_EQ(socket, own / own_folders::kNoSessionBus);
    EXPECT_FALSE(fs::exists(socket));
}

TEST(OwnFolders, EveryFolderOfTheProcessIsItsOwnInTheTemporaryFolder) {
    const fs::path own = Variable(own_folders::kVariable);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(fs::path(testing::TempDir()).parent_path(), own / "tmp");
    EXPECT_EQ(static_cast<unsigned>(fs::status(own).permissions()), own_folders::kMode);
    for (const own_folders::Folder& folder : own_folders::kFolders) {
        SCOPED_TRACE(folder.variable);
        EXPECT_EQ(Variable(folder.variable), (own / folder.name).string());
        EXPECT_TRUE(fs::is_directory(own / folder.name));
        EXPECT_EQ(static_cast<unsigned>(fs::status(own / folder.name).permissions()), folder.mode);
    }
    ExpectNoSessionBus(Variable(own_folders::kSessionBusVariable), own);
    EXPECT_EQ(Variable(own_folders::kSettingsBackendVariable), own_folders::kSettingsBackend);
}

TEST(OwnFolders, AProgramStartedWithoutThemMakesItsOwnAndRemovesThemAtExit) {
    TempFolder temporary;
    const auto printed = RunProbe(
        {"TMPDIR=" + temporary.Path().string(), std::string(own_folders::kVariable) + "=",
         // The caller's own session bus and settings store, which the program must not meet.
         std::string(own_folders::kSessionBusVariable) + "=unix:path=/run/user/1000/bus",
         std::string(own_folders::kSettingsBackendVariable) + "=dconf"});
    ASSERT_EQ(printed.size(), kPrinted);
    for (const own_folders::Folder& folder : own_folders::kFolders) {
        EXPECT_EQ(fs::path(printed.at(folder.variable)).parent_path().parent_path(),
                  temporary.Path())
            << folder.variable;
    }
    const fs::path own = fs::path(printed.at("HOME")).parent_path();
    ExpectNoSessionBus(printed.at(own_folders::kSessionBusVariable), own);
    EXPECT_EQ(printed.at(own_folders::kSettingsBackendVariable), own_folders::kSettingsBackend);
    EXPECT_TRUE(temporary.Names().empty());
}

TEST(OwnFolders, AProgramATestStartsSharesTheTestsFoldersAndLeavesThem) {
    const auto folders = RunProbe({});
    ASSERT_EQ(folders.size(), kPrinted);
    for (const own_folders::Folder& folder : own_folders::kFolders) {
        SCOPED_TRACE(folder.variable);
        EXPECT_EQ(folders.at(folder.variable), Variable(folder.variable));
        EXPECT_TRUE(fs::exists(fs::path(Variable(folder.variable)) / "probe-was-here"));
    }
    ExpectNoSessionBus(folders.at(own_folders::kSessionBusVariable),
                       Variable(own_folders::kVariable));
    EXPECT_EQ(folders.at(own_folders::kSettingsBackendVariable), own_folders::kSettingsBackend);
}

// Xlib finds a display's authority in HOME when XAUTHORITY names none: a program that makes its
// own home keeps the caller's, so that a display the caller reaches stays reachable.
TEST(OwnFolders, AProgramMakingItsOwnHomeKeepsTheCallersDisplayAuthority) {
    TempFolder temporary;
    TempFolder callersHome;
    const std::string inHome = callersHome / ".Xauthority";
    struct Case {
        const char* what;
        std::string display;
        std::string authority;
        bool inCallersHome;
        std::string kept;
    } const cases[] = {
        {"a display, its authority in the caller's home", ":5", "", true, inHome},
        {"a display, its authority named", ":5", "/elsewhere/authority", true,
         "/elsewhere/authority"},
        {"a display, no authority in the caller's home", ":5", "", false, ""},
        {"no display", "", "", true, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        fs::remove(inHome);
        if (each.inCallersHome) {
            std::ofstream(inHome) << "cookie\n";
        }
        const auto printed = RunProbe({"TMPDIR=" + temporary.Path().string(),
                                       std::string(own_folders::kVariable) + "=",
                                       "HOME=" + callersHome.Path().string(),
                                       "DISPLAY=" + each.display, "XAUTHORITY=" + each.authority});
        ASSERT_EQ(printed.size(), kPrinted);
        EXPECT_EQ(printed.at("XAUTHORITY"), each.kept);
    }
}

// The variable comes from a developer's shell too (copied from a test's output, say): a folder
// is the test's own only with its maker's marker and every folder's variable naming it. The
// session bus and the settings store are never the caller's, whosever the folders are.
TEST(OwnFolders, AnInheritedFolderIsKeptOnlyWhenItIsATestsOwn) {
    TempFolder shell;
    for (const own_folders::Folder& folder : own_folders::kFolders) {
        fs::create_directory(shell.Path() / folder.name);
        fs::permissions(shell.Path() / folder.name, fs::perms(folder.mode));
    }
    fs::permissions(shell.Path(), fs::perms(own_folders::kMode));
    const std::string testsOwn = Variable(own_folders::kVariable);
    const std::vector<std::string> shellsBus = {
        std::string(own_folders::kSessionBusVariable) + "=unix:path=/run/user/1000/bus",
        std::string(own_folders::kSettingsBackendVariable) + "=dconf"};
    const struct {
        const char* name;
        std::string inherited;
        bool shellsHome; // the folders' variables name the shell's folders
        bool kept;
    } cases[] = {
        {"a folder of the shell's, its home the shell's", shell.Path().string(), true, false},
        {"a folder of the shell's laid out as a test's", shell.Path().string(), false, false},
        {"the test's own, its home the shell's", testsOwn, true, false},
        {"the test's own", testsOwn, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // TMPDIR among them: folders made anew go there.
        const fs::path home = c.shellsHome ? shell.Path() : fs::path(c.inherited);
        std::vector<std::string> settings = shellsBus;
        settings.push_back(std::string(own_folders::kVariable) + "=" + c.inherited);
        for (const own_folders::Folder& folder : own_folders::kFolders) {
            settings.push_back(std::string(folder.variable) + "=" + (home / folder.name).string());
        }
        const auto printed = RunProbe(settings);
        ASSERT_EQ(printed.size(), kPrinted);
        const fs::path own = fs::path(printed.at("HOME")).parent_path();
        EXPECT_EQ(own == fs::path(c.inherited), c.kept) << own;
        if (!c.kept) {
            EXPECT_EQ(own.parent_path(), home / "tmp");
            EXPECT_TRUE(fs::is_empty(home / "tmp")) << "removed at the probe's exit";
        }
        for (const own_folders::Folder& folder : own_folders::kFolders) {
            EXPECT_EQ(fs::path(printed.at(folder.variable)), own / folder.name);
            EXPECT_FALSE(fs::exists(shell.Path() / folder.name / "probe-was-here"))
                << folder.variable;
        }
        ExpectNoSessionBus(printed.at(own_folders::kSessionBusVariable), own);
        EXPECT_EQ(printed.at(own_folders::kSettingsBackendVariable), own_folders::kSettingsBackend);
    }
}

TEST(OwnFolders, AForkedChildThatExitsLeavesItsParentsFolders) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
    for (const own_folders::Folder& folder : own_folders::kFolders) {
        EXPECT_TRUE(fs::is_directory(Variable(folder.variable))) << folder.variable;
    }
}

} // namespace
