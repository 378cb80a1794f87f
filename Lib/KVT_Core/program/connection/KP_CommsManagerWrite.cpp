// The comms manager's write half: the compatibility checks of a program against the connected
// system, the converted copy shaped like that system, the scheduling of the block writes, and
// the power cycle after a write.
#include "program/connection/KP_CommsManager.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_CommsThread.h"
#include "model/blocks/KM_TransferList.h"
#include "model/convert/KM_ModuleMethods.h"
#include "model/items/KM_Module.h"
#include "program/KP_Program.h"
#include "program/KP_ProgramIO.h"
#include "program/methods/KP_Compatibility.h"
#include "program/methods/KP_ModuleConversion.h"
#include "program/methods/KP_OutputPreparation.h"
#include "services/KS_Log.h"
#include "services/mdb/KD_ModuleDefinition.h"

#include <algorithm>
#include <vector>

namespace {

// Passed with the log lines of Write and PostWrite, so that both halves of the write appear under
// one source.
constexpr const char* kCommsManagerWriteSource = "Lib/KVT_Core/KP_CommsManager";

// The conversion findings that need the technician: must adjust, must approve, cannot modify.
constexpr ITEM_FLAGS kConversionFindings = 0xB0;

// A new program of the map's modules and versions, typed from the map with defaults, holding
// the source's settings; null when a step fails or a parameter would need the technician.
std::unique_ptr<KP_Program> BuildConverted(KP_Program& source, const KP_ModuleInfoMap& map) {
    // This changes the source, which is why it is taken by non-const reference: the finding flags
    // are cleared first, so that marks from an earlier attempt do not mix with those of this one.
    source.ClearParamFlags(kConversionFindings, false);
    KP_ConvertedCopy copy =
        KP_ProgramMethods::BuildConvertedCopy(source, map,
                                              {.whenFound = KM_ModuleMethods::eStopConversion,
                                               .withLinkages = false,
                                               .checkLimits = true});
    // The program is handed over only when the copy came out clean; otherwise it is destroyed with
    // the local copy and the caller sees null, its only sign of failure.
    return copy.Clean() ? std::move(copy.program) : nullptr;
}

// The versions of the definition that the connected module's version accepts, ascending; none
// and false when a version cannot be read.
bool AcceptedCandidates(const KD_ModuleDefinition& definition, std::uint16_t connectedVersion,
                        std::vector<std::uint16_t>& candidates) {
    for (int index = 0; index < definition.GetNumVersions(); ++index) {
        std::uint16_t version = 0;
        if (!definition.GetVersionByIndex(index, version, nullptr, nullptr)) {
            return false;
        }
        // The connected version comes first and the candidate second; the question is what the
        // connected module takes, not the reverse.
        if (definition.AcceptsVersion(connectedVersion, version)) {
            candidates.push_back(version);
        }
    }
    // CopyConvertAndMinimize takes the first candidate that converts, so ascending order is what
    // makes it settle on the lowest one.
    std::sort(candidates.begin(), candidates.end());
    return true;
}

} // namespace

// Judges the program against the connected modules, converts a copy when a version does not fit,
// and schedules the blocks. The caller's program is written directly unless a conversion was
// needed. A wrong type ends the write before a transfer is started, a version mismatch only asks
// for conversion, and a missing module is noted while the write goes on. True means that the
// output calls succeeded; the start, done and failed messages are set on the comms thread.
bool KP_CommsManager::Write(KP_Program* program, bool powerCycle) {
    KP_ErrorInfoScope frame("KP_CommsManager::Write");
    bool convert = false;
    ClearLastError();
    if (program == nullptr) {
        return FALSEerror(eERROR_GENERAL);
    }
    if (!m_systemValid) {
        return FALSEerror(eERROR_SYSTEM_NOT_SUPPORTED);
    }
    KS_CommsContext& context = m_commsThread->Context();
    // One snapshot serves both checks, so that they judge the same set of modules.
    const ModuleInfoMap current = context.CurrentModulesSnapshot();
    switch (KP_ProgramMethods::CheckProgramVersionCompatibility(program, m_connectedSystem.get(),
                                                                current)) {
    case KP_ProgramMethods::eModuleMissing:
        // Not fatal here: the code is kept as the last error and picked up at the end, where it
        // replaces the general error if the scheduling fails.
        SetLastError(eERROR_WRITE_MODULE_MISSING);
        break;
    case KP_ProgramMethods::eVersionNotAccepted:
        convert = true;
        break;
    default:
        break;
    }
    switch (KP_ProgramMethods::CheckProgramTypeCompatibility(program, m_connectedSystem.get(),
                                                             current)) {
    case KP_ProgramMethods::eModuleMissing:
        SetLastError(eERROR_WRITE_MODULE_MISSING);
        break;
    case KP_ProgramMethods::eTypeNotAllowed:
        // Returning here needs no EndTransfer, because the transfer has not been started yet.
        return FALSEerror(eERROR_WRITE_INCOMPATIBLE_TYPE);
    default:
        break;
    }
    context.SetCurrentModuleTable(KS_ModuleTable::eConnectedModules);
    m_blocksNotInSync.clear();
    KS_LOG_MSG(kCommsManagerWriteSource, KS_LogType::I, "CommsManager::Write():\n");
    // From here on, each way out of a started transfer has to pass through EndTransfer, the failed
    // conversion included.
    bool scheduled = m_commsThread->StartTransfer(KS_TransferIF::eOutput);
    if (scheduled) {
        // With a power cycle to follow, the done message differs, so that a listener can tell that
        // the write is not the last step.
        m_commsThread->SetTransferMessages(eCommsProgramWriteStarted,
                                           powerCycle ? eCommsProgramWriteDonePowerCycleNext
                                                      : eCommsProgramWriteDone,
                                           eCommsProgramWriteFailed);
        std::unique_ptr<KP_Program> copy;
        if (convert && (copy = CopyConvertAndMinimize(program)) == nullptr) {
            m_commsThread->EndTransfer();
            return FALSEerror(eERROR_WRITE_INCOMPATIBLE_VERSION);
        }
        // Both output calls below must use this same program, or the strings could come from a
        // program of other module versions than the blocks.
        KP_Program* written = copy != nullptr ? copy.get() : program;
        scheduled = KP_ProgramIO::OutputProgram(written, m_commsThread.get(), TRANSFER_CLASS_PROG,
                                                true, powerCycle, false);
        // The TPN class is added only after the program class was scheduled; a failure in either
        // makes the whole write fail.
        if (scheduled && m_includeTPNStrings) {
            scheduled = KP_ProgramIO::OutputProgram(written, m_commsThread.get(),
                                                    TRANSFER_CLASS_TPN, true, powerCycle, true);
        }
        m_commsThread->EndTransfer();
    }
    if (scheduled) {
        KS_LOG_MSG(kCommsManagerWriteSource, KS_LogType::I, "CommsManager::Write() - succeeded\n");
        frame.SetSuccess();
        return true;
    }
    KS_LOG_MSG(kCommsManagerWriteSource, KS_LogType::I, "CommsManager::Write() - failed\n");
    // Only the missing-module code survives from earlier steps; other errors are reported as the
    // general write error.
    return FALSEerror(GetLastError() == eERROR_WRITE_MODULE_MISSING ? eERROR_WRITE_MODULE_MISSING
                                                                    : eERROR_WRITE_GENERAL);
}

// Works in two stages. A baseline is built at the source's own versions and must be clean, then
// the map is changed one module at a time to the lowest accepted version at which the whole
// program still converts. Modules whose version already fits go through the same search, so they
// too may end up lower. The source keeps its settings but loses its conversion finding flags.
std::unique_ptr<KP_Program> KP_CommsManager::CopyConvertAndMinimize(KP_Program* source) {
    KP_ErrorInfoScope frame("KP_CommsManager::CopyConvertAndMinimize");
    source->ClearParamFlags(kConversionFindings, false);
    ModuleInfoMap map;
    KP_ProgramMethods::GetModuleInfo(source, map);
    std::unique_ptr<KP_Program> baseline = BuildConverted(*source, map);
    if (baseline == nullptr) {
        return NULLerror(eERROR_WRITE_GENERAL);
    }
    // The modules as connected now, for this copy only: what the log-on found stays what the
    // next information read goes by, so a read after this write builds its program as any other.
    const ModuleInfoMap connectedNow = m_commsThread->Context().CurrentModulesSnapshot();
    // The info is bound by reference on purpose: a version chosen for one module stays in the map
    // and is part of the trials for the modules after it.
    for (auto& [moduleId, info] : map) {
        KM_Module* module = nullptr;
        if (!baseline->GetModulePtrByModID(moduleId, &module)) {
            return NULLerror(eERROR_DATABASE);
        }
        if (module->GetDefinition() == nullptr) {
            frame.AddHex("Module database:", moduleId);
            return NULLerror(eERROR_DATABASE);
        }
        const auto connected = connectedNow.find(moduleId);
        if (connected == connectedNow.end()) {
            KM_TransferList* list = nullptr;
            // A module that is not connected is tolerated only when its program transfer list is
            // found and holds no block to output; otherwise there would be data with no receiver.
            if (!KM_ModuleMethods::FindTransferList(module, m_commsThread.get(),
                                                    TRANSFER_CLASS_PROG, &list) ||
                list->BlockExists(*m_commsThread, KS_TransferIF::eOutput)) {
                frame.AddHex("Missing Module:", moduleId);
                return NULLerror(eERROR_WRITE_MODULE_MISSING);
            }
            continue; // written at its own version
        }
        std::vector<std::uint16_t> candidates;
        if (!AcceptedCandidates(*module->GetDefinition(), connected->second.versions[0],
                                candidates)) {
            return NULLerror(eERROR_DATABASE);
        }
        // Stays false both when no candidate converts and when the candidate list is empty, so the
        // two cases share one error.
        bool found = false;
        for (const std::uint16_t candidate : candidates) {
            info.versions[0] = candidate;
            // The trial program is thrown away; only the version left in the map counts. If
            // versions 3, 5 and 7 are accepted and 3 does not convert cleanly but 5 does, the map
            // keeps 5 and 7 is never tried.
            if (BuildConverted(*baseline, map) != nullptr) {
                found = true;
                break;
            }
        }
        if (!found) {
            frame.AddHex("Module's version incompatible or mismatch to database ", moduleId);
            return NULLerror(eERROR_WRITE_INCOMPATIBLE_VALUE);
        }
    }
    // Builds the result from the finished map, again from the baseline, so that conversions do not
    // pile up over the trials.
    std::unique_ptr<KP_Program> copy = BuildConverted(*baseline, map);
    if (copy == nullptr) {
        return NULLerror(eERROR_WRITE_INCOMPATIBLE_VALUE);
    }
    frame.SetSuccess();
    return copy;
}

bool KP_CommsManager::PostWrite(KP_Program* program, bool powerCycle) {
    KS_LOG_MSG(kCommsManagerWriteSource, KS_LogType::I, "CommsManager::PostWrite()\n");
    bool started = false;
    // Without a request, or when the program does not qualify as power cycle master, the set of
    // changed modules is not even gathered.
    if (powerCycle && KP_ProgramMethods::IsPowerCycleMaster(program)) {
        KP_ModuleIdSet changed;
        KP_ProgramMethods::MarkChangedItems(program, changed);
        const KM_Module* master = program->GetMaster();
        if (!changed.empty()) {
            // The fast cycle requires that the master is the one changed module. With the master
            // and one other module changed, the size is 2 and the cycle is the normal one.
            const bool fast = changed.size() == 1 && master != nullptr &&
                              *changed.begin() == master->GetModuleID();
            started = m_commsThread->PowerCycle(fast);
        }
    }
    // Runs whether or not a cycle started, and must stay after MarkChangedItems, which gathers the
    // changes that are cleared here.
    KP_ProgramMethods::ClearChangedParams(program);
    KS_LOG_MSG(kCommsManagerWriteSource, KS_LogType::I, "CommsManager::PostWrite() %s\n",
               started ? " Performing PowerCycle" : "No Powercycle");
    return started;
}
