// The plain-text traces of the controller link: the comms log, the port log and the cache log.
// They exist for the library's whole life, closed until the comms manager opens them.
#pragma once

#include "KVT_Export.h"

#include <mutex>
#include <string>
#include <string_view>

// The file names of the three logs in the logs folder.
inline constexpr const char* kCommsLogFileName = "commsLog.txt";
inline constexpr const char* kPortLogFileName = "portLog.txt";
inline constexpr const char* kCacheLogFileName = "cacheLog.txt";

class KVT_CORE_API KP_CommsLogStream {
public:
    KP_CommsLogStream() = default;
    ~KP_CommsLogStream();
    KP_CommsLogStream(const KP_CommsLogStream&) = delete;
    KP_CommsLogStream& operator=(const KP_CommsLogStream&) = delete;

    // Opens the file, truncated, unless the stream is open already (then nothing changes).
    // False when the file cannot be opened; the stream stays closed.
    bool Open(const std::string& path);
    bool IsOpen() const;
    // Writes the text straight to the file, so a reader sees every line at once; nothing
    // happens while the stream is closed.
    void Write(std::string_view text);
    void Close();

    // The library's three streams (built and torn down in its load order).
    static KP_CommsLogStream& CommsLog();
    static KP_CommsLogStream& PortLog();
    static KP_CommsLogStream& CacheLog();

private:
    mutable std::mutex m_lock;
    int m_descriptor = -1;
};

// The three streams in the order they are built; they close in the reverse order.
struct KP_CommsLogStreams {
    KP_CommsLogStream comms;
    KP_CommsLogStream port;
    KP_CommsLogStream cache;

    void CloseAll() {
        cache.Close();
        port.Close();
        comms.Close();
    }
};
