// Runs arbitrary comms scripts, as a module-definition file may hold them, against a line that
// echoes some characters and answers others with the fuzzer's bytes. A script must end, never
// read past its end, and never take an argument of another kind than it was given.
#include "comms/protocol/KS_ScriptedProtocolABC.h"
#include "fuzz/FuzzTickClock.h"
#include "support/ScriptedTransport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    FuzzTickClock::Use();
    // The first byte splits the input into a script and what the line answers.
    const std::size_t scriptLength = std::min<std::size_t>(data[0], size - 1);
    const std::string script(reinterpret_cast<const char*>(data + 1), scriptLength);
    const std::string answers(reinterpret_cast<const char*>(data + 1 + scriptLength),
                              size - 1 - scriptLength);

    ScriptedTransport line;
    line.EchoByDefault((data[0] & 1) != 0);
    line.Arrive(answers);
    KS_ScriptedProtocolABC protocol;
    protocol.SetCommsInterface(&line);
    char reply[33] = {};
    (void)protocol.COMprintf(script.c_str(), 0x3C, "AB", ScriptBuffer(reply), "\n", 0x1234);
    return 0;
}
