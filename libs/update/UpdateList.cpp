/*
 * Turns a download list into text and back, and puts that text on disk. Writing goes through
 * FormatUpdateList, which refuses what the line format cannot carry, and then a temporary file
 * that takes the final name last. Reading cuts the text into lines, each line into views of its
 * fields, and copies these into an entry only when the line holds up. Both directions are all or
 * nothing: one bad entry or line yields no list.
 */
#include "update/UpdateList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

// SHA-256 gives 32 bytes, written as two hexadecimal digits each.
constexpr std::size_t kDigestLength = 64;

bool IsDigestDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsDigest(std::string_view text) {
    return text.size() == kDigestLength && std::all_of(text.begin(), text.end(), IsDigestDigit);
}

std::string LowerCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // The cast matters: tolower is undefined for a negative char other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// A field that would split a line or its fields when read back.
bool IsWritableField(std::string_view field) {
    // The length 4 is given because the set ends in a NUL, which a plain literal conversion would
    // stop at and leave out.
    return !field.empty() &&
           field.find_first_of(std::string_view("|\n\r\0", 4)) == std::string_view::npos;
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t size = 0;
    // For an unsigned type from_chars takes digits only: no sign, blank or prefix. "12x" stops
    // early and fails the end test; 18446744073709551616, one above the largest value, sets the
    // error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return size;
}

// Splits at '|'; the text after the last '|' is the last field.
std::vector<std::string_view> SplitFields(std::string_view line) {
    // The fields are views into the line, so the line's text must outlive them. "a||b|" gives
    // four: "a", "", "b" and "".
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

// One line without its line feed; nothing when it is malformed.
std::optional<UpdateListEntry> ReadLine(std::string_view line) {
    const std::vector<std::string_view> fields = SplitFields(line);
    std::size_t index = 0;
    std::string_view named[2];
    for (std::string_view& field : named) {
        // Empty fields before the URL and before the target are passed over, so "|U||T|" still
        // reads as U and T. After the target, position counts: an empty field there means "not
        // given".
        while (index < fields.size() && fields[index].empty()) {
            ++index;
        }
        if (index >= fields.size()) {
            return std::nullopt;
        }
        field = fields[index++];
    }
    // The target's field must be closed by its "|": else the line was cut short.
    if (index >= fields.size()) {
        return std::nullopt;
    }
    UpdateListEntry entry{std::string(named[0]), std::string(named[1]), std::nullopt, std::nullopt};
    const std::string_view sizeField = fields[index];
    if (!sizeField.empty()) {
        entry.size = ParseSize(sizeField);
        if (!entry.size) {
            return std::nullopt;
        }
    }
    // A digest must be closed by its "|" too, so one cut short is never taken for a field.
    if (index + 1 < fields.size() && !fields[index + 1].empty()) {
        // For "U|T|5|digest|" the fields are U, T, 5, digest and an empty last one. The index
        // stands at 2, so field 4 must exist; without the closing bar there are only four fields
        // and the line is refused.
        if (!IsDigest(fields[index + 1]) || index + 2 >= fields.size()) {
            return std::nullopt;
        }
        entry.sha256 = LowerCopy(fields[index + 1]);
    }
    return entry;
}

} // namespace

std::optional<std::string> FormatUpdateList(const std::vector<UpdateListEntry>& entries) {
    std::string text;
    for (const UpdateListEntry& entry : entries) {
        if (!IsWritableField(entry.url) || !IsWritableField(entry.target) ||
            (entry.sha256 && !IsDigest(*entry.sha256))) {
            return std::nullopt;
        }
        text += entry.url + "|" + entry.target + "|";
        // A size of 0 is written as "0" and stays distinct from an unknown size, which leaves the
        // field empty: "U|T|5||" has a size and no digest.
        text += entry.size ? std::to_string(*entry.size) : std::string();
        text += "|";
        text += entry.sha256 ? LowerCopy(*entry.sha256) : std::string();
        text += "|\n";
    }
    return text;
}

bool WriteUpdateListFile(const std::filesystem::path& file,
                         const std::vector<UpdateListEntry>& entries) {
    const std::optional<std::string> text = FormatUpdateList(entries);
    if (!text) {
        return false;
    }
    // The temporary file must share the target's folder, since rename cannot move a file across
    // file systems. mkstemp overwrites the six X in place, so afterwards the string holds the real
    // name.
    std::string temporary = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkstemp(temporary.data()); // mode 0600
    if (descriptor < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < text->size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // error leaves written short, which the check below turns into a failure.
        const ssize_t count = ::write(descriptor, text->data() + written, text->size() - written);
        if (count <= 0) {
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // The bytes are forced to disk before the rename, so the final name is not given to content
    // that is still unwritten.
    const bool whole = written == text->size() && ::fsync(descriptor) == 0;
    // Closed in a statement of its own, so the descriptor is released even when the write failed.
    const bool closed = ::close(descriptor) == 0;
    // The order of the tests keeps rename from running unless all before it succeeded; each
    // failure ends in removing the temporary file.
    if (!whole || !closed || std::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::vector<UpdateListEntry>> ReadUpdateList(std::string_view text) {
    std::vector<UpdateListEntry> entries;
    if (!text.empty() && text.back() != '\n') {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        // The check above guarantees a line feed ahead of every start, so find cannot return npos
        // here.
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        std::optional<UpdateListEntry> entry = ReadLine(line);
        if (!entry) {
            return std::nullopt;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}
