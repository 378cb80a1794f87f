// The updater as a process of its own, started as the program starts it, against a local HTTPS
// server: the test CA is the only one it trusts, in a mount namespace of its own (the system's CA
// file is replaced there), and it runs without a display. What a technician sees afterwards: the
// installed files, the ".new" files left or not, the exit status, the log, and what other local
// users could read of it while it ran.
#include "DownloadServer.h"
#include "Installation.h"
#include "OneClientDisplay.h"
#include "VirtualDisplay.h"
#include "support/Eventually.h"
#include "support/ScopedEnvironment.h"
#include "update/RenewerInput.h"
#include "update/RenewerLaunch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace download_test;
namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

// The NUL-separated words of a process's /proc file.
std::string ProcText(pid_t process, const char* file) {
    return ReadWhole("/proc/" + std::to_string(process) + "/" + file);
}

class RenewerProcess : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(https_test::Certificates::Get().Made());
        MakeInstallation(keyPath, program, data, folder.Path() / "started.log");
        // Enters a user and mount namespace where the system's CA file is the test CA, then
        // becomes the program named after it: the updater keeps its own process id. The
        // updater refuses to run as root, and the test machine may run the tests as root: in a
        // nested user namespace the program runs as an ordinary user, to whom the test's files
        // belong, whoever runs the test. The other wrapper leaves it root there.
        WriteWrapper(wrapper, "exec unshare -U --map-user=1000 --map-group=1000 \"$@\"");
        WriteWrapper(rootWrapper, "exec \"$@\"");
        if (Spawn({wrapper.string(), "/bin/true"}, {}) != 0) {
            GTEST_SKIP() << "no user and mount namespace here to trust the test CA in";
        }
        server.Put("MDF0100.XMKV", kDatabase);
        std::ofstream(installed) << "installed";
    }

    // The wrapper that mounts the test CA, then runs the command (its arguments are "$@").
    static void WriteWrapper(const fs::path& file, const std::string& command) {
        std::ofstream(file) << "#!/bin/sh\n"
                               "exec unshare -Um --map-root-user /bin/sh -c "
                               "'mount --bind \"$1\" "
                            << kSystemCaFile << " || exit 97; shift; " << command << "' wrapper \""
                            << https_test::Certificates::Get().CaFile() << "\" \"$@\"\n";
        fs::permissions(file, fs::perms::owner_all);
    }

    // Runs the process with its standard input holding the text; its exit status.
    int Spawn(const std::vector<std::string>& words, const std::string& input) {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        EXPECT_EQ(::write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(ends[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        for (const std::string& word : words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The updater as the program starts it after the update dialog wrote the list.
    int RunRenewer(const std::string& list) {
        WriteUpdateList(data, list);
        const std::optional<std::string> input = FormatRenewerInput({});
        return Spawn({wrapper.string(), KVT_RENEWER_PROGRAM, "UserName", "Password"}, *input);
    }
    std::string Line(const std::string& url, const std::string& checks) const {
        return url + "|" + installed.string() + "|" + checks + "|\n";
    }
    std::string WholeChecks() const {
        return std::to_string(kDatabase.size()) + "|" + Sha256Of(kDatabase);
    }
    bool NoNewFile() const {
        for (const auto& entry : fs::recursive_directory_iterator(data)) {
            if (entry.path().extension() == ".new") {
                return false;
            }
        }
        return true;
    }
    std::string Log() const { return ReadWhole(data / "Logs" / "Renewer.log"); }
    fs::perms LogMode() const {
        return fs::status(data / "Logs" / "Renewer.log").permissions() & fs::perms::all;
    }
    bool Started() const {
        return test_wait::Eventually(
            [this] { return ReadWhole(folder.Path() / "started.log") == "started\n"; },
            std::chrono::seconds(10));
    }

    const std::string kDatabase = FileBytes(26228);
    TempFolder folder;
    const fs::path keyPath = folder.Path() / "config" / "Korvalt" / "Orvane 6";
    const fs::path program = folder.Path() / "orvane";
    const fs::path data = folder.Path() / "data";
    const fs::path installed = data / "MDB" / "MDF0100.XMKV";
    const fs::path wrapper = folder.Path() / "in-test-namespace";
    const fs::path rootWrapper = folder.Path() / "as-root-in-test-namespace";
    const std::string errors = (folder.Path() / "renewer.err").string();
    ScopedEnvironment m_config{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    ScopedEnvironment m_noDisplay{"DISPLAY", nullptr};
    ScopedEnvironment m_noWayland{"WAYLAND_DISPLAY", nullptr};
    ScopedEnvironment m_noProxy{"https_proxy", nullptr};
    ScopedEnvironment m_noProxyUpper{"HTTPS_PROXY", nullptr};
    FileServer server;
};

TEST_F(RenewerProcess, AnHonestFileIsReplacedAndTheProgramStartedAgain) {
    EXPECT_EQ(RunRenewer(Line(server.Url("MDF0100.XMKV"), WholeChecks())), 0) << ReadWhole(errors);
    EXPECT_EQ(ReadWhole(installed), kDatabase);
    EXPECT_EQ(ReadWhole(installed.string() + ".old"), "installed");
    EXPECT_TRUE(NoNewFile());
    EXPECT_TRUE(Started());
    EXPECT_THAT(Log(), HasSubstr("replaced "));
    EXPECT_EQ(LogMode(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RenewerProcess, EveryRefusalKeepsTheInstalledFileAndLeavesNoNewFile) {
    constexpr std::uint64_t kFlood = 256ULL * 1024 * 1024;
    const struct {
        const char* why;
        std::vector<std::string> serverArguments;
        std::string checks;
        bool plainUrl;
        const char* logged;
    } cases[] = {
        {"cut without any length",
         {"--no-length", "--cut-after", "13114"},
         "|",
         false,
         "cannot be told from a whole one"},
        {"a chunked file cut before its last chunk",
         {"--chunked", "--cut-after", "13114"},
         "|",
         false,
         "partial file"},
        {"a server that does not stop",
         {"--no-length", "--extra", std::to_string(kFlood)},
         WholeChecks(),
         false,
         "sent more than the 26228 bytes"},
        {"a longer file than the list says",
         {},
         std::to_string(kDatabase.size() - 1) + "|",
         false,
         "not the size the update service gave"},
        {"one byte changed", {"--changed"}, WholeChecks(), false, "SHA-256"},
        {"a plain http line", {}, WholeChecks(), true, "no https URL"},
        {"a part of the file",
         {"--partial", "13106"},
         "|",
         false,
         "206 Partial Content, Content-Range: bytes 0-13105/26228"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        std::ofstream(installed) << "installed";
        FileServer other(test.serverArguments);
        other.Put("MDF0100.XMKV", kDatabase);
        std::string url = other.Url("MDF0100.XMKV");
        if (test.plainUrl) {
            url.replace(0, 5, "http");
        }
        fs::remove(data / "Logs" / "Renewer.log");
        EXPECT_EQ(RunRenewer(Line(url, test.checks)), 1) << ReadWhole(errors);
        // Compared whole, printed by size: a test that fails does not dump the file.
        const std::string now = ReadWhole(installed);
        EXPECT_TRUE(now == "installed") << now.size() << " bytes";
        EXPECT_TRUE(NoNewFile());
        EXPECT_THAT(Log(), HasSubstr(test.logged));
        EXPECT_THAT(ReadWhole(errors), HasSubstr(test.logged));
        // Stopped at the list's size: not the whole flood was taken (socket buffers hold a few
        // megabytes).
        EXPECT_LT(other.Server().BodyBytesSent(), kDatabase.size() + kFlood / 4);
    }
    EXPECT_FALSE(fs::exists(folder.Path() / "started.log"));
}

// Started as root (by hand, or with su or sudo -E keeping a user's folders and preferences): it
// refuses before it reads the list, writes a log or starts anything.
TEST_F(RenewerProcess, AsRootItRefusesAndReadsWritesAndStartsNothing) {
    WriteUpdateList(data, Line(server.Url("MDF0100.XMKV"), WholeChecks()));
    EXPECT_EQ(Spawn({rootWrapper.string(), KVT_RENEWER_PROGRAM, "UserName", "Password"},
                    *FormatRenewerInput({})),
              1);
    EXPECT_THAT(ReadWhole(errors), HasSubstr("Renewer does not run as root. Updates of an "
                                             "installed package of Orvane 6 come from the "
                                             "system's package manager"));
    EXPECT_EQ(ReadWhole(installed), "installed");
    EXPECT_TRUE(NoNewFile());
    EXPECT_FALSE(fs::exists(data / "Logs"));
    EXPECT_TRUE(server.Server().Requests().empty());
    EXPECT_FALSE(fs::exists(folder.Path() / "started.log"));
}

// Toolkit settings in the configuration folder the updater is given, as a user's own would be
// (su and sudo -E keep XDG_CONFIG_HOME), naming a module that leaves a mark when loaded and ends
// the process with status 77; the display is one that opens.
class RenewerToolkit : public RenewerProcess {
protected:
    void SetUp() override {
        RenewerProcess::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(display.Started()) << ReadWhole(folder.Path() / "Xvfb.log");
        fs::create_directories(folder.Path() / "config" / "gtk-3.0");
        std::ofstream(folder.Path() / "config" / "gtk-3.0" / "settings.ini")
            << "[Settings]\ngtk-modules=" << KVT_TEST_TOOLKIT_MODULE << "\n";
        WriteUpdateList(data, Line(server.Url("MDF0100.XMKV"), WholeChecks()));
    }
    int RunAs(const fs::path& runner) {
        return Spawn({runner.string(), KVT_RENEWER_PROGRAM, "UserName", "Password"},
                     *FormatRenewerInput({}));
    }

    const fs::path mark = folder.Path() / "module-loaded";
    VirtualDisplay display{folder.Path(), VirtualDisplay::Access::kOpen};
    ScopedEnvironment m_display{"DISPLAY", display.Name()};
    ScopedEnvironment m_noCookies{"XAUTHORITY", (folder.Path() / "no-cookies").string()};
    ScopedEnvironment m_x11{"GDK_BACKEND", "x11"};
    ScopedEnvironment m_noBus{"NO_AT_BRIDGE", "1"};
    ScopedEnvironment m_mark{"KVT_TEST_MODULE_MARK", mark.string()};
};

// As root nothing of the toolkit starts, so nothing it would load from the user's settings runs
// as root: the refusal is said on standard error alone. The user's own run starts the toolkit,
// which loads the user's module: the mark shows that the test sees a start.
TEST_F(RenewerToolkit, AsRootTheUsersToolkitSettingsAreNeverReadNorTheirModulesLoaded) {
    EXPECT_EQ(RunAs(rootWrapper), 1) << ReadWhole(errors);
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_THAT(ReadWhole(errors), HasSubstr("Renewer: Renewer does not run as root."));
    EXPECT_THAT(ReadWhole(errors), HasSubstr("Nothing was downloaded or replaced."));
    EXPECT_EQ(ReadWhole(installed), "installed");
    EXPECT_FALSE(fs::exists(data / "Logs"));

    EXPECT_EQ(RunAs(wrapper), 77) << ReadWhole(errors);
    EXPECT_TRUE(fs::exists(mark));
}

// DISPLAY names a display that does not open: no server there, or one that wants a cookie the
// process does not have (as after a plain su), or one gone between the updater's look and the
// toolkit's start. The toolkit is not started, or not used, which would end the process with
// nothing said or an assertion: as root the refusal comes on standard error, and a user's update
// runs without windows, logged.
TEST_F(RenewerProcess, ADisplayThatDoesNotOpenTakesTheConsoleRoad) {
    VirtualDisplay locked(folder.Path(), VirtualDisplay::Access::kLocked);
    ASSERT_TRUE(locked.Started()) << ReadWhole(folder.Path() / "Xvfb.log");
    VirtualDisplay open(folder.Path(), VirtualDisplay::Access::kOpen);
    ASSERT_TRUE(open.Started()) << ReadWhole(folder.Path() / "Xvfb.log");
    OneClientDisplay once(open.Name());
    ASSERT_TRUE(once.Started());
    ScopedEnvironment noCookie("XAUTHORITY", (folder.Path() / "no-cookies").string());
    ScopedEnvironment x11("GDK_BACKEND", "x11");
    const struct {
        const char* why;
        std::string display;
        const char* said;
    } cases[] = {
        {"no server", VirtualDisplay::Unused(), "Renewer: "},
        {"a server without its cookie", locked.Name(), "Renewer: "},
        {"a server gone after the look", once.Name(),
         "Renewer: the display could not be used; going on without windows."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        ScopedEnvironment display("DISPLAY", test.display);
        std::ofstream(installed) << "installed";
        fs::remove_all(data / "Logs");

        WriteUpdateList(data, Line(server.Url("MDF0100.XMKV"), WholeChecks()));
        EXPECT_EQ(Spawn({rootWrapper.string(), KVT_RENEWER_PROGRAM, "UserName", "Password"},
                        *FormatRenewerInput({})),
                  1)
            << ReadWhole(errors);
        EXPECT_THAT(ReadWhole(errors), HasSubstr("Renewer does not run as root."));
        EXPECT_EQ(ReadWhole(installed), "installed");

        EXPECT_EQ(RunRenewer(Line(server.Url("MDF0100.XMKV"), WholeChecks())), 0)
            << ReadWhole(errors);
        EXPECT_TRUE(ReadWhole(installed) == kDatabase);
        EXPECT_THAT(ReadWhole(errors), HasSubstr(test.said));
        EXPECT_THAT(Log(), HasSubstr("replaced " + installed.string()));
        EXPECT_TRUE(Started());
        fs::remove(folder.Path() / "started.log");
    }
}

TEST_F(RenewerProcess, AMalformedCommandLineEndsWithItsOwnStatus) {
    EXPECT_EQ(Spawn({wrapper.string(), KVT_RENEWER_PROGRAM, "UserName", "Password", "x"}, ""), 2);
    EXPECT_THAT(ReadWhole(errors), HasSubstr("Usage: Renewer"));
}

// A proxy that asks for credentials: they reach the updater on its standard input only, and no
// other process can read them from it or from its log; it holds no descriptor of the program's.
TEST_F(RenewerProcess, TheProxyCredentialsAreReadableByNoOtherProcess) {
    const std::string user = "tech-Ann-41";
    const std::string password = "pw-Secret-17";
    auto proxy = https_test::Server::Proxy("407,200", user, password);
    ScopedEnvironment useProxy("https_proxy", proxy->ProxyUrl());
    WriteUpdateList(data, Line(server.Server().Url("/MDF0100.XMKV", "localhost"), WholeChecks()));
    // A file the program holds open without close-on-exec.
    const std::string held = (folder.Path() / "held-open").string();
    const int leaked = ::open(held.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaked, 0);

    // The program that is closing: the updater waits for it, which is when it is looked at.
    const pid_t closing = ::fork();
    if (closing == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The program starts what it takes for the updater: here the wrapper, then the updater.
    const fs::path starter = folder.Path() / "Renewer";
    std::ofstream(starter) << "#!/bin/sh\nexec \"" << wrapper.string() << "\" \""
                           << KVT_RENEWER_PROGRAM << "\" \"$@\"\n";
    fs::permissions(starter, fs::perms::owner_all);
    RenewerLaunch launch;
    launch.program = starter.string();
    launch.proxyUserName = user;
    launch.proxyPassword = password;
    launch.programProcess = closing;
    std::string error;
    const std::optional<pid_t> renewer = StartRenewer(launch, error);
    ::close(leaked);
    ASSERT_TRUE(renewer) << error;
    ASSERT_TRUE(test_wait::Eventually([&] {
        return fs::read_symlink("/proc/" + std::to_string(*renewer) + "/exe") ==
                   fs::path(KVT_RENEWER_PROGRAM) &&
               Log().find("waiting for process") != std::string::npos;
    }));
    for (const char* file : {"cmdline", "environ"}) {
        EXPECT_THAT(ProcText(*renewer, file), Not(HasSubstr(user))) << file;
        EXPECT_THAT(ProcText(*renewer, file), Not(HasSubstr(password))) << file;
    }
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(*renewer) + "/fd")) {
        std::error_code ignored;
        EXPECT_NE(fs::read_symlink(entry.path(), ignored), fs::path(held));
    }

    ::kill(closing, SIGKILL);
    ::waitpid(closing, nullptr, 0);
    EXPECT_TRUE(Started()) << ReadWhole(errors);
    EXPECT_EQ(ReadWhole(installed), kDatabase);
    // The proxy tunnelled only with the credentials.
    const auto requests = proxy->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().authorised);
    EXPECT_THAT(Log(), Not(HasSubstr(user)));
    EXPECT_THAT(Log(), Not(HasSubstr(password)));
    EXPECT_EQ(LogMode(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RenewerProcess, ALogOthersCouldReadIsMadeTheUsersAlone) {
    fs::create_directories(data / "Logs");
    std::ofstream(data / "Logs" / "Renewer.log") << "an earlier run\n";
    fs::permissions(data / "Logs" / "Renewer.log", fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read |
                                                       fs::perms::others_read);
    EXPECT_EQ(RunRenewer(Line(server.Url("MDF0100.XMKV"), WholeChecks())), 0);
    EXPECT_EQ(LogMode(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THAT(Log(), HasSubstr("an earlier run"));
}

} // namespace
