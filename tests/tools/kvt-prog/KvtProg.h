// Runs the built kvt-prog as a user would, over the build's sample database, and keeps its exit
// status, standard output and standard error.
#pragma once

#include "support/ChildProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kvt_prog_test {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;

    std::vector<std::string> OutLines() const { return Lines(out); }
    std::vector<std::string> ErrLines() const { return Lines(err); }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

// Whether the line is one of the lines.
inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines that begin with the text, in order.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                                  const std::string& start) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    return found;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// kvt-prog with the words (and the environment settings NAME=VALUE), its output caught in files
// of a folder of its own.
inline ToolRun RunKvtProg(const std::vector<std::string>& words,
                          const std::vector<std::string>& environment = {}) {
    TempFolder folder;
    const std::string outPath = folder / "out";
    const std::string errPath = folder / "err";
    std::vector<std::string> all{KVT_PROG_PROGRAM, "--data", KVT_TEST_DATA_DIR};
    all.insert(all.end(), words.begin(), words.end());
    ToolRun run;
    const pid_t child = child_program::Start(all, environment, outPath, errPath);
    if (child > 0) {
        run.status = child_program::Wait(child);
    }
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    return run;
}

} // namespace kvt_prog_test
