// The linkages of a program's network variables. Each receiving module keeps its incoming
// linkages in tables of its own data, either in the PID layout (a PID row per sending module and
// a 466 row per linkage) or in the key layout (an MLT row per sending module and a group of
// linkage-table rows per sending module). These functions turn those tables into a list that
// names NV items rather than table numbers, and write such a list into another program's tables,
// so that linkages survive a change of module versions or types. Free functions of the program
// methods; GUI thread only.
#pragma once

#include "KVT_Export.h"
#include "program/KP_NetLink.h"

#include <cstdint>
#include <vector>

class KM_Module;
class KM_Table;
class KP_Program;

// Linkages in the order they were found; applying removes every linkage it places.
using KP_NetLinkList = std::vector<KP_NetLink>;

namespace KP_ProgramMethods {

// The network variables' direction words.
inline constexpr std::uint32_t kNVInput = 1;
inline constexpr std::uint32_t kNVOutput = 2;

// The ID of the first module in list order that carries the master property; 0 for none.
KVT_CORE_API void GetMasterModID(const KP_Program* program, std::uint16_t& moduleId);
// The item ID of the module's first network variable (in item-ID order) of that direction and
// NV number; false, with 0, for none.
KVT_CORE_API bool FindNVItemID(KM_Module* module, std::uint32_t direction, std::uint16_t nvNumber,
                               std::uint16_t& itemId);

// Empties the list and fills it from the tables of every module of the program. A sending module
// the program lacks is passed over; an NV number that a module does not have fails.
KVT_CORE_API bool ExtractLinkages(KP_Program* program, KP_NetLinkList& links);
KVT_CORE_API bool ExtractLinkagesFromPIDAnd466(KP_Program* program, KM_Module* receiver,
                                               KM_Table* pidTable, KM_Table* table466,
                                               KP_NetLinkList& links);
// The NV attributes table is not consulted.
KVT_CORE_API bool ExtractLinkagesFromKey(KP_Program* program, KM_Module* keyModule,
                                         KM_Table* mltTable, KM_Table* linkageTable,
                                         KM_Table* nvAttributesTable, KP_NetLinkList& links);

// Clears the linkage tables of every module of the program and writes the list into them. What
// is left in the list could not be placed; anything left fails the operation.
KVT_CORE_API bool ApplyLinkages(KP_Program* program, KP_NetLinkList& links);
// Places every linkage into the receiver: its sending module's PID row (added when missing, with
// the sender's not-critical and no-TPN flags) and a 466 row.
KVT_CORE_API bool AddLinkagesToPIDAnd466(KP_Program* program, KM_Module* receiver,
                                         KP_NetLinkList& links, KM_Table* pidTable,
                                         KM_Table* table466);
// Writes the master's group first (always, even when empty), then one group per sending module
// in the order the list names them, each group one row after the previous group's end. The MLT
// keeps its used rows; the linkage table keeps every row up to the last group's end, separators
// included, so that every group reads back whole. The NV attributes table is not consulted.
KVT_CORE_API bool AddLinkagesToKey(KP_Program* program, KM_Module* keyModule, KP_NetLinkList& links,
                                   KM_Table* mltTable, KM_Table* linkageTable,
                                   KM_Table* nvAttributesTable);
// Writes the linkages from the sending module into the key module into consecutive rows from
// firstRow; count is how many, or 0 on failure.
KVT_CORE_API bool AddLinksToLinkageTable(KP_Program* program, std::uint16_t outModuleId,
                                         std::uint16_t inModuleId, KP_NetLinkList& links,
                                         KM_Table* linkageTable, std::uint32_t firstRow,
                                         std::uint32_t& count);

} // namespace KP_ProgramMethods
