/*
 * Splits a line into text and alignment; the empty line returns first, because front() needs at
 * least one character.
 */
#include "TPN/DisplayLine.h"

DisplayLine AlignDisplayLine(const std::string& line) {
    if (line.empty()) {
        return {line, LineAlignment::kCentre};
    }
    switch (line.front()) {
    case '<':
        return {line.substr(1), LineAlignment::kLeft};
    case '>':
        return {line.substr(1), LineAlignment::kRight};
    case '|':
        return {line.substr(1), LineAlignment::kCentre};
    default:
        return {line, LineAlignment::kCentre};
    }
}
