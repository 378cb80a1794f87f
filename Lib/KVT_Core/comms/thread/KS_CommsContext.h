// What the comms thread's actions work on. So far: the observers, the status window, the maps
// of the modules found on the link with the flags of their scan, and the modules the program
// layer asks to be scanned.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ProtocolSettings.h"
#include "comms/thread/KS_ObserverList.h"
#include "platform/MessageTarget.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class KVT_CORE_API KS_CommsContext {
public:
    KS_CommsContext() = default;
    KS_CommsContext(const KS_CommsContext&) = delete;
    KS_CommsContext& operator=(const KS_CommsContext&) = delete;

    // There is at most one status window; another replaces it, null with 0 removes it.
    void SetStatusWindow(WindowHandle window, MessageId message);
    // Posts the text's address with the number to the status window; dropped while none is set.
    // The text must outlive the handling: one of the library's status texts.
    void PostStatus(const char* text, WParam number);

    // A restart: two new empty module maps, the scan's flags and list cleared.
    void RestartModuleScan();
    // An exit: the maps freed, the scan's flags and list cleared.
    void EndModuleScan();
    // Queues a module for the background scan (from any thread).
    void AddModuleToScan(std::uint16_t moduleId);
    // The modules queued for the scan, in the order asked; the list is left empty.
    std::vector<std::uint16_t> TakeModulesToScan();
    // A copy of the connected-module map, taken under the lock (empty when there is none).
    MOD_TABLE ConnectedModulesSnapshot() const;
    // The module's entry in the connected-module map.
    bool FindConnectedModule(std::uint16_t moduleId, MOD_INFO& info) const;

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
    // Guards the two maps' contents and the modules-to-scan list.
    mutable std::mutex m_moduleLock;

private:
    std::atomic<WindowHandle> m_statusWindow{nullptr};
    std::atomic<MessageId> m_statusMessage{0};
    std::vector<std::uint16_t> m_modulesToScan;
};
