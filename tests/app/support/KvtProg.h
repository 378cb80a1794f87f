// Runs kvt-prog, the command-line side of the program, for window tests that compare what a
// window did to a saved program with what the tool reads from it.
#pragma once

#include <cstdio>
#include <string>

namespace gui_test {

// What kvt-prog prints for the command, over the module database of the data folder.
inline std::string KvtProg(const std::string& dataFolder, const std::string& arguments) {
    const std::string command =
        std::string(KVT_PROG_PROGRAM) + " --data '" + dataFolder + "' " + arguments;
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

} // namespace gui_test
