/*
 * Turns version texts into three 16-bit numbers and makes lower-case lookup keys. ReadVersionText
 * consumes its view from the front, number by number, and stops at the first failure, so the
 * remaining numbers keep their initial 0.
 */
#include "version/VersionText.h"

#include <limits>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
}

// Reads an optionally signed decimal number from the front of the text.
bool ReadNumber(std::string_view& text, std::int16_t& number) {
    SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    std::int32_t value = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        value = value * 10 + (text.front() - '0');
        // 32768 passes here because a minus sign makes it the valid -32768; without one it is
        // refused after the loop. Testing at each digit keeps the 32-bit value from overflowing,
        // however many digits follow.
        if (value > std::numeric_limits<std::int16_t>::max() + 1) {
            return false;
        }
        text.remove_prefix(1);
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int16_t>::max()) {
        return false;
    }
    number = static_cast<std::int16_t>(value);
    return true;
}

} // namespace

VersionNumbers ReadVersionText(std::string_view text) {
    VersionNumbers version;
    for (std::int16_t* number : {&version.major, &version.minor, &version.third}) {
        if (number != &version.major) {
            // One separator character of any kind.
            SkipBlanks(text);
            if (text.empty()) {
                break;
            }
            text.remove_prefix(1);
        }
        if (!ReadNumber(text, *number)) {
            break;
        }
    }
    return version;
}

std::string ToLowerCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Compared by ASCII range, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}
