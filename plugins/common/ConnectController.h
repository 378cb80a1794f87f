// Connects a plug-in to the controller system on the port the host handed over: chooses the
// protocol family from the module database, opens and configures the line, logs on and checks
// that the connected system is one the plug-in accepts.
#pragma once

#include "comms/transport/KS_CommsInterfaceABC.h"

struct PluginRow;
class PluginState;

// True when the connected system can be used: the state's current protocol is logged on
// through the open, configured transport. Every failure shows one box (OK, no icon) and gives
// false; the caller logs off and closes the transport whatever the result.
bool ConnectController(KS_CommsInterfaceABC& transport, const PluginRow& row, PluginState& state);

// The texts of the failures' boxes.
namespace connect_texts {
inline constexpr const char* kLoadProtocol = "Plug-in Error: Failed to load protocol";
inline constexpr const char* kOpenPort = "Plug-in Error: Failed to open COM port";
inline constexpr const char* kConfigurePort = "Plug-in Error: Failed to configure COM port";
inline constexpr const char* kLogOn = "Plug-in Error: Could not log on to Controller";
inline constexpr const char* kWrongId =
    "Plug-in Error: Connected system is not compatible/usable with plug-in. Wrong module ID.";
inline constexpr const char* kWrongVersion =
    "Plug-in Error: Connected system is not compatible/usable with plug-in. Wrong module "
    "version.";
} // namespace connect_texts
