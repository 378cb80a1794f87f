// A display that lets its first client through to a real server and then stops listening: a
// process that looks at the display and then opens it again finds it gone, every time, however
// busy the machine is.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace download_test {

class OneClientDisplay {
public:
    // server: the DISPLAY value of a local server that does not reset between clients.
    explicit OneClientDisplay(const std::string& server) : m_server(SocketOf(server.substr(1))) {
        MakeSocketFolder();
        for (int number = kFirstNumber; number < kFirstNumber + kNumbers; ++number) {
            if (Take(number)) {
                break;
            }
        }
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        if (m_listener >= 0 && m_stop >= 0) {
            m_relay = std::thread([this] { Serve(); });
        }
    }
    ~OneClientDisplay() {
        if (m_relay.joinable()) {
            const std::uint64_t once = 1;
            (void)!::write(m_stop, &once, sizeof once);
            m_relay.join();
        }
        CloseIfOpen(m_stop);
        CloseIfOpen(m_listener);
        if (m_number >= 0) {
            ::unlink(SocketOf(std::to_string(m_number)).c_str());
            ::unlink(LockOf(m_number).c_str());
        }
    }
    OneClientDisplay(const OneClientDisplay&) = delete;
    OneClientDisplay& operator=(const OneClientDisplay&) = delete;

    bool Started() const { return m_relay.joinable(); }
    // The value of DISPLAY for it.
    std::string Name() const { return ":" + std::to_string(m_number); }

private:
    // Below the numbers VirtualDisplay::Unused() hands out, which another test could otherwise
    // be told is free between its look and this display's start; far above those servers take.
    static constexpr int kFirstNumber = 6000;
    static constexpr int kNumbers = 1000;
    static constexpr const char* kSocketFolder = "/tmp/.X11-unix";

    static std::string SocketOf(const std::string& number) {
        return std::string(kSocketFolder) + "/X" + number;
    }
    static std::string LockOf(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

    static void MakeSocketFolder() {
        if (::mkdir(kSocketFolder, 01777) == 0) {
            ::chmod(kSocketFolder, 01777);
        }
    }

    static sockaddr_un AddressOf(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        return address;
    }

    // The lock file, taken exclusively, keeps tests running at once off the same number; it
    // holds the owner's process id as servers write it, so that none takes it for stale.
    bool Take(int number) {
        const std::string lock = LockOf(number);
        const int file = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (file < 0) {
            return false;
        }
        char owner[16];
        const int length =
            std::snprintf(owner, sizeof owner, "%10d\n", static_cast<int>(::getpid()));
        const bool written = ::write(file, owner, length) == length;
        ::close(file);
        const std::string path = SocketOf(std::to_string(number));
        const sockaddr_un address = AddressOf(path);
        int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound =
            written && listener >= 0 &&
            ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (!bound || ::chmod(path.c_str(), 0777) != 0 || ::listen(listener, 8) != 0) {
            if (bound) {
                ::unlink(path.c_str());
            }
            CloseIfOpen(listener);
            ::unlink(lock.c_str());
            return false;
        }
        m_number = number;
        m_listener = listener;
        return true;
    }

    void Serve() {
        pollfd waits[] = {{m_listener, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (!Wait(waits, 2)) {
            return;
        }
        int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Every later client is refused.
        CloseIfOpen(m_listener);
        const sockaddr_un address = AddressOf(m_server);
        int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client >= 0 && server >= 0 &&
            ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            Relay(client, server);
        }
        CloseIfOpen(client);
        CloseIfOpen(server);
    }

    // Until either side closes or the display ends.
    void Relay(int client, int server) {
        pollfd waits[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop, POLLIN, 0}};
        char bytes[4096];
        while (Wait(waits, 3)) {
            for (int side = 0; side < 2; ++side) {
                if (waits[side].revents == 0) {
                    continue;
                }
                const ssize_t got = ::read(waits[side].fd, bytes, sizeof bytes);
                if (got <= 0 || !SendAll(waits[1 - side].fd, bytes, static_cast<size_t>(got))) {
                    return;
                }
            }
        }
    }

    // Whether one of the descriptors before the last, the stop signal, is ready.
    static bool Wait(pollfd* waits, nfds_t count) {
        int ready = 0;
        do {
            ready = ::poll(waits, count, -1);
        } while (ready < 0 && errno == EINTR);
        return ready > 0 && waits[count - 1].revents == 0;
    }

    static bool SendAll(int to, const char* bytes, size_t count) {
        while (count > 0) {
            const ssize_t sent = ::send(to, bytes, count, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent <= 0) {
                return false;
            }
            bytes += sent;
            count -= static_cast<size_t>(sent);
        }
        return true;
    }

    static void CloseIfOpen(int& descriptor) {
        if (descriptor >= 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }

    const std::string m_server;
    int m_number = -1;
    int m_listener = -1;
    int m_stop = -1;
    std::thread m_relay;
};

} // namespace download_test
