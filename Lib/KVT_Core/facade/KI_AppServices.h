// What the GUI program's start-up and main window need of the core's services beyond the facade
// object: scanning the module database and writing the GUI log's lines.
#pragma once

#include "KVT_Export.h"

#include <cstdint>
#include <functional>
#include <string>

namespace KI_AppServices {

// Registers every module-database file of the librarian's folder (the base folder set before);
// true when at least one was registered.
KVT_CORE_API bool ScanModuleDatabase();

// One line in the GUI log under the source name: a tab, the tick counter right-aligned in ten
// places, " : ", the text and a line feed. The text is never read as a format.
KVT_CORE_API void LogGUI(const char* source, const std::string& text);

// The same line with the tick counter zero-padded to ten places.
KVT_CORE_API void LogGUIZeroPadded(const char* source, const std::string& text);

// One line in the GUI log under the source name exactly as given, its line feed included: for
// lines that carry no tick counter. The line is never read as a format.
KVT_CORE_API void LogGUILine(const char* source, const std::string& line);

// Starts the three logs anew in the folder, "Log.xml", "Verify.xml" and "GUI.xml" in this order,
// each with its filter.
KVT_CORE_API void SetUpLogs(const std::string& folder, std::uint32_t logFilter,
                            std::uint32_t verifyLogFilter, std::uint32_t guiLogFilter);

// Makes the GUI mode (a mode id) current for every check of the core.
KVT_CORE_API void SetUiMode(std::uint32_t mode);

// Receives the core's warnings meant for the user (caption, text), on whatever thread gives
// them; an empty hook gives them back to the core's log.
using WarningHook = std::function<void(const std::string& caption, const std::string& text)>;
KVT_CORE_API void SetWarningHook(WarningHook hook);

} // namespace KI_AppServices
