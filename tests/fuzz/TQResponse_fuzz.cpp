// Feeds arbitrary controller bytes to the TQ response reader. The first byte picks the
// exchange: a log-on (the response reader and the version mapping, with the version query
// when the word asks for it) or a block read into a 4-byte buffer; the rest arrives after the
// command frame is sent. The module version may only come from the mapping or the query.
#include "comms/protocol/KS_TQProtocol.h"
#include "platform/TickClock.h"
#include "support/ScriptedTransport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static ManualTickClock clock;
    SetTickClock(&clock);
    ScriptedTransport line;
    line.EchoByDefault(false);
    // After the last purge before the command frame (the block read first tests the link).
    const bool blockRead = (data[0] & 1) != 0;
    line.Arrive(std::string(reinterpret_cast<const char*>(data + 1), size - 1), blockRead ? 40 : 12);
    KS_TQProtocol protocol;
    protocol.SetCommsInterface(&line);
    if (!blockRead) {
        if (protocol.Logon() &&
            (protocol.GetMasterModule() != KS_TQProtocol::kSystemModule ||
             protocol.GetModuleDFVN() > 0xFF)) {
            std::abort();
        }
        return 0;
    }
    std::uint8_t buffer[6] = {0xA5, 0, 0, 0, 0, 0xA5};
    std::uint16_t stored = 0xFFFF;
    const bool read = protocol.ReadBlock("33", 1, data[0], buffer + 1, 4, 0, &stored);
    if (buffer[0] != 0xA5 || buffer[5] != 0xA5 || (read ? stored != 4 : stored != 0)) {
        std::abort();
    }
    return 0;
}
