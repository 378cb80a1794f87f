// An installation as the updater finds it: the machine's preferences naming the program's and
// the data's folders, and in the program's folder a stand-in program that leaves a line in a log
// each time it is started. The preferences and their folder are the user's alone to write, as the
// updater requires, whatever the umask.
#pragma once

#include "base/PrefsKey.h"

#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace download_test
