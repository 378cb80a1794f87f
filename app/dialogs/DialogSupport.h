// What the program's own dialogs share: the end of a dialog that window tests show modeless.
#pragma once

class wxDialog;

namespace dialog_support {

// Ends a modal dialog with the result; a modeless one (as the window tests show it) keeps the
// result and hides.
void Finish(wxDialog& dialog, int result);

} // namespace dialog_support
