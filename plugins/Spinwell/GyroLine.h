// The gyro commands on the line: "G" and the command as one hexadecimal digit, and the module's
// answer, a hexadecimal number read as a signed 16-bit value.
#pragma once

#include "Spinwell/GyroTuning.h"

#include "comms/protocol/KS_ScriptedProtocolABC.h"
#include "comms/transport/KS_CommsInterfaceABC.h"

// The answer's number: the hexadecimal digits the text starts with (only the last four count),
// as a signed 16-bit value; -1 when it starts with none.
int ParseGyroAnswer(const char* text);

class GyroLine : public GyroModule {
public:
    // Characters of an answer read at most.
    static constexpr std::uint16_t kAnswerSize = 10;

    GyroLine(KS_ScriptedProtocolABC& protocol, KS_CommsInterfaceABC& transport)
        : m_protocol(protocol), m_transport(transport) {}

    // The module's answer, or -1 when the command was not echoed or no number came back.
    int SendGyroCommand(int command) override;
    void KeepAlive() override;

private:
    KS_ScriptedProtocolABC& m_protocol;
    KS_CommsInterfaceABC& m_transport;
};
