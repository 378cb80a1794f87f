/*
 * Turns a text file into a parsed document, and attribute strings into numbers, versions and 8-bit
 * text. ReadVersion goes through LoadDocument, which hands deciphered text to ParseDocument, and
 * then through VersionOf, which gets both numbers from ReadDecimal. The other conversions stand
 * alone and share no state. Malformed input is answered with false, zero or a substitute character
 * reference.
 */
#include "KR_TextFile.h"

#include "services/files/KS_FileCipher.h"

#include <charconv>
#include <cstdio>

namespace KR {
namespace {

// from_chars leaves the digit alone when the character is not one.
std::uint32_t HexDigitOrZero(char character) {
    std::uint32_t digit = 0;
    std::from_chars(&character, &character + 1, digit, 16);
    return digit;
}

// The range from tab to carriage return also takes in newline, vertical tab and form feed,
// whatever the locale.
bool IsCSpace(char character) {
    return character == ' ' || (character >= '\t' && character <= '\r');
}

char UpperAscii(char character) {
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A')
                                                  : character;
}

// The value of an attribute, as written, in a declaration's text ("version=\"1.0\" ...").
std::string_view PseudoAttribute(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    while ((at = text.find(name, at)) != std::string_view::npos) {
        // Keeps a longer name that merely ends in the wanted one, such as "myencoding" for
        // "encoding", from matching.
        const bool startsWord = at == 0 || IsCSpace(text[at - 1]);
        std::size_t next = at + name.size();
        // Moving on before the checks lets each continue resume behind this match; otherwise the
        // search would find the same place forever.
        at = next;
        if (!startsWord) {
            continue;
        }
        while (next < text.size() && IsCSpace(text[next])) {
            ++next;
        }
        if (next >= text.size() || text[next] != '=') {
            continue;
        }
        ++next;
        while (next < text.size() && IsCSpace(text[next])) {
            ++next;
        }
        if (next >= text.size() || (text[next] != '"' && text[next] != '\'')) {
            continue;
        }
        const char quote = text[next];
        const std::size_t end = text.find(quote, next + 1);
        if (end == std::string_view::npos) {
            return {};
        }
        // In version="1.0" encoding="UTF-8" the name starts at 14 and the quotes are at 23 and 29,
        // so substr(24, 5) gives UTF-8. The view points into text, which must outlive it.
        return text.substr(next + 1, end - next - 1);
    }
    return {};
}

bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (UpperAscii(left[i]) != UpperAscii(right[i])) {
            return false;
        }
    }
    return true;
}

std::int16_t VersionAttribute(const tinyxml2::XMLElement* fileInfo, const char* name) {
    std::int32_t value = 0;
    if (fileInfo == nullptr || !ReadDecimal(fileInfo->Attribute(name), value)) {
        return 0;
    }
    return static_cast<std::int16_t>(value);
}

} // namespace

// Whitespace handling is fixed when the caller constructs the document, as ReadVersion does, not
// here.
bool ParseDocument(const std::string& text, tinyxml2::XMLDocument& document) {
    return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

bool LoadDocument(const std::string& path, tinyxml2::XMLDocument& document) {
    std::string plain;
    if (KS_FileCipher::DecipherFile(path, plain)) {
        return ParseDocument(plain, document);
    }
    // Reached only when deciphering fails: a file that deciphers into something other than XML has
    // already answered false above.
    return document.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS;
}

FileVersion VersionOf(const tinyxml2::XMLDocument& document) {
    const tinyxml2::XMLElement* data = document.FirstChildElement("Data");
    const tinyxml2::XMLElement* fileInfo =
        data == nullptr ? nullptr : data->FirstChildElement("FileInfo");
    return {VersionAttribute(fileInfo, "MajorVersion"), VersionAttribute(fileInfo, "MinorVersion")};
}

// A failed load and a file that states version 0.0 give the same answer, so a caller cannot tell
// them apart.
FileVersion ReadVersion(const std::string& path) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!LoadDocument(path, document)) {
        return {};
    }
    return VersionOf(document);
}

std::uint32_t ReadModuleNumber(const char* text) {
    std::uint32_t number = 0;
    for (const char* at = text; at != nullptr && *at != '\0'; ++at) {
        // "0x1F" runs through 0, 0, 1 and 31. With more than eight digits the unsigned arithmetic
        // drops the earliest ones.
        number = number * 16u + HexDigitOrZero(*at);
    }
    return number;
}

bool ReadDecimal(const char* text, std::int32_t& value) {
    if (text == nullptr) {
        return false;
    }
    std::string_view rest(text);
    std::size_t at = 0;
    while (at < rest.size() && IsCSpace(rest[at])) {
        ++at;
    }
    bool negative = false;
    if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) {
        negative = rest[at] == '-';
        ++at;
    }
    std::uint32_t magnitude = 0;
    const char* digits = rest.data() + at;
    // Reading into an unsigned type makes from_chars refuse a second sign, so "+-5" fails, and
    // leaves room for 2147483648, which the limit below accepts only after a minus.
    const auto [end, error] = std::from_chars(digits, rest.data() + rest.size(), magnitude);
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (error != std::errc() || end == digits || magnitude > limit) {
        return false;
    }
    // Subtracting as unsigned avoids signed overflow: for -2147483648 the result is 0x80000000
    // again, which converts to the lowest value. On failure value is left untouched.
    value =
        negative ? static_cast<std::int32_t>(0u - magnitude) : static_cast<std::int32_t>(magnitude);
    return true;
}

bool DeclaresUtf8(const char* declarationText) {
    const std::string_view encoding =
        PseudoAttribute(declarationText == nullptr ? "" : declarationText, "encoding");
    return EqualsIgnoringCase(encoding, "UTF-8") || EqualsIgnoringCase(encoding, "UTF8");
}

std::string Utf8To8Bit(std::string_view text) {
    std::string converted;
    converted.reserve(text.size());
    std::size_t at = 0;
    // A zero byte ends the text even when the view is longer.
    while (at < text.size() && text[at] != '\0') {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            converted.push_back(static_cast<char>(lead));
            ++at;
            continue;
        }
        // These defaults serve leads from 0xFC up. lowBits is how many bits of the lead belong to
        // the code point; bytes 0x80 to 0xBF take the two-byte branch too.
        std::size_t length = 6;
        unsigned lowBits = 1;
        if (lead < 0xE0) {
            length = 2;
            lowBits = 5;
        } else if (lead < 0xF0) {
            length = 3;
            lowBits = 4;
        } else if (lead <= 0xF7) {
            length = 4;
            lowBits = 3;
        } else if (lead <= 0xFB) {
            length = 5;
            lowBits = 2;
        }
        // For the bytes E2 82 AC this starts at 2, and the loop makes it 130 and then 8364.
        std::uint32_t codePoint = lead & ((1u << lowBits) - 1u);
        // Continuation bytes are taken as they come; bytes missing at the end count as zero
        // bits, and nothing past the end is read.
        for (std::size_t i = 1; i < length; ++i) {
            const std::size_t next = at + i;
            const bool present = next < text.size() && text[next] != '\0';
            const unsigned bits = present ? (static_cast<unsigned char>(text[next]) & 0x3Fu) : 0u;
            codePoint = (codePoint << 6) | bits;
        }
        // Counts only bytes that are present, so a zero byte inside a sequence is left for the
        // outer loop to stop at. Starting at 1 guarantees progress.
        std::size_t consumed = 1;
        while (consumed < length && at + consumed < text.size() && text[at + consumed] != '\0') {
            ++consumed;
        }
        at += consumed;
        // C3 A9 gives 233 and becomes one byte; C4 80 gives 256 and becomes "&#256;". Longer
        // sequences become references even when their value is small.
        if (length == 2 && codePoint < 256) {
            converted.push_back(static_cast<char>(codePoint));
        } else {
            // The largest value has 31 bits, so ten digits, the three other characters and the
            // terminator need 14 bytes.
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(codePoint));
            converted += reference;
        }
    }
    return converted;
}

} // namespace KR
