// The about dialog's rules that need no window: how much it grows for the installed module
// databases, and the text its clipboard button copies.
#pragma once

#include <string>
#include <vector>

namespace about_rules {

// The list's lines times their height, at least 100 and at most 400 pixels.
int ExtraHeight(int lineHeight, std::size_t lines);

// The version line, a "Installed Databases" heading between dashes, a line per database, and
// dashes again; lines end in "\n" alone.
std::string ClipboardText(const std::string& versionLine,
                          const std::vector<std::string>& databases);

} // namespace about_rules
