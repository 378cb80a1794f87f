// Hexadecimal numbers in the modules' replies: digits in either case, of which only the last four
// count, so that a longer number is taken as its low 16-bit word.
#pragma once

#include <cstdint>

inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads the digits at the position into the word and moves past them; false when none stands
// there (nothing moves).
inline bool ReadHexWord(const char*& at, std::uint16_t& word) {
    if (HexDigitValue(*at) < 0) {
        return false;
    }
    word = 0;
    for (; HexDigitValue(*at) >= 0; ++at) {
        word = static_cast<std::uint16_t>((word << 4) | HexDigitValue(*at));
    }
    return true;
}
