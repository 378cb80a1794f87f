/*
 * Formats a module in hexadecimal and a version in decimal: 0x0800 and 5 give "Hello, module 0800
 * version 5."
 */
#include "Throwaway/Greeting.h"

#include <cstdio>

namespace throwaway {

std::string Greeting(std::uint16_t module, std::uint16_t version) {
    char text[48];
    std::snprintf(text, sizeof(text), "Hello, module %04X version %u.", static_cast<unsigned>(module),
                  static_cast<unsigned>(version));
    return text;
}

} // namespace throwaway
