// A status text as the technician reads it: the comms thread posts the text with its number
// apart, and the text carries at most one place for it, a module ID ("%04X") or a count ("%d").
#pragma once

#include "platform/MessageTarget.h"

#include <cstdio>
#include <string>

inline std::string FormattedStatus(const char* text, WParam number) {
    std::string formatted = text == nullptr ? "" : text;
    const std::size_t moduleId = formatted.find("%04X");
    if (moduleId != std::string::npos) {
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%04X", static_cast<unsigned>(number));
        formatted.replace(moduleId, 4, digits);
    }
    const std::size_t count = formatted.find("%d");
    if (count != std::string::npos) {
        formatted.replace(count, 2, std::to_string(static_cast<int>(number)));
    }
    return formatted;
}
