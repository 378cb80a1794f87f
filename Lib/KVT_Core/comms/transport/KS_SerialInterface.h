// A serial port as the controller link: a tty device (a USB-serial adapter, or a pseudo-terminal)
// in raw mode, read and written one byte at a time, every byte traced to the comms and port logs.
#pragma once

#include "KVT_Export.h"
#include "comms/transport/KS_CommsInterfaceABC.h"

#include <termios.h>

#include <cstdint>
#include <string>

class KVT_CORE_API KS_SerialInterface : public KS_CommsInterfaceABC {
public:
    KS_SerialInterface();
    // A copy opens its own descriptor of the same device, so each object closes only its own.
    KS_SerialInterface(const KS_SerialInterface& other);
    KS_SerialInterface& operator=(const KS_SerialInterface& other);
    ~KS_SerialInterface() override;

    // Opens the device that the port directory gives the number (1 to 256), exclusively, in raw
    // mode, with DTR and RTS raised. The port already open answers true at once; another one is
    // closed first. A number outside 1 to 256 changes nothing. A failure says why in
    // OpenFailure.
    bool Open(std::uint16_t port) override;
    // Why the device of the port did not open, from the error the system gave.
    static std::string OpenProblem(std::uint16_t port, const std::string& device, int error);
    void Close() override;
    std::uint16_t GetPort() const override;
    // Discards what was written but not yet sent, and what arrived but was not yet read.
    bool Purge() override;

private:
    void TX(std::uint8_t byte) override;
    // Waits on the descriptor in slices of at most 5 ms, so a byte is taken at once and an
    // abort request is seen within 5 ms.
    int RX(std::uint32_t timeoutMs, int wanted) override;
    // Speed, byte size, parity and stop bits from the settings; the port is closed when the
    // device refuses them or they have no termios form.
    bool Config(const COMMS_PROTOCOL_DATA* data) override;

    bool ReadByte(std::uint8_t& byte);
    void CopyFrom(const KS_SerialInterface& other);

    std::uint16_t m_port = 0;
    int m_descriptor = -1;
    termios m_settings{};
};
