// How a display line of the programmer's screen is shown: its first character may mark the
// alignment and is then not shown.
#pragma once

#include <string>

enum class LineAlignment { kLeft, kRight, kCentre };

struct DisplayLine {
    std::string text;
    LineAlignment alignment;
};

// '<' left, '>' right, '|' centred, each without the mark; any other text centred unchanged.
DisplayLine AlignDisplayLine(const std::string& line);
