// The base of the controller protocols: the addressed module, the master, the modes, the
// transport and the communication settings of the module type, which it loads from the module
// database. Plug-ins reach the transport and the settings directly, so the members are public.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ProtocolSettings.h"

#include <cstdint>

class KD_ModuleDefinition;
class KD_RecIterator;
class KS_CommsContext;
class KS_CommsInterfaceABC;
class KS_ObserverList;

// Where the protocols borrow module definitions; the module database unless a test sets another.
class KVT_CORE_API KS_DefinitionLender {
public:
    virtual ~KS_DefinitionLender();
    virtual bool Borrow(std::uint16_t moduleId, KD_ModuleDefinition*& definition) = 0;
    virtual void GiveBack(std::uint16_t moduleId) = 0;
};

class KVT_CORE_API KS_CommsProtocolABC {
public:
    static constexpr std::uint32_t kDefaultReceiveTimeoutMs = 300;
    static constexpr std::uint16_t kNoModuleVersion = 0xFFFF;

    KS_CommsProtocolABC();
    KS_CommsProtocolABC(const KS_CommsProtocolABC&) = default;
    KS_CommsProtocolABC& operator=(const KS_CommsProtocolABC&) = default;
    virtual ~KS_CommsProtocolABC();

    // Back to the empty state; the settings stay.
    virtual void ClearProtocol();
    virtual bool Logon();
    virtual bool Logoff();
    // Whether Logoff sends the module a log-off; a family without one answers success all the
    // same, having sent nothing but, at most, the end of program mode.
    virtual bool HasLogoffCommand() const;
    virtual bool TestLoggedOn();
    // Whether a module answers while logged off.
    virtual bool TestLoggedOff();
    virtual bool EraseEventLog();
    virtual bool ResetModComs();
    virtual bool SetTalkingModule(std::uint16_t moduleId, int retries);
    virtual void AddMasterModule(MOD_TABLE* table);
    virtual bool AddModuleIfExist(MOD_TABLE* table, std::uint16_t moduleId);
    // One step of background work; whether more may follow.
    virtual bool DoBackgroundWork(KS_CommsContext* context);
    virtual std::uint16_t GetTalkingModule();
    virtual std::uint16_t GetMasterModule();
    virtual std::uint16_t GetModuleDFVN();
    virtual bool EnterProgramMode();
    virtual bool LeaveProgramMode();
    virtual bool EnterReadMode();
    virtual bool LeaveReadMode();
    // Comms-thread ticks to wait after log-on.
    virtual int GetLogInDelay();
    virtual bool WriteBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                            const std::uint8_t* data, std::uint16_t length);
    virtual bool ReadBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                           std::uint8_t* buffer, std::uint16_t length, std::uint8_t formatFlags,
                           std::uint16_t* bytesStored);
    virtual bool PowerSleep();
    virtual bool PowerCycle();
    virtual bool TestSleep();
    // Whether the link was switched to its high speed.
    virtual bool SwitchToHighSpeedComm();
    virtual void ResetHighSpeedComm();

    // Loads the settings, scripts and module list of a module type; 0 names the talking
    // module. On failure the settings are as before (or, when only the scripts failed, the new
    // ones).
    bool LoadProtocol(std::uint16_t moduleId);
    std::uint16_t GetProtocol() const { return protocolData.Protocol; }
    const COMMS_PROTOCOL_DATA* GetProtocolData() const { return &protocolData; }
    bool TryLogon() const { return protocolData.TryLogon != 0; }
    void SetCommsInterface(KS_CommsInterfaceABC* commsInterface) { transport = commsInterface; }
    void SetObserverList(KS_ObserverList* observers) { observerList = observers; }

    // The process-wide cache of borrowed definitions: another lender (null: the module
    // database), and forgetting every definition, each given back to its lender.
    static void SetDefinitionLender(KS_DefinitionLender* lender);
    static void ClearDefinitionCache();

    std::uint32_t receiveTimeout = kDefaultReceiveTimeoutMs;
    std::uint16_t talkingModule = 0;
    std::uint16_t moduleVersion = kNoModuleVersion;
    std::uint16_t masterModule = 0;
    std::uint8_t programMode = 0;
    std::uint8_t readMode = 0;
    KS_CommsInterfaceABC* transport = nullptr;
    // Hears the progress of block transfers; null outside them.
    KS_ObserverList* observerList = nullptr;
    COMMS_PROTOCOL_DATA protocolData;

private:
    virtual bool LoadScripts(KD_RecIterator* iterator);
    virtual void LoadOtherModules();
    // Reads the CommsProtocolRec under "ModuleProperties" into the settings.
    bool LoadDCB(KD_RecIterator& iterator);
};
