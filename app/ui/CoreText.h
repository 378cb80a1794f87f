// The core holds its texts in ISO-8859-1; the windows hold wxString.
#pragma once

#include <wx/string.h>

#include <optional>
#include <string>
#include <string_view>

wxString FromCoreText(std::string_view text);
// Nothing for a text with a character outside ISO-8859-1: the core could not hold it.
std::optional<std::string> ToCoreText(const wxString& text);
// A text the user typed, to be kept whatever it holds: a character outside ISO-8859-1 becomes
// the replacement.
std::string ToCoreTextReplacing(const wxString& text, char replacement);
