#include "instance/CSingleInstance.h"
#include "instance/StartArguments.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace single_instance_test {

using Vesk::CSingleInstance;
namespace fs = std::filesystem;

constexpr const char* kIdentifier = "68157A68-52F2-4cd8-8377-A3B65565378E";
// Long enough for a loaded machine under a sanitizer; only a failing test waits it out.
constexpr int kPatienceMs = 30000;

// One run of the probe program, with its standard input as the line that keeps it running.
class ProbeProcess {
public:
    ProbeProcess(const fs::path& workingFolder, const std::vector<std::string>& words) {
        int output[2] = {-1, -1};
        int input[2] = {-1, -1};
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        std::vector<std::string> arguments{KVT_TEST_PROBE, kIdentifier};
        arguments.insert(arguments.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&m_pid, KVT_TEST_PROBE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ::close(input[0]);
        m_output = output[0];
        m_input = input[1];
        EXPECT_EQ(spawned, 0);
    }
    ~ProbeProcess() {
        Finish();
        ::close(m_output);
    }
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    // The next line the probe writes; empty when it wrote none in time.
    std::string ReadLine() {
        std::string line;
        pollfd readable{m_output, POLLIN, 0};
        while (::poll(&readable, 1, kPatienceMs) == 1) {
            char c = 0;
            if (::read(m_output, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }

    // Closes its input, which ends a first instance; its exit status.
    int Finish() {
        if (m_input >= 0) {
            ::close(m_input);
            m_input = -1;
        }
        if (m_pid > 0) {
            ::waitpid(m_pid, &m_status, 0);
            m_pid = 0;
        }
        return m_status;
    }

    void Kill() {
        ::kill(m_pid, SIGKILL);
        Finish();
    }

private:
    pid_t m_pid = 0;
    int m_output = -1;
    int m_input = -1;
    int m_status = -1;
};

// A runtime folder of the test's own, short enough for a socket's path.
class RuntimeFolder {
public:
    RuntimeFolder() {
        char name[] = "/tmp/orvane-si.XXXXXX";
        EXPECT_NE(::mkdtemp(name), nullptr);
        m_path = name;
    }
    ~RuntimeFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Each test has its own runtime folder, so its instances meet nobody else's.
class SingleInstance : public testing::Test {
protected:
    RuntimeFolder m_folder;
    ScopedEnvironment m_runtime{"XDG_RUNTIME_DIR", m_folder.Path().c_str()};

    // Starts the first instance and waits until it runs.
    std::unique_ptr<ProbeProcess> StartFirst() {
        auto first = std::make_unique<ProbeProcess>(m_folder.Path(), std::vector<std::string>{});
        EXPECT_EQ(first->ReadLine(), "first");
        return first;
    }

    // A folder other than the first instance's, where a second start is typed.
    fs::path OtherFolder() {
        const fs::path other = m_folder.Path() / "elsewhere";
        fs::create_directories(other / "sub");
        return other;
    }
};

// A connection to the running instance's socket, as any process of the user can make; -1 when
// it cannot be made.
int ConnectToTheRunningInstance() {
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = CSingleInstance::SocketPath(kIdentifier).string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        return -1;
    }
    return client;
}

struct HandOverCase {
    const char* name;
    std::vector<std::string> words;
    // What the first instance opens, relative to the second start's folder; empty for nothing.
    std::string opened;
};

TEST_F(SingleInstance, ASecondStartHandsItsFileToTheFirstAsAnAbsolutePath) {
    const std::string longName(300, 'x');
    const HandOverCase cases[] = {
        {"a relative file", {"sub/x.opr"}, "sub/x.opr"},
        {"an absolute file", {"/data/chair one.opr"}, "/data/chair one.opr"},
        {"no file", {}, ""},
        {"two files", {"a.opr", "b.opr"}, ""},
        {"a line of 300 characters", {longName}, ""},
    };
    std::unique_ptr<ProbeProcess> first = StartFirst();
    const fs::path other = OtherFolder();
    for (const HandOverCase& handOver : cases) {
        SCOPED_TRACE(handOver.name);
        ProbeProcess second(other, handOver.words);
        EXPECT_EQ(second.ReadLine(), "handed over");
        EXPECT_EQ(second.Finish(), 0);
        // Every hand-over raises the window: each one arrives, even when it opens nothing.
        EXPECT_EQ(first->ReadLine().rfind("line:", 0), 0u);
        const std::string expected =
            handOver.opened.empty() ? "" : (other / handOver.opened).lexically_normal().string();
        EXPECT_EQ(first->ReadLine(), "open:" + expected);
    }
}

TEST_F(SingleInstance, AnUnquotedLineOpensNothing) {
    std::unique_ptr<ProbeProcess> first = StartFirst();
    const int client = ConnectToTheRunningInstance();
    ASSERT_GE(client, 0);
    const std::string raw = "/usr/bin/Orvane6 /data/chair.opr";
    ASSERT_EQ(::write(client, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
    ::close(client);
    EXPECT_EQ(first->ReadLine(), "line:" + raw);
    EXPECT_EQ(first->ReadLine(), "open:");
}

TEST_F(SingleInstance, TwoQuickSecondStartsBothArrive) {
    std::unique_ptr<ProbeProcess> first = StartFirst();
    const fs::path other = OtherFolder();
    {
        ProbeProcess one(other, {"one.opr"});
        ProbeProcess two(other, {"two.opr"});
        EXPECT_EQ(one.ReadLine(), "handed over");
        EXPECT_EQ(two.ReadLine(), "handed over");
    }
    std::vector<std::string> opened;
    for (int handOver = 0; handOver < 2; ++handOver) {
        first->ReadLine();
        opened.push_back(first->ReadLine());
    }
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"open:" + (other / "one.opr").string(),
                                                "open:" + (other / "two.opr").string()}));
}

TEST_F(SingleInstance, OfTwoFirstStartsAtOnceOneRunsAndTheOtherHandsOver) {
    ProbeProcess one(m_folder.Path(), {});
    ProbeProcess two(m_folder.Path(), {});
    std::vector<std::string> outcomes{one.ReadLine(), two.ReadLine()};
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"first", "handed over"}));
}

TEST_F(SingleInstance, AKilledInstanceBlocksNoLaterStart) {
    StartFirst()->Kill();
    // Its socket file is still there: the next start takes the lock and replaces it.
    EXPECT_TRUE(fs::exists(CSingleInstance::SocketPath(kIdentifier)));
    std::unique_ptr<ProbeProcess> next = StartFirst();
    ProbeProcess second(OtherFolder(), {"x.opr"});
    EXPECT_EQ(second.ReadLine(), "handed over");
    EXPECT_EQ(next->ReadLine().rfind("line:", 0), 0u);
}

// A start that reaches no running instance says so with its exit status, unlike one that handed
// its line over: a desktop or a script tells the two apart by the status alone. It also says why,
// naming what failed and what to do about it.
TEST_F(SingleInstance, AStartThatHandsNothingOverEndsWithAFailingStatusAndSaysWhy) {
    const fs::path folder = CSingleInstance::Folder(kIdentifier);
    const std::string quotedFolder = "\"" + folder.string() + "\"";
    const std::string quotedSocket = "\"" + (folder / "socket").string() + "\"";
    struct FailureCase {
        const char* name;
        std::function<void()> arrange;
        std::string why;
    };
    int lock = -1;
    const FailureCase cases[] = {
        {"its folder is open to others",
         [&] {
             fs::create_directories(folder);
             fs::permissions(folder,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         },
         "The folder " + quotedFolder +
             " that keeps the program to one start is refused: others may enter it. Remove it "
             "and start the program again."},
        // An instance that holds the lock but never listens: the start gives up after its patience.
        {"the instance holding the lock does not listen",
         [&] {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::owner_all);
             lock = ::open((folder / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
         },
         "The program is already running, but it does not answer on its socket " + quotedSocket +
             ": No such file or directory. Close the running program, or end its process, and "
             "start the program again."},
        {"its folder is a link",
         [&] {
             ::close(lock);
             lock = -1;
             fs::remove_all(folder);
             fs::create_directory_symlink(m_folder.Path(), folder);
         },
         "The folder " + quotedFolder +
             " that keeps the program to one start is refused: it is not a folder (a link or a "
             "file). Remove it and start the program again."},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        failure.arrange();
        ProbeProcess second(OtherFolder(), {"x.opr"});
        EXPECT_EQ(second.ReadLine(), "failed");
        EXPECT_EQ(second.ReadLine(), "why:" + failure.why);
        const int status = second.Finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    }
    ::close(lock);
}

// The hand-over inside one process, where the race checker sees both threads.
class RecordingInstance : public CSingleInstance {
public:
    ~RecordingInstance() override { Stop(); }

    void WakeUp(const std::string& commandLine) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(commandLine);
        m_arrived.notify_all();
    }

    std::vector<std::string> WaitForLines(std::size_t count) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_arrived.wait_for(guard, std::chrono::milliseconds(kPatienceMs),
                           [&] { return m_lines.size() >= count; });
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<std::string> m_lines;
};

TEST_F(SingleInstance, TheWatcherHandsOverOnItsOwnThreadAndStopsWithin500Ms) {
    auto first = std::make_unique<RecordingInstance>();
    ASSERT_TRUE(first->Create(kIdentifier, "\"first\""));
    // Created again (the window tests start the program more than once): still the first.
    EXPECT_TRUE(first->Create(kIdentifier, "\"first\""));
    EXPECT_EQ(first->Failure(), "");
    RecordingInstance second;
    EXPECT_FALSE(second.Create(kIdentifier, "\"Orvane6\" \"/a/x.opr\""));
    EXPECT_TRUE(second.HandedOver());
    EXPECT_EQ(second.Failure(), "");
    EXPECT_EQ(first->WaitForLines(1), std::vector<std::string>{"\"Orvane6\" \"/a/x.opr\""});

    // A connection that stays silent must not hold the watcher up.
    const int silent = ConnectToTheRunningInstance();
    ASSERT_GE(silent, 0);
    std::future<void> stopped = std::async(std::launch::async, [&] { first.reset(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
    stopped.wait();
    ::close(silent);
    // Stopped and released: the next start runs.
    RecordingInstance next;
    EXPECT_TRUE(next.Create(kIdentifier, ""));
}

TEST_F(SingleInstance, ItsFolderIsPrivateToTheUser) {
    RecordingInstance instance;
    ASSERT_TRUE(instance.Create(kIdentifier, ""));
    const fs::path folder = CSingleInstance::Folder(kIdentifier);
    EXPECT_EQ(folder.parent_path(), m_folder.Path());
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(SingleInstance, AFolderOthersMayEnterIsRefused) {
    const fs::path folder = CSingleInstance::Folder(kIdentifier);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    RecordingInstance instance;
    EXPECT_FALSE(instance.Create(kIdentifier, ""));
    EXPECT_FALSE(instance.HandedOver());
}

TEST(SingleInstanceFolder, IsInTheRuntimeFolderElseInTheTemporaryFolder) {
    const std::string suffix = std::string("/") + kIdentifier + "-" + std::to_string(::getuid());
    const std::string deepRuntime = "/run/" + std::string(100, 'r');
    struct Case {
        const char* runtime;
        const char* temporary;
        std::string expected;
    };
    const Case cases[] = {
        {"/run/user/7", "/var/tmp", "/run/user/7" + suffix},
        {nullptr, "/var/tmp", "/var/tmp" + suffix},
        {"", "/var/tmp", "/var/tmp" + suffix},
        {nullptr, nullptr, "/tmp" + suffix},
        // Too deep for a socket's path.
        {deepRuntime.c_str(), "/var/tmp", "/var/tmp" + suffix},
    };
    for (const Case& folderCase : cases) {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", folderCase.runtime);
        ScopedEnvironment temporary("TMPDIR", folderCase.temporary);
        EXPECT_EQ(CSingleInstance::Folder(kIdentifier).string(), folderCase.expected);
    }
}

TEST(SingleInstanceLine, EachWordIsQuotedAndOnlyTheFourQuoteFormNamesAFile) {
    EXPECT_EQ(CSingleInstance::QuotedLine({"/opt/Orvane6", "/a b/x.opr"}),
              "\"/opt/Orvane6\" \"/a b/x.opr\"");
    const std::pair<const char*, const char*> cases[] = {
        {"\"/opt/Orvane6\" \"/a b/x.opr\"", "/a b/x.opr"},
        {"\"/opt/Orvane6\" /a/x.opr", ""},
        {"\"/opt/Orvane6\" \"\"", ""},
        {"\"/opt/Orvane6\" \"a\" \"b\"", ""},
        {"\"/opt/Orvane6\"", ""},
        {"", ""},
    };
    for (const auto& [line, file] : cases) {
        EXPECT_EQ(CSingleInstance::FileOfLine(line), file) << line;
    }
}

TEST(StartArguments, FilesBecomeAbsoluteAndOptionsAndTheProgramStay) {
    const std::vector<std::string> words =
        WithAbsoluteFiles({"Orvane6", "-v", "sub/../x.opr", "/abs/y.opr", ""}, "/home/tech");
    EXPECT_EQ(words,
              (std::vector<std::string>{"Orvane6", "-v", "/home/tech/x.opr", "/abs/y.opr", ""}));
}

} // namespace single_instance_test
