#include "services/xml/Latin1Text.h"

#include <cstddef>
#include <optional>

namespace {

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// One character's bytes: its code point, or none for bytes that begin no UTF-8 character.
struct Utf8Character {
    std::optional<char32_t> code;
    std::size_t length = 1;
};

// The character at the position. A lead byte takes the continuation bytes its length asks for;
// when fewer follow, or the code point could be written shorter, the lead and those that do
// follow are one bad run, so that a character after it is read on its own.
Utf8Character NextCharacter(std::string_view utf8, std::size_t position) {
    const auto lead = static_cast<unsigned char>(utf8[position]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        return {std::nullopt, 1};
    }
    std::size_t taken = 1;
    for (;
         taken < length && position + taken < utf8.size() && IsContinuation(utf8[position + taken]);
         ++taken) {
        code = (code << 6) | (static_cast<unsigned char>(utf8[position + taken]) & 0x3Fu);
    }
    if (taken < length || code < least) {
        return {std::nullopt, taken};
    }
    return {code, length};
}

} // namespace

bool AppendUtf8AsLatin1(std::string_view utf8, std::string* latin1) {
    for (std::size_t position = 0; position < utf8.size();) {
        const Utf8Character character = NextCharacter(utf8, position);
        if (!character.code || *character.code > 0xFF) {
            return false;
        }
        latin1->push_back(static_cast<char>(*character.code));
        position += character.length;
    }
    return true;
}

bool Utf8ToLatin1(std::string_view utf8, std::string* latin1) {
    latin1->clear();
    latin1->reserve(utf8.size());
    return AppendUtf8AsLatin1(utf8, latin1);
}

std::string Utf8ToLatin1Lossy(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t position = 0; position < utf8.size();) {
        const Utf8Character character = NextCharacter(utf8, position);
        const bool kept = character.code && *character.code <= 0xFF;
        latin1.push_back(kept ? static_cast<char>(*character.code) : '?');
        position += character.length;
    }
    return latin1;
}
