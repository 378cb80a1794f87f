// The GUI modes the user may work in, for the GUI program: the offered modes with their display
// names and which of them is current.
#pragma once

#include "KVT_Export.h"
#include "services/KS_Security.h"

#include <vector>

namespace KI_UiModes {

// Fills the list with the offered modes and sets position to the current mode's index in it.
// False (position -1) when the library has shut down.
KVT_CORE_API bool GetUiModes(std::vector<sUIMODE_STRUCTURE>& modes, int& position);
// Makes the mode current (a mode that is not offered gives the first offered one). False when
// the library has shut down.
KVT_CORE_API bool SetUiMode(eUIMODE mode);

} // namespace KI_UiModes
