// A stand-in for the updater in tests of its start: it keeps its standard input in a file beside
// itself, says it is ready and runs until told to end or its file is gone, so a test can look at
// it in /proc meanwhile.
#pragma once

#include "support/Eventually.h"
#include "support/TempFolder.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

class StandInUpdater {
public:
    explicit StandInUpdater(const TempFolder& folder) : m_program(folder / "Renewer") {
        WriteWholeFile(m_program,
                       "#!/bin/sh\n"
                       "echo $$ > \"$0.pid\"\n"
                       "cat > \"$0.input\"\n"
                       ": > \"$0.ready\"\n"
                       "while [ ! -e \"$0.done\" ] && [ -e \"$0\" ]; do sleep 0.01; done\n");
        chmod(m_program.c_str(), 0700);
    }
    // Tells a started stand-in to end.
    ~StandInUpdater() {
        if (Started()) {
            WriteWholeFile(m_program + ".done", "");
        }
    }
    StandInUpdater(const StandInUpdater&) = delete;
    StandInUpdater& operator=(const StandInUpdater&) = delete;

    const std::string& Program() const { return m_program; }
    bool Started() const { return std::filesystem::exists(m_program + ".pid"); }
    // Waits until the stand-in has read all its input.
    bool WaitUntilReady() const {
        return test_wait::Eventually(
            [this] { return std::filesystem::exists(m_program + ".ready"); });
    }
    pid_t Process() const { return std::stoi(ReadWholeFile(m_program + ".pid")); }
    std::string Input() const { return ReadWholeFile(m_program + ".input"); }

private:
    std::string m_program;
};

// The NUL-separated words of a process's /proc file ("cmdline", "environ").
inline std::vector<std::string> ProcWords(pid_t process, const char* file) {
    const std::string text = ReadWholeFile("/proc/" + std::to_string(process) + "/" + file);
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end = text.find('\0'); end != std::string::npos;
         end = text.find('\0', start)) {
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}
