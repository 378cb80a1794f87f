// kvt-mdb build: builds one module of a module-database folder with defaults set, as a new
// program would, and lists its items and the default bytes of its segments.
#pragma once

#include <string>

// 0 when both phases of the build succeeded; the build's failure lines go to stderr.
int BuildModule(const std::string& folder, const std::string& moduleId,
                const std::string& version, const std::string& type);
