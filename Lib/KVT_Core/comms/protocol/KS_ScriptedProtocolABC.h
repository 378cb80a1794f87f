// The interpreter of comms scripts: sends a script character by character with echo checking
// (COMprintf), reads replies (COMscanf) and keeps the echo state between scripts.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_CommsProtocolABC.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>

// Where %G stores a reply: the buffer and the number of characters it may take. The buffer has
// one byte more, so a full reply still ends with a zero.
struct ScriptBuffer {
    template <std::size_t N>
    explicit ScriptBuffer(char (&array)[N]) : data(array), size(static_cast<std::uint16_t>(N - 1)) {
        static_assert(N >= 2 && N - 1 <= 0xFFFF, "room for one character and the zero");
    }
    // bytes: the whole buffer, zero included; a reply is at most 0xFFFF characters.
    ScriptBuffer(char* buffer, std::size_t bytes)
        : data(buffer), size(static_cast<std::uint16_t>(
                            bytes == 0 ? 0 : std::min<std::size_t>(bytes - 1, 0xFFFF))) {}

    char* data;
    std::uint16_t size;
};

// One argument of a script, of the kind its directive needs: a number (%C, %X), a text (%S, the
// terminator of %G) or a reply buffer (%G).
class ScriptArg {
public:
    enum Kind { eNumber, eText, eBuffer };

    template <typename T, typename = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
    ScriptArg(T value) : m_kind(eNumber), m_number(static_cast<std::uint32_t>(value)) {}
    ScriptArg(const char* text) : m_kind(eText), m_text(text) {}
    ScriptArg(ScriptBuffer buffer) : m_kind(eBuffer), m_buffer(buffer) {}

    Kind GetKind() const { return m_kind; }
    std::uint32_t Number() const { return m_number; }
    const char* Text() const { return m_text; }
    const ScriptBuffer& Buffer() const { return m_buffer; }

private:
    Kind m_kind;
    std::uint32_t m_number = 0;
    const char* m_text = nullptr;
    ScriptBuffer m_buffer{nullptr, 0};
};

class KVT_CORE_API KS_ScriptedProtocolABC : public KS_CommsProtocolABC {
public:
    // The directive X pads to at most this many digits.
    static constexpr std::uint32_t kMaxHexDigits = 19;

    KS_ScriptedProtocolABC();
    KS_ScriptedProtocolABC(const KS_ScriptedProtocolABC&) = default;
    KS_ScriptedProtocolABC& operator=(const KS_ScriptedProtocolABC&) = default;
    ~KS_ScriptedProtocolABC() override;

    // The base's clearing, then Reset.
    void ClearProtocol() override;

    // Runs one script with its arguments; false on a missing or wrong echo, a failed directive,
    // an argument missing or of another kind than its directive takes, or a malformed script.
    template <typename... Args> bool COMprintf(const char* script, const Args&... args) {
        const ScriptArg list[] = {ScriptArg(args)..., ScriptArg(0)};
        return RunScript(script, list, sizeof...(Args));
    }
    // Reads a reply of at most size characters into the buffer (null: read and drop): stops at
    // a time-out, at "*" (not stored), when the terminator has arrived (it is stored) or when
    // an abort is requested. Separators before the first character are skipped, but the first
    // character must still come within the receive time-out; with firstMustBeSeparator the
    // first one received must be one. The buffer's remaining of size characters are zeroed, so
    // a full buffer has no terminating zero. The characters stored, 0 when an abort was
    // requested.
    int COMscanf(char* buffer, std::uint16_t size, const char* terminator,
                 bool firstMustBeSeparator) const;
    // Empties the echo queue and puts every switch back: window 1, echo checking on, lenient
    // separators off, wait-for-window off, wait-at-end on, no character delay.
    void Reset();
    void DisableCOMprintfWaitForEcho() { m_waitAtEnd = 0; }
    bool EnableCOMprintfWaitForEchoAndWait();

    // CR, LF, blank and 'x'.
    static bool IsWhitespace(int character);

    // The runner behind COMprintf, for a list already made.
    bool RunScript(const char* script, const ScriptArg* args, std::size_t count);

    // The echo state.
    std::size_t OutstandingEcho() const { return m_echo.size(); }
    std::uint32_t EchoWindow() const { return m_echoWindow; }
    bool EchoChecking() const { return m_echoChecking != 0; }
    bool LenientSeparators() const { return m_lenientSeparators != 0; }
    bool WaitForWindow() const { return m_waitForWindow != 0; }
    bool WaitAtEnd() const { return m_waitAtEnd != 0; }
    std::uint32_t CharacterDelay() const { return m_characterDelay; }

private:
    class ScriptRun;
    friend class ScriptRun;

    virtual bool ExecuteCOMprintfMacro(std::uint32_t macro);

    // What a received character was to the echo expected: the next echo, a lenient separator
    // skipped ahead of it, or a wrong one.
    enum class EchoCheck { kMatched, kSkipped, kWrong };
    EchoCheck Check(int received);
    // The echo checks hold the reads to the same bound as COMscanf: each echo comes within the
    // receive time-out of the one before (or of the start of the wait), however many lenient
    // separators come between.
    bool CheckForEcho();
    bool WaitForAllEcho();
    // What is left of the receive time-out that started at the tick.
    std::uint32_t TimeLeft(std::uint32_t since) const;
    // Separators skipped do not hold a wait open: true once the receive time-out since the tick
    // has passed, logged as the line logs a receive time-out.
    bool SeparatorsOutlasted(std::uint32_t since) const;
    void expect(int character);
    void send(std::uint8_t byte, int expectedEcho);
    int ReadEcho(std::uint32_t timeoutMs);

    std::deque<int> m_echo;
    std::uint32_t m_echoWindow = 1;
    std::uint8_t m_echoChecking = 1;
    std::uint8_t m_lenientSeparators = 0;
    std::uint8_t m_waitForWindow = 0;
    std::uint8_t m_waitAtEnd = 1;
    std::uint32_t m_characterDelay = 0;
};
