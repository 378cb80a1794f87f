#include "PrefsKey.h"

#include <array>
#include <optional>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

struct TypeName {
    PrefsType type;
    std::string_view name;
};
constexpr std::array<TypeName, 4> kTypeNames = {{{PrefsType::Dword, "dword"},
                                                 {PrefsType::Sz, "sz"},
                                                 {PrefsType::ExpandSz, "expand_sz"},
                                                 {PrefsType::Binary, "binary"}}};

std::string_view NameOf(PrefsType type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "binary";
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (LowerAscii(left[i]) != LowerAscii(right[i])) {
            return false;
        }
    }
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::optional<int> HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = LowerAscii(c);
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return std::nullopt;
}

// Two hexadecimal digits at the front of the text, taken off it; false when they are not there.
bool TakeHexByte(std::string_view& text, char& byte) {
    if (text.size() < 2) {
        return false;
    }
    const std::optional<int> high = HexValue(text[0]);
    const std::optional<int> low = HexValue(text[1]);
    if (!high || !low) {
        return false;
    }
    byte = static_cast<char>(*high * 16 + *low);
    text.remove_prefix(2);
    return true;
}

void AppendHexByte(std::string& out, unsigned char byte) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

// Reads one line from left to right; every step answers false when the line does not fit.
class LineReader {
public:
    explicit LineReader(std::string_view line) : m_rest(line) {}

    bool Expect(char c) {
        if (m_rest.empty() || m_rest.front() != c) {
            return false;
        }
        m_rest.remove_prefix(1);
        return true;
    }

    void SkipBlanks() {
        while (!m_rest.empty() && IsBlank(m_rest.front())) {
            m_rest.remove_prefix(1);
        }
    }

    bool AtEnd() {
        SkipBlanks();
        return m_rest.empty();
    }

    // A quoted text with the escapes \\, \", \0 and \xHH; a control character must be escaped.
    bool Quoted(std::string& text) {
        if (!Expect('"')) {
            return false;
        }
        while (!m_rest.empty()) {
            const char c = m_rest.front();
            m_rest.remove_prefix(1);
            if (c == '"') {
                return true;
            }
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                return false;
            }
            if (c != '\\') {
                text.push_back(c);
            } else if (!Escape(text)) {
                return false;
            }
        }
        return false;
    }

    bool TypeWord(PrefsType& type) {
        for (const TypeName& entry : kTypeNames) {
            const std::string_view word = entry.name;
            if (m_rest.substr(0, word.size()) == word && m_rest.size() > word.size() &&
                m_rest[word.size()] == ':') {
                m_rest.remove_prefix(word.size() + 1);
                type = entry.type;
                return true;
            }
        }
        return false;
    }

    // Hexadecimal digit pairs up to the first blank or the end.
    bool HexBytes(std::string& bytes) {
        while (!m_rest.empty() && !IsBlank(m_rest.front())) {
            char byte = 0;
            if (!TakeHexByte(m_rest, byte)) {
                return false;
            }
            bytes.push_back(byte);
        }
        return true;
    }

private:
    bool Escape(std::string& text) {
        if (m_rest.empty()) {
            return false;
        }
        const char c = m_rest.front();
        m_rest.remove_prefix(1);
        switch (c) {
        case '\\':
        case '"':
            text.push_back(c);
            return true;
        case '0':
            text.push_back('\0');
            return true;
        case 'x': {
            char byte = 0;
            if (!TakeHexByte(m_rest, byte)) {
                return false;
            }
            text.push_back(byte);
            return true;
        }
        default:
            return false;
        }
    }

    std::string_view m_rest;
};

bool ParseData(LineReader& reader, PrefsType type, std::string& bytes) {
    switch (type) {
    case PrefsType::Sz:
    case PrefsType::ExpandSz:
        return reader.Quoted(bytes);
    case PrefsType::Dword: {
        std::string bigEndian;
        if (!reader.HexBytes(bigEndian) || bigEndian.size() != 4) {
            return false;
        }
        bytes.assign(bigEndian.rbegin(), bigEndian.rend());
        return true;
    }
    case PrefsType::Binary:
        return reader.HexBytes(bytes);
    }
    return false;
}

// "name"=type:data, or nothing when the line does not have that form.
std::optional<std::pair<std::string, PrefsValue>> ParseLine(std::string_view line) {
    LineReader reader(line);
    reader.SkipBlanks();
    std::string name;
    PrefsValue value;
    if (!reader.Quoted(name) || !reader.Expect('=') || !reader.TypeWord(value.type) ||
        !ParseData(reader, value.type, value.bytes) || !reader.AtEnd()) {
        return std::nullopt;
    }
    return std::make_pair(std::move(name), std::move(value));
}

bool IsCommentOrBlank(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first == std::string_view::npos || line[first] == '#';
}

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte == 0) {
            out += "\\0";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            AppendHexByte(out, byte);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void AppendData(std::string& out, const PrefsValue& value) {
    switch (value.type) {
    case PrefsType::Sz:
    case PrefsType::ExpandSz:
        AppendQuoted(out, value.bytes);
        return;
    case PrefsType::Dword:
        // Written as the number reads, high digit first.
        for (auto byte = value.bytes.rbegin(); byte != value.bytes.rend(); ++byte) {
            AppendHexByte(out, static_cast<unsigned char>(*byte));
        }
        return;
    case PrefsType::Binary:
        for (const char byte : value.bytes) {
            AppendHexByte(out, static_cast<unsigned char>(byte));
        }
        return;
    }
}

} // namespace

PrefsValue PrefsValue::Dword(std::uint32_t number) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((number >> shift) & 0xFFu));
    }
    return {PrefsType::Dword, bytes};
}

PrefsValue PrefsValue::Sz(std::string_view text) {
    std::string bytes(text);
    bytes.push_back('\0');
    return {PrefsType::Sz, bytes};
}

PrefsValue PrefsValue::Binary(std::string_view bytes) {
    return {PrefsType::Binary, std::string(bytes)};
}

PrefsKey PrefsKey::Parse(std::string_view text) {
    PrefsKey key;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (IsCommentOrBlank(line)) {
            continue;
        }
        if (auto parsed = ParseLine(line)) {
            key.Set(parsed->first, std::move(parsed->second));
        }
    }
    key.m_changed = false;
    return key;
}

std::string PrefsKey::Serialise() const {
    std::string text = "# Korvalt Orvane 6 preferences: \"name\"=type:data, one value a line.\n";
    for (const Entry& entry : m_entries) {
        AppendQuoted(text, entry.name);
        text.push_back('=');
        text += NameOf(entry.value.type);
        text.push_back(':');
        AppendData(text, entry.value);
        text.push_back('\n');
    }
    return text;
}

std::size_t PrefsKey::IndexOf(std::string_view name) const {
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        if (SameName(m_entries[index].name, name)) {
            return index;
        }
    }
    return m_entries.size();
}

const PrefsValue* PrefsKey::Find(std::string_view name) const {
    const std::size_t index = IndexOf(name);
    return index == m_entries.size() ? nullptr : &m_entries[index].value;
}

void PrefsKey::Set(std::string_view name, PrefsValue value) {
    const std::size_t index = IndexOf(name);
    if (index == m_entries.size()) {
        m_entries.push_back({std::string(name), std::move(value)});
        m_changed = true;
    } else if (!(m_entries[index].value == value)) {
        m_entries[index].value = std::move(value);
        m_changed = true;
    }
}

void PrefsKey::AddMissingFrom(const PrefsKey& other) {
    for (const Entry& entry : other.m_entries) {
        if (Find(entry.name) == nullptr) {
            m_entries.push_back(entry);
            m_changed = true;
        }
    }
}
