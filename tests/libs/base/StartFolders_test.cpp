#include "base/StartFolders.h"

#include "base/OwnedFile.h"
#include "base/VeskUserPrefs.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/UmaskScope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace start_folders_test {

namespace fs = std::filesystem;
using start_folders::Prepare;
using start_folders::Prepared;

std::string Octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

unsigned ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The user's folders in a folder of the test's own, as the XDG rules place them.
class StartFolders : public testing::Test {
protected:
    TempFolder folder;
    const fs::path config = folder.Path() / "config";
    const fs::path data = folder.Path() / "data";
    const fs::path keyPath = config / "Korvalt" / "Orvane 6";
    const fs::path dataFolder = data / "Korvalt" / "Orvane 6";
    const fs::path installed = folder.Path() / "share" / "orvane6";

    // Preferences that name the fixture's data folder.
    start_folders::ReadPreferences NamingTheDataFolder() const {
        return [this] { return dataFolder; };
    }

    void SetUp() override {
        // As a package installs them, whatever umask the test runs with.
        const UmaskScope packaged(022);
        for (const char* file :
             {"Plug Ins/Tool.o6p", "MDB/MDF0100.xmkv", "System Builder/QV.otm"}) {
            fs::create_directories((installed / file).parent_path());
            std::ofstream(installed / file) << "installed";
        }
    }

    ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.string()};
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data.string()};
};

// What an earlier start made with a umask of 002 (or 000) is made the user's alone to write,
// each with a log line; the user's own saved programs, a link, and anybody else's folder are left
// exactly as they are, and the refusal of the last says what to do.
TEST_F(StartFolders, WhatAnEarlierStartLeftOpenToOthersIsMadeTheUsersAlone) {
    const struct {
        fs::path path;
        bool folder;
        unsigned before;
        bool anotherOwner; // given away (as root only)
        unsigned after;
    } cases[] = {
        {config / "Korvalt", true, 0775, false, 0755},
        {keyPath, true, 0777, false, 0755},
        {keyPath / "machine.prefs", false, 0664, false, 0644},
        {keyPath / "user.prefs", false, 0600, false, 0600},
        {data / "Korvalt", true, 0775, false, 0755},
        {dataFolder, true, 0775, false, 0755},
        {dataFolder / "Logs", true, 0770, false, 0750},
        {dataFolder / "FileList.txt", false, 0606, false, 0604},
        {dataFolder / "Plug Ins", true, 0775, false, 0755},
        {dataFolder / "Plug Ins" / "Tool.o6p", false, 0664, false, 0644},
        {dataFolder / "Programs", true, 0777, false, 0777},
        {dataFolder / "MDB", true, 0775, true, 0775},
    };
    const bool mayGiveAway = ::geteuid() == 0;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        if (c.anotherOwner && !mayGiveAway) {
            continue; // only root gives a folder away
        }
        if (c.folder) {
            fs::create_directories(c.path);
        } else {
            std::ofstream(c.path) << "earlier";
        }
        fs::permissions(c.path, fs::perms(c.before));
        if (c.anotherOwner) {
            ASSERT_EQ(::chown(c.path.c_str(), 4242, 4242), 0);
        }
        if (c.after != c.before) {
            expected.push_back("Made writable by the user alone (was " + Octal(c.before) +
                               ", now " + Octal(c.after) + "): " + c.path.string());
        }
    }
    // A link in a folder's place is not followed: what it leads to is not the start's.
    const fs::path elsewhere = folder.Path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms(0777));
    fs::create_directory_symlink(elsewhere, dataFolder / "System Builder");

    const Prepared prepared = Prepare(keyPath, NamingTheDataFolder(), installed, ::geteuid());

    EXPECT_EQ(prepared.madeSafe, expected);
    for (const auto& c : cases) {
        if (!c.anotherOwner || mayGiveAway) {
            EXPECT_EQ(ModeOf(c.path), c.after) << c.path;
        }
    }
    EXPECT_EQ(ModeOf(elsewhere), 0777u);
    if (mayGiveAway) {
        const OwnedFileRead read = ReadOwnedFile(dataFolder / "MDB" / "MDF0100.xmkv", ::geteuid());
        EXPECT_EQ(read.outcome, OwnedFileRead::Outcome::kRefused);
        EXPECT_EQ(read.reason, "the folder " + (dataFolder / "MDB").string() +
                                   " is writable by group or others");
        EXPECT_EQ(read.advice, "Make it writable by you alone, then try again: chmod go-w '" +
                                   (dataFolder / "MDB").string() + "'");
        ASSERT_EQ(::chown((dataFolder / "MDB").c_str(), 0, 0), 0);
    }
}

// A new user's first start makes its folders and copies writable by the user alone, whatever
// the umask; its folders are no more open than the umask allows.
TEST_F(StartFolders, AFirstStartsFoldersAndCopiesAreTheUsersAloneWhateverTheUmask) {
    const struct {
        mode_t umask;
        unsigned folders;
        unsigned copies;
    } cases[] = {{002, 0755, 0644}, {000, 0755, 0644}, {022, 0755, 0644}, {077, 0700, 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
        fs::remove_all(data);
        Prepared prepared;
        {
            const UmaskScope mask(c.umask);
            prepared = Prepare(keyPath, NamingTheDataFolder(), installed, ::geteuid());
        }
        EXPECT_TRUE(prepared.madeSafe.empty());
        ASSERT_TRUE(prepared.copied.has_value());
        EXPECT_EQ(prepared.copied->copied,
                  (std::vector<fs::path>{"MDB/MDF0100.xmkv", "Plug Ins/Tool.o6p",
                                         "System Builder/QV.otm"}));
        for (const fs::path& made :
             {data / "Korvalt", dataFolder, dataFolder / "Logs", dataFolder / "Plug Ins"}) {
            EXPECT_EQ(ModeOf(made), c.folders) << made;
        }
        EXPECT_EQ(ModeOf(dataFolder / "Plug Ins" / "Tool.o6p"), c.copies);
    }
}

// The preferences name the data folder: they are made safe before they are read, and the folder
// made safe is the one they name. A machine file the group may write is never read as it is.
TEST_F(StartFolders, ThePreferencesAreMadeSafeBeforeTheyAreReadAndNameTheDataFolderMadeSafe) {
    const fs::path named = folder.Path() / "named data";
    const fs::path machineFile = keyPath / UserPrefs::kMachineFileName;
    // Only what the cases below open to the group is: the rest as a desktop's umask makes it.
    const UmaskScope desktop(022);
    fs::create_directories(named / "Plug Ins");
    fs::create_directories(keyPath);
    std::ofstream(machineFile) << "\"SharedDataDirectory\"=sz:\"" << named.string() << "\\0\"\n";
    fs::permissions(machineFile, fs::perms(0664));
    fs::permissions(named / "Plug Ins", fs::perms(0775));
    fs::create_directories(dataFolder / "Plug Ins");
    fs::permissions(dataFolder / "Plug Ins", fs::perms(0775));

    unsigned modeWhenRead = 0;
    const Prepared prepared = Prepare(
        keyPath,
        [&] {
            modeWhenRead = ModeOf(machineFile);
            return fs::path(VeskUserPrefs(keyPath.string()).sharedDataDirectory);
        },
        installed, ::geteuid());

    EXPECT_EQ(modeWhenRead, 0644u);
    ASSERT_GE(prepared.madeSafe.size(), 2u);
    EXPECT_EQ(prepared.madeSafe[0],
              "Made writable by the user alone (was 0664, now 0644): " + machineFile.string());
    EXPECT_EQ(prepared.madeSafe[1], "Made writable by the user alone (was 0775, now 0755): " +
                                        (named / "Plug Ins").string());
    EXPECT_EQ(prepared.logsFolder, named / "Logs");
    EXPECT_EQ(ModeOf(dataFolder / "Plug Ins"), 0775u) << "the folder the preferences do not name";
}

} // namespace start_folders_test
