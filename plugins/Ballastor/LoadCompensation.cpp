/*
 * Polls the two motors in turn, converts each reply to volts, amperes and ohms, and shows them in
 * gauges and a log. Open starts the poll timer; each Tick stops it, reads one motor, and starts it
 * again only when the reply or failure has been dealt with, so a slow read cannot overlap the
 * next. Short replies go through Failed, which counts them and in the end asks the user.
 */
#include "Ballastor/LoadCompensation.h"

#include "common/HexWord.h"

#include <charconv>
#include <cmath>

namespace {

constexpr unsigned kMotor1RevealBit = 2;
constexpr unsigned kMotor2RevealBit = 1;
constexpr unsigned kBothRevealBits = kMotor1RevealBit | kMotor2RevealBit;
// 1024 counts are 2 V, and on the scale below 256 counts are 2 A, which together give 1 Ohm.
constexpr float kVoltsPerCount = 8.0f / 4096.0f;
constexpr float kAmperesPerCount = 32.0f / 4096.0f;
constexpr std::size_t kShortestReply = 2;

// One number after any blanks; false when no digit stands there.
bool ReadNumber(const char*& at, std::int16_t& value) {
    while (*at == ' ' || *at == '\t') {
        ++at;
    }
    std::uint16_t word = 0;
    if (!ReadHexWord(at, word)) {
        return false;
    }
    // The word is taken as signed: FFFF is -1.
    value = static_cast<std::int16_t>(word);
    return true;
}

// A number that could not be read is "?".
std::string Decimal(bool read, float value) {
    return read ? ThreeDecimals(value) : "?";
}

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

} // namespace

std::string ThreeDecimals(float value) {
    // Room for the longest finite float: a sign, 39 digits, the point and three decimals make 44
    // characters.
    char text[48];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    return std::string(text, end.ptr);
}

MotorReply ParseMotorReply(const std::string& text) {
    MotorReply reply;
    const char* at = text.c_str();
    if (!ReadNumber(at, reply.voltage)) {
        return reply;
    }
    reply.numbers = 1;
    // The numbers stand apart: digits run on would have been read as part of the first.
    if (ReadNumber(at, reply.current)) {
        reply.numbers = 2;
    }
    return reply;
}

void LoadCompensation::Open() {
    m_view.StartPollTimer(kPollMs);
}

void LoadCompensation::Log(const std::string& line) {
    m_view.AddLogLine(line);
    if (++m_logLines > kLogLines) {
        m_view.DropOldestLogLine();
        --m_logLines;
    }
}

void LoadCompensation::Tick() {
    m_view.StopPollTimer();
    m_motor = m_motor == 2 ? 1 : 2;
    Log("M" + std::to_string(m_motor));
    const std::string reply = m_line.ReadMotor(m_motor);
    Log(WithoutLineEnd(reply));
    // Failed has already restarted the timer or closed the view, so nothing may follow here.
    if (Failed(reply)) {
        return;
    }
    Measure(reply);
    m_view.ShowGauges();
    m_view.StartPollTimer(kPollMs);
}

bool LoadCompensation::Failed(const std::string& reply) {
    if (reply.size() >= kShortestReply) {
        m_failures = 0;
        return false;
    }
    Log("Failure");
    // The count before this failure is compared, so the question comes at failure kFailuresPassed
    // + 1 in a row. A long enough reply in between resets it.
    if (m_failures++ < kFailuresPassed) {
        m_view.StartPollTimer(kPollMs);
        return true;
    }
    switch (m_view.AskLostConnection()) {
    case LostConnection::kAbort:
        // The timer stays stopped, as Tick left it, so polling ends.
        m_view.Close();
        return true;
    case LostConnection::kRetry:
        m_line.LogOnAgain();
        break;
    case LostConnection::kIgnore:
        break;
    }
    m_failures = 0;
    m_view.StartPollTimer(kPollMs);
    return true;
}

void LoadCompensation::Measure(const std::string& reply) {
    const MotorReply numbers = ParseMotorReply(reply);
    const float voltage = static_cast<float>(numbers.voltage) * kVoltsPerCount;
    const float current = static_cast<float>(numbers.current) * kAmperesPerCount;
    const std::string motor = "M" + std::to_string(m_motor);
    Log(motor + ": " + Decimal(numbers.numbers >= 2, current) + "A, " +
        Decimal(numbers.numbers >= 1, voltage) + "V");
    // Both numbers are needed; otherwise the gauge keeps its last reading.
    if (numbers.numbers < 2) {
        return;
    }
    // Zero current would divide by zero; 0 then stands for no impedance and is not logged.
    const float impedance = current != 0.0f ? voltage / current : 0.0f;
    m_gauges[m_motor - 1].SetReading(voltage, current, impedance);
    if (impedance != 0.0f) {
        Log(motor + ": " + Decimal(true, impedance) + "Ohm");
    }
}

void LoadCompensation::Clear() {
    for (MotorGauge& gauge : m_gauges) {
        gauge.Clear();
    }
    m_view.ClearLog();
    // Must follow the emptied view, or Log would drop lines too early.
    m_logLines = 0;
    m_view.ShowGauges();
}

void LoadCompensation::ClearEvery30Seconds(bool ticked) {
    if (ticked) {
        m_view.StartClearTimer(kClearMs);
    } else {
        m_view.StopClearTimer();
    }
}

void LoadCompensation::DoubleClickImpedance(int motor) {
    // Repeating one motor sets the same bit again; only both, 2 | 1 = 3, show the log.
    m_revealBits |= motor == 1 ? kMotor1RevealBit : kMotor2RevealBit;
    if (m_revealBits == kBothRevealBits) {
        m_view.ShowLog(true);
    }
}

void LoadCompensation::ClickImpedance() {
    // A click before both bits are set changes nothing; afterwards it hides the log and both are
    // needed anew.
    if (m_revealBits == kBothRevealBits) {
        m_view.ShowLog(false);
        m_revealBits = 0;
    }
}

void LoadCompensation::Close() {
    m_view.StopPollTimer();
    m_view.Close();
}
