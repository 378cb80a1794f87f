#include "common/ConnectController.h"

#include "common/PluginBox.h"
#include "common/PluginRow.h"
#include "common/PluginState.h"

#include <algorithm>
#include <memory>

namespace {

// Every plug-in probes and loads the settings of the QV master's module type.
constexpr std::uint16_t kMasterModule = 0x0800;
constexpr std::uint16_t kTQFamily = 4;
constexpr int kLoggedOffTests = 3;
constexpr std::uint32_t kLoggedOffPauseMs = 100;

bool Fail(const PluginRow& row, const char* text) {
    PluginBox(row, BoxText(text));
    return false;
}

bool Accepts(const std::vector<std::uint16_t>& accepted, std::uint16_t value) {
    return accepted.empty() || std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

// The protocol object of the family the module database gives the master's type; null when
// the database has no such type.
KS_CommsProtocolABC* ChooseProtocol(PluginState& state) {
    std::uint16_t family = 0;
    {
        // Only a probe, owned here so that it is gone on every road out.
        const auto probe = std::make_unique<KS_CommsProtocolABC>();
        if (!probe->LoadProtocol(kMasterModule)) {
            return nullptr;
        }
        family = probe->protocolData.Protocol;
    }
    KS_CommsProtocolABC* chosen =
        family == kTQFamily ? static_cast<KS_CommsProtocolABC*>(&state.TQ()) : &state.QV();
    return chosen->LoadProtocol(kMasterModule) ? chosen : nullptr;
}

// Waits for a module answering in the logged-off state, then logs on.
bool LogOn(KS_CommsInterfaceABC& transport, KS_CommsProtocolABC& protocol) {
    bool answered = false;
    for (int test = 0; test < kLoggedOffTests && !answered; ++test) {
        answered = protocol.TestLoggedOff();
        if (!answered) {
            transport.Delay(kLoggedOffPauseMs);
        }
    }
    transport.Delay(kLoggedOffPauseMs);
    return answered && protocol.Logon();
}

} // namespace

bool ConnectController(KS_CommsInterfaceABC& transport, const PluginRow& row, PluginState& state) {
    state.SetCurrent(nullptr);
    KS_CommsProtocolABC* protocol = ChooseProtocol(state);
    if (protocol == nullptr) {
        return Fail(row, connect_texts::kLoadProtocol);
    }
    state.SetCurrent(protocol);

    // A name that is no "COM" port of 1 to 256 opens nothing, rather than whatever number
    // its characters would make.
    const std::uint16_t port = PortNumberOf(state.PortName());
    if (port == 0 || !transport.Open(port)) {
        return Fail(row, connect_texts::kOpenPort);
    }
    if (!transport.Configure(protocol->GetProtocolData())) {
        transport.Close();
        return Fail(row, connect_texts::kConfigurePort);
    }
    // The procedures' scripts run through the QV object whichever family logged on, so it
    // gets this run's transport as well: no protocol object keeps an earlier run's.
    protocol->SetCommsInterface(&transport);
    state.QV().SetCommsInterface(&transport);

    if (!LogOn(transport, *protocol)) {
        return Fail(row, connect_texts::kLogOn);
    }
    protocol->LoadProtocol(protocol->GetTalkingModule());
    protocol->ResetModComs();
    if (!Accepts(row.acceptedIds, protocol->GetTalkingModule())) {
        return Fail(row, connect_texts::kWrongId);
    }
    if (!Accepts(row.acceptedVersions, protocol->GetModuleDFVN())) {
        return Fail(row, connect_texts::kWrongVersion);
    }
    return true;
}
