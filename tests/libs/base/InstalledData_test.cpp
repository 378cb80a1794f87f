#include "base/InstalledData.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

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
        for (const auto& [name, contents] : kInstalled) {
            Write(m_installed / name, contents);
            fs::permissions(m_installed / name,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
    }

    fs::path Installed() const { return m_installed; }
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
        installed_data::CopyMissingFiles(Installed(), Shared());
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
        installed_data::CopyMissingFiles(Installed(), Shared());

    EXPECT_EQ(result.copied, (std::vector<fs::path>{"MDB/Core_EN.orkv"}));
    EXPECT_EQ(Read(Shared() / "MDB/MDF0800.XMKV"), "updated master");
    EXPECT_EQ(Read(Shared() / "Plug Ins/TPN.o6p"), "");
    EXPECT_TRUE(fs::is_symlink(Shared() / "System Builder/QV Full System.otm"));
    EXPECT_EQ(Read(Shared() / "MDB/Core_EN.orkv"), "installed texts");
    EXPECT_TRUE(installed_data::CopyMissingFiles(Installed(), Shared()).copied.empty())
        << "a second start copies nothing";
}

// A folder the copy cannot make (a file in its place) costs its own files only.
TEST_F(InstalledData, AFileThatCannotBeCopiedIsReportedAndTheOthersAreCopied) {
    Write(Shared() / "Plug Ins", "not a folder");
    const installed_data::CopyResult result =
        installed_data::CopyMissingFiles(Installed(), Shared());
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].rfind((Shared() / "Plug Ins/TPN.o6p").string() + ": ", 0), 0u)
        << result.failures[0];
    EXPECT_EQ(result.copied.size(), kInstalled.size() - 1);
    EXPECT_EQ(Read(Shared() / "Plug Ins"), "not a folder");
}

TEST_F(InstalledData, ARunFromTheBuildFolderHasNoInstalledDataAndCopiesNothing) {
    const installed_data::CopyResult result =
        installed_data::CopyMissingFiles(Installed() / "missing", Shared());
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
