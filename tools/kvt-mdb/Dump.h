// kvt-mdb dump: scans a module-database folder as the program does and lists what registers.
#pragma once

#include <string>

// Prints every registered module in ascending ID with its versions and types; files that do
// not register are named on stderr. 0 when every file of the folder registers and loads.
int DumpModuleDatabase(const std::string& folder);
