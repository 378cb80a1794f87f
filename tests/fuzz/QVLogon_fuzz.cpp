// Feeds arbitrary log-on replies to the QV log-on: the reply is read into the logon string,
// cleaned of line ends and decoded. Bit 0 of the first byte has a module addressed already, so
// the log-on runs the GetLogonStr script in place of the Logon script; bit 1 has the master
// known already. The rest is the reply, which follows the echo of the script's command letter.
// The logon string must stay terminated and free of CR and LF, a failed log-on must leave the
// modules and the version as they were, and a good one must keep a known master.
#include "comms/protocol/KS_QVProtocol.h"
#include "fuzz/FuzzTickClock.h"
#include "support/KS_QVProtocolPeer.h"
#include "support/ScriptedTransport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr std::uint16_t kAddressed = 0x0A00;
constexpr std::uint16_t kKnownMaster = 0x0800;
constexpr std::uint16_t kNoVersion = 0xFFFF;

// The sample module definitions' scripts; each command letter is answered by the reply.
constexpr const char* kLogonScript = "%P%300TL%G";
constexpr const char* kGetLogonStrScript = "%P%300TI%G";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    FuzzTickClock::Use();
    const std::uint16_t talking = (data[0] & 1) != 0 ? kAddressed : 0;
    const std::uint16_t master = (data[0] & 2) != 0 ? kKnownMaster : 0;
    const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    ScriptedTransport line;
    line.SetResponder([&reply](std::uint8_t byte) -> std::optional<std::string> {
        std::string echo(1, static_cast<char>(byte));
        return byte == 'L' || byte == 'I' ? echo + reply : echo;
    });
    KS_QVProtocol protocol;
    protocol.SetCommsInterface(&line);
    std::strcpy(KS_QVProtocolPeer::Scripts(protocol).Logon, kLogonScript);
    std::strcpy(KS_QVProtocolPeer::Scripts(protocol).GetLogonStr, kGetLogonStrScript);
    protocol.talkingModule = talking;
    protocol.masterModule = master;
    protocol.moduleVersion = kNoVersion;
    const bool loggedOn = protocol.Logon();
    const char* logon = protocol.LogonString();
    const std::size_t length = strnlen(logon, KS_QVProtocol::kLogonStringBytes);
    if (length >= KS_QVProtocol::kLogonStringBytes || std::strchr(logon, '\r') != nullptr ||
        std::strchr(logon, '\n') != nullptr) {
        std::abort();
    }
    if (!loggedOn &&
        (protocol.GetTalkingModule() != talking || protocol.GetMasterModule() != master ||
         protocol.GetModuleDFVN() != kNoVersion)) {
        std::abort();
    }
    if (loggedOn &&
        protocol.GetMasterModule() != (master != 0 ? master : protocol.GetTalkingModule())) {
        std::abort();
    }
    // The decoder on the raw text too, "*" and all.
    std::string text = reply.substr(0, 200);
    KS_QVProtocol decoder;
    if (!KS_QVProtocolPeer::Decode(decoder, text.c_str()) &&
        (decoder.talkingModule != 0 || decoder.moduleVersion != kNoVersion)) {
        std::abort();
    }
    return 0;
}
