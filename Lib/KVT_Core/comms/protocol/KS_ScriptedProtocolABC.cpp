/*
 * Runs short text scripts over a serial-style transport and checks that the device echoes what was
 * sent. RunScript hands the text to a ScriptRun, which sends plain characters as they stand and
 * passes each % directive through Directive to Perform. Sending puts the expected echo in a queue
 * on the protocol object, and CheckForEcho or WaitForAllEcho takes entries off it as characters
 * arrive. Window, delay, time-out and echo modes also live on the protocol, so what one script
 * sets still holds for the next. COMscanf reads replies, either for a directive or when called
 * directly.
 */
#include "comms/protocol/KS_ScriptedProtocolABC.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "comms/transport/KS_CommsInterfaceABC.h"
#include "comms/transport/KS_CommsTrace.h"
#include "platform/TickClock.h"

#include <cctype>
#include <string>
#include <string_view>

namespace {

// A count above this is taken as malformed rather than run: no directive has a use for it, and
// a pause of days would hang the link.
constexpr std::uint32_t kMaxCount = 0xFFFFFF;

// Expected echo is kept as a signed byte widened, so 0xFF stands for any character.
int AsExpected(std::uint8_t byte) {
    // 0xFF becomes -1, the wildcard in Check. A zero byte stays 0, which send takes as "no echo
    // expected", so a null character is sent without being waited for.
    return static_cast<std::int8_t>(byte);
}

} // namespace

// One run of one script: the cursor, the directive count and the arguments still unused.
class KS_ScriptedProtocolABC::ScriptRun {
public:
    // Script text and arguments are referenced, not copied, so both must outlive the run.
    ScriptRun(KS_ScriptedProtocolABC& protocol, const char* script, const ScriptArg* args,
              std::size_t count)
        : m_protocol(protocol), m_script(script), m_args(args), m_argCount(count) {}

    bool Run();

private:
    // kDone ends the script early with m_endResult as its result; kFail ends it with false.
    enum class Step { kNext, kFail, kDone };

    Step Directive();
    Step Perform(char letter);
    // The character after the directive letter; false at the end of the script.
    bool TakeCharacter(char& character);
    const ScriptArg* TakeArg(ScriptArg::Kind kind, char directive);
    bool SendEchoed(std::uint8_t byte);
    Step SendHex(std::uint32_t value);
    Step Malformed(std::string_view why);
    bool Echoed();

    KS_ScriptedProtocolABC& m_protocol;
    std::string_view m_script;
    std::size_t m_at = 0;
    // Starts at 1, while directives that use the count leave it at 0. A first %X without digits
    // therefore sends one hexadecimal digit, and a second one right after it sends two. Directives
    // that ignore the count leave it standing for the next.
    std::uint32_t m_count = 1;
    const ScriptArg* m_args;
    std::size_t m_argCount;
    std::size_t m_nextArg = 0;
    // Set only by %B, and read only when a step returns kDone.
    bool m_endResult = false;
};

bool KS_ScriptedProtocolABC::ScriptRun::Run() {
    while (m_at < m_script.size()) {
        const char character = m_script[m_at++];
        Step step = Step::kNext;
        if (character != '%') {
            // The echo is queued here and checked below by Echoed, so how far sending may run
            // ahead of the echo depends on the window.
            m_protocol.send(static_cast<std::uint8_t>(character),
                            AsExpected(static_cast<std::uint8_t>(character)));
            m_protocol.transport->Delay(m_protocol.m_characterDelay);
            step = Echoed() ? Step::kNext : Step::kFail;
        } else {
            step = Directive();
        }
        if (step == Step::kFail) {
            return false;
        }
        if (step == Step::kDone) {
            return m_endResult;
        }
    }
    if (!Echoed()) {
        return false;
    }
    // Echoed may accept echo that still lags within the window; this last wait demands the
    // remainder unless waiting at the end is off.
    return m_protocol.m_waitAtEnd == 0 || m_protocol.WaitForAllEcho();
}

// CheckForEcho can fail with entries still queued. Dropping them keeps the next script from
// matching its echo against leftovers of this one.
bool KS_ScriptedProtocolABC::ScriptRun::Echoed() {
    if (m_protocol.CheckForEcho()) {
        return true;
    }
    m_protocol.m_echo.clear();
    return false;
}

KS_ScriptedProtocolABC::ScriptRun::Step KS_ScriptedProtocolABC::ScriptRun::Directive() {
    if (m_at < m_script.size() && std::isdigit(static_cast<unsigned char>(m_script[m_at]))) {
        std::uint32_t count = 0;
        while (m_at < m_script.size() && std::isdigit(static_cast<unsigned char>(m_script[m_at]))) {
            count = count * 10 + static_cast<std::uint32_t>(m_script[m_at++] - '0');
            // Checked after every digit, so the multiplication cannot overflow: the largest value
            // carried into it is 0xFFFFFF, and ten times that plus 9 still fits in 32 bits.
            if (count > kMaxCount) {
                return Malformed("count too large");
            }
        }
        m_count = count;
        if (!Echoed()) {
            return Step::kFail;
        }
    }
    if (m_at >= m_script.size()) {
        return Malformed("ends inside a directive");
    }
    // Directive letters are accepted in either case; the character that may follow them is taken
    // exactly as written.
    const char letter =
        static_cast<char>(std::toupper(static_cast<unsigned char>(m_script[m_at++])));
    const Step step = Perform(letter);
    if (step != Step::kNext) {
        return step;
    }
    return Echoed() ? Step::kNext : Step::kFail;
}

bool KS_ScriptedProtocolABC::ScriptRun::TakeCharacter(char& character) {
    if (m_at >= m_script.size()) {
        return false;
    }
    character = m_script[m_at++];
    return true;
}

// Arguments are consumed strictly in script order, and one of the wrong kind is used up as well.
// Callers treat a null result as failure of the whole script, so the order of the arguments must
// match the directives.
const ScriptArg* KS_ScriptedProtocolABC::ScriptRun::TakeArg(ScriptArg::Kind kind, char directive) {
    const std::string name = std::string("%") + directive;
    if (m_nextArg >= m_argCount) {
        KS_CommsTrace::Line("COMprintf argument missing", name);
        return nullptr;
    }
    const ScriptArg& arg = m_args[m_nextArg++];
    if (arg.GetKind() != kind) {
        KS_CommsTrace::Line("COMprintf argument of another kind", name);
        return nullptr;
    }
    return &arg;
}

KS_ScriptedProtocolABC::ScriptRun::Step
KS_ScriptedProtocolABC::ScriptRun::Malformed(std::string_view why) {
    // Characters sent before the malformed spot have already gone out; only the echo still
    // expected for them is forgotten.
    KS_CommsTrace::Line(std::string("COMprintf malformed script, ") + std::string(why), m_script);
    m_protocol.m_echo.clear();
    return Step::kFail;
}

bool KS_ScriptedProtocolABC::ScriptRun::SendEchoed(std::uint8_t byte) {
    m_protocol.send(byte, AsExpected(byte));
    m_protocol.transport->Delay(m_protocol.m_characterDelay);
    return true;
}

KS_ScriptedProtocolABC::ScriptRun::Step
KS_ScriptedProtocolABC::ScriptRun::SendHex(std::uint32_t value) {
    // Without a count two digits are sent. The value is cut to the width rather than rejected:
    // 0x1A2 goes out as "A2" with two digits and as "01A2" with four.
    const std::uint32_t digits = m_count == 0 ? 2 : m_count;
    if (digits <= 2) {
        value &= 0xFF;
    } else if (digits <= 4) {
        value &= 0xFFFF;
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (std::uint32_t position = digits; position-- > 0;) {
        const std::uint32_t shift = position * 4;
        // Shifting a 32-bit value by 32 or more is undefined, so positions beyond the eighth digit
        // are sent as leading zeros.
        const std::uint8_t digit = shift < 32 ? kHex[(value >> shift) & 0xF] : '0';
        SendEchoed(digit);
        // Checking after each digit applies the echo window inside the number too, not just after
        // it.
        if (!Echoed()) {
            return Step::kFail;
        }
    }
    m_count = 0;
    return Step::kNext;
}

KS_ScriptedProtocolABC::ScriptRun::Step KS_ScriptedProtocolABC::ScriptRun::Perform(char letter) {
    KS_ScriptedProtocolABC& p = m_protocol;
    char character = 0;
    switch (letter) {
    case '%':
        SendEchoed('%');
        return Step::kNext;
    case 'A':
    case 'K':
    case 'Z': {
        if (!TakeCharacter(character)) {
            return Malformed("directive without its character");
        }
        // Only '1' switches the mode on; any other character switches it off.
        const std::uint8_t on = character == '1' ? 1 : 0;
        if (letter == 'Z') {
            p.m_waitForWindow = on;
            return Step::kNext;
        }
        // Echo already queued was sent under the old mode, so it is settled before the mode
        // changes. %Z returns above without this wait.
        if (!p.WaitForAllEcho()) {
            return Step::kFail;
        }
        (letter == 'A' ? p.m_lenientSeparators : p.m_echoChecking) = on;
        return Step::kNext;
    }
    case 'B':
        // Ends the script here whatever text follows, with the outcome of this wait as its result.
        m_endResult = p.WaitForAllEcho();
        return Step::kDone;
    case 'C': {
        // A nonzero count is itself the byte to send, so %13C sends a carriage return; only the
        // low eight bits count, so 300 sends 44. With a count of 0 the byte comes from the next
        // number argument.
        std::uint8_t byte = static_cast<std::uint8_t>(m_count);
        if (m_count == 0) {
            const ScriptArg* arg = TakeArg(ScriptArg::eNumber, letter);
            if (arg == nullptr) {
                p.m_echo.clear();
                return Step::kFail;
            }
            byte = static_cast<std::uint8_t>(arg->Number());
        }
        SendEchoed(byte);
        m_count = 0;
        return Step::kNext;
    }
    case 'D':
        p.m_characterDelay = m_count;
        m_count = 0;
        return Step::kNext;
    case 'E': {
        char echo = 0;
        if (!TakeCharacter(echo) || !TakeCharacter(character)) {
            return Malformed("directive without its character");
        }
        // The first character is the echo to expect and the second the one to send: %Eab sends b
        // and expects a. The sent character's own echo is not queued, hence the 0 passed to send.
        p.expect(AsExpected(static_cast<std::uint8_t>(echo)));
        p.send(static_cast<std::uint8_t>(character), 0);
        p.transport->Delay(p.m_characterDelay);
        return Step::kNext;
    }
    case 'G': {
        const ScriptArg* buffer = TakeArg(ScriptArg::eBuffer, letter);
        const ScriptArg* terminator =
            buffer == nullptr ? nullptr : TakeArg(ScriptArg::eText, letter);
        if (terminator == nullptr) {
            p.m_echo.clear();
            return Step::kFail;
        }
        // Outstanding echo must be read off first, or COMscanf would store it as part of the
        // reply.
        if (!p.WaitForAllEcho()) {
            return Step::kFail;
        }
        // An empty reply fails the script, as does an abort, since COMscanf returns 0 for both. A
        // null terminator text means no terminator is looked for.
        if (p.COMscanf(buffer->Buffer().data, buffer->Buffer().size, terminator->Text(), false) <
            1) {
            p.m_echo.clear();
            return Step::kFail;
        }
        return Step::kNext;
    }
    case 'H':
        KS_CommsTrace::Line("Marker ", std::to_string(m_count));
        m_count = 0;
        return Step::kNext;
    case 'I':
        // Each -1 queued lets one received character pass whatever it is, for example %3I for
        // three unknown characters.
        for (std::uint32_t i = 0; i < (m_count == 0 ? 1 : m_count); ++i) {
            p.expect(-1);
        }
        m_count = 0;
        return Step::kNext;
    case 'M': {
        const std::uint32_t macro = m_count;
        m_count = 0;
        // The base class accepts any macro number and does nothing; a derived protocol gives the
        // numbers their meaning by overriding the call.
        if (!p.ExecuteCOMprintfMacro(macro)) {
            p.m_echo.clear();
            return Step::kFail;
        }
        return Step::kNext;
    }
    case 'N':
        if (!TakeCharacter(character)) {
            return Malformed("directive without its character");
        }
        p.send(static_cast<std::uint8_t>(character), 0);
        p.transport->Delay(p.m_characterDelay);
        return Step::kNext;
    case 'P':
        // The result is ignored on purpose of the flow: the queue is empty after the wait whether
        // it succeeded or not, and the script goes on.
        p.WaitForAllEcho();
        p.transport->Purge();
        return Step::kNext;
    case 'Q':
        // A window of 1 makes each character wait for its echo; a window of 3 lets up to two
        // echoes lag. Zero is raised to 1 because no queue length is below 0, so even an empty
        // queue would count as full.
        p.m_echoWindow = m_count == 0 ? 1 : m_count;
        m_count = 0;
        return Step::kNext;
    case 'R': {
        if (!TakeCharacter(character)) {
            return Malformed("directive without its character");
        }
        const std::uint32_t count = m_count;
        m_count = 0;
        // With a count of 0 the character joins the echo queue and is checked in turn. With any
        // other count the queued echo is dropped and the character is awaited directly, within the
        // receive time-out.
        if (count == 0) {
            p.expect(AsExpected(static_cast<std::uint8_t>(character)));
            return Step::kNext;
        }
        p.m_echo.clear();
        // Kept unsigned so that 0xFF is passed as 255 and not as -1, the value ReadEcho passes
        // when it wants no particular character.
        const int wanted = static_cast<std::uint8_t>(character);
        return p.transport->RXchar(p.receiveTimeout, wanted) < 0 ? Step::kFail : Step::kNext;
    }
    case 'S': {
        const ScriptArg* text = TakeArg(ScriptArg::eText, letter);
        if (text == nullptr || text->Text() == nullptr) {
            p.m_echo.clear();
            return Step::kFail;
        }
        // The whole text is sent before Directive checks the echo, so the window does not hold
        // back characters within it.
        for (const char* c = text->Text(); *c != '\0'; ++c) {
            SendEchoed(static_cast<std::uint8_t>(*c));
        }
        return Step::kNext;
    }
    case 'T':
        // This stays in force after the script, and Reset does not restore it; a script needing
        // the default again has to ask for it with a count of 0.
        p.receiveTimeout = m_count == 0 ? kDefaultReceiveTimeoutMs : m_count;
        m_count = 0;
        return Step::kNext;
    case 'W':
        p.transport->Delay(m_count == 0 ? 5 : m_count);
        m_count = 0;
        return Step::kNext;
    case 'X': {
        // Tested before the argument is taken, and it bounds the loop in SendHex.
        if (m_count > kMaxHexDigits) {
            return Malformed("too many hexadecimal digits");
        }
        const ScriptArg* value = TakeArg(ScriptArg::eNumber, letter);
        if (value == nullptr) {
            p.m_echo.clear();
            return Step::kFail;
        }
        return SendHex(value->Number());
    }
    default:
        return Malformed("unknown directive");
    }
}

KS_ScriptedProtocolABC::KS_ScriptedProtocolABC() {
    Reset();
}

KS_ScriptedProtocolABC::~KS_ScriptedProtocolABC() = default;

void KS_ScriptedProtocolABC::ClearProtocol() {
    KS_CommsProtocolABC::ClearProtocol();
    Reset();
}

// Restores the strict defaults: every queued echo checked, one character at a time, and all echo
// awaited at the end of a script.
void KS_ScriptedProtocolABC::Reset() {
    m_echo.clear();
    m_echoWindow = 1;
    m_echoChecking = 1;
    m_lenientSeparators = 0;
    m_waitForWindow = 0;
    m_waitAtEnd = 1;
    m_characterDelay = 0;
}

// While waiting at the end is off, a script may finish with echo still queued, so turning it back
// on also settles what is outstanding.
bool KS_ScriptedProtocolABC::EnableCOMprintfWaitForEchoAndWait() {
    m_waitAtEnd = 1;
    return WaitForAllEcho();
}

bool KS_ScriptedProtocolABC::ExecuteCOMprintfMacro(std::uint32_t /*macro*/) {
    return true;
}

bool KS_ScriptedProtocolABC::IsWhitespace(int character) {
    // A lower-case 'x' counts as a separator as well, so COMscanf stores a reply of "x12" as "12".
    return character == 13 || character == 10 || character == ' ' || character == 'x';
}

void KS_ScriptedProtocolABC::expect(int character) {
    // With checking off nothing is queued, so the echo waits find an empty queue and succeed at
    // once.
    if (m_echoChecking != 0) {
        m_echo.push_back(character);
    }
}

void KS_ScriptedProtocolABC::send(std::uint8_t byte, int expectedEcho) {
    transport->TXchar(byte);
    if (expectedEcho != 0) {
        expect(expectedEcho);
    }
}

int KS_ScriptedProtocolABC::ReadEcho(std::uint32_t timeoutMs) {
    return transport->RXchar(timeoutMs, -1);
}

KS_ScriptedProtocolABC::EchoCheck KS_ScriptedProtocolABC::Check(int received) {
    // A separator is skipped only if the next expected character is not one itself; otherwise it
    // has to match exactly. A skipped separator leaves the queue untouched, even when a wildcard
    // is in front.
    if (m_lenientSeparators != 0 && IsWhitespace(received) &&
        (m_echo.empty() || !IsWhitespace(m_echo.front()))) {
        return EchoCheck::kSkipped;
    }
    if (m_echo.empty()) {
        return EchoCheck::kWrong;
    }
    const int expected = m_echo.front();
    m_echo.pop_front();
    return expected == -1 || expected == received ? EchoCheck::kMatched : EchoCheck::kWrong;
}

std::uint32_t KS_ScriptedProtocolABC::TimeLeft(std::uint32_t since) const {
    const std::uint32_t waited = TickClock::Elapsed(since, GetTickCount());
    // Yields 0 once the time is used up, where a plain unsigned subtraction would wrap to a huge
    // wait. With a time-out of 1000 and 400 elapsed, 600 remain.
    return waited < receiveTimeout ? receiveTimeout - waited : 0;
}

bool KS_ScriptedProtocolABC::SeparatorsOutlasted(std::uint32_t since) const {
    // A steady stream of separators keeps reads succeeding even with no time left, so the loops
    // that skip them need this separate test to end.
    if (!transport->TimedOut(since, receiveTimeout)) {
        return false;
    }
    KS_CommsTrace::Line("RX", "RXNOCHAR");
    return true;
}

bool KS_ScriptedProtocolABC::CheckForEcho() {
    if (m_waitForWindow != 0) {
        // In this mode nothing is read until the queue reaches the window; then the whole queue is
        // drained at once.
        return m_echo.size() < m_echoWindow || WaitForAllEcho();
    }
    // Echo the window still lets lag behind is only taken when it is there already.
    std::uint32_t waitingSince = GetTickCount();
    while (!m_echo.empty()) {
        const bool withinWindow = m_echo.size() < m_echoWindow;
        const int received = ReadEcho(withinWindow ? 0 : TimeLeft(waitingSince));
        if (received < 0) {
            // Silence is acceptable while the queue is shorter than the window and a failure once
            // it is not.
            return withinWindow;
        }
        switch (Check(received)) {
        case EchoCheck::kWrong:
            return false;
        case EchoCheck::kSkipped:
            if (SeparatorsOutlasted(waitingSince)) {
                return withinWindow;
            }
            break;
        case EchoCheck::kMatched:
            // Each matched character earns a fresh time-out; skipped separators do not.
            waitingSince = GetTickCount();
            break;
        }
    }
    return true;
}

bool KS_ScriptedProtocolABC::WaitForAllEcho() {
    std::uint32_t waitingSince = GetTickCount();
    while (!m_echo.empty()) {
        const int received = ReadEcho(TimeLeft(waitingSince));
        const EchoCheck check = received < 0 ? EchoCheck::kWrong : Check(received);
        if (check == EchoCheck::kMatched) {
            waitingSince = GetTickCount();
        } else if (check == EchoCheck::kWrong || SeparatorsOutlasted(waitingSince)) {
            // Every failure leaves the queue empty, so callers need not clear it themselves.
            m_echo.clear();
            return false;
        }
    }
    return true;
}

bool KS_ScriptedProtocolABC::RunScript(const char* script, const ScriptArg* args,
                                       std::size_t count) {
    if (transport == nullptr) {
        return false;
    }
    // A null script runs as an empty one, which sends nothing but still settles echo left in the
    // queue.
    if (script == nullptr) {
        script = "";
    }
    KS_CommsTrace::Line("COMprintf", script);
    return ScriptRun(*this, script, args, count).Run();
}

int KS_ScriptedProtocolABC::COMscanf(char* buffer, std::uint16_t size, const char* terminator,
                                     bool firstMustBeSeparator) const {
    if (transport == nullptr) {
        return 0;
    }
    KS_CommsTrace::Line("COMscanf", "-");
    const std::string_view ending = terminator == nullptr ? std::string_view() : terminator;
    std::string stored;
    stored.reserve(size);
    bool first = true;
    // Every character stored comes within the receive time-out of the one before (or of the
    // start). Separators skipped ahead of the reply do not restart that time-out: a line that
    // sends nothing else (a foreign device, a noisy cable) ends the read as a silent one does,
    // and no read lasts longer than the time-out times the characters it may store.
    std::uint32_t waitingSince = GetTickCount();
    while (stored.size() < size && !AbortRequested) {
        const int received = transport->RXchar(TimeLeft(waitingSince), -1);
        // A '*' ends the reply and is not stored, while characters received before it are kept. A
        // time-out likewise returns what has arrived so far.
        if (received < 0 || received == '*') {
            break;
        }
        if (first && firstMustBeSeparator && !IsWhitespace(received)) {
            break;
        }
        first = false;
        // Separators are dropped only ahead of the reply; once something is stored they are kept.
        // This does not depend on the lenient mode.
        if (stored.empty() && IsWhitespace(received)) {
            if (SeparatorsOutlasted(waitingSince)) {
                break;
            }
            continue;
        }
        stored += static_cast<char>(received);
        waitingSince = GetTickCount();
        // The terminator is searched for in the stored text, so it may be several characters long,
        // and it stays in the result: " 12;" with ";" as terminator stores "12;" and returns 3.
        if (!ending.empty() && stored.find(ending) != std::string::npos) {
            break;
        }
    }
    if (buffer != nullptr) {
        std::size_t i = 0;
        for (; i < stored.size(); ++i) {
            buffer[i] = stored[i];
        }
        // A shorter reply is padded with nulls up to size. One that fills all of size has no
        // closing null, so the caller must go by the returned length.
        for (; i < size; ++i) {
            buffer[i] = '\0';
        }
    }
    // An abort reports 0 even though the characters read so far are already in the buffer.
    return AbortRequested ? 0 : static_cast<int>(stored.size());
}
