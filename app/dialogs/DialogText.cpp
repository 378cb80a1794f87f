#include "dialogs/DialogText.h"

#include "shell/LangString.h"

wxString DialogText(std::uint32_t id) {
    wxString text;
    LangString::Instance()->Get(id, text);
    return text;
}

wxString DialogCaption(std::uint32_t id) {
    wxString text = DialogText(id);
    text.Replace("&", "", false);
    return text;
}
