/*
 * Links to an emulator over a local stream socket, with a background thread that does the reading.
 * Open connects, checks who owns the other end, empties the queue and starts the thread, which
 * appends what arrives to m_received. RX polls that queue and Purge empties it, while TX writes
 * straight to the socket. m_queueLock guards the queue, the data the two sides share. Close must
 * end the thread before it gives up the descriptor.
 */
#include "comms/transport/KS_EmulatorInterface.h"

#include "comms/KS_CommsObjects.h"
#include "platform/PortDirectory.h"
#include "platform/TickClock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

constexpr auto kPollSlice = std::chrono::milliseconds(5);

// The connected socket, or -1 with the system's error.
int ConnectTo(const std::string& path, int& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero needs a place too, so a path that exactly fills sun_path is already too
    // long.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        error = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    int result = 0;
    do {
        result =
            ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved before the close below, which may overwrite errno.
        error = errno;
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// The socket may lie in a shared temporary folder: only a listener of this user (or the
// system's) is taken for the emulator.
bool PeerIsTrusted(int descriptor) {
    // For a connecting socket the kernel reports the credentials of the process that called
    // listen. If the query fails the answer is false, and Open refuses the connection.
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return false;
    }
    return peer.uid == ::getuid() || peer.uid == 0;
}

} // namespace

KS_EmulatorInterface& KS_EmulatorInterface::Instance() {
    return KS_CommsObjects::Process().EmulatorLink();
}

KS_EmulatorInterface::~KS_EmulatorInterface() {
    Close();
}

std::string KS_EmulatorInterface::SocketPath() {
    const char* named = std::getenv(kSocketVariable);
    // A variable that is set but empty counts as unset, here and for the two folders below.
    if (named != nullptr && *named != '\0') {
        return named;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return std::string(runtime) + "/" + kSocketName;
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string folder = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    // The user id keeps users of one shared folder apart: id 1000 in /tmp gives
    // /tmp/1000-orvane6-emulator.sock.
    return folder + "/" + std::to_string(::getuid()) + "-" + kSocketName;
}

std::string KS_EmulatorInterface::OpenProblem(const std::string& path, int error) {
    const std::string where = PortDirectory::PortName(PortDirectory::kEmulatorPort) + ": ";
    const char* named = std::getenv(kSocketVariable);
    const bool pathIsNamed = named != nullptr && *named != '\0';
    switch (error) {
    case ENOENT:
    // ENOENT means there is no socket file, ECONNREFUSED that the file is there but nobody listens
    // on it; for the user both come to the same.
    case ECONNREFUSED:
        return where + "no emulator listening at " + path +
               (pathIsNamed ? std::string(" (the socket ") + kSocketVariable + " names)"
                            : std::string(" (") + kSocketVariable + " can name another socket)");
    case EACCES:
    case EPERM:
        return where + "permission denied on the emulator socket " + path;
    case ENAMETOOLONG:
        return where + "the emulator socket's path is too long: " + path;
    default:
        return where + "the emulator socket " + path + ": " +
               std::generic_category().message(error);
    }
}

bool KS_EmulatorInterface::Open(std::uint16_t port) {
    if (port != PortDirectory::kEmulatorPort) {
        return OpenFailed(PortDirectory::NumberProblem(port).empty()
                              ? PortDirectory::PortName(port) + ": not the emulator link"
                              : PortDirectory::NumberProblem(port));
    }
    if (m_socket >= 0) {
        return true;
    }
    const std::string path = SocketPath();
    int error = 0;
    const int descriptor = ConnectTo(path, error);
    if (descriptor < 0) {
        return OpenFailed(OpenProblem(path, error));
    }
    if (!PeerIsTrusted(descriptor)) {
        ::close(descriptor);
        return OpenFailed(PortDirectory::PortName(port) + ": the emulator socket " + path +
                          " belongs to another user");
    }
    OpenSucceeded();
    {
        // What an earlier connection left unread is no answer on this one.
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_received.clear();
    }
    m_socket = descriptor;
    // Started only after the queue was emptied, so that step cannot discard bytes of this
    // connection. The thread gets the descriptor by value and never reads m_socket.
    m_receiver = std::thread(&KS_EmulatorInterface::Receive, this, descriptor);
    return true;
}

void KS_EmulatorInterface::Receive(int descriptor) {
    std::uint8_t bytes[256];
    for (;;) {
        const ssize_t count = ::recv(descriptor, bytes, sizeof(bytes), 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the stream, whether the emulator hung up or Close shut the socket
        // down; a negative count is an error. Either way only the thread ends, and m_socket stays
        // set until Close.
        if (count <= 0) {
            return;
        }
        // Taken after recv returns and released at the end of each pass, so RX and Purge are not
        // held up while the thread waits for data.
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_received.insert(m_received.end(), bytes, bytes + count);
    }
}

void KS_EmulatorInterface::Close() {
    if (m_socket < 0) {
        return;
    }
    // Ends the receive thread's wait; the thread ends when the socket reports its end.
    ::shutdown(m_socket, SHUT_RDWR);
    // Joining before the close keeps the descriptor's number from being reused while the thread
    // may still be reading from it.
    if (m_receiver.joinable()) {
        m_receiver.join();
    }
    ::close(m_socket);
    // Makes a second Close do nothing, such as the destructor's after an explicit one.
    m_socket = -1;
}

std::uint16_t KS_EmulatorInterface::GetPort() const {
    return m_socket >= 0 ? PortDirectory::kEmulatorPort : 0;
}

bool KS_EmulatorInterface::Purge() {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_received.clear();
    return true;
}

void KS_EmulatorInterface::TX(std::uint8_t byte) {
    // MSG_NOSIGNAL matters here: without it, sending to a peer that has gone raises SIGPIPE, which
    // by default ends the process.
    if (m_socket >= 0) {
        // A lost emulator shows as a missing answer, as on a serial line.
        (void)::send(m_socket, &byte, 1, MSG_NOSIGNAL);
    }
}

bool KS_EmulatorInterface::TakeOldest(int& value) {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_received.empty()) {
        return false;
    }
    value = m_received.front();
    m_received.pop_front();
    return true;
}

// With a time-out of 12 ms the queue is looked at after about 0, 5, 10 and 15 ms; the sleep that
// passes 12 sets timedOut, and one last look follows before -1. A time-out of 0 takes only what is
// already queued.
int KS_EmulatorInterface::RX(std::uint32_t timeoutMs, int wanted) {
    const std::uint32_t start = GetTickCount();
    bool timedOut = false;
    for (;;) {
        int value = -1;
        if (TakeOldest(value)) {
            if (wanted == -1 || wanted == value) {
                return value;
            }
            // A byte other than the wanted one is used up, and the next is tried without a pause
            // or a time check.
            continue;
        }
        if (timeoutMs == 0 || timedOut) {
            break;
        }
        // The queue's lock is not held during the sleep, so the thread can add bytes meanwhile.
        SleepFor(kPollSlice);
        // What came within the time is taken even when the sleep ended after it.
        timedOut = TimedOut(start, timeoutMs);
    }
    return -1;
}
