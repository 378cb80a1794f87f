/*
 * Writes trace text straight to a file through a POSIX descriptor, where -1 means closed. Each
 * stream guards its descriptor with its own mutex, so opening, writing and closing from different
 * threads cannot overlap. The static accessors fetch their stream from the process-wide set at
 * each call and own nothing.
 */
#include "services/KP_CommsLogStream.h"

#include "services/KS_ServiceObjects.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

KP_CommsLogStream::~KP_CommsLogStream() {
    Close();
}

bool KP_CommsLogStream::Open(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A second Open keeps the first file even when the path differs; Close must come first to
    // switch files.
    if (m_descriptor >= 0) {
        return true;
    }
    // Close-on-exec: the updater and other children must not inherit the logs.
    m_descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return m_descriptor >= 0;
}

bool KP_CommsLogStream::IsOpen() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_descriptor >= 0;
}

void KP_CommsLogStream::Write(std::string_view text) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_descriptor < 0) {
        return;
    }
    // A trace must never stop the link: a failed write is dropped.
    while (!text.empty()) {
        const ssize_t written = ::write(m_descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        // One write may take only part: if 60 of 100 bytes went out, the next pass sends the
        // remaining 40.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void KP_CommsLogStream::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

namespace {

KP_CommsLogStreams& Streams() {
    return KS_ServiceObjects::Process().CommsLogs();
}

} // namespace

KP_CommsLogStream& KP_CommsLogStream::CommsLog() {
    return Streams().comms;
}

KP_CommsLogStream& KP_CommsLogStream::PortLog() {
    return Streams().port;
}

KP_CommsLogStream& KP_CommsLogStream::CacheLog() {
    return Streams().cache;
}
