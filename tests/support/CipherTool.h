// Runs the build's kvt-cipher tool in a child process, the way a user deciphers or enciphers a
// file by hand.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

// The tool's exit code, or -1 when it could not be started or did not exit by itself.
inline int RunCipherTool(std::vector<std::string> arguments, char* const* environment) {
    const std::string tool = std::string(KVT_TEST_BIN_DIR) + "/kvt-cipher";
    arguments.insert(arguments.begin(), tool);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environment) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
