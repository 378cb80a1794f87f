// The command line of kvt-template: the header texts and the modules of a template.
#pragma once

#include "program/methods/KP_ModuleConversion.h"

#include <string>
#include <vector>

namespace template_spec {

struct Header {
    std::string name;
    std::string description;
    std::string user0;
    std::string user1;
};

// Each word ID:VERSION:TYPE[:only] (ID hexadecimal, the others decimal) becomes one module; false
// for a word of another form or an ID given twice.
bool ParseModules(const std::vector<std::string>& words, KP_ModuleInfoMap& modules);

} // namespace template_spec
