#include "instance/CSingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace Vesk {

namespace {

// How long a start keeps trying to reach an instance that holds the lock but is still making its
// socket, or is busy with another start's line.
constexpr std::chrono::milliseconds kHandOverPatience{3000};
constexpr std::chrono::milliseconds kHandOverRetry{10};
// A connection that sends nothing for this long is no start of the program; the watcher drops it.
constexpr int kSilentConnectionMs = 1000;
constexpr const char* kSocketName = "socket";

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

// Read at once: building the text around it may change errno.
std::string SystemError(int error) {
    return std::strerror(error);
}

// Another user's folder, a link or a folder others may enter would let them steal or fake the
// hand-over: only our own private folder will do. Empty when it will do, else why not, in plain
// words with what to do.
std::string MakePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const std::string error = SystemError(errno);
        return "The folder " + Quoted(folder) + " cannot be made: " + error + ".";
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        const std::string error = SystemError(errno);
        return "The folder " + Quoted(folder) + " cannot be read: " + error + ".";
    }
    const char* refusal = nullptr;
    if (!S_ISDIR(status.st_mode)) {
        refusal = "it is not a folder (a link or a file)";
    } else if (status.st_uid != ::getuid()) {
        refusal = "it belongs to another user";
    } else if ((status.st_mode & 077) != 0) {
        refusal = "others may enter it";
    }
    if (refusal == nullptr) {
        return {};
    }
    return "The folder " + Quoted(folder) +
           " that keeps the program to one start is refused: " + refusal +
           ". Remove it and start the program again.";
}

std::string EnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// Connects to the running instance and sends the line (nothing when it is too long); 0 then, else
// the error of the connection (none listens yet, or any longer).
int SendLine(const std::filesystem::path& socketPath, const std::string& line) {
    sockaddr_un address{};
    if (!FillAddress(socketPath, address)) {
        return ENAMETOOLONG;
    }
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid() ||
        ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return errno;
    }
    if (line.size() < CSingleInstance::kMaxLineLength) {
        std::size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t count =
                ::send(socket.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(count);
        }
    }
    return 0;
}

} // namespace

class CSingleInstanceImpl {
public:
    explicit CSingleInstanceImpl(CSingleInstance& owner) : m_owner(owner) {}
    ~CSingleInstanceImpl() { Release(); }

    bool Create(const std::string& identifier, const std::string& commandLine);
    void StopWatcher();
    bool HandedOver() const { return m_handedOver; }
    const std::string& Failure() const { return m_failure; }

private:
    enum class ReadResult { Line, Dropped, Stopped };

    bool Listen();
    // Notes why the start neither runs nor handed over; false.
    bool Fail(std::string why);
    void Watch();
    ReadResult ReadLine(int client, std::string& line);
    void Release();

    CSingleInstance& m_owner;
    std::filesystem::path m_socketPath;
    FileDescriptor m_lock;
    FileDescriptor m_listener;
    FileDescriptor m_stopRead;
    FileDescriptor m_stopWrite;
    std::thread m_watcher;
    bool m_handedOver = false;
    std::string m_failure;
};

bool CSingleInstanceImpl::Create(const std::string& identifier, const std::string& commandLine) {
    if (m_watcher.joinable()) {
        return true;
    }
    m_handedOver = false;
    m_failure.clear();
    const std::filesystem::path folder = CSingleInstance::Folder(identifier);
    if (std::string refusal = MakePrivateFolder(folder); !refusal.empty()) {
        return Fail(std::move(refusal));
    }
    m_socketPath = CSingleInstance::SocketPath(identifier);
    const std::filesystem::path lockPath = folder / "lock";
    m_lock.Reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!m_lock.Valid()) {
        const std::string error = SystemError(errno);
        return Fail("The lock file " + Quoted(lockPath) + " cannot be opened: " + error +
                    ". Remove it and start the program again.");
    }
    // The lock is the one thing that decides who runs; the kernel drops it with its process, so
    // a killed instance blocks no later start, and a lock is never left behind.
    const auto giveUp = std::chrono::steady_clock::now() + kHandOverPatience;
    int sendError = 0;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (::flock(m_lock.Get(), LOCK_EX | LOCK_NB) == 0) {
            return Listen();
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const std::string error = SystemError(errno);
            return Fail("The lock file " + Quoted(lockPath) + " cannot be locked: " + error + ".");
        }
        sendError = SendLine(m_socketPath, commandLine);
        if (sendError == 0) {
            m_handedOver = true;
            m_lock.Reset();
            return false;
        }
        std::this_thread::sleep_for(kHandOverRetry);
    }
    // The running instance's socket went (removed by hand, or by a cleaner of old files), or its
    // watcher no longer answers: only that instance can make it again.
    return Fail("The program is already running, but it does not answer on its socket " +
                Quoted(m_socketPath) + ": " + SystemError(sendError) +
                ". Close the running program, or end its process, and start the program again.");
}

bool CSingleInstanceImpl::Fail(std::string why) {
    m_failure = std::move(why);
    Release();
    return false;
}

bool CSingleInstanceImpl::Listen() {
    sockaddr_un address{};
    if (!FillAddress(m_socketPath, address)) {
        return Fail("The socket's path " + Quoted(m_socketPath) + " is too long.");
    }
    int stopPipe[2] = {-1, -1};
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        const std::string error = SystemError(errno);
        return Fail("The program cannot watch for later starts: " + error + ".");
    }
    m_stopRead.Reset(stopPipe[0]);
    m_stopWrite.Reset(stopPipe[1]);
    // A socket left by an instance that was killed: we hold the lock, so it is nobody's.
    ::unlink(m_socketPath.c_str());
    m_listener.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!m_listener.Valid() ||
        ::bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        ::listen(m_listener.Get(), SOMAXCONN) != 0) {
        const std::string error = SystemError(errno);
        return Fail("The socket " + Quoted(m_socketPath) + " cannot be made: " + error + ".");
    }
    m_watcher = std::thread([this] { Watch(); });
    return true;
}

void CSingleInstanceImpl::Watch() {
    for (;;) {
        pollfd waits[2] = {{m_stopRead.Get(), POLLIN, 0}, {m_listener.Get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (waits[0].revents != 0) {
            return;
        }
        if ((waits[1].revents & POLLIN) == 0) {
            continue;
        }
        FileDescriptor client(
            ::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!client.Valid()) {
            continue;
        }
        std::string line;
        switch (ReadLine(client.Get(), line)) {
        case ReadResult::Stopped:
            return;
        case ReadResult::Dropped:
            break;
        case ReadResult::Line:
            m_owner.WakeUp(line);
            break;
        }
    }
}

// Reads up to the end of the connection, still watching the stop descriptor, so stopping never
// waits for a start that connects and stays silent.
CSingleInstanceImpl::ReadResult CSingleInstanceImpl::ReadLine(int client, std::string& line) {
    bool tooLong = false;
    for (;;) {
        pollfd waits[2] = {{m_stopRead.Get(), POLLIN, 0}, {client, POLLIN, 0}};
        const int ready = ::poll(waits, 2, kSilentConnectionMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return ReadResult::Dropped;
        }
        if (waits[0].revents != 0) {
            return ReadResult::Stopped;
        }
        char buffer[CSingleInstance::kMaxLineLength];
        const ssize_t count = ::read(client, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(count));
        tooLong = tooLong || line.size() >= CSingleInstance::kMaxLineLength;
        if (tooLong) {
            line.clear();
        }
    }
    // The text up to its first zero, as a C string would carry it.
    line = line.c_str();
    return ReadResult::Line;
}

void CSingleInstanceImpl::StopWatcher() {
    if (m_watcher.joinable()) {
        const char stop = 1;
        while (::write(m_stopWrite.Get(), &stop, 1) < 0 && errno == EINTR) {
        }
        m_watcher.join();
    }
}

void CSingleInstanceImpl::Release() {
    StopWatcher();
    if (m_listener.Valid()) {
        ::unlink(m_socketPath.c_str());
        m_listener.Reset();
    }
    m_stopRead.Reset();
    m_stopWrite.Reset();
    // Last: from here on another start may take over.
    m_lock.Reset();
}

CSingleInstance::CSingleInstance() : m_impl(std::make_unique<CSingleInstanceImpl>(*this)) {}

CSingleInstance::~CSingleInstance() {
    Stop();
}

bool CSingleInstance::Create(const std::string& identifier, const std::string& commandLine) {
    return m_impl->Create(identifier, commandLine);
}

void CSingleInstance::Stop() {
    m_impl->StopWatcher();
}

bool CSingleInstance::HandedOver() const {
    return m_impl->HandedOver();
}

const std::string& CSingleInstance::Failure() const {
    return m_impl->Failure();
}

void CSingleInstance::WakeUp(const std::string& /*commandLine*/) {}

std::filesystem::path CSingleInstance::Folder(const std::string& identifier) {
    // $TMPDIR may be shared between users: the user's number keeps the folders apart.
    const std::string name = identifier + "-" + std::to_string(::getuid());
    for (const std::string& base :
         {EnvironmentFolder("XDG_RUNTIME_DIR"), EnvironmentFolder("TMPDIR")}) {
        // A socket's path has a small limit: a folder too deep for it would end every start.
        if (!base.empty() && (std::filesystem::path(base) / name / kSocketName).string().size() <
                                 sizeof(sockaddr_un::sun_path)) {
            return std::filesystem::path(base) / name;
        }
    }
    return std::filesystem::path("/tmp") / name;
}

std::filesystem::path CSingleInstance::SocketPath(const std::string& identifier) {
    return Folder(identifier) / kSocketName;
}

std::string CSingleInstance::QuotedLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) {
            line += ' ';
        }
        line += '"' + word + '"';
    }
    return line;
}

std::string CSingleInstance::FileOfLine(const std::string& commandLine) {
    int quotes = 0;
    std::string file;
    for (const char character : commandLine) {
        if (character == '"') {
            ++quotes;
        } else if (quotes == 3) {
            file += character;
        }
    }
    return quotes == 4 ? file : std::string();
}

} // namespace Vesk
