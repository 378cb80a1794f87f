// The interface texts the program tools' dialogs show, in the current language.
#pragma once

#include <wx/string.h>

#include <cstdint>

wxString DialogText(std::uint32_t id);
// The text without its first "&", as a caption shows a menu item's text.
wxString DialogCaption(std::uint32_t id);
