// What the program's own dialogs share: their spacing, and the end of a dialog that window tests
// show modeless.
#pragma once

class wxDialog;

namespace dialog_support {

// The space between a dialog's controls and around them, in dialog units.
inline constexpr int kGap = 7;

// Ends a modal dialog with the result; a modeless one (as the window tests show it) keeps the
// result and hides.
void Finish(wxDialog& dialog, int result);

} // namespace dialog_support
