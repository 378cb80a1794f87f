// The state one plug-in library keeps between the host's calls: the armed flag, the port name
// the host handed over, the library's two protocol objects and which of them the connection
// uses; and the frame of Execute around the controller connection and the procedure.
#pragma once

#include "comms/protocol/KS_CommsProtocolABC.h"
#include "comms/protocol/KS_QVProtocol.h"
#include "comms/protocol/KS_TQProtocol.h"
#include "comms/transport/KS_CommsInterfaceABC.h"

#include <array>
#include <cstdint>

struct PluginRow;

class PluginState {
public:
    // The port name field: at most 9 characters and the terminating zero.
    static constexpr std::size_t kPortNameBytes = 10;

    // The library's one state, made when the library is loaded.
    static PluginState& Instance();

    // Disarms, then checks the call: 2 when the row checks the mode and the index is not 0, 3
    // when the host's major version is not 6, 5 when there is no port name; only 0 stores the
    // port name (cut to 9 characters) and arms.
    int PreExecute(const PluginRow& row, std::int32_t modeIndex, std::int32_t major,
                   std::int32_t minor, const char* port);
    // The host's Execute: without a running GUI application only disarms; otherwise runs the
    // frame below on a serial transport of its own.
    void Execute(const PluginRow& row);
    // The frame of Execute on the given transport (tests give their own): when armed,
    // ConnectController and on success the procedure; then log-off of the connected protocol
    // and Close of the transport, once; both protocol objects let go of the transport, and the
    // plug-in is disarmed. Not armed: nothing at all.
    void Execute(const PluginRow& row, KS_CommsInterfaceABC& transport);

    bool Armed() const { return m_armed; }
    // The stored port name, zero-terminated.
    const char* PortName() const { return m_portName.data(); }

    KS_QVProtocol& QV() { return m_qv; }
    KS_TQProtocol& TQ() { return m_tq; }
    // The protocol the connection uses; null before a connection chose one.
    KS_CommsProtocolABC* Current() { return m_current; }
    void SetCurrent(KS_CommsProtocolABC* protocol) { m_current = protocol; }

    // As the library was loaded: disarmed, no port name, no current protocol, both protocol
    // objects without a transport.
    void ResetForTest();

private:
    // The protocol objects never keep a transport past the run that configured it.
    void ReleaseTransport();

    bool m_armed = false;
    std::array<char, kPortNameBytes> m_portName{};
    KS_QVProtocol m_qv;
    KS_TQProtocol m_tq;
    KS_CommsProtocolABC* m_current = nullptr;
};

// Port name -> port number: "COM" and 1 to 3 decimal digits giving 1 to 256; 0 (nothing is to be
// opened) for anything else, null included.
std::uint16_t PortNumberOf(const char* name);
