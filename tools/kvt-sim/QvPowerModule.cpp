/*
 * Plays a two-byte dialogue: a letter opens a command and the next byte completes or drops it.
 * Receive keeps the open letter in m_pending between calls and tells the engine through Reply what
 * to echo, what to answer and whether the byte is used up. An open "G" also has a deadline, which
 * the engine has to check through Expired before it passes on a later byte, since Receive does not
 * compare the time itself. The console sets the same motor texts and gyro values that the answers
 * are built from.
 */
#include "QvPowerModule.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kvt_sim {

namespace {

int DigitValue(char c) {
    const char digit[2] = {c, '\0'};
    // Tested before the conversion because strtol gives 0 for a character that is no digit, which
    // would look like a real '0'. Hexadecimal letters count as digits here, so 'A' gives 10.
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
        return -1;
    }
    return static_cast<int>(std::strtol(digit, nullptr, 16));
}

std::string WordAnswer(int value) {
    char text[8];
    // The mask turns a negative value into its 16-bit two's complement: -1 is sent as "FFFF". Four
    // digits, CR, LF and the terminator take 7 of the 8 bytes.
    std::snprintf(text, sizeof text, "%04X\r\n", static_cast<unsigned>(value) & 0xFFFFu);
    return text;
}

// A console number: decimal, within what a 16-bit answer word can carry either way.
bool ParseWord(const std::string& text, int& value) {
    // Six characters are enough for "-32768" and keep strtol far from overflow. Empty text has to
    // be refused here, as strtol would read it as 0 with nothing left over.
    if (text.empty() || text.size() > 6) {
        return false;
    }
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || parsed < -32768 || parsed > 65535) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

constexpr int kStateIdle = 0;
constexpr int kStateDriving = 1;
constexpr int kStateFirstTuning = 2;
constexpr int kStateLastTuning = 5;

} // namespace

QvPowerModule::Reply QvPowerModule::Receive(char c, bool addressed, Clock::time_point now) {
    Reply reply;
    const Pending pending = m_pending;
    // Cleared before anything else, so an opened letter waits for exactly one byte, whatever that
    // byte is.
    m_pending = Pending::kNone;
    m_gyroDeadline.reset();
    const int digit = DigitValue(c);
    if (pending == Pending::kMotor) {
        // Anything but a digit drops the reading; the engine takes the byte as a command.
        if (digit >= 0) {
            reply.taken = true;
            reply.echoed = c;
            // Other digits are still taken and echoed, but get no answer: "M7" gives back the echo
            // alone.
            if (digit == 1 || digit == 2) {
                reply.answer = m_motorReplies[digit - 1] + "\r\n";
            }
        }
        return reply;
    }
    if (pending == Pending::kGyro) {
        if (digit < 0) {
            // taken stays false, so the byte itself is still the engine's to handle after the
            // return to the master.
            reply.toMaster = true; // the "G" was the return to the master after all
            return reply;
        }
        reply.taken = true;
        reply.echoed = c;
        reply.answer = GyroAnswer(digit);
        return reply;
    }
    // Tested only for the opening letter; the byte that completes a command is handled above
    // whatever addressed says.
    if (!addressed) {
        return reply;
    }
    if (c == 'M') {
        m_pending = Pending::kMotor;
    } else if (c == 'G' && m_gyro) {
        m_pending = Pending::kGyro;
        m_gyroDeadline = now + kGyroDigitWait;
    } else {
        return reply;
    }
    reply.taken = true;
    reply.echoed = c;
    return reply;
}

bool QvPowerModule::Expired(Clock::time_point now) {
    // The deadline itself already counts as expired. Clearing it below makes this return true only
    // once for each waiting "G".
    if (!m_gyroDeadline || now < *m_gyroDeadline) {
        return false;
    }
    m_gyroDeadline.reset();
    m_pending = Pending::kNone;
    return true;
}

std::string QvPowerModule::GyroAnswer(int command) {
    switch (command) {
    case 1:
        // While driving, the tuning does not start: the answer is 0 and the state shows driving.
        // Otherwise the answer is 1 and the tuning begins at state 2.
        if (m_driving) {
            m_state = kStateDriving;
            return WordAnswer(0);
        }
        m_state = kStateFirstTuning;
        return WordAnswer(1);
    case 2:
    case 3:
        m_state = kStateIdle;
        return WordAnswer(0);
    case 4: {
        // Answers the state as it was before this query moves it on. After a start with the
        // default outcome, successive queries answer 2, 3, 4, 5, 6 and then 6 again, because the
        // outcome lies outside the tuning states.
        const int state = m_state;
        if (state >= kStateFirstTuning && state < kStateLastTuning) {
            m_state = state + 1;
        } else if (state == kStateLastTuning) {
            m_state = m_outcome;
        }
        return WordAnswer(state);
    }
    case 5:
        return WordAnswer(m_result);
    default:
        return ""; // no such command: the digit's echo alone
    }
}

bool QvPowerModule::Console(const std::vector<std::string>& words, const std::string& line,
                            std::string& answer) {
    if (words.empty()) {
        return false;
    }
    if (words[0] == "motor") {
        if (words.size() < 2 || (words[1] != "1" && words[1] != "2")) {
            answer = "usage: motor 1|2 TEXT (the rest of the line is the motor's reply)\n";
            return true;
        }
        // The text starts one blank after the motor's number and is kept as it is.
        std::size_t at = line.find(words[1], line.find("motor") + 5) + 1;
        // Skips one blank only, so further blanks belong to the reply. In "motor 1 0800 0200" the
        // number is at index 6, the blank at 7, and the text starts at 8. With no text after the
        // number the reply becomes empty.
        if (at < line.size() && line[at] == ' ') {
            ++at;
        }
        const int motor = words[1] == "1" ? 1 : 2;
        m_motorReplies[motor - 1] = at < line.size() ? line.substr(at) : "";
        answer = "motor " + words[1] + " replies \"" + m_motorReplies[motor - 1] + "\"\n";
        return true;
    }
    if (words[0] != "gyro") {
        return false;
    }
    if (!m_gyro) {
        answer = "the power module has no gyro (start with --gyro)\n";
        return true;
    }
    int value = 0;
    if (words.size() == 1) {
        answer = GyroLine();
    } else if (words.size() == 3 && words[1] == "driving" &&
               (words[2] == "on" || words[2] == "off")) {
        m_driving = words[2] == "on";
        // ParseWord limits the number to a 16-bit word but not to the known states, so the console
        // can set a state that the tuning never reaches.
        answer = GyroLine();
    } else if (words.size() == 3 && ParseWord(words[2], value) &&
               (words[1] == "state" || words[1] == "result" || words[1] == "outcome")) {
        (words[1] == "state" ? m_state : words[1] == "result" ? m_result : m_outcome) = value;
        answer = GyroLine();
    } else {
        answer = "usage: gyro [state N | result N | outcome N | driving on|off]\n";
    }
    return true;
}

std::string QvPowerModule::GyroLine() const {
    return "gyro state " + std::to_string(m_state) + " result " + std::to_string(m_result) +
           " outcome " + std::to_string(m_outcome) + " driving " + (m_driving ? "on" : "off") +
           "\n";
}

std::string QvPowerModule::Status() const {
    return "power module 0x0100: motor 1 replies \"" + m_motorReplies[0] + "\", motor 2 \"" +
           m_motorReplies[1] + "\"\n" + (m_gyro ? GyroLine() : std::string("gyro none\n"));
}

} // namespace kvt_sim
