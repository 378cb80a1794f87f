// An installation as the updater finds it: the machine's preferences naming the program's and
// the data's folders, and in the program's folder a stand-in program that leaves a line in a log
// each time it is started. The preferences and their folder are the user's alone to write, as the
// updater requires, whatever the umask.
#pragma once

#include "base/PrefsKey.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace download_test {

inline void MakeInstallation(const std::filesystem::path& keyPath,
                             const std::filesystem::path& program,
                             const std::filesystem::path& data,
                             const std::filesystem::path& startedLog) {
    namespace fs = std::filesystem;
    fs::create_directories(keyPath);
    fs::create_directories(program);
    fs::create_directories(data / "MDB");
    PrefsKey machine;
    machine.Set("OrvaneDirectory", PrefsValue::Sz(program.string()));
    machine.Set("SharedDataDirectory", PrefsValue::Sz(data.string()));
    machine.Set("SharedFilesPath", PrefsValue::Sz((data / "Programs").string()));
    std::ofstream(keyPath / "machine.prefs") << machine.Serialise();
    constexpr fs::perms kFolder = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
    for (const fs::path& folder : {keyPath, data}) {
        fs::permissions(folder, kFolder);
    }
    fs::permissions(keyPath / "machine.prefs", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path recorder = program / "Orvane6";
    std::ofstream(recorder) << "#!/bin/sh\necho started >> \"" << startedLog.string() << "\"\n";
    fs::permissions(recorder, fs::perms::owner_all);
}

// The list the update dialog writes into the data folder, readable and writable by the user alone.
inline void WriteUpdateList(const std::filesystem::path& data, const std::string& text) {
    std::ofstream(data / "FileList.txt") << text;
    std::filesystem::permissions(data / "FileList.txt", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
}

// The text of a process's file under /proc; empty when the process ended meanwhile. Read through
// the stream's buffer into a string stream, which turns the read error a process ending between
// the open and the read gives ("No such process") into a failed read rather than an exception.
inline std::string ReadProcessFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for every stand-in program this process started from the program folder that still
// runs: the updater starts it and returns without waiting, and its log lies in the test's
// folder, which must outlive it. One already ended has written its line.
inline void WaitForStandInPrograms(const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string line = ReadProcessFile(entry.path() / "stat");
        // The state and the parent's process ID follow the name, which ends at the last ')'.
        const std::size_t nameEnd = line.rfind(')');
        std::istringstream fields(nameEnd == std::string::npos ? "" : line.substr(nameEnd + 1));
        char state = 0;
        pid_t parentOf = 0;
        if (!(fields >> state >> parentOf) || parentOf != ::getpid()) {
            continue;
        }
        // A script: the shell runs it with its path among the arguments.
        const std::string words = ReadProcessFile(entry.path() / "cmdline");
        if (words.find(program.string()) == std::string::npos) {
            continue;
        }
        const pid_t child = static_cast<pid_t>(std::stol(name));
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace download_test
