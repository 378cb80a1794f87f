/*
 * Talks to a controller through command scripts and tracks which module is addressed. Logon fills
 * talkingModule and moduleVersion from the module's own log-on text, and SetTalkingModule relies
 * on that to confirm that the addressed module answered before it loads that module's settings and
 * scripts. Block transfers run a script, move the data as hexadecimal text and report progress as
 * they go. DoBackgroundWork probes one queued module per call and then heads back to the master.
 * Sequences that must not be cut short hold an AbortInhibitScope.
 */
#include "comms/protocol/KS_QVProtocol.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "comms/thread/KS_CommsContext.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/transport/KS_CommsInterfaceABC.h"
#include "comms/transport/KS_CommsTrace.h"
#include "services/CSingleton.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* kReadTag = "QV::ReadBlock";
constexpr const char* kLogonStringScript = "LogonString";
constexpr std::uint16_t kReleaseModule = 0xFF01;
constexpr std::uint16_t kDelayedMaster = 0x0800;
constexpr std::uint16_t kDelayedMasterVersion = 14;
constexpr int kLogInDelayTicks = 20;
constexpr int kBusyAttempts = 25;
constexpr std::uint32_t kBusyAnswerMs = 100;
constexpr std::uint32_t kBusyPauseMs = 200;
constexpr std::uint32_t kHighSpeedBaud = 19200;
constexpr std::size_t kTidyUpBytes = 1024;
constexpr std::size_t kPowerReplyLength = 9;

// Brings the system into the state in which it can be power-cycled, and reads the power word.
constexpr const char* kPowerScriptA =
    "%N0%7Q%Z1%0R0%0R0%0R=%4I%N %40W%P%ND%0R0%0RD%0R=%4I%40W%P%9Q%NL%0R0%0RD%0RL%6I%Z0%Q";
// Writes the power word back (four hexadecimal digits between "=").
constexpr const char* kPowerScriptB = "%N %200W%P%K0%30D=%4X=%K1%0R0%0RD%0RL%6I%10W%N %200W%P%D";

struct DriveText {
    const char* text;
    KS_QVProtocol::DriveState state;
};
// The texts keep their closing "." because GetPKEDriveState compares the whole reply, terminator
// included.
constexpr DriveText kDriveTexts[] = {
    {"SFWT.", KS_QVProtocol::eSFWT}, {"INSS.", KS_QVProtocol::eINSS},
    {"RLBK.", KS_QVProtocol::eRLBK}, {"DRVE.", KS_QVProtocol::eDRVE},
    {"APBR.", KS_QVProtocol::eAPBR}, {"NTRL.", KS_QVProtocol::eNTRL},
    {"PRDN.", KS_QVProtocol::ePRDN}, {"SLEP.", KS_QVProtocol::eSLEP},
    {"FLT.", KS_QVProtocol::eFLT},
};

std::string Decimal(std::uint32_t value) {
    return std::to_string(value);
}

// The script text after "%B", when the script has one with more text behind it.
const char* TidyUpOf(const char* script) {
    const char* marker = std::strstr(script, "%B");
    // A "%B" at the very end has nothing to run and counts as none. The result points into script
    // and lives no longer than it does.
    if (marker == nullptr || marker[2] == '\0') {
        return nullptr;
    }
    return marker + 2;
}

int HexDigit(char character) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    if (character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    // Any other character counts as 0, so HexToWord never fails; a caller that needs strict digits
    // must check them first.
    return 0;
}

} // namespace

KS_QVProtocol::KS_QVProtocol() = default;

KS_QVProtocol::~KS_QVProtocol() = default;

// Subtracts each big-endian word from the start value, then subtracts the incoming sum. Run over
// data that includes its own check word, with sum 0 going in, it gives 0 when the data is intact:
// words 0x0001 and 0x0002 with check word 0xFFFD add up to 0x10000, which is 0 in 16 bits. With
// initAllOnes the check word would be 0xFFFC. An odd last byte is not counted.
void KS_QVProtocol::CalcChecksum(const std::uint8_t* data, std::uint32_t length, bool initAllOnes,
                                 std::uint16_t& sum) {
    std::uint16_t running = initAllOnes ? 0xFFFF : 0x0000;
    for (std::uint32_t i = 0; i + 1 < length; i += 2) {
        const auto word = static_cast<std::uint16_t>((data[i] << 8) | data[i + 1]);
        running = static_cast<std::uint16_t>(running - word);
    }
    sum = static_cast<std::uint16_t>(running - sum);
}

std::uint16_t KS_QVProtocol::HexToWord(std::string_view text, std::size_t digits) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        // Missing characters count as 0 digits on the right: "A" read as two digits gives 0xA0.
        value = (value << 4) | static_cast<std::uint32_t>(i < text.size() ? HexDigit(text[i]) : 0);
    }
    return static_cast<std::uint16_t>(value);
}

void KS_QVProtocol::ClearProtocol() {
    KS_ScriptedProtocolABC::ClearProtocol();
    m_otherModules.clear();
    std::memset(m_logonString, 0, sizeof(m_logonString));
    m_programModeUncertain = false;
}

bool KS_QVProtocol::RunWithTries(const char* script) {
    for (int attempt = 0; attempt < kScriptTries; ++attempt) {
        if (COMprintf(script)) {
            return true;
        }
    }
    return false;
}

bool KS_QVProtocol::IsOfFamily() const {
    return IsQVFamily(protocolData.Protocol);
}

bool KS_QVProtocol::InOtherModules(std::uint16_t moduleId) const {
    return std::find(m_otherModules.begin(), m_otherModules.end(), moduleId) !=
           m_otherModules.end();
}

// The amount may be negative: a failed transfer takes back what it reported. Zero is not sent.
void KS_QVProtocol::Progress(std::int32_t bytes) {
    if (observerList != nullptr && bytes != 0) {
        observerList->Notify(eCommsProgress, static_cast<LParam>(bytes));
    }
}

// ---- log-on, log-off and keep-alive ----

bool KS_QVProtocol::Logon() {
    // A known talking module selects GetLogonStr and only 0 selects Logon, so after Logoff or
    // PowerCycle, which set it to 0, the Logon script runs next.
    const char* script = talkingModule != 0 ? m_scripts.GetLogonStr : m_scripts.Logon;
    bool replied = false;
    {
        AbortInhibitScope inhibit;
        replied = COMprintf(script, ScriptBuffer(m_logonString), "\n");
    }
    if (!replied) {
        return false;
    }
    // Terminated by force before strlen runs, in case the reply filled the buffer. Line ends are
    // then squeezed out and the tail is zeroed, so nothing of the longer text stays behind the
    // end.
    m_logonString[kLogonStringBytes - 1] = '\0';
    char* end = std::remove_if(m_logonString, m_logonString + std::strlen(m_logonString),
                               [](char c) { return c == '\r' || c == '\n'; });
    std::fill(end, m_logonString + kLogonStringBytes, '\0');
    if (!DecodeLogonString(m_logonString)) {
        return false;
    }
    // The first module logged on to becomes the master and stays it until masterModule is set to 0
    // again, as Logoff does.
    if (masterModule == 0) {
        masterModule = talkingModule;
    }
    KS_CommsTrace::Line("Logged on to ", Decimal(talkingModule));
    return true;
}

bool KS_QVProtocol::DecodeLogonString(const char* text) {
    std::string work(text, strnlen(text, kLogonStringBytes));
    KS_CommsTrace::Line("Decoding Logon String: ", work);
    // Removing blanks, '*' and the 0x03 character first lets fixed offsets find the digits: "ID =
    // 0801 DFVN = 0E" becomes "ID=0801DFVN=0E", giving module 0x0801 and version 14.
    work.erase(std::remove_if(work.begin(), work.end(),
                              [](char c) { return c == ' ' || c == '*' || c == '\x03'; }),
               work.end());
    const std::string_view view(work);
    const std::size_t id = view.find("ID=");
    const std::size_t dfvn = view.find("DFVN=");
    const std::size_t efvn = view.find("EFVN=");
    if (id != std::string_view::npos &&
        (dfvn != std::string_view::npos || efvn != std::string_view::npos)) {
        talkingModule = HexToWord(view.substr(id + 3), 4);
        // DFVN wins when both are there; both keys are five characters long, so one offset serves
        // either.
        const std::size_t version = dfvn != std::string_view::npos ? dfvn : efvn;
        moduleVersion = HexToWord(view.substr(version + 5), 2);
        return true;
    }
    const std::size_t release = view.find("$Release:");
    if (release != std::string_view::npos) {
        // Only an "EFVN=" behind "$Release:" counts, and just one hexadecimal digit of it is read.
        const std::size_t version = view.find("EFVN=", release);
        if (version != std::string_view::npos) {
            talkingModule = kReleaseModule;
            moduleVersion = HexToWord(view.substr(version + 5), 1);
            return true;
        }
    }
    return false;
}

bool KS_QVProtocol::Logoff() {
    bool done = false;
    {
        AbortInhibitScope inhibit;
        done = RunWithTries(m_scripts.Logoff);
    }
    // Forgotten whether or not the module confirmed the log-off, so the next Logon starts afresh
    // and names a new master.
    talkingModule = 0;
    masterModule = 0;
    moduleVersion = kNoModuleVersion;
    return done;
}

bool KS_QVProtocol::HasLogoffCommand() const {
    return m_scripts.Logoff[0] != '\0';
}

bool KS_QVProtocol::TestLoggedOn() {
    AbortInhibitScope inhibit;
    return RunWithTries(m_scripts.TestLogon);
}

bool KS_QVProtocol::TestLoggedOff() {
    AbortInhibitScope inhibit;
    return RunWithTries(m_scripts.TestLogoff);
}

bool KS_QVProtocol::ResetModComs() {
    AbortInhibitScope inhibit;
    Reset();
    return COMprintf(m_scripts.ResetComs);
}

int KS_QVProtocol::GetLogInDelay() {
    return masterModule == kDelayedMaster && moduleVersion == kDelayedMasterVersion
               ? kLogInDelayTicks
               : 0;
}

// ---- program mode and the event log ----

bool KS_QVProtocol::EnterProgramMode() {
    if (programMode != 0) {
        return true;
    }
    AbortInhibitScope inhibit;
    ResetModComs();
    if (!RunWithTries(m_scripts.EnterWrite)) {
        // The module may have gone into program mode without our hearing it: the next leave
        // still tries once.
        m_programModeUncertain = true;
        return false;
    }
    programMode = 1;
    m_programModeUncertain = false;
    return true;
}

bool KS_QVProtocol::LeaveProgramMode() {
    if (programMode == 0 && !m_programModeUncertain) {
        return true;
    }
    AbortInhibitScope inhibit;
    ResetModComs();
    // A mode known to be on is left with the full number of tries; one only suspected gets a
    // single run.
    const bool left =
        programMode != 0 ? RunWithTries(m_scripts.LeaveWrite) : COMprintf(m_scripts.LeaveWrite);
    // Cleared even when the script failed, so a further call sends nothing more.
    programMode = 0;
    m_programModeUncertain = false;
    return left;
}

bool KS_QVProtocol::EraseEventLog() {
    if (!EnterProgramMode()) {
        return false;
    }
    // The result is that of the erase; the mode is left either way and the outcome of leaving it
    // is not reported.
    const bool erased = RunWithTries(m_scripts.EraseEvents);
    LeaveProgramMode();
    return erased;
}

bool KS_QVProtocol::ExecuteCOMprintfMacro(std::uint32_t macro) {
    return macro == 1 ? HandlePKE22Busy() : true;
}

// Asks with '.' until the module answers '?' for ready; transport must be set. A '!' means busy
// and costs a pause, an unexpected character is logged, and both use up one of the 25 attempts, so
// a module that stays busy ends in false after 25 pauses of 200 ms, 5 seconds in all. Silence ends
// it at once.
bool KS_QVProtocol::HandlePKE22Busy() {
    bool busyLogged = false;
    for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
        transport->TXchar('.');
        const int answer = transport->RXchar(kBusyAnswerMs, -1);
        if (answer < 0) {
            KS_CommsTrace::Line("HandlePKE22Busy() Module did not respond to '.' - ",
                                Decimal(talkingModule));
            return false;
        }
        if (answer == '!') {
            COMprintf("%2I");
            transport->Delay(kBusyPauseMs);
            if (!busyLogged) {
                KS_CommsTrace::Line("HandlePKE22Busy() Module is busy - ", Decimal(talkingModule));
                busyLogged = true;
            }
        } else if (answer == '?') {
            COMprintf("%2I");
            KS_CommsTrace::Line("HandlePKE22Busy() Module is ready - ", Decimal(talkingModule));
            return true;
        } else {
            KS_CommsTrace::Line(
                "HandlePKE22Busy() Module responded to '.' with an invalid character - ",
                Decimal(static_cast<std::uint32_t>(answer)));
            COMprintf("%20W%P");
        }
    }
    return false;
}

// ---- addressing and discovering modules ----

bool KS_QVProtocol::SetTalkingModule(std::uint16_t moduleId, int retries) {
    if (moduleId == 0) {
        moduleId = masterModule;
    }
    if (moduleId == talkingModule) {
        return true;
    }
    // Only IDs that LoadOtherModules listed, those in the database with the same protocol, can be
    // addressed.
    if (retries < 0 || !InOtherModules(moduleId)) {
        return false;
    }
    // From one non-master module to another the way leads over the master: with master 1 and
    // module 5 talking, a request for 7 first goes back to 1. The inner call goes no deeper, as it
    // asks for the master itself.
    if (talkingModule != masterModule && moduleId != masterModule &&
        !SetTalkingModule(0, kScriptTries)) {
        return false;
    }
    // Read after the detour, which itself restores the mode. The mode is left with the old
    // module's scripts, before LoadProtocol replaces them, and entered again with the new
    // module's.
    const bool wasInProgramMode = programMode != 0;
    LeaveProgramMode();
    if (!AddressModule(moduleId, retries) || !LoadProtocol(talkingModule)) {
        return false;
    }
    return wasInProgramMode ? EnterProgramMode() : true;
}

bool KS_QVProtocol::AddressModule(std::uint16_t moduleId, int retries) {
    AbortInhibitScope inhibit;
    for (int attempt = 0; attempt < retries; ++attempt) {
        // Each try starts on a quiet line: the module may still be sending the end of a block
        // just read (its closing '*') or the answers of a failed try, which would arrive after
        // the addressing script's purge and fail its echo in turn.
        ResetModComs();
        // Logon rewrites talkingModule from the answer, so comparing it shows that the wanted
        // module is the one that spoke.
        if (moduleId == masterModule && COMprintf(m_scripts.GoToMaster) && Logon() &&
            talkingModule == moduleId) {
            return true;
        }
        // A master that could not be reached through GoToMaster is tried by its number as well.
        // The second Logon covers one lost answer.
        if (COMprintf(m_scripts.OtherModule, moduleId) && (Logon() || Logon()) &&
            talkingModule == moduleId) {
            return true;
        }
        // Back to the master before the next try or the final failure, with its settings and
        // scripts loaded and talkingModule set by hand, since no log-on confirms it.
        COMprintf(m_scripts.GoToMaster);
        LoadProtocol(masterModule);
        talkingModule = masterModule;
    }
    return false;
}

// A record already in the table is kept. The family list is queued even without a table, for
// DoBackgroundWork to probe one by one.
void KS_QVProtocol::AddMasterModule(MOD_TABLE* table) {
    if (table != nullptr) {
        table->try_emplace(talkingModule, MakeProtocolModInfo(moduleVersion));
    }
    KS_CommsTrace::Line("Found module ", Decimal(talkingModule));
    for (const std::uint16_t moduleId : m_otherModules) {
        m_scanList.push_back({eFamilyModule, moduleId});
    }
}

bool KS_QVProtocol::AddModuleIfExist(MOD_TABLE* table, std::uint16_t moduleId) {
    if (table == nullptr) {
        return false;
    }
    // A known module counts as found without any traffic; ProbeInto copies the known record into
    // its own table to get this.
    if (table->count(moduleId) != 0) {
        KS_CommsTrace::Line("already in this list ", Decimal(moduleId));
        return true;
    }
    if (!IsOfFamily()) {
        return false;
    }
    bool found = false;
    if (moduleId != talkingModule && SetTalkingModule(moduleId, 2)) {
        table->try_emplace(talkingModule, MakeProtocolModInfo(moduleVersion));
        KS_CommsTrace::Line("Found module ", Decimal(talkingModule));
        found = true;
    }
    // Runs after a failed probe too, so that the next one starts from the master.
    if (talkingModule != masterModule) {
        SetTalkingModule(masterModule, kScriptTries);
    }
    return found;
}

bool KS_QVProtocol::ProbeInto(KS_CommsContext& context, MOD_TABLE* shared, std::uint16_t moduleId) {
    // The probe talks to the module for a while: it works on a table of its own, so the lock
    // is held only to look and to enter what it found.
    MOD_TABLE probe;
    {
        std::lock_guard<std::mutex> guard(context.m_moduleLock);
        const auto known = shared != nullptr ? shared->find(moduleId) : probe.end();
        if (shared != nullptr && known != shared->end()) {
            probe.insert(*known);
        }
    }
    const bool found = AddModuleIfExist(&probe, moduleId);
    std::lock_guard<std::mutex> guard(context.m_moduleLock);
    if (shared != nullptr) {
        // An entry that appeared in the shared table meanwhile is kept, as try_emplace does not
        // overwrite.
        for (const auto& [id, info] : probe) {
            shared->try_emplace(id, info);
        }
    }
    return found;
}

void KS_QVProtocol::ProbeProgramModule(KS_CommsContext& context, std::uint16_t moduleId) {
    context.PostStatus(KS_StatusText::kTryingProgramModule, moduleId);
    const bool found = ProbeInto(context, context.m_connectedModules.get(), moduleId);
    // The same module may be queued as a family entry too. That entry is removed, found or not, so
    // the module is not probed twice, and only in that case does a found module also go into the
    // system table.
    const auto family =
        std::find(m_scanList.begin(), m_scanList.end(), ScanEntry{eFamilyModule, moduleId});
    if (family == m_scanList.end()) {
        return;
    }
    m_scanList.erase(family);
    if (!found) {
        return;
    }
    std::lock_guard<std::mutex> guard(context.m_moduleLock);
    if (context.m_connectedModules == nullptr || context.m_systemModules == nullptr) {
        return;
    }
    const auto connected = context.m_connectedModules->find(moduleId);
    if (connected != context.m_connectedModules->end()) {
        context.m_systemModules->try_emplace(moduleId, connected->second);
    }
}

void KS_QVProtocol::ProbeFamilyModule(KS_CommsContext& context, std::uint16_t moduleId) {
    context.PostStatus(KS_StatusText::kTryingFamilyModule, moduleId);
    // Program entries are queued in front of family ones, so reaching a family entry means that no
    // program entry is waiting in the list.
    context.m_programModulesScanned = true;
    ProbeInto(context, context.m_systemModules.get(), moduleId);
}

bool KS_QVProtocol::DoBackgroundWork(KS_CommsContext* context) {
    if (context == nullptr) {
        return false;
    }
    if (m_scanList.empty()) {
        context->m_programModulesScanned = true;
        context->m_scanFinished = true;
        return false;
    }
    // Taken from the end to the front of the scan list: they keep the order they were asked in
    // and come before everything already queued.
    const std::vector<std::uint16_t> requested = context->TakeModulesToScan();
    for (auto moduleId = requested.rbegin(); moduleId != requested.rend(); ++moduleId) {
        m_scanList.push_front({eProgramModule, *moduleId});
    }
    const ScanEntry entry = m_scanList.front();
    if (entry.kind == eProgramModule) {
        ProbeProgramModule(*context, entry.moduleId);
    } else {
        ProbeFamilyModule(*context, entry.moduleId);
    }
    // The probes may have removed entries behind the first, never the first itself.
    m_scanList.pop_front();
    // True even if the list is now empty; the next call notices that and sets the finished flags.
    return true;
}

bool KS_QVProtocol::LoadScripts(KD_RecIterator* iterator) {
    return iterator != nullptr && LoadCommsScripts(*iterator, m_scripts);
}

void KS_QVProtocol::LoadOtherModules() {
    m_otherModules.clear();
    const KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    if (database == nullptr) {
        return;
    }
    for (int index = 0; index < database->NumModules(); ++index) {
        std::uint16_t moduleId = 0;
        // A plain base object loads only the settings: its LoadScripts and LoadOtherModules do
        // nothing, so listing the family cannot recurse. A fresh one for each module carries over
        // no settings from the one before.
        KS_CommsProtocolABC candidate;
        if (database->GetModuleID(index, moduleId) && candidate.LoadProtocol(moduleId) &&
            candidate.protocolData.Protocol == protocolData.Protocol) {
            m_otherModules.push_back(moduleId);
        }
    }
}

// ---- block transfers ----

bool KS_QVProtocol::ReadHexByte(std::uint8_t& byte) {
    char digits[3] = {};
    if (COMscanf(digits, 2, "?", false) < 2) {
        return false;
    }
    byte = static_cast<std::uint8_t>(HexToWord(digits, 2));
    return true;
}

// Fills buffer from read up to total and adds to posted exactly what Progress was told, so that
// the caller can take it back. Reports go out in steps of at least 4 bytes; with 2 length bytes
// already read, the first comes at 4 and includes them. A total below read fails, as the two never
// become equal.
bool KS_QVProtocol::ReadBlockData(std::uint8_t* buffer, std::uint32_t total, std::uint32_t& read,
                                  std::int32_t& posted) {
    std::uint32_t reported = 0;
    while (read < total) {
        if (AbortRequested || !ReadHexByte(buffer[read])) {
            break;
        }
        ++read;
        if (read - reported >= 4) {
            Progress(static_cast<std::int32_t>(read - reported));
            posted += static_cast<std::int32_t>(read - reported);
            reported = read;
        }
    }
    if (read != total || AbortRequested) {
        return false;
    }
    Progress(static_cast<std::int32_t>(read - reported));
    posted += static_cast<std::int32_t>(read - reported);
    return true;
}

bool KS_QVProtocol::RunTidyUp(const char* script) {
    char work[kTidyUpBytes] = {};
    return COMprintf(script, ScriptBuffer(work), "\n");
}

bool KS_QVProtocol::ReadBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                              std::uint8_t* buffer, std::uint16_t length, std::uint8_t formatFlags,
                              std::uint16_t* bytesStored) {
    if (AbortRequested || script == nullptr || transport == nullptr) {
        return false;
    }
    // This name is no script: the text kept by Logon is served from memory, with no traffic.
    if (std::strcmp(script, kLogonStringScript) == 0) {
        if (buffer != nullptr) {
            std::memset(buffer, 0, length);
            std::memcpy(buffer, m_logonString,
                        std::min<std::size_t>(length, strnlen(m_logonString, kLogonStringBytes)));
        }
        if (bytesStored != nullptr) {
            *bytesStored = length == 0 ? 0 : static_cast<std::uint16_t>(length - 1);
        }
        Progress(length);
        return true;
    }
    if (buffer == nullptr) {
        return false;
    }
    ResetModComs();
    if (!COMprintf(script, block, subBlock)) {
        return false;
    }

    std::uint32_t total = length;
    std::uint32_t read = 0;
    std::int32_t posted = 0;
    bool good = true;
    if ((formatFlags & 0x01) != 0) {
        // The two bytes of the length word are stored in the buffer too, so there must be room for
        // them.
        good = length >= 2 && ReadHexByte(buffer[0]) && ReadHexByte(buffer[1]);
        if (good) {
            read = 2;
            // Counted in 32 bits: a length word of 0x8000 or more must not wrap to a small total.
            const std::uint32_t words = static_cast<std::uint32_t>((buffer[0] << 8) | buffer[1]);
            // The length word counts 16-bit words. Its own 2 bytes are added unless flag 0x40 is
            // set, and 2 for the checksum unless flag 0x08 is set. With flags 0x03 and a count of
            // 5, 10 + 2 + 2 gives 14 bytes.
            total = words * 2 + ((formatFlags & 0x40) != 0 ? 0 : 2) +
                    ((formatFlags & 0x02) != 0 && (formatFlags & 0x08) == 0 ? 2 : 0);
            if (total > length) {
                KS_CommsTrace::Line(kReadTag, "Data exceeds expected length");
                Reset();
                if (bytesStored != nullptr) {
                    *bytesStored = static_cast<std::uint16_t>(read);
                }
                return false;
            }
            // The unused part of length is reported at once, so a good read posts length in all:
            // for 14 of 20 bytes, 6 here and 14 from ReadBlockData.
            posted = static_cast<std::int32_t>(length - total);
            Progress(posted);
        }
    }
    if (good) {
        good = ReadBlockData(buffer, total, read, posted);
    }
    if (good && (formatFlags & 0x02) != 0) {
        // A length word takes part in the checksum only when flag 0x04 is set.
        const std::uint32_t from = (formatFlags & 0x01) != 0 && (formatFlags & 0x04) == 0 ? 2 : 0;
        std::uint16_t sum = 0;
        CalcChecksum(buffer + from, read - from, (formatFlags & 0x20) != 0, sum);
        // The sum takes whole words: over an odd count it would leave the last byte unchecked.
        const bool wholeWords = ((read - from) & 1) == 0;
        if (sum != 0 || !wholeWords) {
            KS_CommsTrace::Line(kReadTag, "Invalid Checksum");
            good = false;
        }
    }
    if (!good) {
        // Progress stays the sum of good transfers: take back all this try posted.
        Progress(-posted);
    } else {
        KS_CommsTrace::Line(kReadTag, "Read Successful");
        if (const char* tidyUp = TidyUpOf(script)) {
            KS_CommsTrace::Line(kReadTag, "Executing tidy-up");
            good = RunTidyUp(tidyUp);
        }
    }
    Reset();
    if (bytesStored != nullptr) {
        *bytesStored = static_cast<std::uint16_t>(read);
    }
    return good;
}

bool KS_QVProtocol::WriteBlockData(const std::uint8_t* data, std::uint16_t length,
                                   std::uint32_t& written) {
    std::uint32_t reported = 0;
    bool ok = true;
    for (std::uint32_t i = 0; i + 1 < length && ok; i += 2) {
        ok = COMprintf("%02X", data[i]) && COMprintf("%02X", data[i + 1]);
        if (!ok) {
            break;
        }
        // Counts whole words only, and everything counted has been reported by the return, so
        // WriteBlock can take back exactly that amount. For 6 bytes the reports are 4 and then 2.
        written += 2;
        if (written < length) {
            // The module separates words with a blank; a missing one only costs its wait.
            COMprintf("%0R ");
        }
        if (written - reported >= 4) {
            Progress(static_cast<std::int32_t>(written - reported));
            reported = written;
        }
    }
    Progress(static_cast<std::int32_t>(written - reported));
    return ok;
}

bool KS_QVProtocol::WriteBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                               const std::uint8_t* data, std::uint16_t length) {
    // Data goes out a 16-bit word at a time: an odd length would send a byte past the data.
    if (AbortRequested || script == nullptr || transport == nullptr || (length % 2) != 0 ||
        (data == nullptr && length != 0)) {
        return false;
    }
    ResetModComs();
    // A failed script does not return at once, so that the resets below run in that case too.
    bool ok = COMprintf(script, block, subBlock);
    if (!COMprintf("%A1")) {
        DisableCOMprintfWaitForEcho();
    }
    std::uint32_t written = 0;
    if (ok) {
        ok = WriteBlockData(data, length, written);
    }
    if (ok) {
        ok = COMprintf("%0R@") && EnableCOMprintfWaitForEchoAndWait();
    }
    Reset();
    if (!ok) {
        Progress(-static_cast<std::int32_t>(written));
        ResetModComs();
        return false;
    }
    const char* tidyUp = TidyUpOf(script);
    return tidyUp == nullptr || RunTidyUp(tidyUp);
}

// ---- power cycle ----

KS_QVProtocol::DriveState KS_QVProtocol::GetPKEDriveState() {
    if (!COMprintf("%P%Nm")) {
        return eNoReply;
    }
    char reply[6] = {};
    const int count = COMscanf(reply, 5, ".", false);
    // The known texts have five characters with the dot, except "FLT." with four; any other short
    // reply is treated as none.
    if (count != 5 && !(count == 4 && std::strcmp(reply, "FLT.") == 0)) {
        return eNoReply;
    }
    for (const DriveText& known : kDriveTexts) {
        if (std::strcmp(reply, known.text) == 0) {
            return known.state;
        }
    }
    return eOtherReply;
}

bool KS_QVProtocol::TestSleep() {
    // The drive's answer alone is not enough: the module must also pass the log-on test.
    return GetPKEDriveState() == eSLEP && TestLoggedOn();
}

bool KS_QVProtocol::PowerScriptA() {
    return TestLoggedOn() && COMprintf(kPowerScriptA);
}

bool KS_QVProtocol::ReadPowerWord() {
    char reply[kPowerReplyLength + 1] = {};
    if (COMscanf(reply, kPowerReplyLength, "?", false) != static_cast<int>(kPowerReplyLength)) {
        return false;
    }
    char marks[3] = {};
    unsigned int word = 0;
    // The reply must start with "0DL" followed by hexadecimal digits: "0DL0123" plus two more
    // characters gives 0x0123.
    if (std::sscanf(reply, "%c%c%c%4x", &marks[0], &marks[1], &marks[2], &word) != 4 ||
        std::memcmp(marks, "0DL", 3) != 0) {
        return false;
    }
    m_powerWord = word & 0xFFFF;
    return true;
}

bool KS_QVProtocol::PowerSleep() {
    LeaveProgramMode();
    COMprintf(m_scripts.GoToMaster);
    AbortInhibitScope inhibit;
    // Three tries of the sleep sequence over the whole operation, restarts included.
    int tries = 0;
    while (true) {
        bool ready = false;
        // The count lives outside the outer loop: a start that succeeds on the second try leaves
        // one for a restart, and with none left ready stays false and the method fails.
        while (!ready && tries < kScriptTries) {
            ++tries;
            ready = PowerScriptA();
        }
        if (!ready || !ReadPowerWord()) {
            return false;
        }
        // Bit 0x200 is set only in the word sent; m_powerWord keeps the word as read, for
        // PowerCycle to write later.
        if (COMprintf(kPowerScriptB, m_powerWord | 0x200)) {
            return true;
        }
        // The work is in the condition: the tests stop once the module answers, and the outer loop
        // goes on either way.
        for (int attempt = 0; attempt < kScriptTries && !TestLoggedOn(); ++attempt) {
        }
    }
}

bool KS_QVProtocol::PowerCycle() {
    AbortInhibitScope inhibit;
    bool ready = false;
    for (int attempt = 0; attempt < kScriptTries && !ready; ++attempt) {
        ready = PowerScriptA();
    }
    if (!ready) {
        return false;
    }
    // Set to 0 so that the next Logon runs the Logon script; the outcome of the write below is not
    // checked.
    talkingModule = 0;
    // Writes the word that PowerSleep last read, without the 0x200 it adds when sending.
    COMprintf(kPowerScriptB, m_powerWord);
    return true;
}

// ---- the 19200-baud link ----

bool KS_QVProtocol::ConfigureHighSpeed() {
    // Changes a copy, so protocolData keeps the module's own rate, which both callers compare with
    // the high one.
    COMMS_PROTOCOL_DATA fast = protocolData;
    fast.BaudRate = kHighSpeedBaud;
    return transport->Configure(&fast);
}

bool KS_QVProtocol::SwitchToHighSpeedComm() {
    if (!IsOfFamily() || protocolData.BaudRate >= kHighSpeedBaud || transport == nullptr) {
        return false;
    }
    // Silence is taken for the module's change of speed, so an exchange cut short by a
    // request to stop would leave the line at the speed the module never took.
    AbortInhibitScope inhibit;
    // An answer to either request means that the module is still at the old speed; the second is
    // sent only when the first went unanswered.
    if (COMprintf("%P%E!j%2I") || COMprintf("%10W%P%E?j%2I")) {
        return false;
    }
    // No answer at the old speed: the module has changed to the high one.
    return ConfigureHighSpeed();
}

void KS_QVProtocol::ResetHighSpeedComm() {
    // The same conditions as in SwitchToHighSpeedComm, so a link which that method would refuse is
    // left alone.
    if (!IsOfFamily() || protocolData.BaudRate >= kHighSpeedBaud || transport == nullptr) {
        return;
    }
    ConfigureHighSpeed();
    COMprintf("%K0%80D%c%cQQQ%P%D%K1", 10, 13);
}
