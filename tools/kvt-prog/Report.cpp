/*
 * The text comes through an out parameter and the number from the overload without one; both go to
 * stderr, and a frame without strings prints nothing.
 */
#include "Report.h"

#include "services/KP_Errors.h"

#include <cstdio>
#include <string>

void PrintError(const KP_Errors& errors) {
    std::string text;
    errors.GetLastError(text);
    std::fprintf(stderr, "error %d: %s\n", static_cast<int>(errors.GetLastError()), text.c_str());
    for (const std::vector<std::string>& frame : KP_Errors::GetAdditionalErrorInfo()) {
        for (std::size_t index = 0; index < frame.size(); ++index) {
            std::fprintf(stderr, "%s%s\n", index == 0 ? "  " : "    ", frame[index].c_str());
        }
    }
}
