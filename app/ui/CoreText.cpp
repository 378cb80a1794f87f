#include "ui/CoreText.h"

#include <wx/strconv.h>

#include <cstdint>

namespace {

// The text's ISO-8859-1 bytes, a character outside it given as the replacement; nothing for such
// a character when there is no replacement.
std::optional<std::string> Latin1Bytes(const wxString& text, std::optional<char> replacement) {
    std::string bytes;
    bytes.reserve(text.length());
    for (const wxUniChar character : text) {
        const auto code = static_cast<std::uint32_t>(character.GetValue());
        if (code <= 0xFF) {
            bytes.push_back(static_cast<char>(code));
        } else if (replacement) {
            bytes.push_back(*replacement);
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

} // namespace

std::optional<std::string> ToCoreText(const wxString& text) {
    return Latin1Bytes(text, std::nullopt);
}

std::string ToCoreTextReplacing(const wxString& text, char replacement) {
    return *Latin1Bytes(text, replacement);
}

wxString FromCoreText(std::string_view text) {
    return wxString(text.data(), wxConvISO8859_1, text.size());
}
