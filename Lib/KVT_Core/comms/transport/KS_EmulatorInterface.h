// The link to an outside emulator program: a Unix-domain stream socket in the user's runtime
// folder on which the emulator listens, one byte per message each way. The process has one.
#pragma once

#include "KVT_Export.h"
#include "comms/transport/KS_CommsInterfaceABC.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class KVT_CORE_API KS_EmulatorInterface : public KS_CommsInterfaceABC {
public:
    // The socket's name in the runtime folder.
    static constexpr const char* kSocketName = "orvane6-emulator.sock";
    // The environment variable that names another socket.
    static constexpr const char* kSocketVariable = "ORVANE_EMULATOR_SOCKET";

    // The process's emulator link, built and closed in the library's load and unload order.
    static KS_EmulatorInterface& Instance();

    KS_EmulatorInterface(const KS_EmulatorInterface&) = delete;
    KS_EmulatorInterface& operator=(const KS_EmulatorInterface&) = delete;
    ~KS_EmulatorInterface() override;

    // Where the emulator listens: ORVANE_EMULATOR_SOCKET when set, else the socket name in
    // $XDG_RUNTIME_DIR, else in the temporary folder with the user's id in the name.
    static std::string SocketPath();

    // Connects to the listening emulator; only the emulator's port (65535). Fails when nothing
    // listens there or the listener belongs to another user, and says why in OpenFailure.
    bool Open(std::uint16_t port) override;
    // Why the socket at the path did not connect, from the error the system gave.
    static std::string OpenProblem(const std::string& path, int error);
    void Close() override;
    // 65535 while connected, else 0.
    std::uint16_t GetPort() const override;
    bool Purge() override;

private:
    // The process's link is one of the comms layer's process-wide objects.
    friend class KS_CommsObjects;
    KS_EmulatorInterface() = default;

    void TX(std::uint8_t byte) override;
    // Looks at the received bytes every 5 ms; neither logs nor heeds an abort request.
    int RX(std::uint32_t timeoutMs, int wanted) override;
    void Receive(int descriptor);
    bool TakeOldest(int& value);

    int m_socket = -1;
    std::thread m_receiver;
    mutable std::mutex m_queueLock;
    std::deque<int> m_received;
};
