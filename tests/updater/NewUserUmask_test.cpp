// A new user's first start under the umasks desktops give, in the test's own folders: the
// folders and files the start, the program's exit and an update make are writable by the user
// alone; the plug-in host loads every plug-in the start copied in, and the updater, which refuses
// what others could have changed, reads the preferences and the list and replaces the files.
#include "DownloadServer.h"
#include "Installation.h"
#include "base/StartFolders.h"
#include "base/VeskUserPrefs.h"
#include "pluginload/PlugInLibrary.h"
#include "update/UpdateList.h"
#include "updater/Renewer.h"

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/UmaskScope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

using namespace download_test;
namespace fs = std::filesystem;

// Downloads at once, as the download dialog's worker does; keeps the boxes it would show.
class UiWithoutWindows : public RenewerUi {
public:
    void ShowUsage() override { errors.push_back("usage"); }
    DownloadResult Download(const DownloadRequest& request) override {
        HttpDownload download(request);
        DownloadResult result;
        if (!download.SplitUrl() || !download.OpenFile(result.errorText)) {
            return result;
        }
        RecordingObserver observer;
        return download.Run(observer);
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    bool AskWaitAgain(const std::string&) override { return false; }

    std::vector<std::string> errors;
};

// A user's home as a desktop gives it (private configuration and data folders, nothing of the
// program's yet), an installation whose data holds two plug-ins and a database, and a service
// with a newer database and a template in a folder the user does not have yet.
class NewUserHome {
public:
    explicit NewUserHome(FileServer& server) : m_server(server) {
        for (const fs::path& base : {config, data}) {
            fs::create_directories(base);
            fs::permissions(base, fs::perms::owner_all);
        }
        // As a package lays it out, whatever umask the test runs with.
        const UmaskScope packaged(022);
        fs::create_directories(installed / "Plug Ins");
        fs::create_directories(installed / "MDB");
        for (const char* plugIn : {"Zeta.o6p", "alpha.o6p"}) {
            fs::copy_file(fs::path(KVT_TEST_PLUGINS_DIR) / plugIn, installed / "Plug Ins" / plugIn);
        }
        std::ofstream(installed / "MDB" / "MDF0100.xmkv") << "installed database";
        fs::create_directories(program);
        std::ofstream(program / "Orvane6") << "#!/bin/sh\necho started >> \""
                                           << (m_folder.Path() / "started.log").string() << "\"\n";
        fs::permissions(program / "Orvane6", fs::perms::owner_all);
    }
    ~NewUserHome() { WaitForStandInPrograms(program); }

    // The program's start as far as the user's folders go, and its exit: the preferences loaded
    // (their defaults written back) once their files are safe, the data folder they name
    // prepared, the preferences saved. The lines of what was made safe.
    std::vector<std::string> StartAndExit() {
        std::unique_ptr<VeskUserPrefs> prefs;
        const auto readPreferences = [&] {
            prefs = std::make_unique<VeskUserPrefs>();
            prefs->orvaneDirectory = program.string();
            dataFolder = prefs->sharedDataDirectory;
            return dataFolder;
        };
        const start_folders::Prepared prepared = start_folders::Prepare(
            UserPrefs::DefaultKeyPath(), readPreferences, installed, ::geteuid());
        return prepared.madeSafe;
    }

    // The names of the data folder's plug-ins the program's host loads, in file name order.
    std::vector<std::string> PlugInsLoaded() const {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dataFolder / "Plug Ins", error)) {
            files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        std::vector<std::string> loaded;
        for (const std::string& file : files) {
            PlugInLibrary library;
            if (library.Load(file)) {
                loaded.push_back(fs::path(file).filename().string());
            }
        }
        return loaded;
    }

    // The list the update dialog writes, then the updater's run over it; its exit status.
    int Update(UiWithoutWindows& ui) {
        const std::vector<UpdateListEntry> entries = {
            {m_server.Url("MDF0100.xmkv"), (dataFolder / "MDB" / "MDF0100.xmkv").string(),
             kDatabase.size(), Sha256Of(kDatabase)},
            {m_server.Url("QV.otm"), (dataFolder / "System Builder" / "QV.otm").string(),
             kTemplate.size(), Sha256Of(kTemplate)},
        };
        EXPECT_TRUE(WriteUpdateListFile(dataFolder / "FileList.txt", entries));
        RenewerOptions options;
        options.keyPath = UserPrefs::DefaultKeyPath();
        options.https = TestHttps();
        return Renewer(ui, options).Run({"UserName", "Password"}, {});
    }

    bool Updated() const {
        return ReadWhole(dataFolder / "MDB" / "MDF0100.xmkv") == kDatabase &&
               ReadWhole(dataFolder / "System Builder" / "QV.otm") == kTemplate;
    }

    // Every folder and file in the user's configuration and data folders that the group or
    // others may write, with its mode.
    std::vector<std::string> OpenToOthers() const {
        std::vector<std::string> open;
        for (const fs::path& base : {config, data}) {
            for (const auto& entry : fs::recursive_directory_iterator(base)) {
                struct stat status {};
                ::lstat(entry.path().c_str(), &status);
                if (!S_ISLNK(status.st_mode) && (status.st_mode & 022) != 0) {
                    open.push_back(entry.path().string() + " " +
                                   std::to_string(status.st_mode & 0777));
                }
            }
        }
        return open;
    }

    static inline const std::string kDatabase = FileBytes(3000) + "newer database";
    static inline const std::string kTemplate = FileBytes(2000) + "template";

private:
    TempFolder m_folder;
    FileServer& m_server;

public:
    const fs::path config = m_folder.Path() / "config";
    const fs::path data = m_folder.Path() / "data";
    const fs::path installed = m_folder.Path() / "share" / "orvane6";
    const fs::path program = m_folder.Path() / "orvane";
    fs::path dataFolder;

private:
    ScopedEnvironment m_configHome{"XDG_CONFIG_HOME", config.string()};
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", data.string()};
};

class NewUser : public testing::Test {
protected:
    void SetUp() override {
        server.Put("MDF0100.xmkv", NewUserHome::kDatabase);
        server.Put("QV.otm", NewUserHome::kTemplate);
    }
    FileServer server;
};

const std::vector<std::string> kEveryPlugIn = {"Zeta.o6p", "alpha.o6p"};

TEST_F(NewUser, AFirstStartListsEveryPlugInAndAnUpdateRunsWhateverTheUmask) {
    for (const mode_t umask : {002, 000, 022}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << umask);
        NewUserHome home(server);
        const UmaskScope mask(umask);
        EXPECT_EQ(home.StartAndExit(), std::vector<std::string>{});
        EXPECT_EQ(home.PlugInsLoaded(), kEveryPlugIn);
        UiWithoutWindows ui;
        EXPECT_EQ(home.Update(ui), 0);
        EXPECT_EQ(ui.errors, std::vector<std::string>{});
        EXPECT_TRUE(home.Updated());
        EXPECT_EQ(home.OpenToOthers(), std::vector<std::string>{});
    }
}

// What an earlier start left writable by the group (before the program gave its folders and
// files their modes itself) keeps the plug-ins out and the update refused, until the next start
// makes it the user's alone again and says so.
TEST_F(NewUser, AStartMakesSafeWhatAnEarlierStartLeftOpenToTheGroup) {
    NewUserHome home(server);
    home.StartAndExit();
    const fs::path plugIns = home.dataFolder / "Plug Ins";
    const fs::path machine = fs::path(UserPrefs::DefaultKeyPath()) / UserPrefs::kMachineFileName;
    const std::vector<std::pair<fs::path, fs::perms>> leftOpen = {
        {machine, fs::perms(0664)},
        {home.dataFolder, fs::perms(0775)},
        {plugIns, fs::perms(0775)},
        {plugIns / "Zeta.o6p", fs::perms(0664)},
    };
    for (const auto& [path, mode] : leftOpen) {
        fs::permissions(path, mode);
    }
    EXPECT_EQ(home.PlugInsLoaded(), std::vector<std::string>{});
    UiWithoutWindows refused;
    EXPECT_EQ(home.Update(refused), 1);
    ASSERT_EQ(refused.errors.size(), 1U);
    EXPECT_NE(refused.errors[0].find("chmod go-w '" + machine.string() + "'"), std::string::npos)
        << refused.errors[0];

    const UmaskScope mask(002);
    std::vector<std::string> expected;
    for (const auto& [path, mode] : leftOpen) {
        const bool folder = fs::is_directory(path);
        expected.push_back(std::string("Made writable by the user alone (was ") +
                           (folder ? "0775, now 0755): " : "0664, now 0644): ") + path.string());
    }
    EXPECT_EQ(home.StartAndExit(), expected);
    EXPECT_EQ(home.PlugInsLoaded(), kEveryPlugIn);
    UiWithoutWindows ui;
    EXPECT_EQ(home.Update(ui), 0);
    EXPECT_EQ(ui.errors, std::vector<std::string>{});
    EXPECT_TRUE(home.Updated());
    EXPECT_EQ(home.OpenToOthers(), std::vector<std::string>{});
}

// A "Plug Ins" folder the user made with mkdir -p under a umask of 002 (every level it made
// 0775), with no installed data to copy (a program run from its build), holds plug-ins the user
// copied in: the start makes each of its folders the user's alone and says so, and the host
// loads them.
TEST_F(NewUser, APlugInsFolderTheUserMadeUnderAUmaskOf002IsMadeSafeAndItsPlugInsListed) {
    NewUserHome home(server);
    fs::remove_all(home.installed);
    const UmaskScope mask(002);
    const fs::path vendor = home.data / "Korvalt";
    const fs::path plugIns = vendor / "Orvane 6" / "Plug Ins";
    fs::create_directories(plugIns);
    for (const std::string& plugIn : kEveryPlugIn) {
        fs::copy_file(fs::path(KVT_TEST_PLUGINS_DIR) / plugIn, plugIns / plugIn);
    }
    std::vector<std::string> expected;
    for (const fs::path& folder : {vendor, vendor / "Orvane 6", plugIns}) {
        ASSERT_EQ(fs::status(folder).permissions(), fs::perms(0775)) << folder;
        expected.push_back("Made writable by the user alone (was 0775, now 0755): " +
                           folder.string());
    }
    EXPECT_EQ(home.StartAndExit(), expected);
    EXPECT_EQ(home.PlugInsLoaded(), kEveryPlugIn);
    EXPECT_EQ(home.OpenToOthers(), std::vector<std::string>{});
}

} // namespace
