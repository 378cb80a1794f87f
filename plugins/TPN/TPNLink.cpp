/*
 * Talks to the controller one character at a time and keeps its screen in m_lines. After
 * Handshake, the owner calls Poll repeatedly: it sends the pending key or '~', and the first
 * character back decides whether ReadScreen collects a screen for ParseTPNScreen to split into
 * lines. m_busy keeps Poll out while a read or key is under way, and m_unexpected counts bad
 * answers until a good one clears it.
 */
#include "TPN/TPNLink.h"

#include "comms/transport/KS_CommsInterfaceABC.h"

namespace {

// Sets the flag for the scope, so that every way out of a read or a key clears it.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyScope() { m_busy = false; }
    // A copy would clear the flag when it ends, while the first scope still runs.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};

bool IsKey(int key) {
    return key >= 1 && key <= 4;
}

} // namespace

void ParseTPNScreen(const char* buffer, std::size_t size, TPNLines& lines) {
    std::size_t current = 0;
    for (std::size_t i = 0; i < size && buffer[i] != '\0'; ++i) {
        const char c = buffer[i];
        if (c == '}') {
            continue;
        }
        if (c != '{') {
            lines[current].push_back(c);
            continue;
        }
        // A '{' at the very end has no number: it selects line 0 and nothing follows it.
        const char number = i + 1 < size ? buffer[i + 1] : '\0';
        current = number >= '0' && number <= '7' ? static_cast<std::size_t>(number - '0') : 0;
        lines[current].clear();
        if (number == '\0') {
            return;
        }
        // Steps over the number, which would otherwise become the line's first character.
        ++i;
    }
}

TPNLink::TPNLink(KS_CommsInterfaceABC& transport) : m_transport(transport) {}

int TPNLink::Receive() {
    return m_transport.RXchar(kReceiveMs, -1);
}

void TPNLink::Send(char c) {
    m_transport.TXchar(static_cast<std::uint8_t>(c));
}

void TPNLink::Repoll() {
    Send('~');
    m_transport.Delay(kRepollPauseMs);
    Send('0');
}

bool TPNLink::Handshake() {
    m_identification.clear();
    Send('?');
    std::string line;
    int silent = 0;
    std::size_t received = 0;
    for (;;) {
        const int c = Receive();
        if (c < 0) {
            if (++silent == kHandshakeTimeouts) {
                return false;
            }
            continue;
        }
        // Only timeouts in a row count as silence; kMostReceived bounds a stream that never brings
        // a long enough line.
        silent = 0;
        if (++received > kMostReceived) {
            return false;
        }
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        // A short first line is what is left of an earlier exchange: the next one counts.
        if (line.size() >= 10) {
            break;
        }
        line.clear();
    }
    m_identification = line;
    // What comes back is not read here but left to Poll.
    Repoll();
    return true;
}

TPNLink::ReadResult TPNLink::ReadScreen(char first) {
    std::array<char, kBufferSize> buffer{};
    std::size_t used = 0;
    const BusyScope busy(m_busy);
    // Poll has already taken this character off the line; the parser needs the '{' back to find
    // the first line's number.
    if (first != 0) {
        buffer[used++] = first;
    }
    int emptyTimeouts = 0;
    int repolls = 0;
    std::size_t received = 0;
    // The last byte stays zero, so the parser finds an end even in a full buffer.
    while (used < kBufferSize - 1) {
        // The count runs on across repolls and includes skipped characters, so endless input
        // cannot hold the loop.
        if (received == kMostReceived) {
            return ReadResult::kGaveUp;
        }
        const int c = Receive();
        if (c < 0) {
            // A screen has no length, so silence ends it and the last character kept tells whether
            // it was complete.
            const char last = used == 0 ? '\0' : buffer[used - 1];
            if (last == '*') {
                return ReadResult::kUnchanged;
            }
            if (last == '}') {
                break;
            }
            if (used == 0) {
                // The fourth timeout with nothing kept gives up and leaves m_lines as they were.
                if (++emptyTimeouts > 3) {
                    return ReadResult::kUnchanged;
                }
                continue;
            }
            // A screen that stalled half-way is asked for again, but not for ever.
            if (repolls == kMostRepolls) {
                return ReadResult::kGaveUp;
            }
            ++repolls;
            Repoll();
            buffer.fill('\0');
            used = 0;
            continue;
        }
        ++received;
        if (m_onCharacter) {
            m_onCharacter();
        }
        if (c == '\n' || c == '\r' || c == '~') {
            continue;
        }
        buffer[used++] = static_cast<char>(c);
        emptyTimeouts = 0;
    }
    ParseTPNScreen(buffer.data(), buffer.size(), m_lines);
    return ReadResult::kParsed;
}

void TPNLink::SetPendingKey(int key) {
    // 0 stands for no key; a later key replaces one not yet sent.
    m_pendingKey = IsKey(key) ? key : 0;
}

bool TPNLink::SendKey(int key) {
    // A key whose label line is empty is not sent.
    if (!IsKey(key) || m_lines[static_cast<std::size_t>(key)].empty()) {
        return false;
    }
    const BusyScope busy(m_busy);
    // Drops input still waiting, so that the next Receive does not take an old character for the
    // answer.
    m_transport.Purge();
    Send('~');
    Receive();
    Send(static_cast<char>('0' + key));
    int last = Receive();
    // '?' asks for the screen again; a system that keeps asking gets no more than a few.
    for (int repolls = 0; last == '?' && repolls < kMostRepolls; ++repolls) {
        m_transport.Purge();
        Send('~');
        Receive();
        Send('0');
        last = Receive();
    }
    return true;
}

int TPNLink::Unexpected() {
    ++m_unexpected;
    // Single bad answers pass as nothing new; the fault comes when the count exceeds kTolerated.
    return m_unexpected > kTolerated ? kFault : kNothingNew;
}

int TPNLink::Poll() {
    if (m_busy) {
        return kNothingNew;
    }
    if (m_pendingKey != 0) {
        SendKey(m_pendingKey);
        // Cleared whether or not SendKey sent it, so a key is tried once.
        m_pendingKey = 0;
    } else {
        Send('~');
    }
    const int c = Receive();
    ReadResult read = ReadResult::kParsed;
    switch (c) {
    // As the first character, '*' is a fault at once, while at the end of a read it means
    // unchanged.
    case '*':
        return kFault;
    case '~':
        m_unexpected = 0;
        return kNothingNew;
    case '?':
        Repoll();
        read = ReadScreen(0);
        break;
    case '{':
        read = ReadScreen('{');
        break;
    default:
        return Unexpected();
    }
    // kUnchanged passes as a new screen too; the lines shown are then the earlier ones.
    if (read == ReadResult::kGaveUp) {
        return Unexpected();
    }
    m_unexpected = 0;
    return kNewScreen;
}

const std::string& TPNLink::Line(int number) const {
    return m_lines[static_cast<std::size_t>(number >= 0 && number < 8 ? number : 0)];
}
