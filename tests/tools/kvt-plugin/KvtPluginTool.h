// Runs the built kvt-plugin as a person would, its input from a text, its output and errors
// caught whole, with the build's test plug-ins at hand.
#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace kvt_plugin_test {

inline const std::string kPlugins = KVT_TEST_PLUGINS_DIR;

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// kvt-plugin with the words; its standard input is the text.
inline ToolResult RunTool(const std::vector<std::string>& words, const std::string& input = {}) {
    TempFolder folder;
    const std::filesystem::path in = folder / "in";
    const std::filesystem::path out = folder / "out";
    const std::filesystem::path err = folder / "err";
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{KVT_PLUGIN_PROGRAM};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : all) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The leak checker's list of the suppressions it used would mix with the tool's errors.
    std::vector<std::string> settings;
    for (char** setting = environ; *setting != nullptr; ++setting) {
        if (std::string(*setting).rfind("LSAN_OPTIONS=", 0) != 0) {
            settings.emplace_back(*setting);
        }
    }
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    settings.push_back(std::string("LSAN_OPTIONS=") +
                       (leakOptions != nullptr ? std::string(leakOptions) + ":" : "") +
                       "print_suppressions=0");
    std::vector<char*> environment;
    for (std::string& setting : settings) {
        environment.push_back(setting.data());
    }
    environment.push_back(nullptr);
    ToolResult result;
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environment.data()) == 0 &&
        waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&files);
    result.out = FileText(out);
    result.err = FileText(err);
    return result;
}

} // namespace kvt_plugin_test
