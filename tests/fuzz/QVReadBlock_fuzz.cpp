// Feeds arbitrary read scripts and controller replies to the QV block reader. The first byte is
// the caller's buffer length, the second the block's format flags, the third the script's
// length, the fourth the number of bytes the script sends before the module answers; then the
// script (a module definition's ReadCmd, with or without a tidy-up after "%B"), then the
// answer, which follows the echo of that byte. The line echoes every byte. The reader must
// never write past the buffer nor report more bytes stored than the buffer holds, and the
// progress it posts adds up to the length for a good read and to nothing for a failed one
// (or to the length when only the tidy-up after a good read failed).
#include "comms/protocol/KS_QVProtocol.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_ObserverList.h"
#include "fuzz/FuzzTickClock.h"
#include "platform/MessageTarget.h"
#include "support/ScriptedTransport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr MessageId kProgressMessage = 0xC000;

// Adds up the progress the reader posts.
class ProgressSum final : public MessageTarget {
public:
    ProgressSum() { Publish(); }
    ~ProgressSum() override { Withdraw(); }
    bool Post(MessageId, WParam code, LParam bytes) override {
        if (code == eCommsProgress) {
            sum += bytes;
        }
        return true;
    }
    std::int64_t sum = 0;
};

struct Observed {
    Observed() {
        observers.SetObserverMessage(kProgressMessage);
        observers.AddObserver(progress.Handle());
    }
    ProgressSum progress;
    KS_ObserverList observers;
};

bool HasTidyUp(const std::string& script) {
    const std::size_t marker = script.find("%B");
    return marker != std::string::npos && marker + 2 < script.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 4;
    if (size < kHead) {
        return 0;
    }
    FuzzTickClock::Use();
    static Observed observed;
    const std::uint16_t length = data[0];
    const std::uint8_t flags = data[1];
    const std::size_t scriptLength = std::min<std::size_t>(data[2], size - kHead);
    const std::size_t answerAfter = data[3];
    // The script ends at its first zero byte, as a text field of a definition would.
    const std::string script(reinterpret_cast<const char*>(data + kHead),
                             strnlen(reinterpret_cast<const char*>(data + kHead), scriptLength));
    const std::string answer(reinterpret_cast<const char*>(data + kHead + scriptLength),
                             size - kHead - scriptLength);

    ScriptedTransport line;
    std::size_t sent = 0;
    line.SetResponder([&](std::uint8_t byte) -> std::optional<std::string> {
        std::string reply(1, static_cast<char>(byte));
        if (++sent == answerAfter) {
            reply += answer;
        }
        return reply;
    });
    KS_QVProtocol protocol;
    protocol.SetCommsInterface(&line);
    protocol.SetObserverList(&observed.observers);
    observed.progress.sum = 0;

    // Guard bytes on both sides of the caller's buffer must stay untouched.
    std::vector<std::uint8_t> buffer(length + 2u, 0xA5);
    std::uint16_t stored = 0xFFFF;
    const bool read =
        protocol.ReadBlock(script.c_str(), 1, 0, buffer.data() + 1, length, flags, &stored);
    // A script that fails before the read leaves the count as the caller set it.
    const bool countLeft = !read && stored == 0xFFFF;
    if (buffer.front() != 0xA5 || buffer.back() != 0xA5 || (stored > length && !countLeft)) {
        std::abort();
    }
    // The logon string is stored without its terminator, so a 1-byte buffer holds none of it.
    if (read && stored == 0 && length > (script == "LogonString" ? 1 : 0) && (flags & 0x01) == 0) {
        std::abort();
    }
    const std::int64_t posted = observed.progress.sum;
    const bool tidyUpMayHaveFailed = HasTidyUp(script) && posted == length;
    if (read ? posted != length : posted != 0 && !tidyUpMayHaveFailed) {
        std::abort();
    }
    return 0;
}
