// Where files belong by Linux convention: the running program's own folder and the user's data
// and configuration folders of the XDG base-directory rules.
#pragma once

#include "KVT_Export.h"

#include <string>

namespace StandardFolders {

// The folder of the running program file, without a trailing slash; empty when it cannot be told.
KVT_CORE_API std::string ProgramFolder();

// $XDG_DATA_HOME, else ~/.local/share; empty when the user has no home folder. A relative
// setting is invalid by the XDG rules and ignored.
KVT_CORE_API std::string UserDataFolder();

// $XDG_CONFIG_HOME, else ~/.config, by the same rules.
KVT_CORE_API std::string UserConfigFolder();

} // namespace StandardFolders
