// Copies module settings from a saved program into the facade's program: every copy set that a
// module of both programs knows. The system builder's import runs it on the file the user chose.
#pragma once

#include <string>

class KI_OrvProg;

namespace settings_import {

// False when the file cannot be read or the programs share no copy set.
bool CopyEverySharedSet(KI_OrvProg& target, const std::string& sourcePath);

} // namespace settings_import
