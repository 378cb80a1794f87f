// Changes to the simulated modules' memory made through the data model: the memory is
// decomposed into a module of the model, changed there, and every block whose bytes the change
// alters is composed again. So a parameter or the master's system backup lies in the memory
// exactly as the program layer would lay it out.
#pragma once

#include "SimMemory.h"

#include <set>
#include <string>
#include <vector>

namespace kvt_sim {

// A module of the model holding the memory's blocks, with the names of the blocks it took in
// (one it refuses keeps its defaults); null, with the reason, when the module does not build.
// Freed with KM_ModuleBuilder::DestroyModule.
KM_Module* ModelOfMemory(const std::string& folder, const SimModule& memory,
                         std::set<std::string>& blocksTaken, std::string& error);

// Sets the module's parameter of that public name: a data parameter to hexadecimal bytes
// ("3132AB"), a value parameter to a decimal number within its limits.
bool SetPublicParameter(const std::string& folder, SimModule& memory, const std::string& publicName,
                        const std::string& value, std::string& error);

// Gives the system's master, when it keeps a system backup, the backup of the other modules that
// take part in it. Nothing changes for a system whose master keeps none.
bool AddSystemBackup(const std::string& folder, std::vector<SimModule>& modules,
                     std::string& error);

} // namespace kvt_sim
