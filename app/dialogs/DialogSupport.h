// What the program's own dialogs share: interface texts, the core's ISO-8859-1 strings, and the
// end of a dialog that window tests show modeless.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>

class wxDialog;

namespace dialog_support {

// The interface text of the id in the current language.
wxString Text(std::uint32_t id);
wxString FromCore(const std::string& text);
std::string ToCore(const wxString& text);
// Ends a modal dialog with the result; a modeless one (as the window tests show it) keeps the
// result and hides.
void Finish(wxDialog& dialog, int result);

} // namespace dialog_support
