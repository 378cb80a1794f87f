// An installation as the updater finds it: the machine's preferences naming the program's and
// the data's folders, and in the program's folder a stand-in program that leaves a line in a log
// each time it is started.
#pragma once

#include "base/PrefsKey.h"

#include <filesystem>
#include <fstream>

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
    const fs::path recorder = program / "Orvane6";
    std::ofstream(recorder) << "#!/bin/sh\necho started >> \"" << startedLog.string() << "\"\n";
    fs::permissions(recorder, fs::perms::owner_all);
}

} // namespace download_test
