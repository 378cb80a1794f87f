/*
 * Prepares a program for output by moving its PRN-carrying blocks to one common new PRN, building
 * the system backup and setting the master's PKE block size. UpdateProgramForOutput runs these
 * steps in order: the PRNs in use are collected first, a value outside that set is chosen, and
 * then the blocks are changed. Which modules take part can depend on the parameters' change marks,
 * which the preparation reads but leaves standing. ClearChangedParams therefore belongs after a
 * preparation with changedOnly, since without marks no module would get the new PRN.
 */
#include "program/methods/KP_OutputPreparation.h"

#include "model/blocks/KM_Block.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_ParamABC.h"
#include "program/KP_Program.h"
#include "program/methods/KP_MethodsShared.h"
#include "program/methods/KP_PRNSource.h"
#include "program/methods/KP_SystemBackup.h"
#include "services/KP_Errors.h"

#include <functional>
#include <vector>

namespace {

using KP_MethodsShared::ModulesOf;

// Draws enough that a program using a few PRNs practically never reaches the fallback.
constexpr int kMaxPRNDraws = 1024;

// Visits the module's items of the kinds in ascending item ID until the visitor says stop.
void ForEachItem(KM_Module& module, ITEM_TYPE lowest, ITEM_TYPE highest,
                 const std::function<bool(KM_ItemABC&)>& visit) {
    const KM_IsOneOfValidator kinds(lowest, highest);
    // The walk holds only the address of the validator, so kinds is declared before it and
    // outlives it.
    KM_MapIterator walk(module.GetItemMap());
    walk.SetValidator(&kinds);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        if (!visit(*walk.GetCurrentItem())) {
            return;
        }
    }
}

// The range runs from the block kind to the block kind, so only blocks reach the unchecked cast.
// The visitor here has no say in stopping: the walk goes through all of the module's blocks.
void ForEachBlockWithPRN(KM_Module& module, const std::function<void(KM_Block&)>& visit) {
    ForEachItem(module, ITEM_TYPE_BLOCK, ITEM_TYPE_BLOCK, [&](KM_ItemABC& item) {
        auto& block = static_cast<KM_Block&>(item);
        if (block.HasPRN()) {
            visit(block);
        }
        return true;
    });
}

void ForEachParam(KM_Module& module, const std::function<bool(KM_ParamABC&)>& visit) {
    ForEachItem(module, ITEM_TYPE_PARAM_FIRST, ITEM_TYPE_PARAM_LAST,
                [&](KM_ItemABC& item) { return visit(static_cast<KM_ParamABC&>(item)); });
}

// With 0, 2 and 6 in use this gives 4. When all 32768 even values are taken it hands back
// otherwise, which may itself be in use.
std::uint16_t SmallestFreeEvenPRN(const KP_PRNSet& used, std::uint16_t otherwise) {
    // The counter is wider than a PRN because a 16-bit one would wrap from 0xFFFE to 0 and the
    // loop would not end.
    for (std::uint32_t prn = 0; prn <= 0xFFFE; prn += 2) {
        if (used.count(static_cast<std::uint16_t>(prn)) == 0) {
            return static_cast<std::uint16_t>(prn);
        }
    }
    return otherwise;
}

// The master's PKE block size in words into its PKE block-size parameter; true when the master
// publishes neither.
bool SetPKEBlockSize(KM_Module& master) {
    KM_ItemABC* block = master.FindPublicItem("PublicPKEBlockSizeBlock");
    KM_ItemABC* param = master.FindPublicItem("PublicPKEBlockSizeParam");
    // One missing item, or one of another kind, is enough to skip the step and report success. The
    // kind checks also make the block cast below valid.
    if (block == nullptr || block->GetItemType() != ITEM_TYPE_BLOCK || param == nullptr ||
        param->GetItemType() != ITEM_TYPE_VALUE_PARAM) {
        return true;
    }
    // A block of 320 bytes gives 160 words. The division drops an odd byte, so a size of 0 or 1
    // gives 0 words and fails.
    const std::uint32_t words = static_cast<KM_Block*>(block)->GetBlockSize() / 2;
    KM_ValueParamABC* value = nullptr;
    return words != 0 && KM_ValueParamABC::SafeCast(param, value) &&
           value->SetValue(words, KM_ChangeMark::Program);
}

} // namespace

namespace KP_ProgramMethods {

bool UpdateProgramForOutput(KP_Program* program, KS_TransferIF* /*target*/, bool changedOnly) {
    METHODS_LOG(KS_LogType::T, "UpdateProgramForOutput:\n");
    KP_ErrorInfoScope scope("KP_ProgramMethods::UpdateProgramForOutput");
    if (program == nullptr) {
        return false;
    }
    KP_PRNSet used;
    // Collected from all modules even with changedOnly, so the new PRN also differs from those
    // that the unchanged modules keep.
    GetUsedPRNs(program, used);
    const std::uint16_t prn = ChooseNewPRN(used);
    METHODS_LOG(KS_LogType::I, "ChooseNewPRN: PRN = 0x%.4X\n", prn);
    ChangePRN(program, prn, changedOnly);
    // A master without a system backup, or one whose backup cannot be built, is still written.
    BuildSystemBackupData(program);
    KM_Module* master = program->GetMaster();
    scope.AddHex("Module:", master == nullptr ? 0 : master->GetModuleID());
    if (master == nullptr || !SetPKEBlockSize(*master)) {
        return false;
    }
    scope.SetSuccess();
    return true;
}

std::uint16_t ChooseNewPRN(const KP_PRNSet& used) {
    // The source is a temporary that lives until the inner call has returned, so the reference to
    // it stays valid throughout.
    return ChooseNewPRN(used, *KP_PRNSource::ForPreparation());
}

std::uint16_t ChooseNewPRN(const KP_PRNSet& used, KP_PRNSource& source) {
    std::uint16_t candidate = 0;
    for (int draw = 0; draw < kMaxPRNDraws; ++draw) {
        // The largest draw, 32767, doubles to 65534 (0xFFFE), so the cast loses nothing. With 10
        // in use, the draws 5, 5 and 7 give 10, 10 and then 14, which is returned.
        candidate = static_cast<std::uint16_t>(source.Draw() * 2);
        if (used.count(candidate) == 0) {
            return candidate;
        }
    }
    return SmallestFreeEvenPRN(used, candidate);
}

void GetUsedPRNs(const KP_Program* program, KP_PRNSet& used) {
    if (program == nullptr) {
        return;
    }
    for (KM_Module* module : ModulesOf(*program)) {
        ForEachBlockWithPRN(*module, [&](KM_Block& block) { used.insert(block.GetPRN()); });
    }
}

// Settles the module IDs first and changes the blocks afterwards. With changedOnly and no changed
// parameter the set stays empty and no block is touched. A chosen module gets the PRN in all its
// PRN-carrying blocks, not just in those near the changed parameter.
void ChangePRN(KP_Program* program, std::uint16_t prn, bool changedOnly) {
    if (program == nullptr) {
        return;
    }
    KP_ModuleIdSet moduleIds;
    if (changedOnly) {
        MarkChangedItems(program, moduleIds);
    } else {
        for (KM_Module* module : ModulesOf(*program)) {
            moduleIds.insert(module->GetModuleID());
        }
    }
    for (const std::uint16_t moduleId : moduleIds) {
        KM_Module* module = nullptr;
        if (!program->GetModulePtrByModID(moduleId, &module)) {
            continue;
        }
        ForEachBlockWithPRN(*module, [&](KM_Block& block) {
            block.SetPRN(prn);
            METHODS_LOG(KS_LogType::I, "Changing PRN for block '%s' in module 0x%04X\n",
                        block.DebugName().c_str(), moduleId);
        });
    }
}

void MarkChangedItems(const KP_Program* program, KP_ModuleIdSet& changed) {
    if (program == nullptr) {
        return;
    }
    for (KM_Module* module : ModulesOf(*program)) {
        ForEachParam(*module, [&](KM_ParamABC& param) {
            if (!param.IsChanged()) {
                return true;
            }
            METHODS_LOG(KS_LogType::I, "Item '%s' Changed in module 0x%04X\n",
                        param.DebugName().c_str(), module->GetModuleID());
            changed.insert(module->GetModuleID());
            // One changed parameter settles the module, so the walk stops here and goes on with
            // the next module.
            return false;
        });
    }
}

bool IsPowerCycleMaster(const KP_Program* program) {
    // A missing program and a program without a master both end up as a null master and answer
    // false.
    const KM_Module* master = program == nullptr ? nullptr : program->GetMaster();
    return master != nullptr && master->GetModuleID() == kPowerCycleMasterId &&
           (master->GetVersion() == 14 || master->GetVersion() == 15);
}

void ClearChangedParams(KP_Program* program) {
    if (program == nullptr) {
        return;
    }
    for (KM_Module* module : ModulesOf(*program)) {
        ForEachParam(*module, [](KM_ParamABC& param) {
            param.ClearChanged();
            // Answering true keeps the walk going to the last parameter; a stop at the first would
            // leave later marks standing.
            return true;
        });
    }
}

} // namespace KP_ProgramMethods
