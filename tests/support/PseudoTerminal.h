// A pseudo-terminal pair whose far end a test holds; the near end is reached as a serial port
// number through ORVANE_PORT_<n>.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

class PseudoTerminal {
public:
    explicit PseudoTerminal(std::uint16_t port)
        : m_variable("ORVANE_PORT_" + std::to_string(port)) {
        char name[256] = {};
        EXPECT_EQ(::openpty(&m_far, &m_near, name, nullptr, nullptr), 0);
        ::fcntl(m_far, F_SETFL, O_NONBLOCK);
        ::setenv(m_variable.c_str(), name, 1);
        m_name = name;
    }
    ~PseudoTerminal() {
        ::unsetenv(m_variable.c_str());
        ::close(m_far);
        ::close(m_near);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Sends from the far end without waiting, for a reader that is already waiting.
    void Write(const std::string& bytes) {
        ASSERT_EQ(::write(m_far, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Sends from the far end and waits until the near end can read it.
    void Send(const std::string& bytes) {
        Write(bytes);
        pollfd readable{m_near, POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    }
    void WaitUntilThePeerCanRead() {
        pollfd readable{m_far, POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    }
    // What has reached the far end so far, without waiting.
    std::string Take() {
        std::string bytes;
        char chunk[256];
        ssize_t count = 0;
        while ((count = ::read(m_far, chunk, sizeof(chunk))) > 0) {
            bytes.append(chunk, static_cast<std::size_t>(count));
        }
        return bytes;
    }
    // The bytes sent from the far end that the near end has not read yet.
    int Unread() const {
        int count = 0;
        return ::ioctl(m_near, FIONREAD, &count) == 0 ? count : 0;
    }
    // What reached the far end, waiting a little for the first byte.
    std::string Received(int waitMs = 2000) {
        std::string bytes;
        pollfd readable{m_far, POLLIN, 0};
        if (::poll(&readable, 1, waitMs) != 1) {
            return bytes;
        }
        char chunk[256];
        for (;;) {
            const ssize_t count = ::read(m_far, chunk, sizeof(chunk));
            if (count <= 0) {
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(count));
            if (::poll(&readable, 1, 50) != 1) {
                break;
            }
        }
        return bytes;
    }

private:
    std::string m_variable;
    std::string m_name;
    int m_far = -1;
    int m_near = -1;
};
