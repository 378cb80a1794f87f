// Looking for lines among the lines a test collected (log lines, status texts, simulator
// reports), and for a text inside a longer one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline std::size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// How often the part stands in the text, overlapping runs counted each.
inline int Occurrences(const std::string& text, const std::string& part) {
    int found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}
