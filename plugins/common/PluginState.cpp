#include "common/PluginState.h"

#include "common/ConnectController.h"
#include "common/PluginContext.h"
#include "common/PluginRow.h"

#include "comms/transport/KS_SerialInterface.h"

#include <wx/app.h>

#include <cstring>

namespace {

constexpr std::int32_t kHostMajor = 6;
constexpr std::uint16_t kMostPort = 256;

// Made when the library is loaded and destroyed when it is unloaded, with its protocol objects.
PluginState s_state;

} // namespace

PluginState& PluginState::Instance() {
    return s_state;
}

int PluginState::PreExecute(const PluginRow& row, std::int32_t modeIndex, std::int32_t major,
                            std::int32_t /*minor*/, const char* port) {
    m_armed = false;
    if (row.checksMode && modeIndex != 0) {
        return O6P_WRONG_MODE;
    }
    if (major != kHostMajor) {
        return O6P_WRONG_VERSION;
    }
    if (port == nullptr) {
        return O6P_WRONG_PORT;
    }
    m_portName.fill('\0');
    std::strncpy(m_portName.data(), port, kPortNameBytes - 1);
    m_armed = true;
    return O6P_ACCEPTED;
}

void PluginState::Execute(const PluginRow& row) {
    // Windows and boxes need the host's running application; a caller without one (a script
    // that loaded the library alone) gets no run, and no port is left to a later call.
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) {
        m_armed = false;
        return;
    }
    KS_SerialInterface transport;
    Execute(row, transport);
}

void PluginState::Execute(const PluginRow& row, KS_CommsInterfaceABC& transport) {
    if (!m_armed) {
        return;
    }
    if (ConnectController(transport, row, *this) && row.procedure != nullptr) {
        PluginContext context{row, transport, m_qv, *m_current};
        row.procedure(context);
    }
    // The controller is told first, through the line still open, so that the program finds the
    // system logged off when it takes the port back.
    if (m_current != nullptr && m_current->transport == &transport) {
        m_current->Logoff();
    }
    transport.Close();
    ReleaseTransport();
    m_armed = false;
}

void PluginState::ReleaseTransport() {
    m_qv.SetCommsInterface(nullptr);
    m_tq.SetCommsInterface(nullptr);
}

void PluginState::ResetForTest() {
    m_armed = false;
    m_portName.fill('\0');
    m_current = nullptr;
    ReleaseTransport();
}

std::uint16_t PortNumberOf(const char* name) {
    if (name == nullptr || std::strncmp(name, "COM", 3) != 0) {
        return 0;
    }
    const char* digits = name + 3;
    const std::size_t count = std::strlen(digits);
    if (count < 1 || count > 3) {
        return 0;
    }
    unsigned number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9') {
            return 0;
        }
        number = number * 10 + static_cast<unsigned>(digits[i] - '0');
    }
    return number >= 1 && number <= kMostPort ? static_cast<std::uint16_t>(number) : 0;
}
