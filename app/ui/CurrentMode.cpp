/*
 * Checks the core's position against its own mode list, so -1 or an index past the end gives
 * nothing.
 */
#include "ui/CurrentMode.h"

#include <vector>

std::optional<sUIMODE_STRUCTURE> CurrentUiMode() {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    if (!KI_UiModes::GetUiModes(modes, position) || position < 0 ||
        static_cast<std::size_t>(position) >= modes.size()) {
        return std::nullopt;
    }
    return modes[static_cast<std::size_t>(position)];
}
