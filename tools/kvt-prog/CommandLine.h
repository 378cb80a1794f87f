// The words of one kvt-prog command: its options ("--name" alone, or "--name VALUE") in any
// place, and the rest in order.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class CommandLine {
public:
    // Sorts the words by the options the command knows; any other "--" word, or a value option
    // at the end, makes the line unusable.
    CommandLine(const std::vector<std::string>& words, const std::set<std::string>& flags,
                const std::set<std::string>& valueOptions);

    bool Usable() const { return m_usable; }
    bool Flag(const std::string& name) const { return m_flags.count(name) != 0; }
    // The option's value; false when it was not given.
    bool Value(const std::string& name, std::string& value) const;
    const std::vector<std::string>& Operands() const { return m_operands; }

private:
    bool m_usable = true;
    std::set<std::string> m_flags;
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_operands;
};
