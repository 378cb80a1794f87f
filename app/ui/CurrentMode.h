// The interface mode the core has chosen, as the windows ask for it.
#pragma once

#include "facade/KI_UiModes.h"

#include <optional>

// The current mode, asked of the core at each call; nothing when the core has none.
std::optional<sUIMODE_STRUCTURE> CurrentUiMode();
