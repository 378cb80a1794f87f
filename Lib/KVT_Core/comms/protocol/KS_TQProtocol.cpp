/*
 * Talks to a one-module controller in fixed 8-byte frames: a command goes out, and the answer
 * counts when its end byte and check byte fit and it carries the same command code. Log-on,
 * version query and entering program mode go through Exchange, which tries up to three times;
 * block reads and writes go through StartBlock and ExchangeBlock, which try once. Logon sets
 * moduleVersion, which then decides whether reading needs program mode and whether the event log
 * can be erased. The link test shares one counter of tolerated silent tests among the protocol
 * objects. The private send and receive helpers use transport unchecked, so their callers test it
 * for null first.
 */
#include "comms/protocol/KS_TQProtocol.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "comms/thread/KS_CommsContext.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/transport/KS_CommsInterfaceABC.h"
#include "comms/transport/KS_CommsTrace.h"
#include "platform/TickClock.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

constexpr std::uint8_t kStart = 0x02;
constexpr std::uint8_t kEnd = 0x03;
constexpr std::uint8_t kHeartbeat = 0xFF;
constexpr std::uint8_t kEnterProgram = 0x00;
constexpr std::uint8_t kLogon = 0x18;
constexpr std::uint8_t kLeaveProgram = 0x58;
constexpr std::uint8_t kModuleVersion = 0xB8;
// Kept as decimal text because WriteBlock takes its command as text and parses it.
constexpr const char* kEraseCommand = "89";
constexpr std::uint8_t kFirstRejection = 150;
constexpr std::uint8_t kLastRejection = 152;
constexpr int kTries = 3;
// Also the version from which reading works outside program mode, see EnterReadMode.
constexpr std::uint16_t kFirstEraseVersion = 4;
// After a heartbeat two silent tests in a row still pass and the third fails: 3 goes to 2, to 1,
// to 0.
constexpr std::uint16_t kHeartbeatCredit = 3;
constexpr std::uint32_t kStartByteMs = 15;
constexpr std::uint32_t kHeartbeatTestMs = 25;
constexpr std::uint32_t kRestartReadMs = 100;
constexpr std::uint32_t kRestartBusyLimitMs = 500;
constexpr std::uint32_t kRestartSilenceLimitMs = 5000;

// Shared by every TQ protocol object; only one thread talks to a controller at a time.
std::atomic<std::uint16_t> g_heartbeatMisses{0};

// XOR of the command and the four data bytes; the start and end bytes are left out. Command 5 with
// data 3, 0, 0, 0 gives 5 ^ 3 = 6.
std::uint8_t CheckByte(const std::uint8_t* frame) {
    return static_cast<std::uint8_t>(frame[1] ^ frame[2] ^ frame[3] ^ frame[4] ^ frame[5]);
}

} // namespace

KS_TQProtocol::KS_TQProtocol() {
    receiveTimeout = kReceiveTimeoutMs;
}

KS_TQProtocol::~KS_TQProtocol() = default;

// The base clears first, so that this family's time-out is the value that remains.
void KS_TQProtocol::ClearProtocol() {
    KS_CommsProtocolABC::ClearProtocol();
    receiveTimeout = kReceiveTimeoutMs;
}

std::uint16_t KS_TQProtocol::HeartbeatMisses() {
    return g_heartbeatMisses;
}

void KS_TQProtocol::SetHeartbeatMisses(std::uint16_t misses) {
    g_heartbeatMisses = misses;
}

KS_TQProtocol::VersionSource KS_TQProtocol::VersionOfWord(std::uint16_t word,
                                                          std::uint16_t& version) {
    switch (word) {
    case 298:
    case 299:
        version = 1;
        return eVersionKnown;
    case 544:
    case 548:
    case 554:
    case 558:
    case 560:
    case 564:
        version = 2;
        return eVersionKnown;
    case 591:
        version = 3;
        return eVersionKnown;
    default:
        // Words from 593 up mean the module must be asked; 592 and other unlisted words are
        // unknown. In both cases version is left as it was.
        return word >= 593 ? eVersionAsked : eVersionUnknown;
    }
}

bool KS_TQProtocol::ParseCommand(const char* text, std::uint8_t& command) {
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    unsigned value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(*c - '0');
        // Checked after each digit, so value cannot overflow however long the text is: "256" fails
        // at its last digit, while "007" passes as 7. On failure command is unchanged.
        if (value > 255) {
            return false;
        }
    }
    command = static_cast<std::uint8_t>(value);
    return true;
}

void KS_TQProtocol::Progress(std::int32_t bytes) {
    if (observerList != nullptr) {
        observerList->Notify(eCommsProgress, static_cast<LParam>(bytes));
    }
}

// ---- frames ----

void KS_TQProtocol::SendCommand(std::uint8_t command, const std::uint8_t* data) {
    KS_CommsTrace::Line("TQ::SendCommand", std::to_string(command));
    transport->Delay(10);
    // Drops heartbeats and late answers already received, so that the next GetResponse does not
    // take an old frame for the answer to this command.
    transport->Purge();
    std::uint8_t frame[kFrameBytes] = {kStart, command, 0, 0, 0, 0, kEnd, 0};
    // Without data the four data bytes stay zero. The copy must come before the check byte is
    // worked out, since that covers the data.
    if (data != nullptr) {
        std::memcpy(frame + 2, data, kDataBytes);
    }
    frame[7] = CheckByte(frame);
    for (const std::uint8_t byte : frame) {
        transport->TXchar(byte);
        transport->Delay(3);
    }
}

bool KS_TQProtocol::WaitForStart() {
    // Heartbeats and any other byte before the start are dropped.
    const std::uint32_t start = GetTickCount();
    while (true) {
        // Short reads let the overall limit be checked between bytes. A time-out gives -1, which
        // is not the start byte, so silence and unwanted bytes are handled alike, and a steady
        // stream of heartbeats cannot hold the wait open past receiveTimeout.
        if (transport->RXchar(kStartByteMs, -1) == kStart) {
            return true;
        }
        if (transport->TimedOut(start, receiveTimeout)) {
            return false;
        }
    }
}

// Waits for the start byte, then reads the other seven. On false, data is untouched, but code may
// already be set.
bool KS_TQProtocol::GetResponse(std::uint8_t& code, std::uint8_t* data) {
    if (!WaitForStart()) {
        return false;
    }
    std::uint8_t frame[kFrameBytes] = {kStart};
    for (std::size_t i = 1; i < kFrameBytes; ++i) {
        // Each byte gets the full receiveTimeout, so with 100 ms a slow frame may take up to about
        // 700 ms after its start byte.
        const int byte = transport->RXchar(receiveTimeout, -1);
        if (byte < 0) {
            return false;
        }
        frame[i] = static_cast<std::uint8_t>(byte);
    }
    if (frame[6] != kEnd) {
        return false;
    }
    code = frame[1];
    // Codes 150 to 152 are refusals and count as a failed response, so Exchange sends the command
    // again.
    if (code >= kFirstRejection && code <= kLastRejection) {
        return false;
    }
    if (frame[7] != CheckByte(frame)) {
        return false;
    }
    if (data != nullptr) {
        std::memcpy(data, frame + 2, kDataBytes);
    }
    KS_CommsTrace::Line("TQ::GetResponse", std::to_string(code));
    return true;
}

bool KS_TQProtocol::Exchange(std::uint8_t command, std::uint8_t* data) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SendCommand(command, nullptr);
        std::uint8_t code = 0;
        // GetResponse fills data before the code is compared, so after a false return data may
        // hold the bytes of an answer to another command.
        if (GetResponse(code, data) && code == command) {
            return true;
        }
    }
    return false;
}

// ---- log-on and keep-alive ----

bool KS_TQProtocol::Logon() {
    if (transport == nullptr) {
        return false;
    }
    KS_CommsTrace::Line("TQ::Logon", "-");
    AbortInhibitScope inhibit;
    std::uint8_t identity[kDataBytes] = {};
    if (!Exchange(kLogon, identity)) {
        return false;
    }
    transport->Delay(20);
    masterModule = kSystemModule;
    talkingModule = kSystemModule;
    // The first two data bytes form the version word, high byte first: 0x02 and 0x20 give 544,
    // which is version 2.
    const auto word = static_cast<std::uint16_t>((identity[0] << 8) | identity[1]);
    std::uint16_t version = 0;
    switch (VersionOfWord(word, version)) {
    case eVersionKnown:
        moduleVersion = version;
        return true;
    case eVersionAsked: {
        std::uint8_t answer[kDataBytes] = {};
        if (!Exchange(kModuleVersion, answer)) {
            return false;
        }
        transport->Delay(20);
        // The first data byte of the answer is the module version itself.
        moduleVersion = answer[0];
        return true;
    }
    case eVersionUnknown:
        break;
    }
    return false;
}

bool KS_TQProtocol::Logoff() {
    if (transport == nullptr) {
        return false;
    }
    KS_CommsTrace::Line("TQ::Logoff", "-");
    transport->Delay(100);
    AbortInhibitScope inhibit;
    LeaveProgramMode();
    return true;
}

// Listens up to 25 ms for a heartbeat. One heard refills the shared counter; silence uses up one
// of the tolerated misses, and the test passes while any are left. With the counter at 0 only a
// real heartbeat passes.
bool KS_TQProtocol::TestLoggedOff() {
    if (transport == nullptr) {
        return false;
    }
    AbortInhibitScope inhibit;
    if (transport->RXchar(kHeartbeatTestMs, -1) == kHeartbeat) {
        g_heartbeatMisses = kHeartbeatCredit;
        return true;
    }
    std::uint16_t misses = g_heartbeatMisses;
    if (misses == 0) {
        return false;
    }
    g_heartbeatMisses = --misses;
    return misses > 0;
}

bool KS_TQProtocol::TestLoggedOn() {
    if (transport == nullptr) {
        return false;
    }
    // Empties the receive buffer first, so that a heartbeat heard by the test arrived after this
    // call.
    transport->Purge();
    transport->Delay(3);
    return TestLoggedOff();
}

bool KS_TQProtocol::ResetModComs() {
    AbortInhibitScope inhibit;
    return TestLoggedOn();
}

// ---- modes ----

bool KS_TQProtocol::EnterProgramMode() {
    // Already in program mode: nothing is sent, so repeated calls are harmless.
    if (programMode != 0) {
        return true;
    }
    if (transport == nullptr) {
        return false;
    }
    KS_CommsTrace::Line("TQ::EnterProgramMode", "-");
    AbortInhibitScope inhibit;
    // The result is not used: a silent link does not stop the command, and the exchange below
    // decides.
    ResetModComs();
    if (!Exchange(kEnterProgram, nullptr)) {
        return false;
    }
    transport->Delay(20);
    programMode = 1;
    return true;
}

bool KS_TQProtocol::LeaveProgramMode() {
    if (programMode == 0) {
        return true;
    }
    if (transport == nullptr) {
        return false;
    }
    KS_CommsTrace::Line("TQ::LeaveProgramMode", "-");
    transport->Delay(100);
    {
        AbortInhibitScope inhibit;
        ResetModComs();
        SendCommand(kLeaveProgram, nullptr);
        // Cleared as soon as the command is sent, with no response awaited: the controller
        // restarts instead. A false return from here on therefore means the restart was not
        // confirmed, not that program mode is still on.
        programMode = 0;
    }
    // The inhibit scope above has ended here, but Logoff and EraseEventLog hold one of their own
    // around the whole call.
    return WaitForRestart();
}

bool KS_TQProtocol::WaitForRestart() {
    // The controller talks on for a moment, then falls silent while it restarts.
    const std::uint32_t sent = GetTickCount();
    // Reads until 100 ms pass without a byte. If bytes still come after 500 ms, the controller has
    // not gone silent and the wait fails.
    while (transport->RXchar(kRestartReadMs, -1) >= 0) {
        if (transport->TimedOut(sent, kRestartBusyLimitMs)) {
            return false;
        }
    }
    // Heartbeats heard before the restart prove nothing about the controller after it: only
    // a heartbeat heard now ends the wait.
    g_heartbeatMisses = 0;
    const std::uint32_t silence = GetTickCount();
    while (!TestLoggedOn()) {
        if (transport->TimedOut(silence, kRestartSilenceLimitMs)) {
            return false;
        }
    }
    return true;
}

bool KS_TQProtocol::EnterReadMode() {
    // Modules below version 4 are read in program mode; later ones need no change of mode.
    return moduleVersion < kFirstEraseVersion ? EnterProgramMode() : true;
}

bool KS_TQProtocol::LeaveReadMode() {
    return moduleVersion < kFirstEraseVersion ? LeaveProgramMode() : true;
}

bool KS_TQProtocol::EraseEventLog() {
    if (moduleVersion < kFirstEraseVersion || transport == nullptr) {
        return false;
    }
    AbortInhibitScope inhibit;
    if (!EnterProgramMode()) {
        return false;
    }
    bool erased = false;
    for (int attempt = 0; attempt < kTries && !erased; ++attempt) {
        // WriteBlock sends once, so the retries are made here. Null data sends four zero bytes.
        erased = WriteBlock(kEraseCommand, 0, 0, nullptr, 0);
    }
    // Left after a failed erase too, so the controller does not stay in program mode.
    LeaveProgramMode();
    return erased;
}

// ---- addressing ----

bool KS_TQProtocol::SetTalkingModule(std::uint16_t moduleId, int /*retries*/) {
    return moduleId == 0 || moduleId == masterModule;
}

std::uint16_t KS_TQProtocol::GetTalkingModule() {
    return masterModule;
}

void KS_TQProtocol::AddMasterModule(MOD_TABLE* table) {
    if (table != nullptr) {
        // An entry already in the table for this module is kept, not replaced.
        table->try_emplace(talkingModule, MakeProtocolModInfo(moduleVersion));
    }
}

bool KS_TQProtocol::DoBackgroundWork(KS_CommsContext* context) {
    if (context != nullptr) {
        // With a single module there is nothing to scan, so both flags are set at once.
        context->m_programModulesScanned = true;
        context->m_scanFinished = true;
    }
    return false;
}

bool KS_TQProtocol::LoadScripts(KD_RecIterator* iterator) {
    return iterator != nullptr && LoadCommsScripts(*iterator, m_scripts);
}

// ---- blocks ----

void KS_TQProtocol::SendHeartbeats() {
    for (int i = 0; i < 5; ++i) {
        transport->Delay(20);
        transport->TXchar(kHeartbeat);
    }
}

// Abort, null command and null transport are tested before the empty command, so an empty command
// succeeds only when none of them applies. The callers turn eDone into true without sending
// anything.
KS_TQProtocol::BlockStart KS_TQProtocol::StartBlock(const char* command, const char* tag,
                                                    std::uint8_t& code) const {
    if (AbortRequested || command == nullptr || transport == nullptr) {
        return BlockStart::eFail;
    }
    if (command[0] == '\0') {
        return BlockStart::eDone;
    }
    KS_CommsTrace::Line(tag, command);
    return ParseCommand(command, code) ? BlockStart::eRun : BlockStart::eFail;
}

bool KS_TQProtocol::ExchangeBlock(std::uint8_t code, const std::uint8_t* request,
                                  std::uint8_t* response) {
    ResetModComs();
    SendCommand(code, request);
    std::uint8_t answered = 0;
    if (!GetResponse(answered, response) || answered != code) {
        return false;
    }
    // Reported only for an answered block, four bytes each time, for reads and writes alike.
    Progress(static_cast<std::int32_t>(kDataBytes));
    SendHeartbeats();
    return true;
}

bool KS_TQProtocol::ReadBlock(const char* command, std::uint16_t /*block*/, std::uint16_t subBlock,
                              std::uint8_t* buffer, std::uint16_t length,
                              std::uint8_t /*formatFlags*/, std::uint16_t* bytesStored) {
    std::uint8_t code = 0;
    const BlockStart start = StartBlock(command, "TQ::ReadBlock", code);
    if (start != BlockStart::eRun) {
        return start == BlockStart::eDone;
    }
    if (bytesStored != nullptr) {
        *bytesStored = 0;
    }
    // A null buffer is allowed with any length: the exchange still runs and its data is dropped. A
    // longer buffer gets only its first four bytes filled.
    if (buffer != nullptr && length < kDataBytes) {
        return false;
    }
    // Only the low byte of subBlock is sent, so 300 would go out as 44; the block number is not
    // sent at all.
    const std::uint8_t request[kDataBytes] = {static_cast<std::uint8_t>(subBlock & 0xFF), 0, 0, 0};
    if (!ExchangeBlock(code, request, buffer)) {
        return false;
    }
    if (bytesStored != nullptr && buffer != nullptr) {
        *bytesStored = kDataBytes;
    }
    return true;
}

bool KS_TQProtocol::WriteBlock(const char* command, std::uint16_t /*block*/,
                               std::uint16_t /*subBlock*/, const std::uint8_t* data,
                               std::uint16_t length) {
    std::uint8_t code = 0;
    const BlockStart start = StartBlock(command, "TQBlock", code);
    if (start != BlockStart::eRun) {
        return start == BlockStart::eDone;
    }
    // Data must be exactly one frame's four bytes; longer data is refused, not split. With null
    // data the length is ignored.
    if (data != nullptr && length != kDataBytes) {
        return false;
    }
    return ExchangeBlock(code, data, nullptr);
}
