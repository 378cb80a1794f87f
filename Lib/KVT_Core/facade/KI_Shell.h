// What the GUI program's start-up and main window need of the core's services beyond the facade
// object: scanning the module database and writing the GUI log's lines.
#pragma once

#include "KVT_Export.h"

#include <string>

namespace KI_Shell {

// Registers every module-database file of the librarian's folder (the base folder set before);
// true when at least one was registered.
KVT_CORE_API bool ScanModuleDatabase();

// One line in the GUI log under the source name: a tab, the tick counter right-aligned in ten
// places, " : ", the text and a line feed. The text is never read as a format.
KVT_CORE_API void LogGUI(const char* source, const std::string& text);

} // namespace KI_Shell
