#include "Spinwell/GyroLine.h"

#include <cstdint>

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

int ParseGyroAnswer(const char* text) {
    if (text == nullptr || HexDigitValue(text[0]) < 0) {
        return -1;
    }
    std::uint16_t value = 0;
    for (const char* at = text; HexDigitValue(*at) >= 0; ++at) {
        value = static_cast<std::uint16_t>((value << 4) | HexDigitValue(*at));
    }
    return static_cast<std::int16_t>(value);
}

int GyroLine::SendGyroCommand(int command) {
    m_transport.Purge();
    // Without its echo the command went elsewhere (a module that is not the power module, or
    // none): what comes back then is no answer to it.
    if (!m_protocol.COMprintf("%PG%X", command)) {
        return -1;
    }
    char answer[kAnswerSize + 1] = {};
    if (m_protocol.COMscanf(answer, kAnswerSize, "\n", false) <= 0) {
        return -1;
    }
    return ParseGyroAnswer(answer);
}

void GyroLine::KeepAlive() { m_protocol.COMprintf("%50W%P%E?.%2I"); }
