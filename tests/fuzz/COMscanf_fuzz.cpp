// Feeds arbitrary controller replies to the reply reader. The first byte picks the size of the
// reply buffer, the second whether the first character must be a separator, the third the
// length of the terminator taken from the bytes that follow; the rest is the reply. The reader
// must never store more than the size nor write past it, and what it answers must match what
// it stored.
#include "comms/protocol/KS_ScriptedProtocolABC.h"
#include "fuzz/FuzzTickClock.h"
#include "support/ScriptedTransport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    FuzzTickClock::Use();
    const std::uint16_t bufferSize = data[0];
    const bool firstMustBeSeparator = (data[1] & 1) != 0;
    const std::size_t terminatorLength = std::min<std::size_t>(data[2] % 8, size - 3);
    const std::string terminator(reinterpret_cast<const char*>(data + 3), terminatorLength);
    const std::string reply(reinterpret_cast<const char*>(data + 3 + terminatorLength),
                            size - 3 - terminatorLength);

    ScriptedTransport line;
    line.Arrive(reply);
    KS_ScriptedProtocolABC protocol;
    protocol.SetCommsInterface(&line);
    // One guard byte past the size must stay untouched.
    std::vector<char> buffer(bufferSize + 1u, '\x5A');
    const int stored =
        protocol.COMscanf(buffer.data(), bufferSize, terminator.c_str(), firstMustBeSeparator);
    if (stored < 0 || stored > bufferSize || buffer[bufferSize] != '\x5A') {
        std::abort();
    }
    for (std::size_t i = static_cast<std::size_t>(stored); i < bufferSize; ++i) {
        if (buffer[i] != '\0') {
            std::abort();
        }
    }
    return 0;
}
