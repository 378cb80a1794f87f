// The facade's changes to the program's set of modules: copy sets from a saved program, adding
// and removing a module, and the ZEMA add-on module with its linkage-table entries.
#include "facade/KI_OrvProg.h"

#include "model/items/KM_CopySet.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Table.h"
#include "program/KP_Program.h"
#include "program/methods/KP_LinkageTables.h"
#include "program/methods/KP_ModuleAddRemove.h"
#include "program/methods/KP_ModuleConversion.h"
#include "services/CSingleton.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"

#include <algorithm>

namespace {

// The only master module AddRemoveZEMA works with; any other ends in eERROR_ZEMA_QV_ONLY.
constexpr std::uint16_t kQvMasterId = 0x0800;
// The ZEMA module's fixed entries in the master's tables.
constexpr std::uint32_t kZemaPidFlags = 1;
// AddZEMA writes these two words and RemoveZEMA searches for them, so a changed value would no
// longer match rows in programs that already have the entry.
constexpr std::uint32_t kZemaLinkWord1 = 0x10;
constexpr std::uint32_t kZemaLinkWord2 = 0x19;
// A table row's PID or PID-row column and the link words after it.
constexpr int kKeyColumn = 0;
constexpr int kClearedColumns = 3;

// Gives null both for an unknown name and for an item that is not a table; the type test makes the
// cast valid.
KM_Table* TableOf(KM_Module& module, const char* publicName) {
    KM_ItemABC* item = module.FindPublicItem(publicName);
    return item != nullptr && item->GetItemType() == ITEM_TYPE_TABLE ? static_cast<KM_Table*>(item)
                                                                     : nullptr;
}

// A cell that cannot be read counts as 0, the same as an empty one.
std::uint32_t Cell(KM_Table& table, int row, int column) {
    std::uint32_t value = 0;
    return table.GetEntry(row, column, value) ? value : 0;
}

// Returns the first row whose leading columns equal the given cells, or -1. {0} finds the first
// row with an empty first column, while {4, 0x10, 0x19} must match in three columns.
int FindRow(KM_Table& table, const std::vector<std::uint32_t>& leadingCells) {
    for (int row = 0; row < table.GetNumRows(); ++row) {
        bool matches = true;
        for (std::size_t column = 0; column < leadingCells.size() && matches; ++column) {
            matches = Cell(table, row, static_cast<int>(column)) == leadingCells[column];
        }
        if (matches) {
            return row;
        }
    }
    return -1;
}

// Only the link words decide whether a row is free. Column 0 cannot tell, because 0 there is also
// the index of the first PID row.
int FindFreeLinkRow(KM_Table& table) {
    for (int row = 0; row < table.GetNumRows(); ++row) {
        if (Cell(table, row, 1) == 0 && Cell(table, row, 2) == 0) {
            return row;
        }
    }
    return -1;
}

// Limited to the table's width, so the same column count can be used for narrower tables.
void ClearRow(KM_Table& table, int row, int columns) {
    for (int column = 0; column < std::min(columns, table.GetNumColumns()); ++column) {
        table.SetEntry(row, column, 0);
    }
}

// Every row after the removed one moves up one place; the last row is left free.
void RemoveRow(KM_Table& table, int removed) {
    const int rows = table.GetNumRows();
    // Going upwards, each row is read before it is overwritten. With 4 rows and row 1 removed, row
    // 2 moves to 1, row 3 to 2, and row 3 is then cleared. Removing the last row skips the loop
    // and only clears.
    for (int row = removed; row + 1 < rows; ++row) {
        for (int column = 0; column < table.GetNumColumns(); ++column) {
            table.SetEntry(row, column, Cell(table, row + 1, column));
        }
    }
    ClearRow(table, rows - 1, kClearedColumns);
}

} // namespace

// The copy sets are found by walking the item map: their IDs need not lie below the map's size.
bool KI_OrvProg::GetCopySets(std::vector<ModuleCopySets>& sets) const {
    if (m_program == nullptr) {
        return false;
    }
    // Each module gets a record, even one without editable copy sets. A module that cannot be
    // fetched ends the walk with false, leaving the records added so far in the list.
    for (int index = 0; index < m_program->NumModules(); ++index) {
        KM_Module* module = nullptr;
        if (!m_program->GetModulePtr(index, module) || module == nullptr) {
            return false;
        }
        ModuleCopySets record;
        module->GetModuleStrings(&record.moduleName, nullptr, nullptr);
        record.moduleId = module->GetModuleID();
        // The iterator is given the validator's address, so the validator is declared first and
        // lives longer than the walk. It also justifies the static_cast in the loop, as only copy
        // sets are visited.
        KM_IsAValidator copySetsOnly(ITEM_TYPE_COPY_SET);
        KM_MapIterator walk(module->GetItemMap());
        walk.SetValidator(&copySetsOnly);
        for (walk.First(); !walk.IsDone(); walk.Next()) {
            const auto* copySet = static_cast<const KM_CopySet*>(walk.GetCurrentItem());
            if (!copySet->CanEdit()) {
                continue;
            }
            CopySetEntry entry;
            copySet->GetName(entry.text);
            for (int child = 0; child < copySet->GetNumChildren(); ++child) {
                entry.itemIds.push_back(copySet->GetChild(child));
            }
            record.copySets[copySet->DebugName()] = std::move(entry);
        }
        sets.push_back(std::move(record));
    }
    return true;
}

bool KI_OrvProg::DoCopyItems(const char* path,
                             std::map<std::uint16_t, std::vector<std::uint16_t>>& request) {
    const std::string pathText = path != nullptr ? path : "";
    ClearLastError();
    LogMsg(KS_LogType::U, "KI_OrvProg::DoCopyItems(%s)\n", pathText.c_str());
    if (m_program == nullptr) {
        return false;
    }
    // The file is read into a separate program, so a failed read leaves the current one untouched.
    KP_Program source;
    FILE_INFO_DATA header{};
    if (!ReadProgramFile(pathText, TRANSFER_CLASS_PROG, source, header)) {
        return false;
    }
    LogMsg(KS_LogType::U, "KI_OrvProg::DoCopyItems - Succeeded\n");
    // The copy sets carry whole settings over, items the GUI mode may not edit among them.
    KS_Security::DisableScope securityOff;
    return KP_ProgramMethods::CopyWithCopySets(&source, m_program.get(), request);
}

// Adds the module in two steps, first untyped and then with a type, both driven by the same
// one-entry map. The type is left unknown in that map, so none is prescribed here.
bool KI_OrvProg::AddModule(std::uint16_t moduleId, std::uint16_t version) {
    if (m_program == nullptr) {
        return false;
    }
    MOD_INFO info;
    info.versions[0] = version;
    info.type = KM_Module::kTypeUnknown;
    AddToRangeList(&info.compatibleTypes, RANGE_PAIR{KM_Module::kTypeAll, KM_Module::kTypeAll});
    const KP_ModuleInfoMap modules{{moduleId, info}};
    return KP_ProgramMethods::CreateUntypedModules(m_program.get(), modules, true) &&
           KP_ProgramMethods::AddTypeToModules(m_program.get(), modules, true, true);
}

// The removal works by position, so the ID is first turned into an index. No program or no such
// module gives false.
bool KI_OrvProg::RemoveModule(std::uint16_t moduleId) {
    int index = -1;
    return m_program != nullptr &&
           KP_ProgramMethods::FindModuleIndex(m_program.get(), moduleId, index) &&
           KP_ProgramMethods::RemoveModule(m_program.get(), index);
}

// A toggle: the same call adds the module or takes it out, depending on what the program holds.
// eZEMA_NONE means that neither was done.
KI_OrvProg::AddRemoveZEMAResult KI_OrvProg::AddRemoveZEMA() {
    ClearLastError();
    std::uint16_t masterId = 0;
    KP_ProgramMethods::GetMasterModID(m_program.get(), masterId);
    if (m_program == nullptr || masterId != kQvMasterId) {
        SetLastError(eERROR_ZEMA_QV_ONLY);
        return eZEMA_NONE;
    }
    KM_Module* master = nullptr;
    if (!m_program->GetModulePtrByModID(kQvMasterId, &master)) {
        SetLastError(eERROR_GENERAL);
        return eZEMA_NONE;
    }
    // Both tables are needed for either direction, so they are checked before anything is changed.
    KM_Table* pidTable = TableOf(*master, kPidTable);
    KM_Table* linkTable = TableOf(*master, k466Table);
    if (pidTable == nullptr || linkTable == nullptr) {
        SetLastError(eERROR_PKE_DATABASE);
        return eZEMA_NONE;
    }
    // The entry in the PID table decides the direction, not the list of modules.
    if (FindRow(*pidTable, {kZemaPid}) >= 0) {
        return RemoveZEMA(*pidTable, *linkTable) ? eZEMA_REMOVED : eZEMA_NONE;
    }
    return AddZEMA(*pidTable, *linkTable) ? eZEMA_ADDED : eZEMA_NONE;
}

bool KI_OrvProg::AddZEMA(KM_Table& pidTable, KM_Table& linkTable) {
    // A PID of 0 marks a free row. Nothing has been written when none is left, so this return
    // needs no undoing.
    const int pidRow = FindRow(pidTable, {0});
    if (pidRow < 0) {
        return FALSEerror(eERROR_PROGRAM_TOO_BIG);
    }
    pidTable.SetEntry(pidRow, 0, kZemaPid);
    pidTable.SetEntry(pidRow, 1, kZemaPidFlags);
    const int linkRow = FindFreeLinkRow(linkTable);
    // eERROR_UNKNOWN stands for "no failure so far" and is never reported from here.
    eERROR failure = eERROR_UNKNOWN;
    if (linkRow < 0) {
        failure = eERROR_PROGRAM_TOO_BIG;
    } else {
        // Links the entry to the PID row by index: with the PID in row 5, the link row becomes 5,
        // 0x10, 0x19.
        linkTable.SetEntry(linkRow, 0, static_cast<std::uint32_t>(pidRow));
        linkTable.SetEntry(linkRow, 1, kZemaLinkWord1);
        linkTable.SetEntry(linkRow, 2, kZemaLinkWord2);
        if (!AddModule(kZemaModuleId, 0)) {
            failure = eERROR_ZEMA_NO_LINKAGES;
        }
    }
    if (failure == eERROR_UNKNOWN) {
        return true;
    }
    // Undoes the table entries when a later step failed, so the next call does not take the
    // leftover PID for an installed module. The link row is cleared only if one was found.
    if (linkRow >= 0) {
        ClearRow(linkTable, linkRow, kClearedColumns);
    }
    ClearRow(pidTable, pidRow, 2);
    return FALSEerror(failure);
}

// The 466 rows name PID rows by their index: when a PID row goes, every row naming a later one
// must follow it up one place, or the linkages would point at the wrong module.
bool KI_OrvProg::RemoveZEMA(KM_Table& pidTable, KM_Table& linkTable) {
    const int pidRow = FindRow(pidTable, {kZemaPid});
    if (pidRow < 0) {
        return FALSEerror(eERROR_GENERAL);
    }
    // pidRow keeps its old value after the rows move up, because the link table still uses the old
    // numbering.
    RemoveRow(pidTable, pidRow);
    // The search has to come before the renumbering below. Afterwards a row that named the next
    // PID row would carry this index too and could be taken for the one to remove. A missing link
    // row is not an error.
    const int linkRow =
        FindRow(linkTable, {static_cast<std::uint32_t>(pidRow), kZemaLinkWord1, kZemaLinkWord2});
    if (linkRow >= 0) {
        RemoveRow(linkTable, linkRow);
    }
    // With PID row 3 removed, a row naming 5 now names 4, while rows naming 0 to 3 stay as they
    // are, and so do free rows with a 0.
    for (int row = 0; row < linkTable.GetNumRows(); ++row) {
        const std::uint32_t named = Cell(linkTable, row, kKeyColumn);
        if (named > static_cast<std::uint32_t>(pidRow)) {
            linkTable.SetEntry(row, kKeyColumn, named - 1);
        }
    }
    // The result is not consulted: the table entries are gone by now, and the call reports success
    // on their account.
    RemoveModule(kZemaModuleId);
    return true;
}
