// kvt-mdb lint: checks one module-definition file more strictly than the program reads it.
#pragma once

#include <string>

// Prints every finding as "FILE:LINE: error: ..." and a closing line; 0 when the file is clean,
// 1 when it has errors or cannot be read.
int LintModuleDefinition(const std::string& path);
