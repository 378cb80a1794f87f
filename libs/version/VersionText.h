// Version texts as binaries and the update service write them ("6.0.12.0", "6, 0, 12, 0"),
// and the lower-case keys under which versions are looked up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The first three numbers of a version text: a number, one separator character, the next
// number, one separator character, the third. Blanks before each number and each separator are
// skipped, anything after the third number is ignored. A number that cannot be read (no digit,
// or outside a signed 16-bit number) is 0, and so is every number after it: "6.0.12.0" and
// "6, 0, 12, 0" give 6, 0, 12; "1.2" gives 1, 2, 0.
struct VersionNumbers {
    std::int16_t major = 0;
    std::int16_t minor = 0;
    std::int16_t third = 0;
    bool operator==(const VersionNumbers&) const = default;
};
VersionNumbers ReadVersionText(std::string_view text);

// A copy in which every ASCII capital letter is made small; every other byte stays.
std::string ToLowerCopy(std::string_view text);
