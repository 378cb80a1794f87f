/*
 * Gives the protocols their common state and neutral defaults, and loads a module type's settings
 * from its definition. LoadProtocol is the fixed path: it finds the definition in the process-wide
 * cache, sets up a record iterator for the definition's first version, reads the settings through
 * LoadDCB and then calls the virtual LoadScripts and LoadOtherModules, which a derived protocol
 * can override. The cache belongs to KS_CommsObjects, which must exist before a definition is
 * looked up here.
 */
#include "comms/protocol/KS_CommsProtocolABC.h"

#include "comms/KS_CommsObjects.h"
#include "services/mdb/KD_Iterator.h"
#include "services/mdb/KD_ModuleDefinition.h"

namespace {

KS_DefinitionCache& Cache() {
    return KS_CommsObjects::Process().Definitions();
}

} // namespace

KS_DefinitionLender::~KS_DefinitionLender() = default;

void KS_CommsProtocolABC::SetDefinitionLender(KS_DefinitionLender* lender) {
    Cache().SetLender(lender);
}

void KS_CommsProtocolABC::ClearDefinitionCache() {
    Cache().Clear();
}

KS_CommsProtocolABC::KS_CommsProtocolABC() {
    // Named with its class because a derived override cannot run while the base is being built.
    KS_CommsProtocolABC::ClearProtocol();
}

KS_CommsProtocolABC::~KS_CommsProtocolABC() = default;

void KS_CommsProtocolABC::ClearProtocol() {
    receiveTimeout = kDefaultReceiveTimeoutMs;
    talkingModule = 0;
    moduleVersion = kNoModuleVersion;
    masterModule = 0;
    programMode = 0;
    readMode = 0;
    transport = nullptr;
    observerList = nullptr;
}

// A protocol that overrides none of these defaults counts as logged on: log-on and its test
// succeed, and the logged-off test fails.
bool KS_CommsProtocolABC::Logon() {
    return true;
}
bool KS_CommsProtocolABC::Logoff() {
    return true;
}
bool KS_CommsProtocolABC::HasLogoffCommand() const {
    return false;
}
bool KS_CommsProtocolABC::TestLoggedOn() {
    return true;
}
bool KS_CommsProtocolABC::TestLoggedOff() {
    return false;
}
bool KS_CommsProtocolABC::EraseEventLog() {
    return true;
}
bool KS_CommsProtocolABC::ResetModComs() {
    return true;
}

bool KS_CommsProtocolABC::SetTalkingModule(std::uint16_t moduleId, int /*retries*/) {
    talkingModule = moduleId;
    return true;
}

void KS_CommsProtocolABC::AddMasterModule(MOD_TABLE* /*table*/) {}

bool KS_CommsProtocolABC::AddModuleIfExist(MOD_TABLE* /*table*/, std::uint16_t /*moduleId*/) {
    return false;
}

bool KS_CommsProtocolABC::DoBackgroundWork(KS_CommsContext* /*context*/) {
    return false;
}
std::uint16_t KS_CommsProtocolABC::GetTalkingModule() {
    return talkingModule;
}
std::uint16_t KS_CommsProtocolABC::GetMasterModule() {
    return masterModule;
}
std::uint16_t KS_CommsProtocolABC::GetModuleDFVN() {
    return moduleVersion;
}

// Here the mode is only a flag; nothing goes to the module.
bool KS_CommsProtocolABC::EnterProgramMode() {
    programMode = 1;
    return true;
}

bool KS_CommsProtocolABC::LeaveProgramMode() {
    programMode = 0;
    return true;
}

bool KS_CommsProtocolABC::EnterReadMode() {
    readMode = 1;
    return true;
}

bool KS_CommsProtocolABC::LeaveReadMode() {
    readMode = 0;
    return true;
}

int KS_CommsProtocolABC::GetLogInDelay() {
    return 0;
}

bool KS_CommsProtocolABC::WriteBlock(const char* /*script*/, std::uint16_t /*block*/,
                                     std::uint16_t /*subBlock*/, const std::uint8_t* /*data*/,
                                     std::uint16_t /*length*/) {
    return true;
}

// Succeeds without touching buffer or bytesStored, so a caller that reaches this default must not
// rely on either being filled.
bool KS_CommsProtocolABC::ReadBlock(const char* /*script*/, std::uint16_t /*block*/,
                                    std::uint16_t /*subBlock*/, std::uint8_t* /*buffer*/,
                                    std::uint16_t /*length*/, std::uint8_t /*formatFlags*/,
                                    std::uint16_t* /*bytesStored*/) {
    return true;
}

bool KS_CommsProtocolABC::PowerSleep() {
    return false;
}
bool KS_CommsProtocolABC::PowerCycle() {
    return false;
}
bool KS_CommsProtocolABC::TestSleep() {
    return false;
}
bool KS_CommsProtocolABC::SwitchToHighSpeedComm() {
    return false;
}
void KS_CommsProtocolABC::ResetHighSpeedComm() {}
bool KS_CommsProtocolABC::LoadScripts(KD_RecIterator* /*iterator*/) {
    return true;
}
void KS_CommsProtocolABC::LoadOtherModules() {}

bool KS_CommsProtocolABC::LoadProtocol(std::uint16_t moduleId) {
    if (moduleId == 0) {
        moduleId = talkingModule;
    }
    if (moduleId == 0) {
        return false;
    }
    KD_ModuleDefinition* definition = Cache().Find(moduleId);
    std::uint16_t firstVersion = 0;
    // Index 0 picks the definition's first version, whatever version the module itself reported in
    // moduleVersion.
    if (definition == nullptr ||
        !definition->GetVersionByIndex(0, firstVersion, nullptr, nullptr)) {
        return false;
    }
    uint16_t descriptor[kVersionDescriptorWords];
    definition->GetVersionDescriptor(firstVersion, descriptor);
    KD_RecIterator records(*definition);
    records.SetVersionDescriptor(descriptor);
    records.SetType(kTypeUntyped);
    // The order matters: a failure in LoadDCB leaves the scripts untouched, and an override of
    // LoadOtherModules may compare other module types with the protocolData just loaded, as
    // KS_QVProtocol does.
    if (!LoadDCB(records) || !LoadScripts(&records)) {
        return false;
    }
    LoadOtherModules();
    return true;
}

bool KS_CommsProtocolABC::LoadDCB(KD_RecIterator& iterator) {
    iterator.StartAtId(kModulePropertiesId);
    iterator.SetTagFilter("CommsProtocolRec");
    iterator.First();
    if (iterator.IsDone()) {
        return false;
    }
    // Read into a local first, so a failed read leaves protocolData as it was.
    COMMS_PROTOCOL_DATA loaded;
    if (!iterator.GetData(&loaded, sizeof(loaded))) {
        return false;
    }
    protocolData = loaded;
    return true;
}
