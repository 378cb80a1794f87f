#include "update/RenewerLaunch.h"

#include "update/RenewerInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The words the updater takes in the password's place and for a missing user name.
constexpr const char* kPasswordWord = "Password";
constexpr const char* kNoUserName = "UserName";

class Pipe {
public:
    Pipe() {
        if (pipe2(m_ends, O_CLOEXEC) != 0) {
            m_ends[0] = m_ends[1] = -1;
        }
    }
    ~Pipe() {
        CloseReadEnd();
        CloseWriteEnd();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Made() const { return m_ends[0] >= 0; }
    int ReadEnd() const { return m_ends[0]; }
    int WriteEnd() const { return m_ends[1]; }
    void CloseReadEnd() { Close(m_ends[0]); }
    void CloseWriteEnd() { Close(m_ends[1]); }

private:
    static void Close(int& end) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
    int m_ends[2];
};

// The whole input goes into the pipe before the updater starts: a password longer than the
// pipe holds fails here instead of blocking the GUI thread, and an updater that ends without
// reading cannot raise SIGPIPE in the program.
bool WriteWhole(int end, const std::string& text) {
    if (fcntl(end, F_SETFL, O_NONBLOCK) != 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(end, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

std::string Reason(const char* step, int error) {
    return std::string(step) + ": " + std::strerror(error);
}

} // namespace

std::vector<std::string> RenewerArguments(const RenewerLaunch&) {
    return {kNoUserName, kPasswordWord};
}

std::optional<pid_t> StartRenewer(const RenewerLaunch& launch, std::string& error) {
    Pipe secret;
    if (!secret.Made()) {
        error = Reason("no pipe for the password", errno);
        return std::nullopt;
    }
    RenewerInput input;
    input.waitFor = launch.programProcess;
    if (!launch.proxyUserName.empty()) {
        input.password = launch.proxyPassword;
        input.userName = launch.proxyUserName;
    }
    std::optional<std::string> text = FormatRenewerInput(input);
    if (!text) {
        error = "the proxy credentials cannot be handed over (they hold a line end)";
        return std::nullopt;
    }
    const bool written = WriteWhole(secret.WriteEnd(), *text);
    explicit_bzero(text->data(), text->size());
    if (!written) {
        error = "the password does not fit the pipe";
        return std::nullopt;
    }
    secret.CloseWriteEnd();

    std::vector<std::string> words = RenewerArguments(launch);
    words.insert(words.begin(), launch.program);
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // dup2 onto standard input clears close-on-exec on the copy only.
    posix_spawn_file_actions_adddup2(&actions, secret.ReadEnd(), STDIN_FILENO);
    // Nothing else the program holds open (files, sockets, a port) reaches the updater, also what
    // a library opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t process = 0;
    const int result =
        posix_spawn(&process, launch.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = Reason(launch.program.c_str(), result);
        return std::nullopt;
    }
    // The program may keep running after the updater ends ("No" in the confirmation): the
    // updater is reaped as soon as it ends, so it leaves no zombie.
    try {
        std::thread([process] { waitpid(process, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the ended updater stays a zombie until the program ends.
    }
    return process;
}
