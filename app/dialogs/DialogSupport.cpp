#include "dialogs/DialogSupport.h"

#include "shell/LangString.h"

#include <wx/dialog.h>

namespace dialog_support {

wxString Text(std::uint32_t id) {
    wxString text;
    LangString::Instance()->Get(id, text);
    return text;
}

wxString FromCore(const std::string& text) {
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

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
