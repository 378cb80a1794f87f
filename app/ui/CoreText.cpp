#include "ui/CoreText.h"

#include <wx/strconv.h>

#include <cstdint>

std::optional<std::string> ToCoreText(const wxString& text) {
    std::string bytes;
    bytes.reserve(text.length());
    for (const wxUniChar character : text) {
        const auto code = static_cast<std::uint32_t>(character.GetValue());
        if (code > 0xFF) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(code));
    }
    return bytes;
}

wxString FromCoreText(std::string_view text) {
    return wxString(text.data(), wxConvISO8859_1, text.size());
}
