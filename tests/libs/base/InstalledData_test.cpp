#include "base/InstalledData.h"

#include "support/TempFolder.h"
#include "support/UmaskScope.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace installed_data_test {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An installation's data folder as the package lays it out, its files read-only.
class InstalledData : public testing::Test {
protected:
    void SetUp() override {
        // As a package installs them, whatever umask the test runs with.
        const UmaskScope packaged(022);
        for (const auto& [name, contents] : kInstalled) {
            Write(m_installed / name, contents);
            fs::permissions(m_installed / name,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
    }

    fs::path Installed() const { return m_installed; }
    fs::path Top() const { return m_folder.Path(); }

    // Each installed file, in name order, refused for the reason.
    std::vector<std::string> EveryFileRefused(const std::string& why) const {
        std::vector<std::string> refused;
        for (const char* name : {"MDB/Core_EN.orkv", "MDB/MDF0800.XMKV", "Plug Ins/TPN.o6p",
                                 "System Builder/QV Full System.otm"}) {
            refused.push_back((m_installed / name).string() + ": " + why);
        }
        return refused;
    }
    fs::path Shared() const { return m_folder.Path() / "shared"; }

    const std::vector<std::pair<std::string, std::string>> kInstalled = {
        {"MDB/MDF0800.XMKV", "installed master"},
        {"MDB/Core_EN.orkv", "installed texts"},
        {"Plug Ins/TPN.o6p", "installed plug-in"},
        {"System Builder/QV Full System.otm", "installed template"},
    };

private:
    TempFolder m_folder;
    fs::path m_installed = m_folder.Path() / "share" / "orvane6";
};

TEST_F(InstalledData, AFirstStartCopiesEveryFileIntoFoldersItMakes) {
    const installed_data::CopyResult result =
        installed_data::CopyMissingFiles(Installed(), Shared(), ::geteuid());
    EXPECT_EQ(result.copied,
              (std::vector<fs::path>{"MDB/Core_EN.orkv", "MDB/MDF0800.XMKV", "Plug Ins/TPN.o6p",
                                     "System Builder/QV Full System.otm"}));
    EXPECT_TRUE(result.failures.empty());
    for (const auto& [name, contents] : kInstalled) {
        EXPECT_EQ(Read(Shared() / name), contents) << name;
        // The update check replaces these files in the user's folder.
        EXPECT_NE(fs::status(Shared() / name).permissions() & fs::perms::owner_write,
                  fs::perms::none)
            << name;
    }
}

// Whatever the user or the update check put there stays, even a link to nowhere; what is
// missing still arrives.
TEST_F(InstalledData, AFileAlreadyThereIsNeverReplaced) {
    Write(Shared() / "MDB/MDF0800.XMKV", "updated master");
    Write(Shared() / "Plug Ins/TPN.o6p", "");
    fs::create_directories(Shared() / "System Builder");
    fs::create_symlink("nowhere.otm", Shared() / "System Builder/QV Full System.otm");

    const installed_data::CopyResult result =
        installed_data::CopyMissingFiles(Installed(), Shared(), ::geteuid());

    EXPECT_EQ(result.copied, (std::vector<fs::path>{"MDB/Core_EN.orkv"}));
    EXPECT_EQ(Read(Shared() / "MDB/MDF0800.XMKV"), "updated master");
    EXPECT_EQ(Read(Shared() / "Plug Ins/TPN.o6p"), "");
    EXPECT_TRUE(fs::is_symlink(Shared() / "System Builder/QV Full System.otm"));
    EXPECT_EQ(Read(Shared() / "MDB/Core_EN.orkv"), "installed texts");
    EXPECT_TRUE(installed_data::CopyMissingFiles(Installed(), Shared(), ::geteuid()).copied.empty())
        << "a second start copies nothing";
}

// A folder the copy cannot make (a file in its place) costs its own files only.
TEST_F(InstalledData, AFileThatCannotBeCopiedIsReportedAndTheOthersAreCopied) {
    Write(Shared() / "Plug Ins", "not a folder");
    const installed_data::CopyResult result =
        installed_data::CopyMissingFiles(Installed(), Shared(), ::geteuid());
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].rfind((Shared() / "Plug Ins/TPN.o6p").string() + ": ", 0), 0u)
        << result.failures[0];
    EXPECT_EQ(result.copied.size(), kInstalled.size() - 1);
    EXPECT_EQ(Read(Shared() / "Plug Ins"), "not a folder");
}

// The copy makes a file the user's own, and so trusted (a plug-in is loaded from it): a file
// that someone else could have changed or put there (a build in the machine's temporary folder,
// whose "../../share" another user made) is refused with the reason and never copied. A folder
// with the sticky bit on the way, owned by the user or root, lets nobody else swap what lies
// below it.
TEST_F(InstalledData, AFileSomeoneElseCouldHaveChangedOrPutThereIsRefused) {
    const fs::path plugIn = Installed() / "Plug Ins/TPN.o6p";
    const struct {
        const char* name;
        fs::path changed;
        unsigned mode;     // 0: left as installed
        bool anotherOwner; // given away (as root only)
        std::string why;   // empty: copied
    } cases[] = {
        {"a plug-in of another user", plugIn, 0, true, "it is owned by neither the user nor root"},
        {"a plug-in the group may write", plugIn, 0664, false, "it is writable by group or others"},
        {"its folder open to all", plugIn.parent_path(), 0777, false,
         "the folder " + plugIn.parent_path().string() + " is writable by group or others"},
        {"the share folder another user made", Top() / "share", 0, true,
         "the folder " + (Top() / "share").string() + " is owned by neither the user nor root"},
        {"a sticky folder of the user's on the way", Top() / "share", 01777, false, ""},
    };
    const bool mayGiveAway = ::geteuid() == 0;
    for (const auto& c : cases) {
        if (c.anotherOwner && !mayGiveAway) {
            continue;
        }
        SCOPED_TRACE(c.name);
        fs::remove_all(Shared());
        const fs::perms before = fs::status(c.changed).permissions();
        if (c.mode != 0) {
            fs::permissions(c.changed, fs::perms(c.mode));
        }
        if (c.anotherOwner) {
            ASSERT_EQ(::chown(c.changed.c_str(), 4242, 4242), 0);
        }

        const installed_data::CopyResult result =
            installed_data::CopyMissingFiles(Installed(), Shared(), ::geteuid());

        fs::permissions(c.changed, before);
        if (c.anotherOwner) {
            ASSERT_EQ(::chown(c.changed.c_str(), ::geteuid(), ::getegid()), 0);
        }
        if (c.why.empty()) {
            EXPECT_TRUE(result.refused.empty());
            EXPECT_EQ(result.copied.size(), kInstalled.size());
            continue;
        }
        const std::vector<std::string> expected =
            c.changed == Top() / "share" ? EveryFileRefused(c.why)
                                         : std::vector<std::string>{plugIn.string() + ": " + c.why};
        EXPECT_EQ(result.refused, expected);
        EXPECT_FALSE(fs::exists(Shared() / "Plug Ins/TPN.o6p"));
        EXPECT_EQ(result.copied.size(), kInstalled.size() - expected.size());
    }
}

// The program's folder names the installed data through "../../share": a link another user put
// there could lead anywhere, so nothing is copied through it, wherever it leads.
TEST_F(InstalledData, NothingIsCopiedThroughALinkSomeoneElseMade) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root gives a link away";
    }
    fs::rename(Top() / "share", Top() / "real share");
    fs::create_directory_symlink("real share", Top() / "share");
    ASSERT_EQ(::lchown((Top() / "share").c_str(), 4242, 4242), 0);

    const installed_data::CopyResult result =
        installed_data::CopyMissingFiles(Installed(), Shared(), ::geteuid());

    EXPECT_EQ(result.refused, EveryFileRefused("the folder " + (Top() / "share").string() +
                                               " is owned by neither the user nor root"));
    EXPECT_TRUE(result.copied.empty());
    ASSERT_EQ(::lchown((Top() / "share").c_str(), 0, 0), 0);
    EXPECT_EQ(installed_data::CopyMissingFiles(Installed(), Shared(), ::geteuid()).copied.size(),
              kInstalled.size())
        << "a link of the user's or root's leads to the files";
}

TEST_F(InstalledData, ARunFromTheBuildFolderHasNoInstalledDataAndCopiesNothing) {
    const installed_data::CopyResult result =
        installed_data::CopyMissingFiles(Installed() / "missing", Shared(), ::geteuid());
    EXPECT_TRUE(result.copied.empty());
    EXPECT_TRUE(result.failures.empty());
    EXPECT_FALSE(fs::exists(Shared()));
}

// The program finds the data of its own installation, wherever the installation's prefix is.
TEST(InstalledDataFolder, IsTheDataFolderOfTheProgramsInstallationPrefix) {
    for (const fs::path prefix : {"/usr", "/opt/orvane", "/home/tech/.local"}) {
        EXPECT_EQ(installed_data::FolderOfProgramFolder(prefix / KVT_TEST_PROGRAM_INSTALL_DIR),
                  prefix / KVT_TEST_DATA_INSTALL_DIR)
            << prefix;
    }
}

} // namespace installed_data_test
