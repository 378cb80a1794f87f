// The words a start of the program was given, with the files they name made absolute while the
// working folder is still the one the user typed them in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Every word after the program's own that is a file (not an option: it does not start with '-')
// becomes absolute from the working folder; the program's word and options stay as they are.
std::vector<std::string> WithAbsoluteFiles(std::vector<std::string> words,
                                           const std::filesystem::path& workingFolder);
