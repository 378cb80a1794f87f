// What the tests that run the program and its tools in processes of their own read back: the
// files they wrote, a tool's output line by line, paths quoted for a shell command, and the
// program's status bar lamp on the screen.
#pragma once

#include "shared/ScreenPixels.h"
#include "support/OtherWindows.h"

#include <wx/colour.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gui_test {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The path as one word of a shell command.
inline std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Whether the status bar at the window's bottom shows the lamp of a connected system (the status
// icons' own colour) somewhere.
inline bool ShowsConnectedLamp(const OtherWindow& window) {
    const wxColour connected(46, 170, 62);
    const int barHeight = 48;
    const wxRect bar(window.screenRect.GetX(), window.screenRect.GetBottom() - barHeight,
                     window.screenRect.GetWidth(), barHeight);
    const wxImage shown = ReadScreen(bar);
    for (int y = 0; shown.IsOk() && y < shown.GetHeight(); ++y) {
        for (int x = 0; x < shown.GetWidth(); ++x) {
            if (shown.GetRed(x, y) == connected.Red() &&
                shown.GetGreen(x, y) == connected.Green() &&
                shown.GetBlue(x, y) == connected.Blue()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace gui_test
