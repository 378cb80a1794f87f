// What the program's own dialogs share: a dialog's text as the core's ISO-8859-1 string, and
// the end of a dialog that window tests show modeless.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>

class wxDialog;

namespace dialog_support {

std::string ToCore(const wxString& text);
// Ends a modal dialog with the result; a modeless one (as the window tests show it) keeps the
// result and hides.
void Finish(wxDialog& dialog, int result);

} // namespace dialog_support
