// Failure reporting to the user interface: the last error code of an object with its text, and
// the error-context frames that failed operations leave in their thread's store.
#pragma once

#include "KVT_Export.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Each stored frame: the operation's name, then its detail lines.
using KP_ErrorFrames = std::vector<std::vector<std::string>>;

// What a thread's store holds: the failure records (an outermost operation's frame with the
// frames of the inner operations that failed under it), their frames and the characters of
// their lines.
struct KP_ErrorStoreSize {
    std::size_t records = 0;
    std::size_t frames = 0;
    std::size_t characters = 0;
};

class KVT_CORE_API KP_Errors {
public:
    enum eERROR : std::int32_t {
        eERROR_UNKNOWN = 0,
        eERROR_GENERAL = 1,
        eERROR_DATABASE = 2,
        eERROR_SYSTEM_NOT_SUPPORTED = 3,
        eERROR_READ_CANNOT_START = 4,
        eERROR_CANNOT_INTERPRET = 5,
        eERROR_WRITE_INCOMPATIBLE_TYPE = 6,
        eERROR_WRITE_INCOMPATIBLE_VERSION = 7,
        eERROR_WRITE_INCOMPATIBLE_VALUE = 8,
        eERROR_WRITE_ACCESS = 9,
        eERROR_WRITE_INVALID_PROGRAM = 10,
        eERROR_WRITE_MODULE_MISSING = 11,
        eERROR_WRITE_GENERAL = 12,
        eERROR_OPEN_FILE = 13,
        eERROR_SAVE_READ_ONLY = 14,
        eERROR_SAVE_ACCESS = 15,
        eERROR_ERASE_EVENT_LOG = 16,
        eERROR_ERASE_NOT_SUPPORTED = 17,
        eERROR_ZEMA_QV_ONLY = 18,
        eERROR_PKE_DATABASE = 19,
        eERROR_ZEMA_PRESENT = 20,
        eERROR_PROGRAM_TOO_BIG = 21,
        eERROR_ZEMA_NO_LINKAGES = 22,
    };
    static constexpr std::int32_t kErrorCount = 23;

    // The code's text id in the text library and its built-in text; a code outside the table
    // gives those of eERROR_UNKNOWN.
    static std::uint32_t TextId(eERROR code);
    static const char* BuiltInText(eERROR code);

    eERROR GetLastError() const { return m_lastError; }
    // The text library's text of the last error, else its built-in text.
    void GetLastError(std::string& text) const;
    // Clears the code and drops the stored frames of every thread.
    void ClearLastError();

    // Hands over the calling thread's stored frames, outermost operation first, and empties its
    // store.
    static KP_ErrorFrames GetAdditionalErrorInfo();
    // The failure records a thread's store keeps between its outermost operations: the newest,
    // each whole.
    static constexpr std::size_t kMaxStoredRecords = 64;
    // What each thread's store holds now, for the threads that have one.
    static std::map<std::thread::id, KP_ErrorStoreSize> StoreSizes();

protected:
    KP_Errors() = default;
    // Drops the stored frames of every thread.
    virtual ~KP_Errors();
    KP_Errors(const KP_Errors&) = default;
    KP_Errors& operator=(const KP_Errors&) = default;

    void SetLastError(eERROR code) { m_lastError = code; }
    bool FALSEerror(eERROR code) {
        m_lastError = code;
        return false;
    }
    std::nullptr_t NULLerror(eERROR code) {
        m_lastError = code;
        return nullptr;
    }

private:
    eERROR m_lastError = eERROR_UNKNOWN;
};

// One frame of error context, opened on the stack by an operation under its own name
// ("KM_Block::ComposeBlock"). Unless the operation marks success, its name and detail lines stay
// in the thread's store when it ends.
class KVT_CORE_API KP_ErrorInfoScope {
public:
    explicit KP_ErrorInfoScope(const std::string& operationName);
    ~KP_ErrorInfoScope();
    KP_ErrorInfoScope(const KP_ErrorInfoScope&) = delete;
    KP_ErrorInfoScope& operator=(const KP_ErrorInfoScope&) = delete;

    // "label number", the label carrying its own colon ("Block:").
    void AddInfo(const char* label, std::int32_t number);
    // "label 0x" and at least four upper-case hexadecimal digits.
    void AddHex(const char* label, std::uint32_t number);
    void AddText(const std::string& label, const std::string& text);
    // Drops this frame and the records of inner operations that failed under it.
    void SetSuccess();

private:
    std::vector<std::string> m_lines;
    bool m_success = false;
    std::uint32_t m_slot = 0;
};

// The stores of every thread, under one lock. The library builds the one instance in its load
// order (KS_ServiceObjects) and closes it at unload; a closed store keeps nothing.
//
// A thread's store keeps the newest KP_Errors::kMaxStoredRecords failure records. Nothing may
// read a thread's store for as long as it runs (a comms thread left on a faulty line), so when
// a failed outermost operation leaves one record more, the oldest record is dropped whole; the
// newest story is then still told in full, outermost operation first.
class KP_ErrorContextStore {
public:
    // Reserves the next slot of the calling thread's store for a frame and answers it. An
    // outermost frame (no other frame open on the thread) begins a record.
    std::uint32_t Reserve(const std::string& operationName, bool outermost);
    // Drops the slot and every frame stored after it.
    void DropFrom(std::uint32_t slot);
    // Puts the frame's lines into its slot when the slot still exists; an outermost frame's
    // record then makes the oldest records go while the store holds more than it keeps.
    void Store(std::uint32_t slot, std::vector<std::string>&& lines, bool outermost);
    KP_ErrorFrames TakeCallingThreadFrames();
    void EmptyAll();
    void Close();
    // What each thread's store holds now, for the threads that have one.
    std::map<std::thread::id, KP_ErrorStoreSize> Sizes();

private:
    struct StoredFrame {
        std::vector<std::string> lines;
        bool outermost;
    };
    // Slots count from the thread's first frame; the frames dropped from the front as records
    // went stay counted, so an open frame's slot keeps naming its frame.
    struct ThreadStore {
        std::deque<StoredFrame> frames;
        std::uint32_t dropped = 0;
        std::size_t outermostFrames = 0;
    };

    static std::size_t RecordsIn(const ThreadStore& store);
    static void DropOldestRecord(ThreadStore& store);
    ThreadStore* CallingThreadStore();

    std::mutex m_lock;
    std::map<std::thread::id, ThreadStore> m_stores;
    bool m_closed = false;
};
