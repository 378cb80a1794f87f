// The motor readings on the line: "M" and the motor as one hexadecimal digit, the reply read up
// to its line feed; and the way back after the connection was lost.
#pragma once

#include "Ballastor/LoadCompensation.h"

#include "comms/protocol/KS_QVProtocol.h"

class QvMotorLine : public MotorLine {
public:
    // Characters of a reply read at most.
    static constexpr std::uint16_t kReplySize = 20;

    explicit QvMotorLine(KS_QVProtocol& protocol) : m_protocol(protocol) {}

    std::string ReadMotor(int motor) override;
    void LogOnAgain() override;

private:
    KS_QVProtocol& m_protocol;
};
