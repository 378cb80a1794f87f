// What a plug-in's procedure gets: its row, the open and configured line, and the protocol that
// logged on to the connected system.
#pragma once

#include "comms/protocol/KS_CommsProtocolABC.h"
#include "comms/protocol/KS_QVProtocol.h"
#include "comms/transport/KS_CommsInterfaceABC.h"

struct PluginRow;

struct PluginContext {
    const PluginRow& row;
    // This run's open, configured transport; it lives until Execute returns.
    KS_CommsInterfaceABC& transport;
    // The plug-in's QV object, on this run's transport: the procedures' scripts run through it.
    // On a QV system it is the protocol that logged on.
    KS_QVProtocol& protocol;
    // The protocol that logged on: the QV object, or the TQ object when the module database
    // gives the master's type the TQ family.
    KS_CommsProtocolABC& current;
};
