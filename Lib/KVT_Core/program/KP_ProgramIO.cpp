#include "program/KP_ProgramIO.h"

#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_TransferList.h"
#include "model/convert/KM_ModuleMethods.h"
#include "model/items/KM_ItemABC.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"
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
#include <set>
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

// The program's module of the ID, else one built from the information with its defaults, whose
// ID then joins built.
KM_Module* FindOrAddModule(KP_Program& program, std::uint16_t moduleId, const MOD_INFO& info,
                           KP_ErrorInfoScope& scope, std::set<std::uint16_t>& built) {
    if (KM_Module* module = FindModule(program, moduleId)) {
        return module;
    }
    KM_Module* added = nullptr;
    if (!KP_ProgramMethods::AddModule(&program, moduleId, info, true, &added) || added == nullptr) {
        scope.AddHex("Module Not Found", moduleId);
        return nullptr;
    }
    built.insert(moduleId);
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

void CollectSegments(KM_Block& block, std::set<KM_Segment*>& segments,
                     std::set<const KM_Block*>& walked) {
    // A definition may nest a block in itself: each block is walked once.
    if (!walked.insert(&block).second) {
        return;
    }
    for (int index = 0; index < block.GetNumChildren(); ++index) {
        KM_ItemABC* item = block.GetPointerToItem(block.GetChild(index));
        KM_Block* nested = nullptr;
        if (item != nullptr && item->GetItemType() == ITEM_TYPE_SEGMENT) {
            segments.insert(static_cast<KM_Segment*>(item));
        } else if (KM_Block::SafeCast(item, nested)) {
            CollectSegments(*nested, segments, walked);
        }
    }
}

// The segments of the block, nested blocks' included.
std::set<KM_Segment*> SegmentsOf(KM_Block& block) {
    std::set<KM_Segment*> segments;
    std::set<const KM_Block*> walked;
    CollectSegments(block, segments, walked);
    return segments;
}

// The segments of every block of the module that the input filled: each block it decomposed,
// from the source or from the master's system backup, carries the transferred mark.
std::set<KM_Segment*> SegmentsFilled(KM_Module& module) {
    std::set<KM_Segment*> filled;
    std::set<const KM_Block*> walked;
    const KM_IsOneOfValidator blocks(ITEM_TYPE_BLOCK, ITEM_TYPE_BLOCK);
    KM_MapIterator walk(module.GetItemMap());
    walk.SetValidator(&blocks);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        auto* block = static_cast<KM_Block*>(walk.GetCurrentItem());
        if (block->IsFlagSet(KM_ItemFlag::Transferred)) {
            CollectSegments(*block, filled, walked);
        }
    }
    return filled;
}

// Makes the block's segments that nothing filled not valid, and the block with them: their bytes
// keep their size but no value of them reads, and the block is not valid for a write. True when
// the block had such a segment.
bool ForgetUnfilledData(KM_Block& block, const std::set<KM_Segment*>& filled) {
    bool forgot = false;
    for (KM_Segment* segment : SegmentsOf(block)) {
        if (filled.count(segment) == 0) {
            segment->SetData(nullptr, 0);
            segment->ModifyFlags(~KM_ItemFlag::DataPresent, 0);
            forgot = true;
        }
    }
    if (forgot) {
        block.ModifyFlags(~KM_ItemFlag::DataPresent, 0);
    }
    return forgot;
}

// Every sub-block a read of the block would ask for, told to the source as left unread.
void ReportLeftUnread(KS_TransferIF& source, std::uint16_t moduleId, const KM_Block& block) {
    const TRANSFER_CMD* command = block.GetTransferCmd();
    if (command == nullptr) {
        return;
    }
    const std::uint32_t last = std::max(command->SubBlock, command->LastSubBlock);
    for (std::uint32_t subBlock = command->SubBlock; subBlock <= last; ++subBlock) {
        source.BlockLeftUnread(moduleId, command->Block, static_cast<std::uint16_t>(subBlock));
    }
}

// A module the input built holds only the builder's zeros until a block fills it. Once the
// input is over, a block of its list that the source did not hold and that no other block filled
// (a module taken from the master's backup, whose backup block leaves the block out; a file
// saved from such a read, which holds no such block) is left not valid rather than taken as
// read, and the source is told of it. The transferred marks are this input's own: it clears
// them as it enters each list, and marks each block it decomposes from the source or the backup.
void LeaveOutBlocksFilledByNothing(KP_Program& program, KS_TransferIF& source,
                                   const std::set<std::uint16_t>& built,
                                   TRANSFER_CLASS transferClass) {
    for (const std::uint16_t moduleId : built) {
        KM_Module* module = FindModule(program, moduleId);
        KM_TransferList* list = nullptr;
        if (module == nullptr ||
            !KM_ModuleMethods::FindTransferList(module, &source, transferClass, &list)) {
            continue;
        }
        const std::set<KM_Segment*> filled = SegmentsFilled(*module);
        for (int index = 0; index < list->GetNumChildren(); ++index) {
            KM_Block* block = nullptr;
            if (!list->GetEntries()[static_cast<std::size_t>(index)].InCase ||
                !KM_Block::SafeCast(module->GetItem(list->GetChild(index)), block) ||
                block->IsFlagSet(KM_ItemFlag::Transferred) || !ForgetUnfilledData(*block, filled)) {
                continue;
            }
            PROGRAM_IO_LOG(KS_LogType::W,
                           "InputProgram: ModID=0x%.4X Block=%s filled by neither the source "
                           "nor the system backup, left not valid\n",
                           moduleId, block->DebugName().c_str());
            ReportLeftUnread(source, moduleId, *block);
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
    std::set<std::uint16_t> built;
    KM_Module* master = FindOrAddModule(*program, masterId, masterInfo, scope, built);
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
        KM_Module* module = FindOrAddModule(*program, moduleId, info, scope, built);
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
    // A controller's read and a file's open alike: what neither the source nor the backup filled
    // holds only the builder's values, which no write may send.
    if (source->GetDirection() == KS_TransferIF::eInput) {
        LeaveOutBlocksFilledByNothing(*program, *source, built, transferClass);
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
