// A menu item's interface text as the caption of the dialog it opens.
#pragma once

#include <wx/string.h>

#include <cstdint>

// The text without its first "&", as a caption shows a menu item's text.
wxString DialogCaption(std::uint32_t id);
