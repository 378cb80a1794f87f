// What the comms thread's actions work on. So far: the observers, the status window, the maps
// of the modules found on the link with the flags of their scan, and the modules the program
// layer asks to be scanned.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ProtocolSettings.h"
#include "comms/thread/KS_ObserverList.h"
#include "platform/MessageTarget.h"

#include "comms/protocol/KS_CommsProtocolABC.h"
#include "comms/thread/KS_BlockCache.h"
#include "comms/transport/KS_CommsInterfaceABC.h"

#include <condition_variable>
#include <deque>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Which module map the transfers address: the connected modules, which the background scan goes
// on extending, or the system's modules as the log-on found them.
enum class KS_ModuleTable { eConnectedModules, eSystemModules };

class KVT_CORE_API KS_CommsContext {
public:
    KS_CommsContext();
    ~KS_CommsContext();
    KS_CommsContext(const KS_CommsContext&) = delete;
    KS_CommsContext& operator=(const KS_CommsContext&) = delete;

    // There is at most one status window; another replaces it, kNoWindow with 0 removes it.
    void SetStatusWindow(WindowHandle window, MessageId message);
    // Posts the text's address with the number to the status window; dropped while none is set.
    // The text must outlive the handling: one of the library's status texts.
    void PostStatus(const char* text, WParam number);

    // A restart: two new empty module maps, the scan's flags and list cleared.
    void RestartModuleScan();
    // An exit: the maps freed, the scan's flags and list cleared.
    void EndModuleScan();
    // Queues a module for the background scan (from any thread); false when it is queued
    // already.
    bool AddModuleToScan(std::uint16_t moduleId);
    // The modules queued for the scan, in the order asked; the list is left empty.
    std::vector<std::uint16_t> TakeModulesToScan();
    // A copy of the connected-module map, taken under the lock (empty when there is none).
    MOD_TABLE ConnectedModulesSnapshot() const;
    // The module's entry in the connected-module map.
    bool FindConnectedModule(std::uint16_t moduleId, MOD_INFO& info) const;

    // The current module table: the map that module selections of a transfer look modules up
    // in. The connected modules until the program layer chooses otherwise; a restart keeps the
    // choice.
    void SetCurrentModuleTable(KS_ModuleTable table);
    KS_ModuleTable CurrentModuleTable() const;
    // A copy of the current module table, taken under the lock (empty when there is none).
    MOD_TABLE CurrentModulesSnapshot() const;
    // The module's entry in the current module table.
    bool FindCurrentModule(std::uint16_t moduleId, MOD_INFO& info) const;

    KS_ObserverList m_observers;

    // Set when a transfer that reads the controller's information has ended.
    std::atomic<bool> m_informationRead{false};
    // Set when the scan reaches the family modules or has nothing to scan.
    std::atomic<bool> m_programModulesScanned{false};
    // Set when nothing is left to scan.
    std::atomic<bool> m_scanFinished{false};

    // The modules found on the link, and the system's modules. Only the comms thread replaces
    // the maps or enters modules, and it does so holding m_moduleLock; other threads read them
    // only under that lock.
    std::unique_ptr<MOD_TABLE> m_connectedModules;
    std::unique_ptr<MOD_TABLE> m_systemModules;
    // Guards the two maps' contents, the choice between them and the modules-to-scan list.
    mutable std::mutex m_moduleLock;

    // --- The comms thread's queues, cache, protocol, transport and transfer codes.

    // Queues an event for the comms thread (any thread).
    void PostEvent(std::int32_t event);
    // Queues a reply for the thread waiting in PostEventAndWait (comms thread).
    void Reply(std::int32_t code);
    // Comms thread: waits until an event is queued or the time since the thread became idle
    // has passed on the process's tick clock; true when one is queued.
    bool WaitForEvents(std::uint32_t milliseconds);
    // Comms thread: the tick from which the next idle wait counts.
    void MarkIdleFrom(std::uint32_t tick) { m_idleFrom = tick; }
    // How many times the comms thread found nothing queued and began to wait, and whether it
    // waits now with nothing queued: a test moving the clock by hand knows from them when a
    // Tick is due.
    std::uint32_t IdleWaits() const;
    bool Waiting() const;
    // Comms thread: the oldest event; false (and the queued signal reset) when there is none.
    bool TakeEvent(std::int32_t& event);
    // Waits (on the steady clock) for a reply and takes the oldest; false when none came.
    bool WaitForReply(std::uint32_t milliseconds, std::int32_t& reply);
    // Empties the event queue; the events it held, oldest first.
    std::deque<std::int32_t> ClearEvents();
    void ClearReplies();
    // Both queues' contents, for tests and diagnostics.
    std::size_t QueuedEvents() const;
    std::size_t QueuedReplies() const;

    // A protocol object made for no family: the plain one a restart leaves.
    static constexpr std::int32_t kNoFamily = -1;
    // Replaces the protocol object (null: none), noting the family it was made for, and hands
    // it to the block cache. Only the comms thread replaces it, and only the comms thread reads
    // it through Protocol(); another thread reaches it through HandProtocolToCache alone.
    void SetProtocol(std::unique_ptr<KS_CommsProtocolABC> protocol,
                     std::int32_t family = kNoFamily);
    KS_CommsProtocolABC* Protocol() const { return m_protocol.get(); }
    // Gives the block cache the current protocol object again, from any thread: never one the
    // comms thread is replacing or has freed.
    void HandProtocolToCache();
    std::int32_t ProtocolFamily() const { return m_protocolFamily; }
    // The family of a module that a restart's log-off did not reach (kNoFamily: none). It may
    // still be logged on, and then answers no log-on attempt until it is logged off. Comms
    // thread only.
    std::int32_t m_familyLeftLoggedOn = kNoFamily;
    // Set when the thread starts on a port that was in other hands (a plug-in, another program):
    // whoever had the line may have lost it before logging off, and the module then answers as
    // logged on. Until a log-on succeeds, an attempt whose module answers so logs it off first.
    // Comms thread only, but for Start.
    bool m_lineWasElsewhere = false;
    // The transport; owned unless it is the process's emulator transport.
    void SetTransport(KS_CommsInterfaceABC* transport, bool owned);
    KS_CommsInterfaceABC* Transport() const { return m_transport; }

    // A copy of the connected-module map for eCommsLogonComplete, which posts its address. The
    // copy stays unchanged and alive until the receiver hands it back with PostedModulesTaken and
    // a newer one has been made; the newest lives on until the context goes. So a receiver may read
    // a posted map whenever it handles the code, up to handing it back (once) after copying it.
    // Handing one back hands back every older one too (the receiver handles the codes in the
    // order posted): an eCommsLogonComplete that never reached it leaves nothing behind for long.
    const MOD_TABLE* KeepConnectedModulesForPosting();
    // The receiver is done with the map (and every one posted before it); a map the context
    // did not make, or has let go of already, is ignored.
    void PostedModulesTaken(const MOD_TABLE* map);
    // How many posted maps the context keeps now.
    std::size_t KeptPostedModules() const;

    // The blocks of the last transfer that failed without ending it (not critical), left not in
    // sync; emptied when a transfer starts.
    std::vector<KS_BlockKey> BlocksNotInSync() const;
    void AddBlockNotInSync(const KS_BlockKey& key);
    void ClearBlocksNotInSync();

    std::unique_ptr<KS_BlockCache> m_blockCache;
    // The notification codes of the next transfer: its start, failure and success.
    std::atomic<std::uint32_t> m_startCode{0};
    std::atomic<std::uint32_t> m_failureCode{0};
    std::atomic<std::uint32_t> m_successCode{0};

private:
    mutable std::mutex m_queueLock;
    std::condition_variable m_queueSignal;
    std::deque<std::int32_t> m_replies;
    std::deque<std::int32_t> m_events;
    bool m_eventsQueued = false;
    bool m_replyQueued = false;
    std::atomic<std::uint32_t> m_idleFrom{0};
    std::uint32_t m_idleWaits = 0;
    bool m_waiting = false;
    // Held while the protocol object is replaced and while another thread hands it to the cache.
    std::mutex m_protocolLock;
    std::unique_ptr<KS_CommsProtocolABC> m_protocol;
    std::int32_t m_protocolFamily = kNoFamily;
    KS_CommsInterfaceABC* m_transport = nullptr;
    std::unique_ptr<KS_CommsInterfaceABC> m_ownedTransport;
    // Oldest first; the comms thread adds, the receiver's thread hands back.
    mutable std::mutex m_postedLock;
    std::deque<std::unique_ptr<const MOD_TABLE>> m_postedMaps;
    mutable std::mutex m_failedLock;
    std::vector<KS_BlockKey> m_blocksNotInSync;

    // The window and its message id change together: a post reads both under the lock.
    mutable std::mutex m_statusLock;
    WindowHandle m_statusWindow = kNoWindow;
    MessageId m_statusMessage = 0;
    std::vector<std::uint16_t> m_modulesToScan;
    KS_ModuleTable m_currentModuleTable = KS_ModuleTable::eConnectedModules;

    // The map the choice names; the caller holds m_moduleLock.
    const MOD_TABLE* CurrentModulesLocked() const;
};
