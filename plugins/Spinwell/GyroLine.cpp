#include "Spinwell/GyroLine.h"

#include "common/HexWord.h"

#include <cstdint>

int ParseGyroAnswer(const char* text) {
    std::uint16_t word = 0;
    if (text == nullptr || !ReadHexWord(text, word)) {
        return -1;
    }
    return static_cast<std::int16_t>(word);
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

void GyroLine::KeepAlive() {
    m_protocol.COMprintf("%50W%P%E?.%2I");
}
