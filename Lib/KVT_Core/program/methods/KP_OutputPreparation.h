// Preparing a program before it goes out to a controller or into a file: one new PRN in every
// block that carries one, the system backup rebuilt and the master's PKE block size set; and
// the change marks the write and the power cycle use around it. Free functions of the program
// methods; GUI thread only.
#pragma once

#include "KVT_Export.h"

#include <cstdint>
#include <set>

class KP_PRNSource;
class KP_Program;
class KS_TransferIF;

using KP_PRNSet = std::set<std::uint16_t>;
using KP_ModuleIdSet = std::set<std::uint16_t>;

namespace KP_ProgramMethods {

// The master's ID and version that can be power-cycled.
inline constexpr std::uint16_t kPowerCycleMasterId = 0x0800;

// New PRNs (all blocks, or with changedOnly the blocks of the modules holding a changed
// parameter), the system backup, then the PKE block size. Fails without a master or when the
// PKE block size is 0 or refused; the PRNs and the backup are changed by then. The target is
// not consulted.
KVT_CORE_API bool UpdateProgramForOutput(KP_Program* program, KS_TransferIF* target,
                                         bool changedOnly);
// An even PRN that is not in use, from the preparation's source of draws.
KVT_CORE_API std::uint16_t ChooseNewPRN(const KP_PRNSet& used);
// Twice a draw, drawn again while in use; after a bounded number of draws the smallest even
// value not in use, so that a program holding (nearly) every even PRN still gets one.
KVT_CORE_API std::uint16_t ChooseNewPRN(const KP_PRNSet& used, KP_PRNSource& source);
// Adds the PRN of every block that carries one.
KVT_CORE_API void GetUsedPRNs(const KP_Program* program, KP_PRNSet& used);
KVT_CORE_API void ChangePRN(KP_Program* program, std::uint16_t prn, bool changedOnly);
// Adds the ID of every module that holds a changed parameter; nothing is unmarked.
KVT_CORE_API void MarkChangedItems(const KP_Program* program, KP_ModuleIdSet& changed);
// Whether the program's master is 0x0800 at version 14 or 15.
KVT_CORE_API bool IsPowerCycleMaster(const KP_Program* program);
KVT_CORE_API void ClearChangedParams(KP_Program* program);

} // namespace KP_ProgramMethods
