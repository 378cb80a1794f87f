// The module-database folder a kvt-mdb command names: the librarian is pointed at it, as the
// program points it at its own "MDB" folder.
#pragma once

#include <string>

class KS_ModuleDatabase;

// The module database, its librarian pointed at the folder; null (with the reason on stderr)
// when the text names no folder.
KS_ModuleDatabase* UseDatabaseFolder(const std::string& folderText);
