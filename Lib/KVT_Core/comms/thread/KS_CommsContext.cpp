/*
 * Holds what the comms thread shares with the rest of the program: the block cache, protocol and
 * transport, the event and reply queues, the module tables and the maps posted to windows. Each of
 * the status target, module tables, queues, protocol, posted maps and failed blocks has its own
 * mutex, and readers get copies rather than references. Events and replies share one lock and one
 * condition variable, each with a flag that tells its waiter to wake. The protocol belongs to the
 * context, while the cache borrows a plain pointer that has to be replaced before the object is
 * freed.
 */
#include "comms/thread/KS_CommsContext.h"

#include "comms/transport/KS_SerialInterface.h"
#include "platform/TickClock.h"

#include <algorithm>
#include <chrono>

namespace {

// How often a wait for events looks at the process's clock, which a test may move by hand.
constexpr std::chrono::milliseconds kClockLook{5};

} // namespace

KS_CommsContext::KS_CommsContext()
    : m_blockCache(std::make_unique<KS_BlockCache>()),
      m_ownedTransport(std::make_unique<KS_SerialInterface>()) {
    // m_transport is the pointer in use and m_ownedTransport only settles who frees it;
    // SetTransport may let the two differ.
    m_transport = m_ownedTransport.get();
}

KS_CommsContext::~KS_CommsContext() {
    // The cache goes first because it holds a plain pointer to the protocol.
    m_blockCache.reset();
    m_protocol.reset();
}

// Window and message change under one lock, so PostStatus cannot pair a new window with the old
// message.
void KS_CommsContext::SetStatusWindow(WindowHandle window, MessageId message) {
    std::lock_guard<std::mutex> guard(m_statusLock);
    m_statusWindow = window;
    m_statusMessage = message;
}

void KS_CommsContext::PostStatus(const char* text, WParam number) {
    WindowHandle window = kNoWindow;
    MessageId message = 0;
    {
        std::lock_guard<std::mutex> guard(m_statusLock);
        window = m_statusWindow;
        message = m_statusMessage;
    }
    // Posted outside the lock: a window replaced meanwhile gets its own id or, once withdrawn,
    // nothing.
    PostToLiveTarget(window, message, number, reinterpret_cast<LParam>(text));
}

void KS_CommsContext::RestartModuleScan() {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    // Creates empty tables, whereas EndModuleScan leaves none at all. The snapshot and find
    // methods treat both cases alike, as no modules. The choice of current table is not reset.
    m_connectedModules = std::make_unique<MOD_TABLE>();
    m_systemModules = std::make_unique<MOD_TABLE>();
    m_modulesToScan.clear();
    m_informationRead = false;
    m_programModulesScanned = false;
    m_scanFinished = false;
}

void KS_CommsContext::EndModuleScan() {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    m_connectedModules.reset();
    m_systemModules.reset();
    m_modulesToScan.clear();
    m_informationRead = false;
    m_programModulesScanned = false;
    m_scanFinished = false;
}

// False means the id is already waiting. Once TakeModulesToScan has emptied the list, the same id
// can be added again.
bool KS_CommsContext::AddModuleToScan(std::uint16_t moduleId) {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    if (std::find(m_modulesToScan.begin(), m_modulesToScan.end(), moduleId) !=
        m_modulesToScan.end()) {
        return false;
    }
    m_modulesToScan.push_back(moduleId);
    return true;
}

std::vector<std::uint16_t> KS_CommsContext::TakeModulesToScan() {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    std::vector<std::uint16_t> taken;
    // The swap empties the list in one step under the lock; ids added afterwards wait for the next
    // call.
    taken.swap(m_modulesToScan);
    return taken;
}

MOD_TABLE KS_CommsContext::ConnectedModulesSnapshot() const {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    return m_connectedModules != nullptr ? *m_connectedModules : MOD_TABLE();
}

namespace {

// The caller holds m_moduleLock, since the table could otherwise be replaced during the search.
// info is left untouched when the module is not found.
bool FindInTable(const MOD_TABLE* table, std::uint16_t moduleId, MOD_INFO& info) {
    if (table == nullptr) {
        return false;
    }
    const auto found = table->find(moduleId);
    if (found == table->end()) {
        return false;
    }
    info = found->second;
    return true;
}

} // namespace

bool KS_CommsContext::FindConnectedModule(std::uint16_t moduleId, MOD_INFO& info) const {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    return FindInTable(m_connectedModules.get(), moduleId, info);
}

void KS_CommsContext::SetCurrentModuleTable(KS_ModuleTable table) {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    m_currentModuleTable = table;
}

KS_ModuleTable KS_CommsContext::CurrentModuleTable() const {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    return m_currentModuleTable;
}

// Does not lock by itself: the callers already hold m_moduleLock, and a std::mutex must not be
// locked twice by one thread. The pointer is good only while that lock is held and is null after
// EndModuleScan.
const MOD_TABLE* KS_CommsContext::CurrentModulesLocked() const {
    return m_currentModuleTable == KS_ModuleTable::eSystemModules ? m_systemModules.get()
                                                                  : m_connectedModules.get();
}

MOD_TABLE KS_CommsContext::CurrentModulesSnapshot() const {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    // Choice and copy happen under one lock, so the table cannot be switched or freed in between.
    const MOD_TABLE* current = CurrentModulesLocked();
    return current != nullptr ? *current : MOD_TABLE();
}

bool KS_CommsContext::FindCurrentModule(std::uint16_t moduleId, MOD_INFO& info) const {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    return FindInTable(CurrentModulesLocked(), moduleId, info);
}

void KS_CommsContext::PostEvent(std::int32_t event) {
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_events.push_back(event);
        m_eventsQueued = true;
    }
    // notify_all, because threads waiting for events and for replies share this signal; waking
    // just one could reach the wrong kind.
    m_queueSignal.notify_all();
}

void KS_CommsContext::Reply(std::int32_t code) {
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_replies.push_back(code);
        m_replyQueued = true;
    }
    m_queueSignal.notify_all();
}

// The time runs from m_idleFrom, not from the call. With m_idleFrom at 1000, a limit of 500 and a
// call at tick 1400, it gives up at 1500, after 100 ms. Events already queued win even when the
// time is over.
bool KS_CommsContext::WaitForEvents(std::uint32_t milliseconds) {
    const std::uint32_t start = m_idleFrom;
    std::unique_lock<std::mutex> guard(m_queueLock);
    // Only calls that find nothing queued count as idle waits.
    if (!m_eventsQueued) {
        ++m_idleWaits;
        m_waiting = true;
    }
    while (!m_eventsQueued) {
        if (TickClock::Elapsed(start, GetTickCount()) >= milliseconds) {
            m_waiting = false;
            return false;
        }
        // Wakes at least every 5 ms to compare the tick count again; a single long wait would miss
        // a clock moved by hand.
        m_queueSignal.wait_for(guard, kClockLook);
    }
    m_waiting = false;
    return true;
}

std::uint32_t KS_CommsContext::IdleWaits() const {
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_idleWaits;
}

// An event queued for a waiting thread wakes it: from then on it is busy, though it has not
// left its wait yet. Both are read under the one lock, so that nobody takes the thread for idle
// between its event being queued and taken.
bool KS_CommsContext::Waiting() const {
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_waiting && !m_eventsQueued;
}

// The flag falls only when a call finds the queue empty, not with the last event taken. After two
// events it is the third call that returns false and clears it, so a consumer keeps taking until
// false; before that WaitForEvents returns at once.
bool KS_CommsContext::TakeEvent(std::int32_t& event) {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_events.empty()) {
        m_eventsQueued = false;
        return false;
    }
    event = m_events.front();
    m_events.pop_front();
    return true;
}

bool KS_CommsContext::WaitForReply(std::uint32_t milliseconds, std::int32_t& reply) {
    std::unique_lock<std::mutex> guard(m_queueLock);
    // The condition is tested again on each wake-up, since a posted event signals here as well.
    // Unlike WaitForEvents, this wait runs on real time, not on the tick count.
    if (!m_queueSignal.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                [this] { return m_replyQueued; })) {
        return false;
    }
    if (m_replies.empty()) {
        m_replyQueued = false;
        return false;
    }
    reply = m_replies.front();
    m_replies.pop_front();
    return true;
}

// Hands back the dropped events, oldest first, so the caller can still deal with them. Clearing
// the flag along with the queue makes WaitForEvents wait again.
std::deque<std::int32_t> KS_CommsContext::ClearEvents() {
    std::lock_guard<std::mutex> guard(m_queueLock);
    std::deque<std::int32_t> dropped;
    dropped.swap(m_events);
    m_eventsQueued = false;
    return dropped;
}

// Queue and flag go together, so a reply left from an earlier request is not taken for the answer
// to the next one.
void KS_CommsContext::ClearReplies() {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_replies.clear();
    m_replyQueued = false;
}

std::size_t KS_CommsContext::QueuedEvents() const {
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_events.size();
}

std::size_t KS_CommsContext::QueuedReplies() const {
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_replies.size();
}

// Takes ownership of the protocol. A null one is allowed and leaves the cache without a protocol,
// so DoNextTransfer returns false.
void KS_CommsContext::SetProtocol(std::unique_ptr<KS_CommsProtocolABC> protocol,
                                  std::int32_t family) {
    std::lock_guard<std::mutex> guard(m_protocolLock);
    // The cache lets go of the old object before it is freed.
    if (m_blockCache != nullptr) {
        m_blockCache->SetProtocol(protocol.get());
    }
    m_protocol = std::move(protocol);
    m_protocolFamily = family;
}

// Points the cache at the protocol held here, whatever it was given before; ownership does not
// change.
void KS_CommsContext::HandProtocolToCache() {
    std::lock_guard<std::mutex> guard(m_protocolLock);
    if (m_blockCache != nullptr) {
        m_blockCache->SetProtocol(m_protocol.get());
    }
}

void KS_CommsContext::SetTransport(KS_CommsInterfaceABC* transport, bool owned) {
    // Handing in the transport already owned must not reset the pointer, which would free the
    // object about to be used. Otherwise the old owned one is freed, and with owned false the
    // caller has to keep the new one alive.
    if (m_ownedTransport.get() != transport) {
        m_ownedTransport.reset(owned ? transport : nullptr);
    }
    m_transport = transport;
}

const MOD_TABLE* KS_CommsContext::KeepConnectedModulesForPosting() {
    // The copy is made before m_postedLock is taken, so the module lock and this one are not held
    // together.
    auto map = std::make_unique<const MOD_TABLE>(ConnectedModulesSnapshot());
    std::lock_guard<std::mutex> guard(m_postedLock);
    m_postedMaps.push_back(std::move(map));
    // Each map has its own allocation, so this address stays good while more maps are added, until
    // PostedModulesTaken removes the map.
    return m_postedMaps.back().get();
}

void KS_CommsContext::PostedModulesTaken(const MOD_TABLE* map) {
    std::lock_guard<std::mutex> guard(m_postedLock);
    // Compares addresses only, so a pointer to a map already dropped is never followed; it simply
    // is not found.
    const auto taken = std::find_if(m_postedMaps.begin(), m_postedMaps.end(),
                                    [map](const auto& kept) { return kept.get() == map; });
    if (taken == m_postedMaps.end()) {
        return;
    }
    // The newest stays for a receiver that is handed its eCommsLogonComplete once more.
    const auto end = std::next(taken) == m_postedMaps.end() ? taken : std::next(taken);
    m_postedMaps.erase(m_postedMaps.begin(), end);
}

std::size_t KS_CommsContext::KeptPostedModules() const {
    std::lock_guard<std::mutex> guard(m_postedLock);
    return m_postedMaps.size();
}

std::vector<KS_BlockKey> KS_CommsContext::BlocksNotInSync() const {
    std::lock_guard<std::mutex> guard(m_failedLock);
    return m_blocksNotInSync;
}

void KS_CommsContext::AddBlockNotInSync(const KS_BlockKey& key) {
    std::lock_guard<std::mutex> guard(m_failedLock);
    // Duplicates are not filtered: a block added twice is listed twice until the list is cleared.
    m_blocksNotInSync.push_back(key);
}

void KS_CommsContext::ClearBlocksNotInSync() {
    std::lock_guard<std::mutex> guard(m_failedLock);
    m_blocksNotInSync.clear();
}
