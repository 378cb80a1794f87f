// The controller blocks the comms thread reads and writes for the program layer: scheduled in
// order, performed one at a time, kept afterwards so the program layer can copy them and a
// later read or an unchanged write needs no traffic. Its work is traced in the cache log.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_BlockKey.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KS_CommsProtocolABC;

class KVT_CORE_API BlockCacheItem {
public:
    static constexpr std::uint32_t kNotScheduled = 0xFFFFFFFF;
    // Format-type bit of the blocks that survive a partial clear.
    static constexpr std::uint16_t kPersistentFormat = 0x1000;

    BlockCacheItem();
    ~BlockCacheItem();
    BlockCacheItem(const BlockCacheItem&) = delete;
    BlockCacheItem& operator=(const BlockCacheItem&) = delete;

    // Sets the item up for a read (no data) or a write (data of `length` bytes); finds it in
    // sync when the cache already holds those bytes (a write) or any bytes (a read).
    void Set(const KS_BlockKey& key, const std::string& readCommand,
             const std::string& writeCommand, std::uint16_t formatType, std::uint16_t length,
             const std::uint8_t* data, std::uint32_t orderNumber, bool verify, bool critical,
             bool noCache);
    // Performs the pending read or write at once; whether the item is now in sync.
    bool Transfer(KS_CommsProtocolABC& protocol);
    // Reads the block back and compares it with what was written.
    bool Verify(KS_CommsProtocolABC& protocol);
    // The bytes held, or null when there are none.
    const std::uint8_t* Data() const { return m_data.empty() ? nullptr : m_data.data(); }
    void ReleaseData();

    KS_BlockKey Key() const { return {m_module, m_block, m_subBlock}; }
    std::uint32_t LogKey() const { return Key().LogValue(); }

    std::uint16_t m_module = 0;
    std::uint16_t m_block = 0;
    std::uint16_t m_subBlock = 0;
    std::uint16_t m_length = 0;
    std::string m_readCommand;
    std::string m_writeCommand;
    std::uint16_t m_formatType = 0;
    std::vector<std::uint8_t> m_data;
    std::uint32_t m_orderNumber = kNotScheduled;
    bool m_writePending = false;
    bool m_readPending = false;
    bool m_inSync = false;
    bool m_verify = false;
    bool m_critical = false;
};

class KVT_CORE_API KS_BlockCache {
public:
    // The protocol's receive area: a longer block is not read.
    static constexpr std::size_t kReceiveBufferSize = 16384;
    static constexpr int kTries = 3;

    KS_BlockCache();
    ~KS_BlockCache();
    KS_BlockCache(const KS_BlockCache&) = delete;
    KS_BlockCache& operator=(const KS_BlockCache&) = delete;

    void ScheduleRead(std::uint16_t module, std::uint16_t block, std::uint16_t subBlock,
                      const std::string& readCommand, std::uint16_t formatType,
                      std::uint16_t length, bool critical, bool noCache);
    void ScheduleWrite(std::uint16_t module, std::uint16_t block, std::uint16_t subBlock,
                       const std::string& writeCommand, const std::string& readCommand,
                       std::uint16_t formatType, std::uint16_t length, const std::uint8_t* data,
                       bool verify, bool critical, bool noCache);

    // Performs the pending block with the lowest order number; with nothing pending, leaves
    // program and read mode and addresses no module. False when it failed or has no protocol
    // (then the out arguments stay as they were). The block performed is named in `block`
    // when asked.
    bool DoNextTransfer(bool& pending, bool& critical, KS_BlockKey* block = nullptr);

    void StopScheduledTransfers();
    void Flush();
    void RemoveNonPersistent();
    void RearmUnsynchronised();
    std::uint32_t PendingByteCount() const;
    // The item of the block; it stays valid for the holder even if the cache is cleared.
    std::shared_ptr<BlockCacheItem> Find(std::uint16_t module, std::uint16_t block,
                                         std::uint16_t subBlock) const;
    std::size_t ItemCount() const;

    void SetOrderNumber(std::uint32_t next);
    void SetProtocol(KS_CommsProtocolABC* protocol) { m_protocol = protocol; }
    KS_CommsProtocolABC* Protocol() const { return m_protocol; }
    void SetKeep(bool keep) { m_keep = keep; }
    bool Keep() const { return m_keep; }

    // The block transfers with their tries; the read hands back exactly the bytes received.
    static bool ReadTransfer(const BlockCacheItem& item, KS_CommsProtocolABC& protocol,
                             std::vector<std::uint8_t>& target);
    static bool WriteTransfer(BlockCacheItem& item, KS_CommsProtocolABC& protocol);

private:
    void Schedule(const KS_BlockKey& key, const std::string& readCommand,
                  const std::string& writeCommand, std::uint16_t formatType, std::uint16_t length,
                  const std::uint8_t* data, bool verify, bool critical, bool noCache);
    std::shared_ptr<BlockCacheItem> NextCandidate() const;
    // Under the lock: lets go of every item.
    void DestroyItems();

    // Shared so that a block being transferred outlives a clear made meanwhile.
    std::map<KS_BlockKey, std::shared_ptr<BlockCacheItem>> m_items;
    std::uint32_t m_nextOrderNumber = 0;
    std::atomic<KS_CommsProtocolABC*> m_protocol{nullptr};
    std::atomic<bool> m_keep{false};
    mutable std::mutex m_lock;
};

// The cache log: the tick, a blank, the text, a line feed.
namespace KS_CacheLog {
KVT_CORE_API void Line(const std::string& text);
// The 65-asterisk line, the banner, the 65-asterisk line.
KVT_CORE_API void Banner(const char* banner);
} // namespace KS_CacheLog
