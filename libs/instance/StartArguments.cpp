/*
 * Joins each relative, non-option word after the first to the working folder and tidies it
 * textually: from /home/u, ../a.txt becomes /home/a.txt.
 */
#include "instance/StartArguments.h"

std::vector<std::string> WithAbsoluteFiles(std::vector<std::string> words,
                                           const std::filesystem::path& workingFolder) {
    for (std::size_t index = 1; index < words.size(); ++index) {
        std::string& word = words[index];
        if (!word.empty() && word.front() != '-' && std::filesystem::path(word).is_relative()) {
            word = (workingFolder / word).lexically_normal().string();
        }
    }
    return words;
}
