// The help of kvt-sim's console commands and faults. Each is written once, as its form and what
// it does; the console's help line and the program's usage text are both made from it, so
// neither can leave one out.
#pragma once

#include <span>
#include <string>

namespace kvt_sim {

struct HelpLine {
    const char* form;    // as typed: "dump MODULE [BLOCK [SUB]]"
    const char* meaning; // lines parted by '\n'
};
using HelpLines = std::span<const HelpLine>;

// The forms, parted by ", " (the console's help line).
std::string HelpForms(HelpLines lines);
// Each form and its meaning, the meanings lined up in one column (the usage text).
std::string HelpTable(HelpLines lines);

} // namespace kvt_sim
