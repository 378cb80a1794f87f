// One side of the preferences (machine or user) as a key of typed values kept in one file, one
// value a line; docs/preferences.md describes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class PrefsType { Dword, Sz, ExpandSz, Binary };

// A value as stored: its type and its bytes. A string keeps its bytes exactly, so whether it ends
// with its terminating zero is kept too; a dword is 4 bytes, low byte first.
struct PrefsValue {
    PrefsType type = PrefsType::Binary;
    std::string bytes;

    static PrefsValue Dword(std::uint32_t number);
    // The text followed by its terminating zero.
    static PrefsValue Sz(std::string_view text);
    static PrefsValue Binary(std::string_view bytes);

    bool operator==(const PrefsValue&) const = default;
};

class PrefsKey {
public:
    // The values of the file's text in their order; a line that does not parse is left out, as
    // if the value were missing. A name met again replaces the value in its first place.
    static PrefsKey Parse(std::string_view text);
    // The file's text: a heading comment, then one line a value in the key's order.
    std::string Serialise() const;

    // Names compare without regard to ASCII case and keep the spelling they were first set with.
    const PrefsValue* Find(std::string_view name) const;
    void Set(std::string_view name, PrefsValue value);

    // Appends, in their order, the values of the other key whose names this key lacks.
    void AddMissingFrom(const PrefsKey& other);

    // Whether Set changed anything since the key was parsed.
    bool Changed() const { return m_changed; }

private:
    struct Entry {
        std::string name;
        PrefsValue value;
    };
    // The entry's position, or the number of entries when there is none.
    std::size_t IndexOf(std::string_view name) const;

    std::vector<Entry> m_entries;
    bool m_changed = false;
};
