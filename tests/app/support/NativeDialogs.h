// The toolkit's own dialogs (message boxes, the print dialog), which wx shows through the
// toolkit's modal call: found while they are shown, looked at and answered from a timer. GTK is
// reached at run time, as its headers are no build dependency.
#pragma once

#include <string>

namespace gui_test {

// The toolkit's response codes of the buttons a test presses or looks for.
inline constexpr int kNativeResponseApply = -10; // the print dialog's Preview
inline constexpr int kNativeResponseCancel = -6;
inline constexpr int kNativeResponseOk = -5;
inline constexpr int kNativeResponseYes = -8;
inline constexpr int kNativeResponseNo = -9;

// The visible top-level dialog of the toolkit type ("GtkMessageDialog", "GtkPrintUnixDialog"),
// or null.
void* ShownNativeDialog(const char* typeName);
std::string NativeDialogTitle(void* dialog);
// Whether the dialog shows a button that answers the response.
bool NativeButtonShown(void* dialog, int response);
// Whether the dialog's button of the response can be pressed (not greyed).
bool NativeButtonEnabled(void* dialog, int response);
void AnswerNativeDialog(void* dialog, int response);
// Saves what the screen shows of the dialog as NAME.png among the screenshots; false while it
// is not drawn yet (one colour all over).
bool SaveNativeDialogScreen(void* dialog, const std::string& name);
// Chooses the first printer of the print dialog's list, as a click on its row does; false when
// the list is empty.
bool ChooseFirstPrinter(void* dialog);
// The "Print to File" target the print dialog's settings hold now.
std::string PrintDialogOutputUri(void* dialog);

} // namespace gui_test
