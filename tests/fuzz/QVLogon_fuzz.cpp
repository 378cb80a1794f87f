// Feeds arbitrary log-on replies to the QV log-on: the reply is read into the logon string,
// cleaned of line ends and decoded. The logon string must stay terminated and free of CR and
// LF, and a failed decode must leave the module unchanged.
#include "comms/protocol/KS_QVProtocol.h"
#include "platform/TickClock.h"
#include "support/KS_QVProtocolPeer.h"
#include "support/ScriptedTransport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ManualTickClock clock;
    SetTickClock(&clock);
    const std::string reply(reinterpret_cast<const char*>(data), size);
    ScriptedTransport line;
    line.Arrive(reply);
    KS_QVProtocol protocol;
    protocol.SetCommsInterface(&line);
    std::strcpy(KS_QVProtocolPeer::Scripts(protocol).Logon, "%G");
    protocol.talkingModule = 0;
    const bool loggedOn = protocol.Logon();
    const char* logon = protocol.LogonString();
    const std::size_t length = strnlen(logon, KS_QVProtocol::kLogonStringBytes);
    if (length >= KS_QVProtocol::kLogonStringBytes || std::strchr(logon, '\r') != nullptr ||
        std::strchr(logon, '\n') != nullptr) {
        std::abort();
    }
    if (!loggedOn && protocol.GetMasterModule() != 0) {
        std::abort();
    }
    // The decoder on the raw text too, "*" and all.
    std::string text = reply.substr(0, 200);
    KS_QVProtocol decoder;
    if (!KS_QVProtocolPeer::Decode(decoder, text.c_str()) &&
        (decoder.talkingModule != 0 || decoder.moduleVersion != 0xFFFF)) {
        std::abort();
    }
    return 0;
}
