// The power module 0x0100's own exchanges while it is addressed: the motor readings ("M" and a
// digit) and, when the module has a gyro, the gyro commands ("G" and a digit), with the tuning
// the commands walk through. A "G" that no digit follows soon is the return to the master.
#pragma once

#include "SimFaults.h"

#include <chrono>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvt_sim {

class QvPowerModule {
public:
    static constexpr std::uint16_t kId = 0x0100;
    // How long after the echo of "G" a digit still makes it a gyro command.
    static constexpr std::chrono::milliseconds kGyroDigitWait{100};

    explicit QvPowerModule(bool gyro) : m_gyro(gyro) {}

    // What one received byte makes the module send.
    struct Reply {
        bool taken = false;    // the byte was the power module's; the engine does nothing more
        std::string echoed;    // sent as the echo (the engine's echo faults apply)
        std::string answer;    // sent after the echo
        bool toMaster = false; // a waiting "G" turned out to mean the master: '@' first
    };
    // addressed: the power module is addressed and logged on, and no other command is under way.
    Reply Receive(char c, bool addressed, Clock::time_point now);

    // While a "G" waits for its digit: when it stops waiting.
    std::optional<Clock::time_point> Deadline() const { return m_gyroDeadline; }
    // Whether a waiting "G" has timed out by now; it then means the master, which the engine
    // makes the addressed module, answering '@'.
    bool Expired(Clock::time_point now);

    // Console: "motor N TEXT", "gyro", "gyro state|result|outcome N", "gyro driving on|off".
    // False when the line is none of these.
    bool Console(const std::vector<std::string>& words, const std::string& line,
                 std::string& answer);
    std::string Status() const;

private:
    enum class Pending { kNone, kMotor, kGyro };

    std::string GyroAnswer(int command);
    std::string GyroLine() const;

    bool m_gyro;
    std::string m_motorReplies[2] = {"0800 0200", "0400 1000"};
    Pending m_pending = Pending::kNone;
    std::optional<Clock::time_point> m_gyroDeadline;
    int m_state = 0;
    int m_result = 42;
    int m_outcome = 6;
    bool m_driving = false;
};

} // namespace kvt_sim
