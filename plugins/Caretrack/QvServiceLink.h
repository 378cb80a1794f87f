// The service data on the line: the power module's service blocks read and written as
// hexadecimal text, its service write opened, closed and asked for its result, the keep-alive,
// and the way back after the connection was lost.
#pragma once

#include "Caretrack/ServiceData.h"

#include "comms/protocol/KS_QVProtocol.h"

namespace caretrack {

class QvServiceLink : public ServiceLink {
public:
    // The service blocks end in a checksum word, and their words sum to 0xFFFF.
    static constexpr std::uint8_t kFormatFlags = 0x22;
    static constexpr std::uint16_t kWriteSubBlock = 34;

    explicit QvServiceLink(KS_QVProtocol& protocol) : m_protocol(protocol) {}

    bool ReadBlock(std::uint16_t number, std::uint8_t* buffer, std::uint16_t length) override;
    bool OpenServiceWrite() override;
    bool EnterProgramMode() override;
    bool WriteBlock(std::uint16_t number, const std::uint8_t* data, std::uint16_t length) override;
    bool LeaveProgramMode() override;
    bool CloseServiceWrite() override;
    int PollResult() override;
    bool KeepAlive() override;
    bool LogOnAgain() override;

private:
    KS_QVProtocol& m_protocol;
};

} // namespace caretrack
