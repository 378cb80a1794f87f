// A raw byte client of the simulator's pseudo-terminal, independent of the tool's protocol
// classes: it sets the line, sends bytes and collects what comes back within generous limits.
#pragma once

#include "Simulator.h"

#include "comms/transport/KS_SerialInterface.h"
#include "support/StartedSimulator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class SimClient {
public:
    explicit SimClient(const std::string& path, speed_t speed = B9600) {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(m_fd, 0) << path;
        SetSpeed(speed);
        ::tcflush(m_fd, TCIOFLUSH);
    }
    ~SimClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SimClient(const SimClient&) = delete;
    SimClient& operator=(const SimClient&) = delete;

    // Always without parity: a pseudo-terminal refuses any parity setting.
    void SetSpeed(speed_t speed) {
        termios line{};
        ::tcgetattr(m_fd, &line);
        ::cfmakeraw(&line);
        ::cfsetispeed(&line, speed);
        ::cfsetospeed(&line, speed);
        // A refused setting would leave the line at a speed the test did not ask for.
        ASSERT_EQ(::tcsetattr(m_fd, TCSANOW, &line), 0) << "tcsetattr: " << std::strerror(errno);
    }

    // Sends the text with bit 7 set on every byte, as the tool sends to a QV system.
    void SendQv(const std::string& text) {
        std::string marked;
        for (char c : text)
            marked.push_back(static_cast<char>(static_cast<unsigned char>(c) | 0x80));
        SendRaw(marked);
    }
    void SendRaw(const std::string& bytes) {
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void SendBytes(const std::vector<std::uint8_t>& bytes) {
        SendRaw(std::string(bytes.begin(), bytes.end()));
    }

    // Reads until count bytes arrived or the time-out passed.
    std::string Read(std::size_t count, int timeoutMs = 3000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            pollfd wait{m_fd, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left)) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Whatever arrives until the line has been quiet for quietMs.
    std::string ReadUntilQuiet(int quietMs = 150) {
        std::string got;
        for (;;) {
            pollfd wait{m_fd, POLLIN, 0};
            if (::poll(&wait, 1, quietMs) <= 0)
                return got;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return got;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Sends and expects exactly the reply: the expected bytes, then nothing more for a while.
    // An expected silence is watched for 300 ms.
    std::string Exchange(const std::string& text, std::size_t replySize) {
        SendQv(text);
        std::string reply = Read(replySize);
        reply += ReadUntilQuiet(replySize == 0 ? 300 : 100);
        return reply;
    }

private:
    int m_fd = -1;
};

// What the module sends back while a block is written as these digits: every digit echoed, a
// blank after each word but the last, then the final character.
inline std::string WriteEcho(const std::string& digits, char last) {
    std::string reply;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        reply += digits[i];
        if (i % 4 == 3 && i + 1 < digits.size())
            reply += ' ';
    }
    return reply + last;
}

// Sends a block read command; expects its echo and the status '+', and answers the block text
// that follows, up to and with its '*'.
inline std::string ReadBlockText(SimClient& client, const std::string& command) {
    client.SendQv(command);
    EXPECT_EQ(client.Read(command.size() + 1), command + "+");
    std::string text = client.Read(1);
    while (!text.empty() && text.back() != '*') {
        const std::string more = client.Read(1, 1000);
        if (more.empty())
            break;
        text += more;
    }
    return text;
}

// Writes the digits as block 0x10 of the addressed module and expects the answer ending in last.
inline void WriteEventBlock(SimClient& client, const std::string& digits, char last) {
    ASSERT_EQ(client.Exchange("@10", 4), "@10+");
    ASSERT_EQ(client.Exchange(digits, WriteEcho(digits, last).size()), WriteEcho(digits, last));
}

// The core's serial transport on the simulator's line, as port 200 at 9600 baud, 8N1, bit 7
// set on sending and cleared on receiving.
class SerialPort {
public:
    explicit SerialPort(const std::string& device) {
        ::setenv("ORVANE_PORT_200", device.c_str(), 1);
        EXPECT_TRUE(m_serial.Open(200));
        COMMS_PROTOCOL_DATA line;
        line.BaudRate = 9600;
        line.ByteSize = 8;
        line.TXSetTopBit = 1;
        line.RXClearTopBit = 1;
        EXPECT_TRUE(m_serial.Configure(&line));
    }
    ~SerialPort() {
        m_serial.Close();
        ::unsetenv("ORVANE_PORT_200");
    }
    KS_SerialInterface& Transport() { return m_serial; }

private:
    KS_SerialInterface m_serial;
};

inline kvt_sim::SimOptions SampleOptions(bool tq = false) {
    kvt_sim::SimOptions options;
    options.mdbFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
    options.tq = tq;
    options.knobs.powerOffTimeMs = 500;
    options.knobs.restartTimeMs = 300;
    options.knobs.eraseTimeMs = 200;
    return options;
}

// A started simulator whose fault reports are collected, its pseudo-terminal named as port 200.
struct RunningSim {
    explicit RunningSim(const kvt_sim::SimOptions& options)
        : started(options, StartedSimulator::Line::PseudoTerminal(200)) {}
    std::vector<std::string> Reports() { return started.Reports(); }

    StartedSimulator started;
    kvt_sim::Simulator& sim = started.Sim();
};
