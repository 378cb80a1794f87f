#include "comms/thread/KS_CommsHandlers.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "comms/protocol/KS_QVProtocol.h"
#include "comms/protocol/KS_TQProtocol.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_PowerCycleHandlers.h"
#include "services/CSingleton.h"
#include "services/KS_Log.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <cstdio>
#include <string>

namespace {

// The sleep periods of the first and the second power cycle, and the Ticks the system gets to
// answer after each beyond the first.
constexpr std::int32_t kFirstSleepSeconds = 5;
constexpr std::int32_t kSecondSleepSeconds = 1;
constexpr std::int32_t kPowerUpCountdown = 80;

void Notify(KS_CommsContext& context, std::uint32_t code, LParam argument = 0) {
    context.m_observers.Notify(code, argument);
}

// Ends the transfer under way as failed and leaves the rest of its blocks unread.
void EndTransferAsAborted(KS_CommsContext& context) {
    if (context.m_failureCode != 0) {
        Notify(context, context.m_failureCode);
        context.m_failureCode = 0;
        context.m_successCode = 0;
        context.m_startCode = 0;
    }
    // Background reads after the abort report no progress, and the next transfer its text.
    context.Protocol()->SetObserverList(nullptr);
    context.m_blockCache->StopScheduledTransfers();
}

std::unique_ptr<KS_CommsProtocolABC> PlainProtocol() {
    auto protocol = std::make_unique<KS_CommsProtocolABC>();
    protocol->ClearProtocol();
    return protocol;
}

} // namespace

std::atomic<bool> g_transferStatusPosted{false};

namespace {

// What a log-off did, as the log tells it: a protocol without a log-off command (TQ) answers
// success having sent none, so "answered" would claim an exchange that never was.
const char* LogoffOutcome(const KS_CommsProtocolABC& protocol, bool wasInProgramMode, bool done) {
    if (protocol.HasLogoffCommand()) {
        return done ? "answered" : "unanswered";
    }
    return done && wasInProgramMode
               ? "not sent: the protocol has no log-off; only the end of program mode was sent"
               : "not sent: the protocol has no log-off; nothing was sent";
}

// "module 0x0800"; before a log-on, when none is addressed yet, "the module".
std::string ModuleName(unsigned moduleId) {
    if (moduleId == 0) {
        return "the module";
    }
    char name[sizeof "module 0x0000"];
    std::snprintf(name, sizeof name, "module 0x%04X", moduleId & 0xFFFFU);
    return name;
}

// Logs the talking module off, and logs that: who asked, the module, why it may be logged on
// (or nothing) and what the log-off did.
bool LogOffAndLog(KS_CommsProtocolABC& protocol, const char* step, const char* why) {
    const std::string module = ModuleName(protocol.GetTalkingModule());
    const bool wasInProgramMode = protocol.programMode != 0;
    const bool done = protocol.Logoff();
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::I, "%s: log-off of %s%s %s\n", step, module.c_str(),
               why, LogoffOutcome(protocol, wasInProgramMode, done));
    return done;
}

// A restart that leaves a module logged on (a failed transfer, a module that went on answering
// or stayed busy in program mode) would keep the thread in LoggedOff for ever: a log-on attempt
// waits for a module that answers as logged off. The module the protocol talked to is logged
// off first (which also ends its program mode), as an exit does, so the next attempt finds it.
void LogOffTalkingModule(KS_CommsContext& context) {
    KS_CommsProtocolABC* protocol = context.Protocol();
    if (protocol == nullptr || context.ProtocolFamily() == KS_CommsContext::kNoFamily ||
        protocol->GetTalkingModule() == 0) {
        return;
    }
    const bool loggedOff = LogOffAndLog(*protocol, "RestartSTH", "");
    context.m_familyLeftLoggedOn =
        loggedOff ? KS_CommsContext::kNoFamily : context.ProtocolFamily();
}

// A transfer given its messages whose Transfer the restart overtook: the Transfer is dropped
// in LoggedOff, so its failure code is posted here or never, and whoever waits for the end of
// the transfer (a progress dialog) would wait for ever.
void FailScheduledTransfer(KS_CommsContext& context) {
    if (context.m_failureCode == 0) {
        return;
    }
    Notify(context, context.m_failureCode.exchange(0));
    context.m_successCode = 0;
    context.m_startCode = 0;
    if (context.m_blockCache != nullptr) {
        context.m_blockCache->StopScheduledTransfers();
    }
}

// The restart's log-off went unanswered (the line was silent, or the module busy): the module
// may answer again still logged on, and a log-on attempt would wait for it for ever. Each attempt
// with its family's settings logs it off first, until a log-off is answered.
void LogOffModuleLeftLoggedOn(KS_CommsContext& context, std::int32_t family) {
    if (context.m_familyLeftLoggedOn == KS_CommsContext::kNoFamily ||
        context.m_familyLeftLoggedOn != family ||
        !LogOffAndLog(*context.Protocol(), "AttemptLogonSTH", " (left logged on by the restart)")) {
        return;
    }
    context.m_familyLeftLoggedOn = KS_CommsContext::kNoFamily;
}

// The line was in other hands before this thread opened it: a plug-in or another program that
// lost the link before its log-off leaves the module logged on, and it answers no log-on attempt
// until it is logged off. A module that answers the logged-on poll is logged off here; one that
// answers nothing, or as logged off, is left as it is.
bool LogOffModuleLeftByAnother(KS_CommsContext& context) {
    KS_CommsProtocolABC& protocol = *context.Protocol();
    return context.m_lineWasElsewhere && protocol.TestLoggedOn() &&
           LogOffAndLog(protocol, "AttemptLogonSTH",
                        " (the line's last user may have left it logged on)");
}

// How many bytes the line has answered with so far.
std::uint32_t BytesHeard(const KS_CommsContext& context) {
    return context.Transport() != nullptr ? context.Transport()->BytesReceived() : 0;
}

} // namespace

KS_LogonSource::~KS_LogonSource() = default;

int KS_LogonSource::NumModules() {
    const KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    return database == nullptr ? 0 : database->NumModules();
}

bool KS_LogonSource::GetModuleID(int index, std::uint16_t& moduleId) {
    const KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    return database != nullptr && database->GetModuleID(index, moduleId);
}

std::unique_ptr<KS_CommsProtocolABC> KS_LogonSource::LoadSettings(std::uint16_t moduleId) {
    auto protocol = std::make_unique<KS_CommsProtocolABC>();
    return protocol->LoadProtocol(moduleId) ? std::move(protocol) : nullptr;
}

std::unique_ptr<KS_CommsProtocolABC> KS_LogonSource::MakeProtocol(std::uint16_t family) {
    if (family == eProtocolTQ) {
        return std::make_unique<KS_TQProtocol>();
    }
    if (family <= eProtocolSIM5) {
        return std::make_unique<KS_QVProtocol>();
    }
    return PlainProtocol();
}

void RestartSTH::Execute() {
    KS_CommsContext& context = Ctx();
    FailScheduledTransfer(context);
    Notify(context, eCommsNoSystem);
    context.PostStatus(KS_StatusText::kNoSystem, 0);
    if (context.m_blockCache == nullptr) {
        context.m_blockCache = std::make_unique<KS_BlockCache>();
    } else if (!context.m_blockCache->Keep()) {
        context.m_blockCache->Flush();
    }
    context.RestartModuleScan();
    LogOffTalkingModule(context);
    context.SetProtocol(PlainProtocol());
    context.Reply(eEventRestart);
}

AttemptLogonSTH::AttemptLogonSTH(std::int32_t from, std::int32_t event, std::int32_t to,
                                 KS_CommsContext* context, KS_LogonSource& source)
    : CommsTransition(from, event, to, context), m_source(source),
      m_moduleCount(static_cast<std::uint16_t>(source.NumModules())) {}

void AttemptLogonSTH::Execute() {
    KS_CommsContext& context = Ctx();
    std::uint16_t moduleId = 0;
    if (m_source.GetModuleID(m_moduleIndex, moduleId)) {
        const std::unique_ptr<KS_CommsProtocolABC> settings = m_source.LoadSettings(moduleId);
        if (settings != nullptr && settings->TryLogon()) {
            context.PostStatus(KS_StatusText::kScanningForMaster, moduleId);
            // The plain object a restart leaves reads as family 0 (its settings are zero), yet
            // it is no QV protocol: it is replaced like an object of another family.
            const std::uint16_t family = settings->GetProtocol();
            if (context.Protocol() == nullptr || context.ProtocolFamily() != family) {
                context.SetProtocol(m_source.MakeProtocol(family), family);
            }
            KS_CommsProtocolABC& protocol = *context.Protocol();
            // A protocol made for a test keeps its own settings when this finds none.
            if (!protocol.LoadProtocol(moduleId)) {
                protocol.protocolData = settings->protocolData;
            }
            protocol.SetCommsInterface(context.Transport());
            protocol.ResetHighSpeedComm();
            if (context.Transport() != nullptr) {
                context.Transport()->Configure(protocol.GetProtocolData());
            }
            LogOffModuleLeftLoggedOn(context, family);
            // Only a line that answered the logged-off poll can hold a module left logged on:
            // on a silent one, asking again would only make each attempt, and so the finding
            // of a chair switched on late, take longer.
            const std::uint32_t heardBefore = BytesHeard(context);
            if (protocol.TestLoggedOff() ||
                (BytesHeard(context) != heardBefore && LogOffModuleLeftByAnother(context) &&
                 protocol.TestLoggedOff())) {
                context.PostEvent(eEventStart);
            }
        }
    }
    ++m_moduleIndex;
    if (m_moduleIndex >= m_moduleCount) {
        m_moduleIndex = 0;
    }
}

void DelayStartSTH::Execute() {
    KS_CommsContext& context = Ctx();
    KS_CommsProtocolABC& protocol = *context.Protocol();
    if (!protocol.Logon()) {
        context.PostEvent(eEventRestart);
        return;
    }
    context.m_lineWasElsewhere = false;
    protocol.LoadProtocol(0);
    context.PostStatus(KS_StatusText::kFoundModule, protocol.GetTalkingModule());
    {
        std::lock_guard<std::mutex> guard(context.m_moduleLock);
        if (context.m_connectedModules == nullptr) {
            context.m_connectedModules = std::make_unique<MOD_TABLE>();
        }
        protocol.AddMasterModule(context.m_connectedModules.get());
        context.m_systemModules = std::make_unique<MOD_TABLE>(*context.m_connectedModules);
    }
    context.m_blockCache->SetProtocol(&protocol);
    Notify(context, eCommsLoggedOnMaster);
}

void DelaySTH::Execute() {
    KS_CommsContext& context = Ctx();
    const std::uint16_t talking = context.Protocol()->GetTalkingModule();
    m_progressText =
        KS_StatusText::DelayText(talking != 0, static_cast<std::uint32_t>(m_tickCount / 5));
    context.PostStatus(m_progressText, talking);
    ++m_tickCount;
    if (m_tickCount >= context.Protocol()->GetLogInDelay()) {
        context.PostEvent(m_nextEvent);
        m_tickCount = 0;
    }
}

void GetModulesSTH::Execute() {
    KS_CommsContext& context = Ctx();
    if (context.Protocol()->SwitchToHighSpeedComm()) {
        context.PostStatus(KS_StatusText::kFastMode, 0);
    }
    Notify(context, eCommsLogonComplete,
           reinterpret_cast<LParam>(context.KeepConnectedModulesForPosting()));
}

void MaintainLogonSTH::Execute() {
    KS_CommsContext& context = Ctx();
    KS_CommsProtocolABC& protocol = *context.Protocol();
    if (!protocol.TestLoggedOn()) {
        context.PostEvent(eEventRestart);
        return;
    }
    if (context.m_informationRead && !context.m_scanFinished) {
        if (!protocol.DoBackgroundWork(&context)) {
            Notify(context, eCommsScanFinished);
        }
        return;
    }
    context.PostStatus(KS_StatusText::kIdle, 0);
}

void TransferSTH::PostStartText() {
    KS_CommsContext& context = Ctx();
    switch (context.m_startCode) {
    case eCommsInfoReadStarted:
        context.PostStatus(KS_StatusText::kReadingInfo, context.Protocol()->GetTalkingModule());
        break;
    case eCommsProgramReadStarted:
        context.PostStatus(KS_StatusText::kReadingData, 0);
        break;
    case eCommsProgramWriteStarted:
        context.PostStatus(KS_StatusText::kWritingData, 0);
        break;
    default:
        context.PostStatus(KS_StatusText::kReadingInBackground, 0);
        break;
    }
    g_transferStatusPosted = true;
}

void TransferSTH::Execute() {
    KS_CommsContext& context = Ctx();
    if (!g_transferStatusPosted) {
        PostStartText();
    }
    if (context.m_startCode != 0) {
        context.ClearBlocksNotInSync();
        context.Protocol()->SetObserverList(&context.m_observers);
        Notify(context, context.m_startCode,
               static_cast<LParam>(context.m_blockCache->PendingByteCount()));
        context.m_startCode = 0;
    }
    bool pending = false;
    bool critical = false;
    KS_BlockKey block;
    if (context.m_blockCache->DoNextTransfer(pending, critical, &block)) {
        if (pending) {
            context.PostEvent(eEventTransfer);
        } else {
            Complete();
        }
        return;
    }
    Failed(critical, block);
}

void TransferSTH::Complete() {
    KS_CommsContext& context = Ctx();
    g_transferStatusPosted = false;
    const std::vector<KS_BlockKey> left = context.BlocksNotInSync();
    for (const KS_BlockKey& block : left) {
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::W,
                   "Transfer ended with block %08X of module 0x%04X (block %u, sub-block %u) "
                   "not in sync\n",
                   block.LogValue(), block.module, block.block, block.subBlock);
    }
    if (context.m_successCode != 0 && context.m_startCode == 0) {
        if (context.m_successCode == eCommsInfoReadDone) {
            context.m_informationRead = true;
        }
        context.Protocol()->SetObserverList(nullptr);
        Notify(context, context.m_successCode);
        context.m_failureCode = 0;
        context.m_successCode = 0;
    }
}

void TransferSTH::Failed(bool critical, const KS_BlockKey& block) {
    KS_CommsContext& context = Ctx();
    KS_CommsProtocolABC& protocol = *context.Protocol();
    g_transferStatusPosted = false;
    if (AbortRequested) {
        // The block was cut short by an abort or a suspension, whose event follows. Going on
        // with the next block would end the transfer as done with blocks nobody read.
        EndTransferAsAborted(context);
        return;
    }
    if (critical || !protocol.TestLoggedOn()) {
        context.PostStatus(KS_StatusText::kCriticalTransferFailed, 0);
        if (context.m_failureCode != 0) {
            protocol.SetObserverList(nullptr);
            Notify(context, context.m_failureCode);
            context.m_failureCode = 0;
            context.m_successCode = 0;
        }
        context.m_blockCache->StopScheduledTransfers();
        protocol.SetTalkingModule(0, kAddressingTries);
        context.PostEvent(eEventRestart);
    } else {
        context.AddBlockNotInSync(block);
        context.PostEvent(eEventTransfer);
    }
}

void AbortTransfersSTH::Execute() {
    KS_CommsContext& context = Ctx();
    context.PostStatus(KS_StatusText::kTransferAborted, 0);
    EndTransferAsAborted(context);
    g_transferStatusPosted = false;
    context.Protocol()->SetTalkingModule(0, kAddressingTries);
    context.Reply(eEventAbort);
}

void EraseEventsSTH::Execute() {
    KS_CommsContext& context = Ctx();
    KS_CommsProtocolABC& protocol = *context.Protocol();
    const std::uint16_t talking = protocol.GetTalkingModule();
    MOD_TABLE system;
    {
        std::lock_guard<std::mutex> guard(context.m_moduleLock);
        if (context.m_systemModules != nullptr) {
            system = *context.m_systemModules;
        }
    }
    bool erased = true;
    for (const auto& [moduleId, info] : system) {
        context.PostStatus(KS_StatusText::kEraseHistory, moduleId);
        if (!protocol.SetTalkingModule(moduleId, kAddressingTries) || !protocol.EraseEventLog()) {
            erased = false;
            break;
        }
    }
    protocol.SetTalkingModule(talking, kAddressingTries);
    Notify(context, erased ? eCommsEventLogsErased : eCommsEventLogEraseFailed);
}

void MessageSTH::Execute() {
    Ctx().Reply(m_replyCode);
}

void ExitThreadSTH::Execute() {
    KS_CommsContext& context = Ctx();
    if (KS_CommsProtocolABC* protocol = context.Protocol()) {
        protocol->TestLoggedOff();
        protocol->Logoff();
    }
    Notify(context, eCommsStopped);
    if (context.m_blockCache != nullptr) {
        context.m_blockCache->Flush();
    }
    context.EndModuleScan();
    context.SetProtocol(nullptr);
    context.Reply(eEventExit);
    context.PostStatus(KS_StatusText::kCommsStopped, 0);
}

std::vector<std::unique_ptr<CommsTransition>> BuildCommsTransitions(KS_CommsContext& context,
                                                                    KS_LogonSource& source) {
    std::vector<std::unique_ptr<CommsTransition>> rows;
    KS_CommsContext* c = &context;
    auto add = [&rows](std::unique_ptr<CommsTransition> row) { rows.push_back(std::move(row)); };
    auto nothing = [c](std::int32_t from, std::int32_t event, std::int32_t to) {
        return std::make_unique<DoNothingSTH>(from, event, to, c);
    };
    auto restart = [c](std::int32_t from, std::int32_t event) {
        return std::make_unique<RestartSTH>(from, event, eStateLoggedOff, c);
    };
    add(restart(eStateStart, eEventTick));       // 1
    add(restart(eStateLoggedOn, eEventRestart)); // 2
    add(std::make_unique<AttemptLogonSTH>(eStateLoggedOff, eEventTick, eStateLoggedOff, c,
                                          source));                                          // 3
    add(std::make_unique<MaintainLogonSTH>(eStateLoggedOn, eEventTick, eStateLoggedOn, c));  // 4
    add(std::make_unique<DelayStartSTH>(eStateLoggedOff, eEventStart, eStateLogOnDelay, c)); // 5
    add(std::make_unique<DelaySTH>(eStateLogOnDelay, eEventTick, eStateLogOnDelay, c,
                                   eEventGetModules)); // 6
    add(restart(eStateLogOnDelay, eEventRestart));     // 7
    add(std::make_unique<GetModulesSTH>(eStateLogOnDelay, eEventGetModules, eStateLoggedOn,
                                        c)); // 8
    // 9-24: the power-cycle sequence.
    auto sleep = [c](std::int32_t from, std::int32_t event, std::int32_t to) {
        return std::make_unique<PowerCycleSleepSTH>(from, event, to, c);
    };
    auto countdown = [c](std::int32_t state, std::int32_t seconds) {
        return std::make_unique<MaintainPowerCycleSTH>(state, eEventTick, state, c, seconds);
    };
    auto powerDown = [c](std::int32_t from, std::int32_t to) {
        return std::make_unique<PowerDownSTH>(from, eEventPowerDown, to, c);
    };
    auto delay = [c](std::int32_t state) {
        return std::make_unique<DelaySTH>(state, eEventTick, state, c, eEventPowerCycle);
    };
    auto relogon = [c](std::int32_t from, std::int32_t to) {
        return std::make_unique<PowerCycleRelogonSTH>(from, eEventPowerCycle, to, c);
    };
    auto waitForPowerUp = [c](std::int32_t state) {
        return std::make_unique<WaitForPowerUpSTH>(state, eEventTick, state, c, kPowerUpCountdown);
    };
    add(sleep(eStateLoggedOn, eEventPowerCycle, eStatePowerCycle1));                // 9
    add(sleep(eStateLoggedOn, eEventFastPowerCycle, eStatePowerCycle2));            // 10
    add(countdown(eStatePowerCycle1, kFirstSleepSeconds));                          // 11
    add(powerDown(eStatePowerCycle1, eStatePowerCycleDelay1));                      // 12
    add(delay(eStatePowerCycleDelay1));                                             // 13
    add(nothing(eStatePowerCycleDelay1, eEventPowerCycle, eStatePowerCycleDelay2)); // 14
    add(delay(eStatePowerCycleDelay2));                                             // 15
    add(relogon(eStatePowerCycleDelay2, eStatePowerCycleUp1));                      // 16
    add(waitForPowerUp(eStatePowerCycleUp1));                                       // 17
    add(sleep(eStatePowerCycleUp1, eEventStart, eStatePowerCycle2));                // 18
    add(countdown(eStatePowerCycle2, kSecondSleepSeconds));                         // 19
    add(powerDown(eStatePowerCycle2, eStatePowerCycleDelay3));                      // 20
    add(delay(eStatePowerCycleDelay3));                                             // 21
    add(relogon(eStatePowerCycleDelay3, eStatePowerCycleUp2));                      // 22
    add(waitForPowerUp(eStatePowerCycleUp2));                                       // 23
    add(std::make_unique<PowerCycleCompletedSTH>(eStatePowerCycleUp2, eEventStart, eStateLoggedOn,
                                                 c)); // 24
    const std::int32_t powerCycleStates[] = {
        eStatePowerCycle1, eStatePowerCycleDelay1, eStatePowerCycleDelay2, eStatePowerCycleUp1,
        eStatePowerCycle2, eStatePowerCycleDelay3, eStatePowerCycleUp2};
    for (const std::int32_t state : powerCycleStates) { // 25-31
        add(restart(state, eEventRestart));
    }
    for (const std::int32_t state : powerCycleStates) { // 32-38
        add(restart(state, eEventAbort));
    }
    add(std::make_unique<MessageSTH>(eStateLoggedOn, eEventSuspend, eStateSuspended, c,
                                     eEventSuspend)); // 39
    add(std::make_unique<MessageSTH>(eStateSuspended, eEventEnable, eStateLoggedOn, c,
                                     eEventEnable));                                          // 40
    add(std::make_unique<AbortTransfersSTH>(eStateLoggedOn, eEventAbort, eStateLoggedOn, c)); // 41
    add(std::make_unique<TransferSTH>(eStateLoggedOn, eEventTransfer, eStateLoggedOn, c));    // 42
    add(std::make_unique<ExitThreadSTH>(eStateStart, eEventExit, eStateExitThread, c));       // 43
    add(std::make_unique<EraseEventsSTH>(eStateLoggedOn, eEventErase, eStateLoggedOn, c));    // 44
    return rows;
}
