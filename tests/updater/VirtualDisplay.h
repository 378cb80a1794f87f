// An X server of the test's own (Xvfb) on the first free display number, open to every local
// client or locked: then only a client with the cookie of a file the test hands to nobody may
// connect, as after a plain su, where the user's cookie stays behind. And a display number where
// no server listens.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace download_test {

class VirtualDisplay {
public:
    enum class Access { kOpen, kLocked };

    // The server's output and its cookie file go into the folder.
    VirtualDisplay(const std::filesystem::path& folder, Access access) {
        const std::string log = (folder / "Xvfb.log").string();
        const std::string cookies = (folder / "Xvfb.cookies").string();
        std::vector<std::string> words = {"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten",
                                          "tcp",           "-screen",    "0", "320x240x24"};
        // A server resets when its last client leaves and turns clients away meanwhile: a
        // process that looks at the display, then opens it again, would find it closed at
        // random, the more so on a busy machine.
        words.push_back("-noreset");
        if (access == Access::kLocked) {
            WriteCookie(cookies);
            words.insert(words.end(), {"-auth", cookies});
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, ends[1], 3);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_server, argv[0], &files, nullptr, argv.data(), environ) != 0) {
            m_server = -1;
        }
        posix_spawn_file_actions_destroy(&files);
        ::close(ends[1]);
        // The server writes its number once it takes clients; a server that fails closes the
        // pipe first.
        std::string number;
        pollfd ready{ends[0], POLLIN, 0};
        char each = 0;
        while (m_server > 0 && ::poll(&ready, 1, kStartBoundMs) == 1 &&
               ::read(ends[0], &each, 1) == 1 && each != '\n') {
            number += each;
        }
        ::close(ends[0]);
        if (each == '\n' && !number.empty()) {
            m_name = ":" + number;
        }
    }
    ~VirtualDisplay() {
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Started() const { return !m_name.empty(); }
    // The value of DISPLAY for it.
    const std::string& Name() const { return m_name; }

    // A display where no server listens (a number far above those servers take first).
    static std::string Unused() {
        for (int number = 7000;; ++number) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (!std::filesystem::exists(socket) && !std::filesystem::exists(lock)) {
                return ":" + std::to_string(number);
            }
        }
    }

private:
    static constexpr int kStartBoundMs = 30000;

    // One entry of the cookie file's format, for any display: the server takes every entry.
    static void WriteCookie(const std::string& file) {
        std::ofstream out(file, std::ios::binary);
        const auto field = [&out](const std::string& bytes) {
            out.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size()));
            out << bytes;
        };
        out.put('\xff').put('\xff'); // any address
        field("");
        field("");
        field("MIT-MAGIC-COOKIE-1");
        field("0123456789abcdef");
    }

    pid_t m_server = -1;
    std::string m_name;
};

} // namespace download_test
