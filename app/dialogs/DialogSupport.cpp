/*
 * Ends a dialog whichever way it was shown, since EndModal is valid only while it is modal.
 */
#include "dialogs/DialogSupport.h"

#include <wx/dialog.h>

namespace dialog_support {

void Finish(wxDialog& dialog, int result) {
    dialog.SetReturnCode(result);
    if (dialog.IsModal()) {
        dialog.EndModal(result);
    } else {
        dialog.Hide();
    }
}

} // namespace dialog_support
