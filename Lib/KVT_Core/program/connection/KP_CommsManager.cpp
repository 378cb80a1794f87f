/*
 * Turns the comms thread's notifications into a chain of reads that ends with a known connected
 * system, and runs program reads over the same thread. Information and program reads take two
 * passes: an eInputPreload transfer schedules the blocks on the thread, and once the thread posts
 * its end, an eInput transfer copies them into a KP_Program. A log-on thus runs ReadPreInfo,
 * CheckSerialNumber, ReadInfo and PostReadInfo in that order. StartTransfer suspends the thread
 * and EndTransfer lets it go on, so a start that succeeded must be followed by an end on every
 * path. PostReadInfo sets m_systemValid, which program reads and the event log erase require, and
 * ClearInfo takes it back.
 */
#include "program/connection/KP_CommsManager.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_CommsThread.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_DataParam.h"
#include "program/KP_Program.h"
#include "program/KP_ProgramIO.h"
#include "program/methods/KP_ModuleConversion.h"
#include "services/KP_CommsLogStream.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

namespace {

constexpr const char* kLogSource = "Lib/KVT_Core/KP_CommsManager";
constexpr const char* kSerialNumberName = "PublicSerialNumber";
// The longest serial number a master module's data parameter holds.
constexpr std::uint32_t kSerialNumberBytes = 30;
// Stands for "no version": a root block reporting it makes PostReadInfo fall back to the module's
// own version, and the version words after the first are filled with it.
constexpr std::uint16_t kUnknownVersion = 0xFFFF;
// The compatible types of a module the information read describes: no other type.
constexpr std::uint16_t kOwnTypeOnly = 255;

// Logs the first version word alone, in hexadecimal: module 0x12 with version 4 gives
// "ModID=0x0012 Ver=0x4".
void LogModuleInfo(const std::map<std::uint16_t, MOD_INFO>& modules) {
    for (const auto& [moduleId, info] : modules) {
        KS_LOG_MSG(kLogSource, KS_LogType::I, "   ModID=0x%04X Ver=0x%X Type=%d\n",
                   static_cast<unsigned>(moduleId), static_cast<unsigned>(info.versions[0]),
                   static_cast<int>(info.type));
    }
}

// Falls back to the standard mode when there is no security service, when it gives no modes, or
// when the position lies outside the list: position 3 in a list of three modes gives
// UIMODE_STANDARD.
eUIMODE CurrentUiMode() {
    const KS_Security* security = CSingleton<KS_Security>::Instance();
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = 0;
    if (security == nullptr || !security->GetUiModes(&modes, position) || position < 0 ||
        static_cast<std::size_t>(position) >= modes.size()) {
        return UIMODE_STANDARD;
    }
    return modes[static_cast<std::size_t>(position)].mode;
}

// Sixteen bytes hold any int: three letters, at most eleven characters for the number with its
// sign, and the terminator make fifteen.
std::string ComPortName(int port) {
    char name[16];
    std::snprintf(name, sizeof(name), "COM%d", port);
    return name;
}

} // namespace

// The connected system starts as an empty program, not as null, so that questions such as
// NumConnectedModules need no null test before the first log-on.
KP_CommsManager::KP_CommsManager()
    : m_connectedSystem(std::make_unique<KP_Program>()),
      m_commsThread(std::make_unique<KS_CommsThread>()) {}

KP_CommsManager::KP_CommsManager(std::shared_ptr<KS_LogonSource> logonSource)
    : m_connectedSystem(std::make_unique<KP_Program>()),
      m_commsThread(std::make_unique<KS_CommsThread>(std::move(logonSource))) {}

// The thread goes first: it may still be working on the connected system's blocks.
KP_CommsManager::~KP_CommsManager() {
    m_commsThread.reset();
    m_connectedSystem.reset();
    m_programBeingRead.reset();
}

// --- Ports

bool KP_CommsManager::GetPortList(std::vector<std::string>* ports) {
    if (ports == nullptr) {
        return false;
    }
    const eUIMODE mode = CurrentUiMode();
    // SetCommPort looks names up in this table, so a port that has gone since the previous scan is
    // no longer accepted after this.
    m_portTable.clear();
    // Counting starts at 1 because 0 is kNoPort.
    for (int port = 1; port <= KS_CommsThread::kLastSerialPort; ++port) {
        if (m_commsThread->TestPort(port)) {
            m_portTable.emplace(ComPortName(port), port);
        }
    }
    if (mode == UIMODE_ENGINEERING) {
        m_portTable.emplace(kEmulatorPortName, kEmulatorPort);
    }
    // In the other modes "no port" is offered just when nothing else is: with COM3 usable the list
    // holds COM3 alone, and with no usable port it holds "--------", so the list is not left
    // empty.
    if (mode == UIMODE_ENGINEERING || mode == UIMODE_ADVANCED || m_portTable.empty()) {
        m_portTable.emplace(kNoPortName, kNoPort);
    }
    // The map yields its names in text order, not by number: "--------", COM1, COM10, COM2, SIM.
    for (const auto& entry : m_portTable) {
        ports->push_back(entry.first);
    }
    return true;
}

bool KP_CommsManager::SetCommPort(const std::string& portName) {
    // Tested before the table lookup, so communication can be switched off even when the last scan
    // did not offer this name or no scan has been made.
    if (portName == kNoPortName) {
        CloseCommPort();
        return true;
    }
    const auto entry = m_portTable.find(portName);
    if (entry == m_portTable.end()) {
        return false;
    }
    std::uint32_t current = 0;
    // Choosing the port already in use leaves the thread running; a restart would drop the link
    // and force a new log-on.
    if (m_commsThread->GetPort(current) && static_cast<int>(current) == entry->second) {
        return true;
    }
    // The old link must end before the next port is started, and the messages set for its transfer
    // go with it, so they cannot announce the end of a transfer on the new port.
    m_commsThread->Stop();
    m_commsThread->ClearTransferMessages();
    // The GUI goes on as with communication off: the technician picks another port.
    if (!m_commsThread->Start(entry->second)) {
        KS_LOG_MSG(kLogSource, KS_LogType::W,
                   "CommsManager::SetCommPort() - %s did not open, communication is off: %s\n",
                   portName.c_str(), m_commsThread->StartFailure().c_str());
    }
    return true;
}

void KP_CommsManager::CloseCommPort() {
    // The thread stops before ClearInfo replaces the connected system, since it may still be
    // working on that program's blocks.
    m_commsThread->Stop();
    ClearInfo();
    m_commsThread->ClearTransferMessages();
}

// --- Observers, status window, logs

void KP_CommsManager::RegisterCommsObserver(WindowHandle window, MessageId message) {
    // While the system is not yet valid the running transfer is left alone: it may be one of the
    // information reads whose end message carries the log-on to its next step.
    if (m_systemValid) {
        m_commsThread->Abort();
    }
    // The thread may have logged on before this window watched it, even before the first
    // window did: the window is handed the log-on then, or nobody would ever read the system.
    m_commsThread->AddObserver(window, message);
}

void KP_CommsManager::UnregisterCommsObserver(WindowHandle window) {
    m_commsThread->RemoveObserver(window);
}

void KP_CommsManager::RegisterCommsStatusWindow(WindowHandle window, MessageId message) {
    m_commsThread->Context().SetStatusWindow(window, message);
}

void KP_CommsManager::UnregisterCommsStatusWindow() {
    m_commsThread->Context().SetStatusWindow(kNoWindow, 0);
}

void KP_CommsManager::OpenLogFiles(std::string folder) {
    KP_CommsLogStream::CommsLog().Open(folder + "/" + kCommsLogFileName);
    KP_CommsLogStream::PortLog().Open(folder + "/" + kPortLogFileName);
    KP_CommsLogStream::CacheLog().Open(folder + "/" + kCacheLogFileName);
}

// --- Questions about the link

void KP_CommsManager::Abort() {
    if (m_systemValid) {
        m_commsThread->Abort();
    }
}

// Read tests m_systemValid and not this flag, so a true answer does not by itself mean that a read
// will start.
bool KP_CommsManager::CanRead() const {
    return m_commsThread->Context().m_informationRead;
}

bool KP_CommsManager::CanDiag() const {
    return m_commsThread->Context().m_scanFinished;
}

bool KP_CommsManager::CanSave() const {
    return m_commsThread->Context().m_programModulesScanned;
}

int KP_CommsManager::NumConnectedModules() const {
    return m_connectedSystem->NumModules();
}

// On false the caller's string is left as it was.
bool KP_CommsManager::GetConnectedSystemName(std::string& name) const {
    if (!m_systemValid) {
        return false;
    }
    m_connectedSystem->GetName(name);
    return true;
}

void KP_CommsManager::IncludeTPNStringsInTransfers(bool include) {
    // Read and PostRead both test this flag, so it must not change while a read is running:
    // switched on in between, PostRead would copy TPN blocks that Read had not scheduled.
    m_includeTPNStrings = include;
}

// --- Notifications

void KP_CommsManager::OnCommsMessage(unsigned int code, long lParam) {
    // Codes without a case here are ignored. The parameter is a pointer for eCommsLogonComplete
    // alone; the other cases do not look at it.
    switch (code) {
    case eCommsLogonComplete:
        ReadPreInfo(reinterpret_cast<const ModuleInfoMap*>(lParam));
        break;
    case eCommsNoSystem:
        OnNoSystem();
        break;
    case eCommsScanFinished:
        ReadBackgroundWhenScanned();
        break;
    case eCommsPreInfoReadDone:
        // Must come before ReadInfo, because it may empty the block cache: done afterwards, that
        // would throw away information blocks already read. ReadInfo runs whatever the check
        // found.
        CheckSerialNumber();
        ReadInfo();
        break;
    case eCommsInfoReadDone:
        PostReadInfo();
        break;
    case eCommsInfoReadFailed:
        ClearInfo();
        break;
    case eCommsProgramReadDone:
        // PostRead ends its own transfer before it returns, so the background read that follows
        // can start one of its own.
        PostRead();
        ReadBackgroundWhenScanned();
        break;
    case eCommsProgramReadFailed:
        PostReadFailed();
        ReadBackgroundWhenScanned();
        break;
    case eCommsProgramWriteDone:
        TakeBlocksNotInSync();
        // The written modules may report other information now, so it is copied again; without a
        // valid result no background read is started.
        if (PostReadInfo()) {
            ReadBackgroundWhenScanned();
        }
        break;
    case eCommsProgramWriteFailed:
        ReadBackgroundWhenScanned();
        break;
    case eCommsProgramWriteDonePowerCycleNext:
        // A power cycle may follow, so no new read is started here.
        TakeBlocksNotInSync();
        break;
    default:
        break;
    }
}

void KP_CommsManager::OnNoSystem() {
    // The cache is dealt with before ClearInfo, which discards the very modules whose keep marks
    // decide what is dropped. A false answer means that no module lacked its mark, and then the
    // items that are not persistent go.
    if (!ClearProgramCache(eCacheUnlessAllKept)) {
        m_commsThread->ClearBlockCache(false);
    }
    ClearInfo();
}

void KP_CommsManager::TakeBlocksNotInSync() {
    m_blocksNotInSync = m_commsThread->Context().BlocksNotInSync();
    for (const KS_BlockKey& block : m_blocksNotInSync) {
        KS_LOG_MSG(kLogSource, KS_LogType::W,
                   "CommsManager - block not in sync: ModID=0x%04X Block=%u SubBlock=%u\n",
                   static_cast<unsigned>(block.module), static_cast<unsigned>(block.block),
                   static_cast<unsigned>(block.subBlock));
    }
}

void KP_CommsManager::ReadBackgroundWhenScanned() {
    // Called at the end of the scan and after reads and writes, so whichever comes last starts the
    // background read: a transfer ending before the scan is skipped here, and the scan's own
    // notification makes up for it.
    if (CanDiag()) {
        ReadBackground();
    }
}

bool KP_CommsManager::ClearProgramCache(CacheAction action) {
    switch (action) {
    case eCacheNonPersistent:
        m_commsThread->ClearBlockCache(false);
        return true;
    case eCacheUnlessAllKept:
        // One module without the mark is enough to drop everything: with marks set, set and clear,
        // the third module empties the cache and the answer is true. With all three set, or with
        // no modules at all, nothing is dropped and the answer is false.
        for (int index = 0; index < m_connectedSystem->NumModules(); ++index) {
            KM_Module* module = nullptr;
            if (m_connectedSystem->GetModulePtr(index, module) && !module->HasKeepMark()) {
                m_commsThread->ClearBlockCache(true);
                return true;
            }
        }
        return false;
    case eCacheAll:
        m_commsThread->ClearBlockCache(true);
        return true;
    }
    // Reached just for a value outside the enumeration; nothing is dropped then.
    return true;
}

// --- The connected system

void KP_CommsManager::ClearInfo() {
    // The program is replaced, not emptied, so pointers to its modules are invalid after this
    // call. The serial number is kept on purpose: CheckSerialNumber compares it at the next log-on
    // to tell whether the same system has come back.
    m_connectedSystem = std::make_unique<KP_Program>();
    m_systemValid = false;
    m_connectedModuleInfo.clear();
    m_programModuleInfo.clear();
    m_connectedModuleSet.clear();
    m_readOkay = false;
}

bool KP_CommsManager::ReadPreInfo(const ModuleInfoMap* foundModules) {
    // The previous system is forgotten first, or its modules would mix with those of this log-on.
    // A null map counts as a log-on that found no modules.
    ClearInfo();
    // The copy comes first: the map is the comms context's to free once handed back.
    const ModuleInfoMap found = foundModules != nullptr ? *foundModules : ModuleInfoMap();
    m_commsThread->Context().PostedModulesTaken(foundModules);
    KS_LOG_MSG(kLogSource, KS_LogType::I,
               "CommsManager::ReadPreInfo() Connected System MOD_INFO_MAP:\n");
    LogModuleInfo(found);
    KP_ErrorInfoScope frame("KP_CommsManager::ReadPreInfo");
    for (const auto& [moduleId, info] : found) {
        m_connectedModuleSet.insert(moduleId);
        m_connectedModuleInfo.emplace(moduleId, info);
    }
    // The modules must exist before the read below, which fills the program's modules. They stay
    // untyped here; CheckSerialNumber has them typed once their first blocks have been copied.
    if (!KP_ProgramMethods::CreateUntypedModules(m_connectedSystem.get(), m_connectedModuleInfo,
                                                 true)) {
        KS_LOG_MSG(kLogSource, KS_LogType::I,
                   "CommsManager::ReadPreInfo() - Can't add untyped modules\n");
        return false;
    }
    bool read = false;
    // The program is read only while the thread is suspended: a transfer that did not start
    // would race the running thread on the block cache.
    if (m_commsThread->StartTransfer(KS_TransferIF::eInputPreload)) {
        // Set while the thread is suspended, so the transfer cannot end before its messages are in
        // place. The done message leads to CheckSerialNumber, the failed one to ClearInfo.
        m_commsThread->SetTransferMessages(eCommsInfoReadStarted, eCommsPreInfoReadDone,
                                           eCommsInfoReadFailed);
        read = KP_ProgramIO::InputProgram(m_connectedSystem.get(), m_commsThread.get(),
                                          m_connectedModuleSet, TRANSFER_CLASS_PRE_INFO,
                                          {.extractSystemBackup = false, .typeModules = false});
        // Needed even when scheduling failed, as the thread would otherwise stay suspended.
        m_commsThread->EndTransfer();
    }
    if (!read) {
        KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::ReadPreInfo() - failed\n");
        return false;
    }
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::ReadPreInfo() - succeeded\n");
    frame.SetSuccess();
    return true;
}

// Copies the blocks ReadPreInfo had scheduled and decides whether the block cache still belongs to
// this system. It can be kept just when the master has a serial number parameter and the number
// matches the one stored at an earlier log-on.
void KP_CommsManager::CheckSerialNumber() {
    std::uint16_t masterId = 0;
    KM_Module* master = nullptr;
    if (m_commsThread->GetMasterModule(masterId)) {
        m_connectedSystem->GetModulePtrByModID(masterId, &master);
    }
    KM_ItemABC* item = master != nullptr ? master->FindPublicItem(kSerialNumberName) : nullptr;
    m_commsThread->Context().m_blockCache->SetKeep(item != nullptr);

    bool copied = false;
    if (m_commsThread->StartTransfer(KS_TransferIF::eInput)) {
        // An empty ID list suffices: the program already holds the modules ReadPreInfo created,
        // and those are read as well.
        KP_ProgramIO::InputProgram(m_connectedSystem.get(), m_commsThread.get(), {},
                                   TRANSFER_CLASS_PRE_INFO,
                                   {.extractSystemBackup = false, .typeModules = true});
        m_commsThread->EndTransfer();
        copied = true;
    } else {
        KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::CheckSerialNumber() - failed (1)\n");
    }

    // Without a serial number nothing ties the cache to this system, so it is emptied, and the
    // stored number is cleared so that it is not compared with a later one.
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_DATA_PARAM) {
        m_serialNumber.clear();
        m_commsThread->ClearBlockCache(true);
        return;
    }
    std::uint8_t bytes[kSerialNumberBytes];
    std::uint32_t size = 0;
    PARAM_CHANGE_INDICATOR indicator{};
    // Without the copy the parameter holds no number read from this system.
    if (!copied ||
        !static_cast<KM_DataParam*>(item)->GetData(bytes, sizeof(bytes), size, indicator)) {
        m_commsThread->ClearBlockCache(true);
        return;
    }
    // The buffer is not initialised, so just the bytes GetData reported may be compared.
    const std::vector<std::uint8_t> serialNumber(bytes, bytes + size);
    // The same master as before, so its cached blocks remain usable. On the first log-on the
    // stored number is still empty, so a number that is not empty counts as a change and the cache
    // is dropped.
    if (serialNumber == m_serialNumber) {
        return;
    }
    m_serialNumber = serialNumber;
    m_commsThread->ClearBlockCache(true);
}

// Schedules the information blocks for the modules ReadPreInfo created. It neither clears nor adds
// modules beforehand, so it depends on the earlier steps of the log-on; its done message leads to
// PostReadInfo, which copies the blocks.
bool KP_CommsManager::ReadInfo() {
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::ReadInfo():\n");
    KP_ErrorInfoScope frame("KP_CommsManager::ReadInfo");
    bool read = false;
    if (m_commsThread->StartTransfer(KS_TransferIF::eInputPreload)) {
        m_commsThread->SetTransferMessages(eCommsInfoReadStarted, eCommsInfoReadDone,
                                           eCommsInfoReadFailed);
        read = KP_ProgramIO::InputProgram(m_connectedSystem.get(), m_commsThread.get(),
                                          m_connectedModuleSet, TRANSFER_CLASS_INFO,
                                          {.extractSystemBackup = false, .typeModules = false});
        m_commsThread->EndTransfer();
    }
    if (!read) {
        KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::ReadInfo() - failed\n");
        return false;
    }
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::ReadInfo() - succeeded\n");
    frame.SetSuccess();
    return true;
}

bool KP_CommsManager::PostReadInfo() {
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::PostReadInfo():\n");
    KP_ErrorInfoScope frame("KP_CommsManager::PostReadInfo");
    if (!m_commsThread->StartTransfer(KS_TransferIF::eInput)) {
        KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::PostReadInfo() - failed (1)\n");
        return false;
    }
    // Whatever the copy found is judged below, module by module.
    KP_ProgramIO::InputProgram(m_connectedSystem.get(), m_commsThread.get(), {},
                               TRANSFER_CLASS_INFO,
                               {.extractSystemBackup = true, .typeModules = true});
    m_commsThread->EndTransfer();

    // One found module present in the connected system is enough to make it valid. If the log-on
    // found three modules and the program holds two, the system is valid and two are described;
    // the third is skipped.
    for (const auto& entry : m_connectedModuleInfo) {
        KM_Module* module = nullptr;
        if (!m_connectedSystem->GetModulePtrByModID(entry.first, &module)) {
            continue;
        }
        m_systemValid = true;
        MOD_INFO info;
        const std::uint16_t rootVersion = module->GetRootBlockVersion();
        // The root block's version takes precedence: root 7 and module 5 give 7, while root 0xFFFF
        // and module 5 give 5.
        info.versions[0] = rootVersion != kUnknownVersion ? rootVersion : module->GetVersion();
        std::fill(std::next(std::begin(info.versions)), std::end(info.versions), kUnknownVersion);
        info.type = module->GetType();
        AddToRangeList(&info.compatibleTypes, {kOwnTypeOnly, kOwnTypeOnly});
        m_programModuleInfo.emplace(entry.first, info);
    }
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::PostReadInfo() Program MOD_INFO_MAP:\n");
    LogModuleInfo(m_programModuleInfo);
    m_connectedSystem->SetValidLinkage(true);
    if (!m_systemValid) {
        KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::PostReadInfo() - failed (2)\n");
        return false;
    }
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::PostReadInfo() - succeeded\n");
    frame.SetSuccess();
    return true;
}

void KP_CommsManager::ReadBackground() {
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::ReadBackground():\n");
    // Another transfer is still under way (the scan can end after a read was started). Starting
    // a transfer suspends the thread, which cuts the running one short, and taking its messages
    // would leave it ending unannounced. The end of a read or a write brings the background read
    // round again.
    if (m_commsThread->TransferEndPending()) {
        KS_LOG_MSG(kLogSource, KS_LogType::I,
                   "CommsManager::ReadBackground() - a transfer is under way\n");
        return;
    }
    if (!m_commsThread->StartTransfer(KS_TransferIF::eInputPreload)) {
        KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::ReadBackground() - failed\n");
        return;
    }
    // This read ends unannounced, because no copying pass follows it; messages left from an
    // earlier read would make OnCommsMessage run PostRead or PostReadInfo for it.
    m_commsThread->ClearTransferMessages();
    const bool read = KP_ProgramIO::InputProgram(
        m_connectedSystem.get(), m_commsThread.get(), m_connectedModuleSet,
        TRANSFER_CLASS_BACKGROUND, {.extractSystemBackup = false, .typeModules = true});
    m_commsThread->EndTransfer();
    KS_LOG_MSG(kLogSource, KS_LogType::I,
               read ? "CommsManager::ReadBackground() - succeeded\n"
                    : "CommsManager::ReadBackground() - failed\n");
}

// --- Program reads

bool KP_CommsManager::Read(std::shared_ptr<KP_Program>& program, TRANSFER_CLASS transferClass) {
    ClearLastError();
    KP_ErrorInfoScope frame("KP_CommsManager::Read");
    if (!m_systemValid) {
        frame.AddText("Connected System Has Invalid Data (Might be unsupported module version)",
                      "");
        return FALSEerror(eERROR_SYSTEM_NOT_SUPPORTED);
    }
    // The read ends later, in a notification that carries neither program nor class, so both are
    // kept for PostRead. Sharing ownership keeps the program alive until then.
    m_programBeingRead = program;
    m_readClass = transferClass;
    m_blocksNotInSync.clear();
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::Read():\n");
    if (!m_commsThread->StartTransfer(KS_TransferIF::eInputPreload)) {
        // PostReadFailed records an error of its own, so it runs before the return that reports
        // why the read could not start.
        PostReadFailed();
        KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::Read() - failed\n");
        return FALSEerror(eERROR_READ_CANNOT_START);
    }
    // Diagnostics read the modules as the log-on found them; a program the live ones.
    KS_CommsContext& context = m_commsThread->Context();
    // The table must be chosen before CurrentModulesSnapshot is taken below, as the snapshot
    // follows the choice. A TRANSFER_CLASS_PROG read uses the modules as PostReadInfo described
    // them instead.
    context.SetCurrentModuleTable(transferClass == TRANSFER_CLASS_DIAG
                                      ? KS_ModuleTable::eSystemModules
                                      : KS_ModuleTable::eConnectedModules);
    const ModuleInfoMap modules = transferClass == TRANSFER_CLASS_PROG
                                      ? m_programModuleInfo
                                      : context.CurrentModulesSnapshot();
    if (!KP_ProgramMethods::CreateUntypedModules(program.get(), modules, true)) {
        m_commsThread->EndTransfer();
        return FALSEerror(eERROR_GENERAL);
    }
    m_commsThread->SetTransferMessages(eCommsProgramReadStarted, eCommsProgramReadDone,
                                       eCommsProgramReadFailed);
    bool scheduled =
        KP_ProgramIO::InputProgram(program.get(), m_commsThread.get(), {}, transferClass,
                                   {.extractSystemBackup = false, .typeModules = false});
    // Scheduled within the same suspended transfer, so one done message covers both sets of lists.
    if (scheduled && m_includeTPNStrings && transferClass == TRANSFER_CLASS_PROG) {
        scheduled = KP_ProgramIO::InputProgram(
            program.get(), m_commsThread.get(), m_connectedModuleSet, TRANSFER_CLASS_TPN,
            {.extractSystemBackup = false, .typeModules = false});
    }
    m_commsThread->EndTransfer();
    if (!scheduled) {
        PostReadFailed();
        KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::Read() - failed\n");
        return FALSEerror(eERROR_READ_CANNOT_START);
    }
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::Read() - succeeded\n");
    frame.SetSuccess();
    // True means that the read was scheduled; whether the blocks arrived shows in ReadOkay after
    // PostRead.
    return true;
}

void KP_CommsManager::PostRead() {
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::PostRead():\n");
    m_readOkay = false;
    // The null test comes first, so no transfer is started when a failed read has already let go
    // of the program.
    const bool copying =
        m_programBeingRead != nullptr && m_commsThread->StartTransfer(KS_TransferIF::eInput);
    if (copying) {
        KP_Program* program = m_programBeingRead.get();
        // The class must be the one Read scheduled, because this pass copies what that one
        // fetched. The master's system backup is taken in for TRANSFER_CLASS_PROG alone.
        m_readOkay = KP_ProgramIO::InputProgram(
            program, m_commsThread.get(), {}, m_readClass,
            {.extractSystemBackup = m_readClass == TRANSFER_CLASS_PROG, .typeModules = true});
        if (m_readOkay && m_includeTPNStrings && m_readClass == TRANSFER_CLASS_PROG) {
            m_readOkay = KP_ProgramIO::InputProgram(
                program, m_commsThread.get(), m_connectedModuleSet, TRANSFER_CLASS_TPN,
                {.extractSystemBackup = false, .typeModules = false});
        }
    }
    // Taken while the thread is still suspended: with the blocks the transfer skipped come
    // those the copy found in neither the cache nor the master's backup, and nothing of the
    // reads the thread goes on with once it runs again.
    TakeBlocksNotInSync();
    // Ended just when it was started: m_readOkay cannot tell, since it is also false when the copy
    // itself failed.
    if (copying) {
        m_commsThread->EndTransfer();
    }
    if (m_readOkay) {
        KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::PostRead() - succeeded\n");
        return;
    }
    KS_LOG_MSG(kLogSource, KS_LogType::I, "CommsManager::PostRead() - failed\n");
    PostReadFailed();
}

void KP_CommsManager::PostReadFailed() {
    // Lets go of the manager's share alone; a caller still holding its own pointer keeps the
    // program, with whatever was filled in so far.
    m_programBeingRead.reset();
    m_readOkay = false;
    SetLastError(eERROR_CANNOT_INTERPRET);
}

bool KP_CommsManager::EraseEventLog() {
    ClearLastError();
    KP_ErrorInfoScope frame("KP_CommsManager::EraseEventLog");
    if (!m_systemValid) {
        return FALSEerror(eERROR_SYSTEM_NOT_SUPPORTED);
    }
    // That system's controller cannot erase its event logs.
    constexpr std::uint16_t kOldEventLogModule = 0xFF21;
    constexpr std::uint16_t kFirstErasableVersion = 4;
    const auto oldModule = m_connectedModuleInfo.find(kOldEventLogModule);
    // A system without this module passes, as does one with version 4 or later; version 3 is
    // refused before the thread is asked.
    if (oldModule != m_connectedModuleInfo.end() &&
        oldModule->second.versions[0] < kFirstErasableVersion) {
        return FALSEerror(eERROR_ERASE_NOT_SUPPORTED);
    }
    frame.SetSuccess();
    return m_commsThread->EraseEventLog();
}
