// Starts a program as a user would, with settings added to the environment and its standard output
// and error caught in files, from a test process that may have threads of its own (the controller
// simulator's reader and writer).
//
// The program is started with posix_spawn, never fork: the child of a fork in a process with
// threads may only make async-signal-safe calls until it executes the program. One that allocates
// (setenv does) can find a lock of the allocator taken by a thread that does not exist in the
// child, and waits for it forever, while the test waits for the child: a hang.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace child_program {

// The process's environment with the settings (NAME=VALUE) put in, each replacing its name's.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> all;
    for (char** each = environ; *each != nullptr; ++each) {
        const char* equals = std::strchr(*each, '=');
        const std::size_t nameLength =
            equals == nullptr ? std::strlen(*each) : static_cast<std::size_t>(equals - *each) + 1;
        bool replaced = false;
        for (const std::string& setting : settings) {
            replaced = replaced || setting.compare(0, nameLength, *each, nameLength) == 0;
        }
        if (!replaced) {
            all.emplace_back(*each);
        }
    }
    all.insert(all.end(), settings.begin(), settings.end());
    return all;
}

// Starts the program (words[0], a path) with the words as its arguments; -1 when it could not be
// started.
inline pid_t Start(const std::vector<std::string>& words, const std::vector<std::string>& settings,
                   const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> argvText = words;
    std::vector<std::string> envText = EnvironmentWith(settings);
    std::vector<char*> argv;
    for (std::string& word : argvText) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& setting : envText) {
        envp.push_back(setting.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    return spawned == 0 ? child : -1;
}

// Waits for the child; its exit status, or -1 when it did not exit (a signal ended it).
inline int Wait(pid_t child) {
    int status = 0;
    pid_t waited = -1;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace child_program
