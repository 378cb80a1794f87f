/*
 * Schedules block reads and writes, carries them out one at a time over the protocol and keeps the
 * bytes. Schedule finds or creates the item of a key and lets Set decide whether traffic is
 * needed; DoNextTransfer picks the pending item with the lowest order number and calls its
 * Transfer, which goes back to the static ReadTransfer or WriteTransfer. m_lock guards the map and
 * the order counter but is not held while the protocol works. A pending flag drops before its
 * transfer starts, so a failed block stays idle until it is scheduled again or rearmed.
 */
#include "comms/thread/KS_BlockCache.h"

#include "comms/protocol/KS_CommsProtocolABC.h"
#include "platform/TickClock.h"
#include "services/KP_CommsLogStream.h"
#include "services/KS_Log.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char kBlockCacheSource[] = "Lib\\KVT_Core\\KS_BlockCache";

constexpr const char kStars[] = "*****************************************************************";
constexpr const char kCreatedBanner[] =
    "*********************** CACHE CREATED ***************************";
constexpr const char kDestroyedBanner[] =
    "********************** CACHE DESTROYED **************************";
constexpr const char kFlushedBanner[] =
    "*********************** CACHE FLUSHED ***************************";
// sizeof counts the terminating zero, so 66 means 65 visible characters. The texts must stay
// arrays: a pointer would give the size of the pointer here.
static_assert(sizeof(kStars) == 66 && sizeof(kCreatedBanner) == 66 &&
              sizeof(kDestroyedBanner) == 66 && sizeof(kFlushedBanner) == 66);

// A cache-log line ending in the block's packed key, "%08X".
void KeyLine(const char* text, std::uint32_t key) {
    // Eight hex digits and the terminating zero need 9 bytes. Module 5, block 2, sub-block 3 packs
    // to 0x050203 and is logged as 00050203.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08X", key);
    KS_CacheLog::Line(std::string(text) + hex);
}

} // namespace

namespace KS_CacheLog {

void Line(const std::string& text) {
    KP_CommsLogStream::CacheLog().Write(std::to_string(GetTickCount()) + " " + text + "\n");
}

void Banner(const char* banner) {
    // Three separate lines, each with its own tick; nothing here keeps another thread's line from
    // landing between them.
    Line(kStars);
    Line(banner);
    Line(kStars);
}

} // namespace KS_CacheLog

BlockCacheItem::BlockCacheItem() {
    KS_CacheLog::Line("Constructed empty BlockCacheItem");
}

BlockCacheItem::~BlockCacheItem() {
    // Releasing leaves m_module and the other numbers alone, so the line below still names the
    // block. An item that was never filled shows 00000000.
    ReleaseData();
    KeyLine("Destroyed BlockCacheItem for block ", LogKey());
}

// Drops the bytes but keeps the key, the commands and m_length. Empty m_data is what makes a later
// Set see the block as not cached.
void BlockCacheItem::ReleaseData() {
    // Module 0 marks an item Set has not filled yet; its release is not logged.
    if (m_module != 0) {
        KeyLine("Deallocated buffer for block ", LogKey());
    }
    m_data.clear();
    // clear() alone keeps the capacity; this asks for the memory back as well.
    m_data.shrink_to_fit();
}

// Whether data is null decides the direction. The comparison with the cached bytes needs the old
// m_data and m_length, so it has to come before the new values are stored.
void BlockCacheItem::Set(const KS_BlockKey& key, const std::string& readCommand,
                         const std::string& writeCommand, std::uint16_t formatType,
                         std::uint16_t length, const std::uint8_t* data, std::uint32_t orderNumber,
                         bool verify, bool critical, bool noCache) {
    m_inSync = false;
    m_writePending = data != nullptr;
    m_readPending = data == nullptr;
    // Emptying the item first makes both sync tests below fail, which forces the transfer.
    if (noCache) {
        ReleaseData();
    }
    if (m_writePending) {
        // The length test comes before std::equal, which would otherwise read past the end of data
        // when the cached block is longer. Eight cached bytes and the same eight offered count as
        // in sync; a write of length 0 does not, and fails later in WriteTransfer.
        m_inSync = !m_data.empty() && m_length != 0 && length != 0 && m_length == length &&
                   std::equal(m_data.begin(), m_data.end(), data);
    } else {
        m_inSync = !m_data.empty();
    }
    // These three change even when the block turns out to be in sync; the commands, format and
    // length change only past the early return below.
    m_orderNumber = orderNumber;
    m_verify = verify;
    m_critical = critical;
    if (key.module != 0) {
        KeyLine("Initializing transfer block ", key.LogValue());
        KS_CacheLog::Line(m_writePending  ? "   - for write"
                          : m_readPending ? "   - for read"
                                          : "   - error - neither read or write");
    }
    if (m_inSync) {
        m_writePending = false;
        m_readPending = false;
        if (key.module != 0) {
            KS_CacheLog::Line("   - already in sync - nothing to do");
        }
        return;
    }
    // Runs before the new key is stored, so a fresh item, whose module is still 0, logs no
    // release.
    ReleaseData();
    m_module = key.module;
    m_block = key.block;
    m_subBlock = key.subBlock;
    // An empty command keeps the earlier one. ScheduleRead passes no write command, so a block
    // written before does not lose its own.
    if (!readCommand.empty()) {
        m_readCommand = readCommand;
    }
    if (!writeCommand.empty()) {
        m_writeCommand = writeCommand;
    }
    m_formatType = formatType;
    if (data != nullptr) {
        // A copy, so the caller's buffer is not needed after scheduling.
        m_data.assign(data, data + length);
    }
    // For a read this is the length to ask for; Transfer replaces it with the length received.
    m_length = length;
}

bool BlockCacheItem::Transfer(KS_CommsProtocolABC& protocol) {
    if (m_inSync) {
        m_writePending = false;
        m_readPending = false;
        return true;
    }
    if (m_writePending) {
        // Cleared before the protocol is called, so a failed write is not picked again by the next
        // DoNextTransfer.
        m_writePending = false;
        m_inSync = KS_BlockCache::WriteTransfer(*this, protocol);
        return m_inSync;
    }
    if (m_readPending) {
        m_readPending = false;
        // Received apart from m_data, so a failed read leaves the item's bytes as they were.
        std::vector<std::uint8_t> received;
        m_inSync = KS_BlockCache::ReadTransfer(*this, protocol, received);
        if (m_inSync) {
            m_data = std::move(received);
            // The module may answer with fewer bytes than asked: 64 requested and 48 received
            // leaves 48. The cast cannot cut anything off, since ReadTransfer accepts no more than
            // 16384. An answer of no bytes succeeds too, but leaves the item empty, so the next
            // scheduled read goes out again.
            m_length = static_cast<std::uint16_t>(m_data.size());
        }
        return m_inSync;
    }
    m_inSync = true;
    return true;
}

// Goes through ReadTransfer and therefore uses m_readCommand: a write scheduled with verify needs
// its read command as well. The bytes read back are compared and dropped, and m_data stays as
// written.
bool BlockCacheItem::Verify(KS_CommsProtocolABC& protocol) {
    if (m_data.empty() || m_length == 0) {
        KS_CacheLog::Line("   - Verify FAILED - invalid data pointer or zero length");
        return false;
    }
    std::vector<std::uint8_t> readBack;
    if (!KS_BlockCache::ReadTransfer(*this, protocol, readBack)) {
        KS_CacheLog::Line("   - Verify FAILED - read-back failed");
        return false;
    }
    // Must precede the loop, which indexes m_data by positions of the read-back.
    if (readBack.size() != m_length) {
        KS_CacheLog::Line("   - Verify FAILED - data length mis-match");
        return false;
    }
    for (std::size_t position = 0; position < readBack.size(); ++position) {
        if (readBack[position] != m_data[position]) {
            // The longest text is 77 characters, with a five-digit position, so 96 bytes hold it.
            char text[96];
            std::snprintf(text, sizeof(text),
                          "   - Verify FAILED - data mismatch at position %d, wrote 0x%02X != "
                          "read 0x%02X",
                          static_cast<int>(position), m_data[position], readBack[position]);
            KS_CacheLog::Line(text);
            return false;
        }
    }
    return true;
}

KS_BlockCache::KS_BlockCache() {
    KS_CacheLog::Banner(kCreatedBanner);
}

KS_BlockCache::~KS_BlockCache() {
    {
        // The lock ends with this block; the items' own log lines thus come before the closing
        // banner.
        std::lock_guard<std::mutex> guard(m_lock);
        DestroyItems();
    }
    KS_CacheLog::Banner(kDestroyedBanner);
}

void KS_BlockCache::ScheduleRead(std::uint16_t module, std::uint16_t block, std::uint16_t subBlock,
                                 const std::string& readCommand, std::uint16_t formatType,
                                 std::uint16_t length, bool critical, bool noCache) {
    // The null data pointer is what makes Set treat this as a read.
    Schedule({module, block, subBlock}, readCommand, std::string(), formatType, length, nullptr,
             false, critical, noCache);
}

void KS_BlockCache::ScheduleWrite(std::uint16_t module, std::uint16_t block, std::uint16_t subBlock,
                                  const std::string& writeCommand, const std::string& readCommand,
                                  std::uint16_t formatType, std::uint16_t length,
                                  const std::uint8_t* data, bool verify, bool critical,
                                  bool noCache) {
    // Null data passed in here would turn the request into a read, since Set goes by the pointer
    // alone.
    Schedule({module, block, subBlock}, readCommand, writeCommand, formatType, length, data, verify,
             critical, noCache);
}

// One item exists per key, so scheduling a block again replaces its earlier request and moves it
// to the back. If A gets 0, B gets 1 and A is scheduled again with 2, B goes first.
void KS_BlockCache::Schedule(const KS_BlockKey& key, const std::string& readCommand,
                             const std::string& writeCommand, std::uint16_t formatType,
                             std::uint16_t length, const std::uint8_t* data, bool verify,
                             bool critical, bool noCache) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_items.find(key);
    if (found == m_items.end()) {
        found = m_items.emplace(key, std::make_shared<BlockCacheItem>()).first;
    }
    found->second->Set(key, readCommand, writeCommand, formatType, length, data,
                       m_nextOrderNumber++, verify, critical, noCache);
}

std::shared_ptr<BlockCacheItem> KS_BlockCache::NextCandidate() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::shared_ptr<BlockCacheItem> chosen;
    for (const auto& [key, item] : m_items) {
        const bool pending = item->m_readPending || item->m_writePending;
        // An item with kNotScheduled is passed over even when a pending flag is set. The strict
        // comparison lets the lower key win when two order numbers are equal, which can happen
        // after SetOrderNumber.
        if (pending && item->m_orderNumber != BlockCacheItem::kNotScheduled &&
            (chosen == nullptr || item->m_orderNumber < chosen->m_orderNumber)) {
            chosen = item;
        }
    }
    return chosen;
}

bool KS_BlockCache::DoNextTransfer(bool& pending, bool& critical, KS_BlockKey* block) {
    KS_LOG_MSG(kBlockCacheSource, KS_LogType::T, "DoNextTransfer\n");
    // Read once, so the whole call works with one protocol even if SetProtocol changes the pointer
    // meanwhile.
    KS_CommsProtocolABC* protocol = m_protocol;
    if (protocol == nullptr) {
        return false;
    }
    // The item is held for the transfer, which runs without the lock.
    const std::shared_ptr<BlockCacheItem> item = NextCandidate();
    if (item != nullptr) {
        // Set before the transfer, so the caller learns which kind of block was tried even when
        // the result is false.
        pending = true;
        critical = item->m_critical;
        if (block != nullptr) {
            *block = item->Key();
        }
        return item->Transfer(*protocol);
    }
    // Nothing left to do: the modes are left before module 0 is addressed, and the results of
    // these calls do not affect the return value.
    protocol->LeaveProgramMode();
    protocol->LeaveReadMode();
    protocol->SetTalkingModule(0, kTries);
    pending = false;
    critical = false;
    return true;
}

// Fills target only on success and does not touch the item, which is why Verify can use it too.
bool KS_BlockCache::ReadTransfer(const BlockCacheItem& item, KS_CommsProtocolABC& protocol,
                                 std::vector<std::uint8_t>& target) {
    KeyLine("ReadTransfer ", item.LogKey());
    // The tests run left to right, so a block over 16384 bytes is refused only after the module is
    // addressed and read mode entered.
    bool ok = protocol.SetTalkingModule(item.m_module, kTries) && protocol.EnterReadMode() &&
              item.m_length <= kReceiveBufferSize;
    if (ok) {
        std::vector<std::uint8_t> buffer(kReceiveBufferSize);
        std::uint16_t received = 0;
        ok = false;
        for (int attempt = 0; attempt < kTries && !ok; ++attempt) {
            // Reset for each try, so a count left by a failed one is not taken for the next.
            received = 0;
            // Only the low byte of the format goes to the protocol: 0x1002 is sent as 0x02, and
            // the persistent bit stays a matter of the cache. The check on received keeps the copy
            // below inside the buffer.
            ok = protocol.ReadBlock(item.m_readCommand.c_str(), item.m_block, item.m_subBlock,
                                    buffer.data(), item.m_length,
                                    static_cast<std::uint8_t>(item.m_formatType & 0xFF),
                                    &received) &&
                 received <= kReceiveBufferSize;
            // Without a logon further tries are pointless, so the loop ends early.
            if (!ok && !protocol.TestLoggedOn()) {
                break;
            }
        }
        if (ok) {
            target.assign(buffer.begin(), buffer.begin() + received);
            KS_CacheLog::Line("   - Read OK");
            return true;
        }
    }
    KS_CacheLog::Line("   - Read FAILED");
    return false;
}

// Sends the item's bytes in up to kTries tries and, if asked, reads them back. The read-back
// stands outside the loop: a mismatch fails the write without sending it again.
bool KS_BlockCache::WriteTransfer(BlockCacheItem& item, KS_CommsProtocolABC& protocol) {
    KeyLine("WriteTransfer ", item.LogKey());
    // A block without bytes is never sent: the write command would still go out, and a TQ
    // frame carries four bytes whatever it is given, so the module would store zeros.
    const bool hasData = item.Data() != nullptr && item.m_length != 0;
    if (!hasData) {
        KS_CacheLog::Line("   - Write FAILED - invalid data pointer or zero length");
    }
    bool ok =
        hasData && protocol.SetTalkingModule(item.m_module, kTries) && protocol.EnterProgramMode();
    if (ok) {
        ok = false;
        for (int attempt = 0; attempt < kTries && !ok; ++attempt) {
            ok = protocol.WriteBlock(item.m_writeCommand.c_str(), item.m_block, item.m_subBlock,
                                     item.Data(), item.m_length);
            if (!ok && !protocol.TestLoggedOn()) {
                break;
            }
        }
        if (ok && item.m_verify) {
            ok = item.Verify(protocol);
        }
    }
    if (ok) {
        KS_CacheLog::Line("   - Write OK");
        return true;
    }
    // Bytes that did not reach the module, or were not confirmed, must not stay: the next Set
    // would compare against them and could report the block as in sync.
    item.ReleaseData();
    KS_CacheLog::Line("   - Write FAILED");
    return false;
}

void KS_BlockCache::StopScheduledTransfers() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [key, item] : m_items) {
        if (item->m_readPending || item->m_writePending) {
            KeyLine("Stopping scheduled transfer for block ", item->LogKey());
            // The bytes of a write that was never sent would look like cached block contents to a
            // later Set.
            if (item->m_writePending && !item->m_data.empty()) {
                item->ReleaseData();
            }
        }
        // Done for idle items too. With kNotScheduled a block stays out of NextCandidate until Set
        // gives it a new number.
        item->m_readPending = false;
        item->m_writePending = false;
        item->m_orderNumber = BlockCacheItem::kNotScheduled;
    }
}

void KS_BlockCache::DestroyItems() {
    // In key order, so the log reads the same on every platform.
    for (auto& entry : m_items) {
        // Drops the cache's share only. An item still held by a caller or a running transfer lives
        // on, and its "Destroyed" line comes when that holder lets go.
        entry.second.reset();
    }
    m_items.clear();
}

// Clears persistent blocks as well and drops pending work; the order counter carries on from where
// it was.
void KS_BlockCache::Flush() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        DestroyItems();
    }
    KS_CacheLog::Banner(kFlushedBanner);
}

void KS_BlockCache::RemoveNonPersistent() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase_if(m_items, [](const auto& entry) {
        // Format 0x1002 has the bit and stays, 0x0002 goes, and so does a block still waiting for
        // its transfer.
        return (entry.second->m_formatType & BlockCacheItem::kPersistentFormat) == 0;
    });
}

// Turns whatever is not in sync into a pending read, a failed or waiting write included. Order
// numbers stay, so the blocks come up in their old order and those with kNotScheduled are still
// passed over.
void KS_BlockCache::RearmUnsynchronised() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [key, item] : m_items) {
        if (!item->m_inSync) {
            item->m_writePending = false;
            item->m_readPending = true;
        }
    }
}

std::uint32_t KS_BlockCache::PendingByteCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::uint32_t bytes = 0;
    for (const auto& [key, item] : m_items) {
        if (item->m_readPending) {
            bytes += item->m_length;
        } else if (item->m_writePending) {
            // A verified write travels twice, out and back. A pending read of 64 bytes and a
            // verified write of 100 give 264.
            bytes += item->m_verify ? 2U * item->m_length : item->m_length;
        }
    }
    return bytes;
}

// Null for a block that was never scheduled or has been cleared. A found item may still be waiting
// for its bytes, in which case Data() is null.
std::shared_ptr<BlockCacheItem> KS_BlockCache::Find(std::uint16_t module, std::uint16_t block,
                                                    std::uint16_t subBlock) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_items.find({module, block, subBlock});
    return found == m_items.end() ? nullptr : found->second;
}

std::size_t KS_BlockCache::ItemCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_items.size();
}

void KS_BlockCache::SetOrderNumber(std::uint32_t next) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Taken as is by the next block scheduled. With 10 and 11 pending, a value of 0 puts that
    // block ahead of both.
    m_nextOrderNumber = next;
}
