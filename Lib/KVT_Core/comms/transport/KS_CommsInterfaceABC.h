// A byte transport to the controller: sends and receives one byte at a time, with the top-bit
// rules of the controller families and the pauses and time-outs every protocol uses.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ProtocolSettings.h"

#include <atomic>
#include <cstdint>
#include <string>

class KVT_CORE_API KS_CommsInterfaceABC {
public:
    KS_CommsInterfaceABC() = default;
    // A copy starts connected, whatever the original's cut.
    KS_CommsInterfaceABC(const KS_CommsInterfaceABC& other);
    KS_CommsInterfaceABC& operator=(const KS_CommsInterfaceABC& other);
    virtual ~KS_CommsInterfaceABC();

    virtual bool Open(std::uint16_t port);
    // Why the last Open failed, naming the port and the device or socket it tried; empty after
    // an Open that succeeded.
    const std::string& OpenFailure() const { return m_openFailure; }
    virtual void Close();
    // The open port; 0 while none is open.
    virtual std::uint16_t GetPort() const;
    // Drops what waits to be sent or to be read.
    virtual bool Purge();

    // Sends the byte, with bit 7 set when TXSetTopBit is.
    void TXchar(std::uint8_t byte);
    // The first byte that arrives within the time-out and is the wanted one (-1: any), compared
    // as it arrived, then with bit 7 cleared when RXClearTopBit is set; -1 when none came.
    int RXchar(std::uint32_t timeoutMs, int wanted = -1);
    // How many bytes RXchar has handed out (wrapping): a user compares two counts to learn
    // whether anything answered in between.
    std::uint32_t BytesReceived() const { return m_bytesReceived; }
    // Takes the top-bit switches from the settings, then sets the line up.
    bool Configure(const COMMS_PROTOCOL_DATA* data);
    void Delay(std::uint32_t milliseconds) const;
    // Whether the duration has passed since the start tick, also across the tick's wrap; always
    // once the transport is cut.
    bool TimedOut(std::uint32_t startTick, std::uint32_t durationMs) const;

    // From any thread: cuts the user of the transport off from the line, so that whatever
    // exchange it is in ends at once. Until it is joined again nothing is sent, nothing is
    // received, every time-out has passed and pauses are skipped; a wait for a byte sees the
    // cut within its poll slice (5 ms), a pause already begun at its end.
    void Cut() { m_cut.store(true); }
    void Rejoin() { m_cut.store(false); }
    bool IsCut() const { return m_cut.load(); }

    std::uint8_t TXSetTopBit = 1;
    std::uint8_t RXClearTopBit = 1;

protected:
    // Records why Open failed; false, for Open to answer.
    bool OpenFailed(std::string why);
    void OpenSucceeded() { m_openFailure.clear(); }

private:
    virtual void TX(std::uint8_t byte);
    virtual int RX(std::uint32_t timeoutMs, int wanted);
    virtual bool Config(const COMMS_PROTOCOL_DATA* data);

    std::string m_openFailure;
    std::atomic<bool> m_cut{false};
    std::uint32_t m_bytesReceived = 0;
};
