#include "dialogs/DialogSupport.h"

#include <wx/dialog.h>

namespace dialog_support {

std::string ToCore(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return std::string(bytes.data(), bytes.length());
}

void Finish(wxDialog& dialog, int result) {
    dialog.SetReturnCode(result);
    if (dialog.IsModal()) {
        dialog.EndModal(result);
    } else {
        dialog.Hide();
    }
}

} // namespace dialog_support
