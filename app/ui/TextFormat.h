// The safe formatter (base/SafeFormat.h) for texts the GUI holds as wxString: interface
// texts, status texts. Only the directives named by the call are filled.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <initializer_list>

namespace TextFormat {

// printf's number directives (d, i, u, x, X, o), as for a status text and its number.
wxString Numbers(const wxString& text, std::initializer_list<std::int32_t> numbers);
// printf's %s, as texts 118, 131, 172 and 173 have it.
wxString Texts(const wxString& text, std::initializer_list<wxString> texts);
// %1 to %9, as text 52 and the updater's texts have them.
wxString Numbered(const wxString& text, std::initializer_list<wxString> arguments);

} // namespace TextFormat
