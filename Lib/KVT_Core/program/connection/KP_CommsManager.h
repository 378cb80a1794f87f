// The GUI thread's side of the controller link: owns the comms thread, offers the ports, opens
// the comms logs, and digests the thread's notifications until the connected system is known,
// moving its information blocks through the thread's transfer interface.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ModuleInfo.h"
#include "comms/thread/KS_BlockKey.h"
#include "model/blocks/KM_TransferClass.h"
#include "platform/MessageTarget.h"
#include "services/KP_Errors.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class KP_Program;
class KS_CommsThread;
class KS_LogonSource;

class KVT_CORE_API KP_CommsManager : public KP_Errors {
public:
    // The port table's entry for "no port": communication off.
    static constexpr const char* kNoPortName = "--------";
    static constexpr int kNoPort = 0;
    static constexpr const char* kEmulatorPortName = "SIM";
    static constexpr int kEmulatorPort = 65535;
    // The names under which the GUI registers its two comms messages.
    static constexpr const char* kObserverMessageName = "COMMS_THREAD_MSG_ID-5789547986523463";
    static constexpr const char* kStatusMessageName =
        "COMMS_THREAD_STATUS_MSG_GUI-3794213789654784378653879";

    // What ClearProgramCache drops of the comms thread's block cache.
    enum CacheAction : std::uint32_t {
        // The items that are not persistent, while the cache is kept.
        eCacheNonPersistent = 0,
        // Everything, when a module of the connected system has its keep mark clear.
        eCacheUnlessAllKept = 1,
        // Everything.
        eCacheAll = 2,
    };

    // Nothing connected, no thread running: safe to build and destroy without a port.
    KP_CommsManager();
    ~KP_CommsManager() override;
    KP_CommsManager(const KP_CommsManager&) = delete;
    KP_CommsManager& operator=(const KP_CommsManager&) = delete;

    // Rebuilds the port table and appends its names, in the table's order, to the vector
    // (which is not emptied first). False only for a null vector.
    bool GetPortList(std::vector<std::string>* ports);
    // Starts the comms thread on a port of the last table, or stops communication for
    // "--------". False for a name the table lacks. A port that does not open still answers
    // true and leaves communication off.
    bool SetCommPort(const std::string& portName);
    // Stops the comms thread and forgets the connected system.
    void CloseCommPort();

    void RegisterCommsObserver(WindowHandle window, MessageId message);
    void UnregisterCommsObserver(WindowHandle window);
    void RegisterCommsStatusWindow(WindowHandle window, MessageId message);
    void UnregisterCommsStatusWindow();

    // Opens the comms, port and cache logs in the folder; a log already open stays as it is.
    void OpenLogFiles(std::string folder);

    // Aborts the comms thread's running transfer while the connected system is valid.
    void Abort();
    bool CanRead() const;
    bool CanDiag() const;
    bool CanSave() const;
    int NumConnectedModules() const;
    // False while the connected system is not valid; else its program's name.
    bool GetConnectedSystemName(std::string& name) const;
    void IncludeTPNStringsInTransfers(bool include);
    bool ReadOkay() const { return m_readOkay; }
    // The blocks that the last read or write to succeed skipped because they are not critical,
    // and of a read those it found in neither the controller nor the master's system backup:
    // they were not moved. Empty once another read or write starts.
    const std::vector<KS_BlockKey>& BlocksNotInSync() const { return m_blocksNotInSync; }

    // The GUI thread's handler of every comms notification. The map of eCommsLogonComplete is
    // copied and handed back to the comms context at once, so each one is handed here once, in
    // the order posted.
    void OnCommsMessage(unsigned int code, long lParam);
    bool ClearProgramCache(CacheAction action);

    // Asks the comms thread to erase every connected module's event log; the outcome comes as
    // eCommsEventLogsErased or eCommsEventLogEraseFailed.
    bool EraseEventLog();

protected:
    // For tests: the comms thread finds its module types for the log-on in the source.
    explicit KP_CommsManager(std::shared_ptr<KS_LogonSource> logonSource);

    // Schedules the read of the connected system into the program; the read ends with
    // eCommsProgramReadDone (PostRead copies the blocks) or eCommsProgramReadFailed.
    bool Read(std::shared_ptr<KP_Program>& program, TRANSFER_CLASS transferClass);
    // Checks the program against the connected system and schedules its writing (of a
    // converted copy when a module's version is not accepted); the write ends with
    // eCommsProgramWriteDone, eCommsProgramWriteDonePowerCycleNext (a power cycle may follow) or
    // eCommsProgramWriteFailed. eERROR_WRITE_MODULE_MISSING stays recorded when a module is
    // missing from the system but the rest was scheduled.
    bool Write(KP_Program* program, bool powerCycle);
    // After a write: asks the comms thread for the power cycle the program's changes call for
    // (fast when only the master changed) and clears the change marks. True when one was asked.
    bool PostWrite(KP_Program* program, bool powerCycle);

    KS_CommsThread& CommsThread() { return *m_commsThread; }
    const KP_Program& ConnectedSystem() const { return *m_connectedSystem; }
    bool SystemValid() const { return m_systemValid; }

private:
    friend class KP_CommsManagerPeer;
    using ModuleInfoMap = std::map<std::uint16_t, MOD_INFO>;

    bool ReadPreInfo(const ModuleInfoMap* foundModules);
    void CheckSerialNumber();
    bool ReadInfo();
    bool PostReadInfo();
    void ReadBackground();
    void ClearInfo();
    void PostRead();
    void PostReadFailed();
    // The source's settings in a program of module versions the connected modules accept; null
    // (with the error recorded) when none can be made.
    std::unique_ptr<KP_Program> CopyConvertAndMinimize(KP_Program* source);

    // ReadBackground when the comms thread's background scan has ended.
    void ReadBackgroundWhenScanned();
    // The answer to eCommsNoSystem: ClearProgramCache(eCacheUnlessAllKept), the items that are
    // not persistent when that dropped nothing, and the connected system forgotten.
    void OnNoSystem();
    // On a write's success code, and for a read once its blocks are copied into the program,
    // before anything starts the next transfer: the blocks the transfer skipped, each logged.
    void TakeBlocksNotInSync();

    // The connected system's modules as the information reads fill them.
    std::unique_ptr<KP_Program> m_connectedSystem;
    // The program the running controller read fills; shared with the facade.
    std::shared_ptr<KP_Program> m_programBeingRead;
    bool m_systemValid = false;
    bool m_includeTPNStrings = false;
    bool m_readOkay = false;
    std::vector<KS_BlockKey> m_blocksNotInSync;
    TRANSFER_CLASS m_readClass = TRANSFER_CLASS_PROG;
    // The modules the comms thread found, as eCommsLogonComplete handed them over.
    ModuleInfoMap m_connectedModuleInfo;
    // The connected modules as the information read describes them.
    ModuleInfoMap m_programModuleInfo;
    std::set<std::uint16_t> m_connectedModuleSet;
    std::unique_ptr<KS_CommsThread> m_commsThread;
    // The ports the last GetPortList found usable, in name order.
    std::map<std::string, int> m_portTable;
    // The connected master module's serial number as last read.
    std::vector<std::uint8_t> m_serialNumber;
};
