// Adding one module to a program and removing one. Free functions of the program methods; GUI
// thread only.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ProtocolSettings.h"

#include <cstdint>

class KM_Module;
class KP_Program;

namespace KP_ProgramMethods {

// Builds the module for the information's version and adds it; a type other than 253 then
// types it (with defaultModule, every parameter takes its default). A failed add leaves the
// program as it was. The out pointer, when given, is the added module, else null.
KVT_CORE_API bool AddModule(KP_Program* program, std::uint16_t moduleId, const MOD_INFO& info,
                            bool defaultModule, KM_Module** added = nullptr);
// Takes the module at the list index out of the program and destroys it.
KVT_CORE_API bool RemoveModule(KP_Program* program, int index);

} // namespace KP_ProgramMethods
