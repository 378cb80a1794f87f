// Reaches the QV protocol's reply decoder and its scripts, for tests and fuzz targets.
#pragma once

#include "comms/protocol/KS_QVProtocol.h"

class KS_QVProtocolPeer {
public:
    static bool Decode(KS_QVProtocol& protocol, const char* text) {
        return protocol.DecodeLogonString(text);
    }
    static KS_CommsScripts& Scripts(KS_QVProtocol& protocol) { return protocol.m_scripts; }
};
