// The hand-held programmer's character link to a controller system: the identification line,
// the screen the system sends (four key labels and three display lines) and the keys sent back,
// in raw characters on the transport alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class KS_CommsInterfaceABC;

// The screen's eight lines: 1 to 4 label keys 1 to 4, 5 to 7 are the display lines; line 0 is
// received but not shown.
using TPNLines = std::array<std::string, 8>;

// Parses a received screen, up to its first zero and never past size: '{' and the character
// after it select a line (a digit 0 to 7, else line 0) and empty it, '}' is skipped, and every
// other character is appended to the selected line.
void ParseTPNScreen(const char* buffer, std::size_t size, TPNLines& lines);

class TPNLink {
public:
    enum PollResult { kNothingNew = 0, kFault = 1, kNewScreen = 2 };
    enum class ReadResult {
        kParsed,    // the lines hold the new screen
        kUnchanged, // a fault mark or a silent line: the old screen stays
        kGaveUp,    // the line kept talking without a whole screen: the old screen stays
    };

    static constexpr std::uint32_t kReceiveMs = 300;
    static constexpr std::uint32_t kRepollPauseMs = 10;
    static constexpr std::size_t kBufferSize = 200;
    // A babbling or busy line ends a read or a key after these, so the window never hangs.
    static constexpr int kMostRepolls = 3;
    static constexpr std::size_t kMostReceived = 600;
    // Silent receives in a row after which the handshake gives up.
    static constexpr int kHandshakeTimeouts = 3;
    // Unexpected replies in a row that a poll still tolerates.
    static constexpr int kTolerated = 9;

    explicit TPNLink(KS_CommsInterfaceABC& transport);

    // Asks for the identification line and then for the screen; false when the line stayed
    // silent or never sent a line long enough.
    bool Handshake();
    // Reads one screen into the lines; first is the character already received, or 0.
    ReadResult ReadScreen(char first);
    // The key (1 to 4) to send at the next poll.
    void SetPendingKey(int key);
    // Sends the key at once; false when the screen gives it no label.
    bool SendKey(int key);
    // One poll: kNothingNew, kFault or kNewScreen.
    int Poll();

    const std::string& Line(int number) const;
    const TPNLines& Lines() const { return m_lines; }
    const std::string& Identification() const { return m_identification; }
    int PendingKey() const { return m_pendingKey; }
    int UnexpectedReplies() const { return m_unexpected; }
    bool Busy() const { return m_busy; }
    // Called for every character the screen reader receives.
    void SetCharacterCallback(std::function<void()> callback) {
        m_onCharacter = std::move(callback);
    }

private:
    int Receive();
    void Send(char c);
    void Repoll();
    int Unexpected();

    KS_CommsInterfaceABC& m_transport;
    int m_pendingKey = 0;
    TPNLines m_lines;
    std::string m_identification;
    bool m_busy = false;
    int m_unexpected = 0;
    std::function<void()> m_onCharacter;
};
