// Building the modules of a program from a description of a system, typing them, carrying one
// program's settings into another of other module versions or types, and copying chosen items
// between programs. Free functions of the program methods; GUI thread only.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ProtocolSettings.h"
#include "model/convert/KM_ModuleMethods.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class KP_Program;

// The modules of a system by module ID, walked in ascending ID.
using KP_ModuleInfoMap = std::map<std::uint16_t, MOD_INFO>;
// The item IDs to copy, by module ID.
using KP_CopySetRequest = std::map<std::uint16_t, std::vector<std::uint16_t>>;

// How a program's settings are carried into another program.
struct KP_ConversionOptions {
    // An eInterventionMode. With eStopConversion the first module with a finding ends the
    // conversion with failure.
    std::uint32_t whenFound = KM_ModuleMethods::eStopConversion;
    // Carries the source's linkages into the destination's linkage tables, and its valid-linkage
    // flag.
    bool withLinkages = false;
    // Flags a destination value outside its limits as one to adjust.
    bool checkLimits = false;
};

// A new program of a system's modules holding another program's settings, and how far making
// it came.
struct KP_ConvertedCopy {
    std::unique_ptr<KP_Program> program;
    // The modules were made and typed.
    bool built = false;
    // The settings were carried into them.
    bool copied = false;
    KM_ConversionFindings findings;

    bool Clean() const { return built && copied && !findings.Any(); }
};

namespace KP_ProgramMethods {

// Empties the map and fills it from the program's modules (none for a null program); a later
// module of an ID replaces an earlier one.
KVT_CORE_API void GetModuleInfo(const KP_Program* program, KP_ModuleInfoMap& info);
// The first list position whose module has the ID; -1 and false for none.
KVT_CORE_API bool FindModuleIndex(const KP_Program* program, std::uint16_t moduleId, int& index);
// Builds every module of the map, untyped, and adds it to the program. A module the module
// database cannot build is left out; an ID already in the program fails at once, keeping the
// modules added before.
KVT_CORE_API bool CreateUntypedModules(KP_Program* program, const KP_ModuleInfoMap& info,
                                       bool initSegments);
// Types every untyped module of the map's IDs: modules holding their type parameter first, then
// those whose type parameter links to another module's, then those without one (type 0). With
// typeFromMap the map's type is written into a module's own type parameter; an entry of the
// unknown type (253) takes the type the parameter reads, else the version's first type.
KVT_CORE_API bool AddTypeToModules(KP_Program* program, const KP_ModuleInfoMap& info,
                                   bool typeFromMap, bool setDefaults);
// Converts the settings of every source module into the destination's module of its ID and
// hands over the backed-up module properties. The findings are gathered over all modules.
KVT_CORE_API bool CopyAndConvert(KP_Program* source, KP_Program* destination,
                                 const KP_ConversionOptions& options,
                                 KM_ConversionFindings& findings);
// Makes the modules of the map, typed from the map with their defaults, and converts the
// source's settings into them. The copy is not tried when the modules could not all be made
// and typed.
KVT_CORE_API KP_ConvertedCopy BuildConvertedCopy(KP_Program& source, const KP_ModuleInfoMap& info,
                                                 const KP_ConversionOptions& options);
// Copies the requested items of each module the destination also holds.
KVT_CORE_API bool CopyWithCopySets(KP_Program* source, KP_Program* destination,
                                   KP_CopySetRequest request);

} // namespace KP_ProgramMethods
