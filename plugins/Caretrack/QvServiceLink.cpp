/*
 * Carries out ServiceData's requests on KS_QVProtocol and hands back whether each succeeded. A
 * write takes OpenServiceWrite, EnterProgramMode, WriteBlock per block, LeaveProgramMode and
 * CloseServiceWrite, in that order, and PollResult then asks for the outcome.
 */
#include "Caretrack/QvServiceLink.h"

#include "common/PowerModuleWindow.h"

namespace caretrack {

namespace {

constexpr std::uint16_t kMaster = 0;
constexpr int kTries = 3;

} // namespace

bool QvServiceLink::ReadBlock(std::uint16_t number, std::uint8_t* buffer, std::uint16_t length) {
    std::uint16_t stored = 0;
    return m_protocol.ReadBlock("%300TU%10W%02X%I", number, 0, buffer, length, kFormatFlags,
                                &stored);
}

bool QvServiceLink::OpenServiceWrite() {
    return m_protocol.COMprintf("%PS%100W1");
}

bool QvServiceLink::EnterProgramMode() {
    return m_protocol.EnterProgramMode();
}

bool QvServiceLink::WriteBlock(std::uint16_t number, const std::uint8_t* data,
                               std::uint16_t length) {
    return m_protocol.WriteBlock("@%10W%02X%I", number, kWriteSubBlock, data, length);
}

bool QvServiceLink::LeaveProgramMode() {
    return m_protocol.LeaveProgramMode();
}

bool QvServiceLink::CloseServiceWrite() {
    return m_protocol.COMprintf("%PS%100W2");
}

int QvServiceLink::PollResult() {
    // The '3' goes out unchecked: the module answers it with the result, not its echo.
    m_protocol.COMprintf("%K1%500w%PS%10W%K03");
    char answer[2] = {};
    if (m_protocol.COMscanf(answer, 1, "", false) < 1) {
        return -1;
    }
    // The cast keeps the answer within 0 to 255: where char is signed, a byte 0xFF would otherwise
    // come back as -1 and look like no answer.
    return static_cast<unsigned char>(answer[0]);
}

bool QvServiceLink::KeepAlive() {
    return m_protocol.COMprintf("%K1%P%300D%E?.%2I");
}

bool QvServiceLink::LogOnAgain() {
    // The results of the steps up to Logon are ignored, as the line may still be down. The power
    // module is addressed even if Logon failed, but both must succeed for true.
    m_protocol.SetTalkingModule(kMaster, kTries);
    m_protocol.Logoff();
    m_protocol.COMprintf("%P%500W%P");
    const bool loggedOn = m_protocol.Logon();
    const bool addressed = m_protocol.SetTalkingModule(kPowerModuleId, kTries);
    return loggedOn && addressed;
}

} // namespace caretrack
