// Feeds arbitrary controller replies to the programmer link: the first byte says whether the
// handshake reads the identification first and which key is pending; the rest arrives on the
// line, read by polls until it is used up. No shown line may hold more than the screen buffer,
// the unexpected count must stay within the polls made, and the link must not be left busy.
#include "TPN/TPNLink.h"
#include "fuzz/FuzzTickClock.h"
#include "support/ScriptedTransport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    FuzzTickClock::Use();
    ScriptedTransport line;
    line.EchoByDefault(false);
    line.Arrive(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    TPNLink link(line);
    if ((data[0] & 1) != 0) {
        link.Handshake();
    }
    link.SetPendingKey((data[0] >> 1) & 7);
    int polls = 0;
    for (; polls < 50 && line.Waiting() > 0; ++polls) {
        link.Poll();
    }
    // A line a screen selects starts empty, so it never holds more than one screen's buffer.
    // Line 0 is not shown and collects what comes before a screen's first '{'.
    bool tooLong = false;
    for (int number = 1; number < 8; ++number) {
        tooLong = tooLong || link.Line(number).size() >= TPNLink::kBufferSize;
    }
    if (tooLong || link.UnexpectedReplies() > polls || link.Busy()) {
        std::abort();
    }
    return 0;
}
