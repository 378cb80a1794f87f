/*
 * Sorts words in one pass by their leading dashes; an unknown option marks the line unusable, but
 * the pass goes on.
 */
#include "CommandLine.h"

CommandLine::CommandLine(const std::vector<std::string>& words, const std::set<std::string>& flags,
                         const std::set<std::string>& valueOptions) {
    for (std::size_t index = 0; index < words.size(); ++index) {
        const std::string& word = words[index];
        if (word.rfind("--", 0) != 0) {
            m_operands.push_back(word);
        } else if (flags.count(word) != 0) {
            m_flags.insert(word);
        } else if (valueOptions.count(word) != 0 && index + 1 < words.size()) {
            // The next word is the value whatever it looks like, so "--port --events" sets the
            // port to "--events"; a repeated option keeps its last value.
            m_values[word] = words[++index];
        } else {
            m_usable = false;
        }
    }
}

bool CommandLine::Value(const std::string& name, std::string& value) const {
    const auto found = m_values.find(name);
    if (found == m_values.end()) {
        return false;
    }
    value = found->second;
    return true;
}
