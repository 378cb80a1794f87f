// Whether a program fits the connected system. Each check examines every module of the program
// and answers its most severe finding; the frame it leaves holds the details of the module that
// decided.
#pragma once

#include "KVT_Export.h"
#include "program/methods/KP_ModuleConversion.h"

class KP_Program;

namespace KP_ProgramMethods {

enum eCompatibility : int {
    eCompatible = 0,
    eModuleMissing = 1,     // a module of the program is not among the connected modules
    eTypeNotAllowed = 2,    // the connected module does not allow the program module's type
    eVersionNotAccepted = 3 // the connected module does not accept the program module's version
};

KVT_CORE_API int CheckProgramTypeCompatibility(KP_Program* program, KP_Program* system,
                                               const KP_ModuleInfoMap& connected);
// The connected-system program is not consulted.
KVT_CORE_API int CheckProgramVersionCompatibility(KP_Program* program, KP_Program* system,
                                                  const KP_ModuleInfoMap& connected);

} // namespace KP_ProgramMethods
