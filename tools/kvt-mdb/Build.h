// kvt-mdb build: builds one module of a module-database folder with defaults set, as a new
// program would, and lists its items and the default bytes of its segments.
#pragma once

#include <string>

class KM_Module;

// 0 when both phases of the build succeeded; the build's failure lines go to stderr.
int BuildModule(const std::string& folder, const std::string& moduleId,
                const std::string& version, const std::string& type);

// Builds the module as BuildModule does without listing it: 0 when both phases succeeded, else
// the exit status. The module made, if any (even after a failed type phase), is the caller's to
// give to KM_ModuleBuilder::DestroyModule.
int BuildDefaultModule(const std::string& folder, const std::string& moduleId,
                       const std::string& version, const std::string& type, KM_Module*& module);
