// Feeds arbitrary controller replies to the QV block reader. The first byte is the caller's
// buffer length, the second the block's format flags; the rest arrives as the module's answer
// to the read command. The reader must never write past the buffer nor report more bytes
// stored than the buffer holds, and a good read's progress must add up to the length.
#include "comms/protocol/KS_QVProtocol.h"
#include "comms/thread/KS_ObserverList.h"
#include "platform/TickClock.h"
#include "support/ScriptedTransport.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    static ManualTickClock clock;
    SetTickClock(&clock);
    const std::uint16_t length = data[0];
    const std::uint8_t flags = data[1];
    ScriptedTransport line;
    line.Arrive(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    KS_QVProtocol protocol;
    protocol.SetCommsInterface(&line);

    // Guard bytes on both sides of the caller's buffer must stay untouched.
    std::vector<std::uint8_t> buffer(length + 2u, 0xA5);
    std::uint16_t stored = 0xFFFF;
    const bool read =
        protocol.ReadBlock("%300T", 1, 0, buffer.data() + 1, length, flags, &stored);
    if (buffer.front() != 0xA5 || buffer.back() != 0xA5 || stored > length) {
        std::abort();
    }
    if (read && stored == 0 && length != 0 && (flags & 0x01) == 0) {
        std::abort();
    }
    return 0;
}
