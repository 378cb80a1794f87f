// Reading the text files: deciphering, parsing, their version, and the conversions of their
// attribute and text values into what the text library keeps.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace KR {

inline constexpr const char* kTextFileExtension = ".orkv";

// Parses the text with whitespace kept as written.
bool ParseDocument(const std::string& text, tinyxml2::XMLDocument& document);

// The file deciphered and parsed, or, when it does not decipher, parsed as plain XML.
bool LoadDocument(const std::string& path, tinyxml2::XMLDocument& document);

struct FileVersion {
    std::int16_t major = 0;
    std::int16_t minor = 0;
};

// MajorVersion and MinorVersion of the document's first Data/FileInfo; 0 for what is missing.
FileVersion VersionOf(const tinyxml2::XMLDocument& document);
// The same read from a file; 0 and 0 when it cannot be read.
FileVersion ReadVersion(const std::string& path);

// The module number of a ModuleID: hexadecimal digits of either case, any other character
// counting as the digit 0 (so a leading "0x" does no harm).
std::uint32_t ReadModuleNumber(const char* text);

// A decimal integer as the C library's "%d" reads it: leading white space, a sign, then digits;
// whatever follows the digits is ignored. False without digits or beyond 32 bits.
bool ReadDecimal(const char* text, std::int32_t& value);

// Whether a declaration's text names UTF-8 as its encoding ("UTF-8" or "UTF8", any case).
bool DeclaresUtf8(const char* declarationText);

// Turns UTF-8 into 8-bit text: code points below 256 of one- and two-byte sequences become one
// byte, everything else the character reference "&#N;".
std::string Utf8To8Bit(std::string_view text);

} // namespace KR
