/*
 * Turns menu text into a caption: "&Find" gives "Find", and later ampersands stay.
 */
#include "dialogs/DialogText.h"

#include "ui/InterfaceText.h"

wxString DialogCaption(std::uint32_t id) {
    wxString text = InterfaceText(id);
    text.Replace("&", "", false);
    return text;
}
