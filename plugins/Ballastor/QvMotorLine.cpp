#include "Ballastor/QvMotorLine.h"

#include "common/PowerModuleWindow.h"

namespace {

constexpr std::uint16_t kMaster = 0;
constexpr int kTries = 3;

} // namespace

std::string QvMotorLine::ReadMotor(int motor) {
    // The reply is read whatever the echo did: a reading either comes or counts as a failure.
    m_protocol.COMprintf("%PM%X%1000T", motor);
    char reply[kReplySize + 1] = {};
    const int stored = m_protocol.COMscanf(reply, kReplySize, "\n", false);
    return std::string(reply, static_cast<std::size_t>(stored > 0 ? stored : 0));
}

void QvMotorLine::LogOnAgain() {
    m_protocol.SetTalkingModule(kMaster, kTries);
    m_protocol.Logoff();
    m_protocol.COMprintf("%P%500W%P");
    m_protocol.Logon();
    m_protocol.SetTalkingModule(kPowerModuleId, kTries);
}
