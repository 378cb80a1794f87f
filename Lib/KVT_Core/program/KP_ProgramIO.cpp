#include "program/KP_ProgramIO.h"

#include "model/blocks/KM_TransferList.h"
#include "model/convert/KM_ModuleMethods.h"
#include "model/items/KM_ItemABC.h"
#include "model/items/KM_Module.h"
#include "program/KP_FileTransfer.h"
#include "program/KP_Program.h"
#include "program/methods/KP_MethodsShared.h"
#include "program/methods/KP_ModuleAddRemove.h"
#include "program/methods/KP_ModuleConversion.h"
#include "program/methods/KP_OutputPreparation.h"
#include "program/methods/KP_SystemBackup.h"
#include "services/KP_Errors.h"
#include "services/KS_Log.h"
#include "services/files/KS_FileInfo.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

using KP_MethodsShared::ModulesOf;

constexpr const char* kProgramIOSource = "Lib/KVT_Core/KP_ProgramIO";
constexpr std::uint16_t kAnyVersion = 0xFFFF;

#define PROGRAM_IO_LOG(typeBits, ...) KS_LOG_MSG(kProgramIOSource, typeBits, __VA_ARGS__)

// A module a source offers before the program holds it: built later untyped, then typed.
MOD_INFO UnknownModuleInfo() {
    MOD_INFO info;
    // A target may fill only the front of the descriptor: the words it leaves mean "none".
    std::fill(std::begin(info.versions), std::end(info.versions), kAnyVersion);
    info.type = KM_Module::kTypeUnknown;
    return info;
}

const char* DirectionName(std::int32_t direction) {
    switch (direction) {
    case KS_TransferIF::eOutput:
        return "eOutput";
    case KS_TransferIF::eInput:
        return "eInput";
    case KS_TransferIF::eInputPreload:
        return "eInputPreload";
    default:
        return nullptr;
    }
}

std::string TargetName(KS_TransferIF& target) {
    std::string name;
    target.GetName(name);
    return name;
}

KM_Module* FindModule(const KP_Program& program, std::uint16_t moduleId) {
    KM_Module* module = nullptr;
    return program.GetModulePtrByModID(moduleId, &module) ? module : nullptr;
}

// The module's list for the target and class, with its transferred marks cleared, enters the
// table when it has blocks to move in the target's direction.
void EnterInputList(KP_TransferListTable& table, KM_Module& module, KS_TransferIF& source,
                    TRANSFER_CLASS transferClass) {
    KM_TransferList* list = nullptr;
    if (!KM_ModuleMethods::FindTransferList(&module, &source, transferClass, &list)) {
        return;
    }
    list->ClearTransferFlags();
    if (list->CountBlockToTransfer(source, source.GetDirection()) > 0) {
        table[module.GetModuleID()] = list;
    }
}

void DropFinishedLists(KP_TransferListTable& table, KS_TransferIF& target, std::int32_t direction) {
    std::erase_if(table, [&](const auto& entry) {
        return entry.second->CountBlockToTransfer(target, direction) == 0;
    });
}

// The program's module of the ID, else one built from the information with its defaults.
KM_Module* FindOrAddModule(KP_Program& program, std::uint16_t moduleId, const MOD_INFO& info,
                           KP_ErrorInfoScope& scope) {
    if (KM_Module* module = FindModule(program, moduleId)) {
        return module;
    }
    KM_Module* added = nullptr;
    if (!KP_ProgramMethods::AddModule(&program, moduleId, info, true, &added) || added == nullptr) {
        scope.AddHex("Module Not Found", moduleId);
        return nullptr;
    }
    return added;
}

// Asks the source for what it knows of the module; the module is deselected again whenever its
// selection succeeded.
bool AskModuleInfo(KS_TransferIF& source, std::uint16_t moduleId, MOD_INFO& info) {
    if (!source.SelectModule(moduleId, kAnyVersion, source.GetDirection(), nullptr)) {
        return false;
    }
    const bool answered = source.GetSelectedModuleCompatibleTypes(info.compatibleTypes) &&
                          source.GetSelectedModuleVerDescriptor(info.versions);
    const bool deselected = source.DeselectModule(moduleId);
    return answered && deselected;
}

bool FailPass(const char* message) {
    if (message != nullptr) {
        PROGRAM_IO_LOG(KS_LogType::E, "%s\n", message);
    }
    PROGRAM_IO_LOG(KS_LogType::E, "PreloadProgramData: - FAILED\n");
    return false;
}

bool FailInput() {
    PROGRAM_IO_LOG(KS_LogType::E, "InputProgram: - FAILED\n");
    return false;
}

bool FailOutput() {
    PROGRAM_IO_LOG(KS_LogType::E, "OutputProgram: - FAILED\n");
    return false;
}

// Runs the bus-programmable pass while it moves something.
void RepeatBusProgrammablePass(KP_Program& program, KS_TransferIF& source,
                               KP_TransferListTable& table) {
    bool more = false;
    while (KP_ProgramIO::TransferProgramData(&program, KP_ProgramIO::BusProgrammable, &source,
                                             table, more) &&
           more) {
    }
}

// The flags word holds one of the two states or neither: a file that claims neither keeps the
// word its blocks brought in, rather than being turned into a standard program.
void ApplyProgramFlags(KP_Program& program, KP_FileTransfer& file) {
    bool isStandard = false;
    bool isTemplate = false;
    bool hasValidLinkage = false;
    if (!file.GetProgramFlags(isStandard, isTemplate, hasValidLinkage)) {
        return;
    }
    if (isTemplate) {
        program.SetTemplate(true);
    } else if (isStandard) {
        program.SetStandard(true);
    }
    program.SetValidLinkage(hasValidLinkage);
}

KP_ModuleIdList ModuleIdsOf(KP_FileTransfer& file) {
    KP_ModuleIdList ids;
    int count = 0;
    file.NumModuleIDs(count);
    for (int index = 0; index < count; ++index) {
        std::uint16_t moduleId = 0;
        if (file.GetModuleID(index, moduleId)) {
            ids.insert(moduleId);
        }
    }
    return ids;
}

void ApplyItemFlags(KM_Module& module, KP_FileTransfer& file) {
    int count = 0;
    file.NumItemFlags(count);
    for (int index = 0; index < count; ++index) {
        std::uint16_t itemId = 0;
        std::uint16_t flags = 0;
        if (!file.GetItemFlags(index, itemId, flags)) {
            continue;
        }
        PROGRAM_IO_LOG(KS_LogType::V, "ReadDraftState: read ItemID 0x%.4X   ItemFlags 0x%.4X \n",
                       itemId, flags);
        if (KM_ItemABC* item = module.GetItem(itemId)) {
            item->ModifyFlags(0, flags);
        }
    }
}

} // namespace

KP_ProgramIO::~KP_ProgramIO() = default;

bool KP_ProgramIO::TransferProgramData(KP_Program* program, std::uint32_t moduleProperty,
                                       KS_TransferIF* target, KP_TransferListTable& table,
                                       bool& more) {
    KP_ErrorInfoScope scope("KP_ProgramIO::TransferProgramData");
    more = false;
    if (program == nullptr || target == nullptr) {
        return FailPass(nullptr);
    }
    const std::int32_t direction = target->GetDirection();
    const char* directionName = DirectionName(direction);
    if (directionName == nullptr) {
        return FailPass("TransferProgramData:  Direction is INVALID");
    }
    PROGRAM_IO_LOG(KS_LogType::V, "TransferProgramData:  Direction = %s\n", directionName);

    for (auto entry = table.begin(); entry != table.end();) {
        const std::uint16_t moduleId = entry->first;
        KM_TransferList& list = *entry->second;
        KM_Module* module = FindModule(*program, moduleId);
        if (module == nullptr) {
            return FailPass(nullptr);
        }
        if (!module->GetModuleProperty(moduleProperty)) {
            ++entry;
            continue;
        }
        if (!target->SelectModule(moduleId, module->GetVersion(), direction, nullptr)) {
            if (list.BlockExists(*target, direction)) {
                return FailPass("TransferProgramData: SelectModule() failed");
            }
            // Nothing of the module is needed from this target: it simply takes no part.
            entry = table.erase(entry);
            more = true;
            continue;
        }
        const bool transferred = list.DoTransfer(*target);
        if (!target->DeselectModule(moduleId) && list.BlockExists(*target, direction)) {
            return FailPass("TransferProgramData: DeselectModule() failed");
        }
        if (!transferred) {
            return FailPass("TransferProgramData: DoTransfer() failed");
        }
        entry = list.CountBlockToTransfer(*target, direction) == 0 ? table.erase(entry)
                                                                   : std::next(entry);
        more = true;
    }
    scope.SetSuccess();
    return true;
}

bool KP_ProgramIO::InputProgram(KP_Program* program, KS_TransferIF* source,
                                const KP_ModuleIdList& moduleIds, TRANSFER_CLASS transferClass,
                                const KP_InputOptions& options) {
    KP_ErrorInfoScope scope("KP_ProgramIO::InputProgram");
    if (program == nullptr || source == nullptr) {
        return FailInput();
    }
    const std::string sourceName = TargetName(*source);
    scope.AddText("From:", sourceName);
    PROGRAM_IO_LOG(KS_LogType::I, "InputProgram: from %s\n", sourceName.c_str());

    std::uint16_t masterId = 0;
    if (!source->GetMasterModule(masterId)) {
        PROGRAM_IO_LOG(KS_LogType::I, "InputProgram: unable to find a master module\n");
        scope.AddText("unable to find a master module", "");
        return FailInput();
    }
    if (masterId == 0) {
        scope.AddText("No Master", "");
        return FailInput();
    }
    MOD_INFO masterInfo = UnknownModuleInfo();
    if (!source->SelectModule(masterId, kAnyVersion, source->GetDirection(), nullptr) ||
        !source->GetSelectedModuleCompatibleTypes(masterInfo.compatibleTypes) ||
        !source->GetSelectedModuleVerDescriptor(masterInfo.versions)) {
        PROGRAM_IO_LOG(KS_LogType::I, "InputProgram: unable to select master module 0x%.4X\n",
                       masterId);
        scope.AddHex("Select module fail:", masterId);
        return FailInput();
    }
    KM_Module* master = FindOrAddModule(*program, masterId, masterInfo, scope);
    if (master == nullptr) {
        return FailInput();
    }

    KP_TransferListTable lists;
    EnterInputList(lists, *master, *source, transferClass);
    bool more = false;
    if (!TransferProgramData(program, IsMaster, source, lists, more)) {
        return FailInput();
    }

    MOD_TABLE modules;
    if (options.extractSystemBackup) {
        KP_ProgramMethods::ExtractSystemBackupData(program, modules, false);
        for (const auto& [moduleId, info] : modules) {
            source->AddModuleToScan(moduleId, info);
        }
    }
    for (const std::uint16_t moduleId : moduleIds) {
        MOD_INFO info = UnknownModuleInfo();
        if (moduleId != masterId && modules.count(moduleId) == 0 &&
            AskModuleInfo(*source, moduleId, info)) {
            modules[moduleId] = info;
        }
    }
    for (KM_Module* module : ModulesOf(*program)) {
        const std::uint16_t moduleId = module->GetModuleID();
        if (moduleId != masterId && modules.count(moduleId) == 0 &&
            source->SelectModule(moduleId, kAnyVersion, source->GetDirection(), nullptr) &&
            source->DeselectModule(moduleId)) {
            modules[moduleId] = UnknownModuleInfo();
        }
    }
    for (const auto& [moduleId, info] : modules) {
        KM_Module* module = FindOrAddModule(*program, moduleId, info, scope);
        if (module == nullptr) {
            return FailInput();
        }
        EnterInputList(lists, *module, *source, transferClass);
    }

    if (options.extractSystemBackup && master->HasSystemBackup() &&
        !KP_ProgramMethods::ExtractSystemBackupData(program, modules, true)) {
        return FailInput();
    }
    DropFinishedLists(lists, *source, source->GetDirection());
    lists.erase(masterId);
    RepeatBusProgrammablePass(*program, *source, lists);

    if (options.typeModules) {
        KP_ModuleInfoMap ownModules;
        KP_ProgramMethods::GetModuleInfo(program, ownModules);
        if (!KP_ProgramMethods::AddTypeToModules(program, ownModules, false, false)) {
            PROGRAM_IO_LOG(KS_LogType::T, "InputProgram: AddTypeToModules() failed\n");
            return false;
        }
    }
    if (!lists.empty()) {
        return FailInput();
    }
    PROGRAM_IO_LOG(KS_LogType::I, "InputProgram: - succeeded\n");
    scope.SetSuccess();
    return true;
}

bool KP_ProgramIO::OutputProgram(KP_Program* program, KS_TransferIF* target,
                                 TRANSFER_CLASS transferClass, bool resetMarks, bool changedOnly,
                                 bool skipPreparation) {
    KP_ErrorInfoScope scope("KP_ProgramIO::OutputProgram");
    if (program == nullptr || target == nullptr) {
        return FailOutput();
    }
    const std::string targetName = TargetName(*target);
    scope.AddText("to:", targetName);
    PROGRAM_IO_LOG(KS_LogType::I, "OutputProgram: to %s\n", targetName.c_str());

    KP_TransferListTable lists;
    for (KM_Module* module : ModulesOf(*program)) {
        KM_TransferList* list = nullptr;
        if (KM_ModuleMethods::FindTransferList(module, target, transferClass, &list)) {
            lists[module->GetModuleID()] = list;
        }
    }
    const auto clearMarks = [&lists, resetMarks] {
        if (resetMarks) {
            for (const auto& entry : lists) {
                entry.second->ClearTransferFlags();
            }
        }
    };
    clearMarks();
    if (!skipPreparation) {
        KP_ProgramMethods::UpdateProgramForOutput(program, target, changedOnly);
        clearMarks();
    }
    DropFinishedLists(lists, *target, KS_TransferIF::eOutput);
    const KM_Module* master = program->GetMaster();
    target->MarkMasterModule(master != nullptr ? master->GetModuleID() : 0);

    bool more = false;
    if (!TransferProgramData(program, IsMaster, target, lists, more)) {
        return FailOutput();
    }
    while (TransferProgramData(program, BusProgrammable, target, lists, more)) {
        TransferProgramData(program, BusRoot, target, lists, more);
        if (!more) {
            break;
        }
    }
    if (!lists.empty()) {
        return FailOutput();
    }
    PROGRAM_IO_LOG(KS_LogType::I, "OutputProgram: - succeeded\n");
    scope.SetSuccess();
    return true;
}

void KP_ProgramIO::CreateModulesInTarget(KP_Program* program, KS_TransferIF* target) {
    if (program == nullptr || target == nullptr) {
        return;
    }
    for (KM_Module* module : ModulesOf(*program)) {
        const RANGE_LIST& types = module->GetCompatibleTypes();
        if (!target->SelectModule(module->GetModuleID(), module->GetVersion(),
                                  KS_TransferIF::eOutput, &types) ||
            !target->SetSelectedModuleVerDescriptor(module->GetVerDescriptor())) {
            PROGRAM_IO_LOG(KS_LogType::E, "CreateModulesInTarget: - FAILED\n");
        }
    }
}

bool KP_ProgramIO::OpenProgram(KP_FileTransfer* fileTarget, KS_FileInfo* file, KP_Program* program,
                               TRANSFER_CLASS transferClass) {
    KP_ErrorInfoScope scope("KP_ProgramIO::OpenProgram");
    PROGRAM_IO_LOG(KS_LogType::I, "OpenProgram:\n");
    if (fileTarget == nullptr || file == nullptr || program == nullptr) {
        return false;
    }
    const KP_ModuleIdList moduleIds = ModuleIdsOf(*fileTarget);
    std::string name;
    file->GetName(name);
    KS_VERIFY_MSG(kProgramIOSource, KS_LogType::U, "OpenProgram: %s\n", name.c_str());

    const bool opened = InputProgram(program, fileTarget, moduleIds, transferClass,
                                     {.extractSystemBackup = false, .typeModules = true});
    // What the file says of the program holds even when some of its modules did not read.
    ApplyProgramFlags(*program, *fileTarget);
    ReadDraftState(program, fileTarget);
    program->SetName(name);
    program->AddChangedParams();
    if (opened) {
        scope.SetSuccess();
    }
    return opened;
}

bool KP_ProgramIO::SaveProgram(KP_FileTransfer* fileTarget, KP_Program* program,
                               TRANSFER_CLASS transferClass, bool resetMarks,
                               bool skipPreparation) {
    KP_ErrorInfoScope scope("KP_ProgramIO::SaveProgram");
    if (fileTarget == nullptr || program == nullptr) {
        return false;
    }
    std::string name;
    program->GetName(name);
    scope.AddText("Program name:", name);
    PROGRAM_IO_LOG(KS_LogType::I, "SaveProgram:\n");
    KS_VERIFY_MSG(kProgramIOSource, KS_LogType::U, "SaveProgram: %s\n", name.c_str());

    fileTarget->SetProgramFlags(program->IsStandard(), program->IsTemplate(),
                                program->HasValidLinkage());
    CreateModulesInTarget(program, fileTarget);
    // Diagnostics keep the blocks as the controller gave them: nothing is prepared.
    const bool saved = OutputProgram(program, fileTarget, transferClass, resetMarks, false,
                                     skipPreparation || transferClass == TRANSFER_CLASS_DIAG);
    if (saved) {
        scope.SetSuccess();
    }
    return saved;
}

void KP_ProgramIO::ReadDraftState(KP_Program* program, KP_FileTransfer* fileTarget) {
    if (program == nullptr || fileTarget == nullptr || !fileTarget->HasDraftState()) {
        return;
    }
    int count = 0;
    fileTarget->NumModuleStates(count);
    PROGRAM_IO_LOG(KS_LogType::V, "ReadDraftState: draft has %d module sections\n", count);
    for (int index = 0; index < count; ++index) {
        std::uint16_t moduleId = 0;
        if (!fileTarget->GetModuleStateID(index, moduleId)) {
            continue;
        }
        PROGRAM_IO_LOG(KS_LogType::V, "ReadDraftState: module 0x%.4X\n", moduleId);
        KM_Module* module = FindModule(*program, moduleId);
        if (module != nullptr && fileTarget->SelectModuleStateSection(moduleId)) {
            ApplyItemFlags(*module, *fileTarget);
        }
    }
}
