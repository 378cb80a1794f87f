// The alignment rule of the display lines: the first character's mark and the text shown.
#include "TPN/DisplayLine.h"

#include <gtest/gtest.h>

namespace {

// Feeds lines to AlignDisplayLine and checks the text and alignment that come back: a leading <, >
// or | picks left, right or centre and is cut off.
struct AlignmentCase {
    const char* line;
    const char* shown;
    LineAlignment alignment;
};

// Just one mark is taken, so <>x shows >x; a mark further in stays as text, and an unmarked or
// empty line is centred.
const AlignmentCase kAlignments[] = {
    {"<x", "x", LineAlignment::kLeft},      {">x", "x", LineAlignment::kRight},
    {"|x", "x", LineAlignment::kCentre},    {"x", "x", LineAlignment::kCentre},
    {"", "", LineAlignment::kCentre},       {"<", "", LineAlignment::kLeft},
    {"x<y", "x<y", LineAlignment::kCentre}, {"<>x", ">x", LineAlignment::kLeft},
};

TEST(DisplayLineAlignment, MarkChoosesAlignmentAndIsNotShown) {
    for (const AlignmentCase& row : kAlignments) {
        const DisplayLine shown = AlignDisplayLine(row.line);
        EXPECT_EQ(shown.text, row.shown) << '"' << row.line << '"';
        EXPECT_EQ(shown.alignment, row.alignment) << '"' << row.line << '"';
    }
}

} // namespace
