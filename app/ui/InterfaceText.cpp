/*
 * Fetches one text through LangString; a failed Get leaves it empty.
 */
#include "ui/InterfaceText.h"

#include "ui/LangString.h"

wxString InterfaceText(std::uint32_t id) {
    wxString text;
    LangString::Instance()->Get(id, text);
    return text;
}
