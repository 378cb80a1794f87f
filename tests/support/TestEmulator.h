// An emulator that listens on a socket of the test's own, named through ORVANE_EMULATOR_SOCKET.
#pragma once

#include "comms/transport/KS_EmulatorInterface.h"

#include "support/SocketFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// A test constructs this before the code under test opens the emulator link, then calls Listen,
// lets that code connect, calls Accept, and only then uses Send and Received. The constructor
// names the socket's path; nothing exists at it until Listen binds.
class TestEmulator {
public:
    TestEmulator() : m_path(m_folder / "emu.sock") {
        // The process has one link: one an earlier test left connected would answer for this
        // emulator.
        KS_EmulatorInterface::Instance().Close();
        ::setenv("ORVANE_EMULATOR_SOCKET", m_path.c_str(), 1);
    }
    ~TestEmulator() {
        KS_EmulatorInterface::Instance().Close();
        if (m_peer >= 0) {
            ::close(m_peer);
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
        ::unsetenv("ORVANE_EMULATOR_SOCKET");
    }
    TestEmulator(const TestEmulator&) = delete;
    TestEmulator& operator=(const TestEmulator&) = delete;

    void Listen() {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the copy leaves out the last byte, so the path stays
        // terminated whatever its length.
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(m_listener, 1), 0);
    }
    void Accept() {
        m_peer = ::accept(m_listener, nullptr, nullptr);
        ASSERT_GE(m_peer, 0);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(::send(m_peer, bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads one byte at a time, so bytes beyond the count stay queued for the next call. The 5 s
    // limit starts afresh for each byte; silence or a closed peer gives back what came so far,
    // possibly nothing.
    std::string Received(std::size_t count) {
        std::string bytes;
        pollfd readable{m_peer, POLLIN, 0};
        while (bytes.size() < count && ::poll(&readable, 1, 5000) == 1) {
            char c = 0;
            if (::recv(m_peer, &c, 1, 0) != 1) {
                break;
            }
            bytes += c;
        }
        return bytes;
    }

private:
    // Declared before the path, whose initialiser uses it.
    SocketFolder m_folder;
    std::string m_path;
    int m_listener = -1;
    int m_peer = -1;
};
