/*
 * Carries out the configuration of a QV remote and reports each step to a ConfigureView. Configure
 * frames the run with the buttons and the bar, and ConfigureRemote orders the work: the PKE's
 * fields block first, then the display, then the extra block, the last two only for models that
 * have them. A failure at the fields block ends the run before the display is touched. The master
 * is reached through the protocol object and the display through the raw transport, so the
 * display's link has to be closed again before the protocol is used.
 */
#include "QVRemote/RemoteConfiguration.h"

#include "common/HexWord.h"
#include "common/PluginBox.h"
#include "common/PluginRow.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "comms/transport/KS_CommsInterfaceABC.h"

#include <cstring>

namespace qv_remote {

namespace {

constexpr const char* kReadFieldsScript = "U%1X%2I";
constexpr const char* kWriteFieldsScript = "@%1X%2I";
constexpr const char* kWriteExtraScript = "@%1X%2I%2X%2I";
constexpr std::uint8_t kFieldAMask = 0xE0;
constexpr std::uint8_t kFieldBMask = 0x03;
constexpr std::size_t kFieldBByte = 10;
constexpr std::size_t kFieldAByte = 13;
constexpr std::size_t kMarkByte = 19;
constexpr std::uint8_t kMark = 200;
// Also the index of the checksum's high byte, which directly follows the bytes it covers.
constexpr std::uint32_t kChecksummedBytes = 20;
// ConfigureRemote itself takes two steps; the last SetProgress in Configure fills the remainder.
constexpr int kStepsWithoutDisplay = 3;
// Two steps from ConfigureRemote and four from ConfigureDisplay; SendTypeCode adds one a
// character. A step added or removed there has to be matched here.
constexpr int kDisplaySteps = 6;
constexpr int kExtraBlockSteps = 3;
constexpr int kGroupDigits = 4;
constexpr char kReadBackCommand = 'U';
constexpr int kTimedOut = -1;

} // namespace

// A nine-character code with extra words gives 9 + 6 + 3 = 18.
int ProgressRange(const RemoteModel& model) {
    int range = model.displayCode == nullptr
                    ? kStepsWithoutDisplay
                    : static_cast<int>(std::strlen(model.displayCode)) + kDisplaySteps;
    if (model.extraWords != nullptr) {
        range += kExtraBlockSteps;
    }
    return range;
}

// Only the masked bits change: byte 13 at 0x5A with a fieldA of 0x60 keeps 0x1A and becomes 0x7A.
// The checksum comes last because it covers all three patched bytes; 0x1234 is stored as 0x12 in
// byte 20 and 0x34 in byte 21.
void PatchFieldsBlock(FieldsBlock& block, const RemoteModel& model) {
    block[kFieldBByte] = static_cast<std::uint8_t>((block[kFieldBByte] & ~kFieldBMask) |
                                                   (model.fieldB & kFieldBMask));
    block[kFieldAByte] = static_cast<std::uint8_t>((block[kFieldAByte] & ~kFieldAMask) |
                                                   (model.fieldA & kFieldAMask));
    block[kMarkByte] = kMark;
    std::uint16_t checksum = 0;
    KS_QVProtocol::CalcChecksum(block.data(), kChecksummedBytes, true, checksum);
    block[kChecksummedBytes] = static_cast<std::uint8_t>(checksum >> 8);
    block[kChecksummedBytes + 1] = static_cast<std::uint8_t>(checksum & 0xFF);
}

// A group shorter than four digits counts as a number with leading zeros: "12AB 7F" gives 12 AB 00
// 7F. A longer run of digits is split after every fourth.
std::vector<std::uint8_t> BytesOfWords(const char* words) {
    std::vector<std::uint8_t> bytes;
    for (const char* at = words; *at != '\0';) {
        if (*at == ' ') {
            ++at;
            continue;
        }
        int word = 0;
        int digits = 0;
        for (; digits < kGroupDigits && HexDigitValue(*at) >= 0; ++digits, ++at) {
            word = (word << 4) | HexDigitValue(*at);
        }
        if (digits == 0) {
            break; // neither a digit nor a blank: the words end
        }
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    return bytes;
}

// The position counts blanks as well, so a blank is accepted at positions 4, 9, 14 and so on:
// "1234 5678" and a carriage return give "12345678". With every blank present, the 30 positions
// hold 24 code characters. A time-out does not end the loop, so a silent display uses up all 30
// reads.
DisplayReadBack ReadDisplayCode(const std::function<int()>& next) {
    DisplayReadBack readBack;
    for (int position = 0; position < kReadBackMost; ++position) {
        const int received = next();
        if (received == '\r' || received == '\n') {
            break;
        }
        if (received == ' ') {
            if (position % (kGroupDigits + 1) == kGroupDigits) {
                continue;
            }
            readBack.misplacedBlank = true;
            break;
        }
        readBack.code.push_back(static_cast<char>(received));
    }
    return readBack;
}

void ConfigureLineForDisplay(KS_CommsInterfaceABC& transport, const KS_QVProtocol& protocol) {
    // The change is made to a copy, so the protocol's own settings keep their top bit.
    COMMS_PROTOCOL_DATA settings = *protocol.GetProtocolData();
    settings.TXSetTopBit = 0;
    transport.Configure(&settings);
}

void CloseDisplayLink(KS_CommsInterfaceABC& transport) {
    transport.TXchar('\n');
}

void LaunchDialog(const PluginRow& row, const std::function<void()>& showDialog) {
    try {
        showDialog();
    } catch (...) {
        PluginBox(row, BoxText(kLaunchFailure));
    }
}

RemoteConfiguration::RemoteConfiguration(const PluginRow& row, KS_QVProtocol& protocol,
                                         KS_CommsInterfaceABC& transport, ConfigureView& view)
    : m_row(row), m_protocol(protocol), m_transport(transport), m_view(view) {}

// The position returns to 0 before the range changes, as a full bar of a longer run could lie
// beyond the new range. At the end the bar is filled after a failure too; only the status tells
// the two apart.
void RemoteConfiguration::Configure(const RemoteModel& model) {
    m_view.EnableButtons(false);
    m_view.SetProgress(0);
    const int range = ProgressRange(model);
    m_view.SetProgressRange(range);
    m_view.ShowStatus(ConfigureRemote(model) ? kComplete : kFail);
    m_view.SetProgress(range);
    m_view.EnableButtons(true);
}

bool RemoteConfiguration::ConfigureRemote(const RemoteModel& model) {
    m_view.StepProgress();
    m_view.ShowStatus(kConfiguringPke);
    const bool patched = PatchPke(model);
    // Leaving is judged apart: it succeeds also when program mode never came.
    const bool left = m_protocol.LeaveProgramMode();
    m_view.StepProgress();
    if (!patched || !left) {
        ShowFailure(kPkeFailure);
        return false;
    }
    // A model with neither a display code nor extra words is complete once the fields block is
    // written.
    bool configured = true;
    if (model.displayCode != nullptr && model.banner != nullptr) {
        configured = ConfigureDisplay(model);
    }
    // The further block is written also after a display that failed: the two are apart.
    if (model.extraWords != nullptr) {
        // WriteExtraBlock stands left of the && so that it runs even when configured is already
        // false.
        configured = WriteExtraBlock(model) && configured;
    }
    return configured;
}

// The read comes before program mode, and a failed or short one ends here without entering it. All
// 22 bytes are needed, since the whole block is written back with a checksum over its contents.
bool RemoteConfiguration::PatchPke(const RemoteModel& model) {
    FieldsBlock block{};
    std::uint16_t stored = 0;
    if (!m_protocol.ReadBlock(kReadFieldsScript, kFieldsBlock, 0, block.data(), kFieldsBlockBytes,
                              kFieldsBlockFormat, &stored) ||
        stored != kFieldsBlockBytes || !m_protocol.EnterProgramMode()) {
        return false;
    }
    PatchFieldsBlock(block, model);
    return m_protocol.WriteBlock(kWriteFieldsScript, kFieldsBlock, 0, block.data(),
                                 kFieldsBlockBytes);
}

bool RemoteConfiguration::ConfigureDisplay(const RemoteModel& model) {
    m_view.ShowStatus(kLoggingOn);
    m_view.StepProgress();
    LogOnToDisplay(model.banner);
    m_view.StepProgress();
    m_view.ShowStatus(kConfiguringDisplay);
    bool configured = SendTypeCode(model.displayCode);
    if (configured) {
        m_view.StepProgress();
        configured = VerifyDisplayCode(model.displayCode);
    }
    if (!configured) {
        ShowFailure(kDisplayFailure, kDisplayName);
    }
    m_view.StepProgress();
    // Sent after a failure as well: the line feed closes the display's link, and WriteExtraBlock
    // may address the master next.
    m_transport.TXchar('\r');
    m_transport.Delay(kLineEndMs);
    m_transport.TXchar('\n');
    return configured;
}

// Nothing is checked here; a display that does not answer is first noticed by SendTypeCode, at the
// opening bracket.
void RemoteConfiguration::LogOnToDisplay(const char* banner) {
    for (const char* c = kDisplayLogon; *c != '\0'; ++c) {
        m_transport.TXchar(static_cast<std::uint8_t>(*c));
        m_transport.Delay(kCharacterMs);
    }
    // The banner only paces the display: one that does not come costs a wait a character.
    for (const char* c = banner; *c != '\0'; ++c) {
        m_transport.RXchar(kCharacterMs, static_cast<std::uint8_t>(*c));
    }
}

// The code travels between "(@" and "K)", so "12" is sent as (@12K). Each character has to be
// echoed before the next goes out, and the first without an echo ends the sending.
bool RemoteConfiguration::SendTypeCode(const char* code) {
    if (!SendEchoed('(') || !SendEchoed('@')) {
        return false;
    }
    for (const char* c = code; *c != '\0'; ++c) {
        m_view.StepProgress();
        if (!SendEchoed(*c)) {
            return false;
        }
    }
    return SendEchoed('K') && SendEchoed(')');
}

bool RemoteConfiguration::SendEchoed(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    for (int attempt = 0; attempt < kEchoTries; ++attempt) {
        m_transport.TXchar(byte);
        m_transport.Delay(kCharacterMs);
        // Any result but a time-out counts as the echo. A character that gets none costs three
        // rounds of sending, pausing and waiting.
        if (m_transport.RXchar(kCharacterMs, byte) != kTimedOut) {
            return true;
        }
    }
    return false;
}

bool RemoteConfiguration::VerifyDisplayCode(const char* code) {
    m_transport.TXchar(static_cast<std::uint8_t>(kReadBackCommand));
    m_transport.Delay(kCharacterMs);
    // The command's echo and the two line-end characters must be taken off first: a carriage
    // return left over would end ReadDisplayCode at once with an empty code.
    m_transport.RXchar(kCharacterMs, static_cast<std::uint8_t>(kReadBackCommand));
    // The line end before the code.
    m_transport.RXchar(kCharacterMs);
    m_transport.RXchar(kCharacterMs);
    const DisplayReadBack readBack =
        ReadDisplayCode([this] { return m_transport.RXchar(kCharacterMs); });
    // ReadDisplayCode can stop before the display has finished, at a misplaced blank or after 30
    // characters, hence the pause and the purge before the line is used again.
    m_transport.Delay(kCharacterMs);
    m_transport.Purge();
    // The blanks are gone from the read-back, so a model's displayCode has to be written without
    // them.
    return !readBack.misplacedBlank && readBack.code == code;
}

// Enters program mode anew, because ConfigureRemote left it after the fields block.
bool RemoteConfiguration::WriteExtraBlock(const RemoteModel& model) {
    m_view.StepProgress();
    bool written = m_protocol.EnterProgramMode();
    if (written) {
        const std::vector<std::uint8_t> bytes = BytesOfWords(model.extraWords);
        m_view.StepProgress();
        written = m_protocol.WriteBlock(kWriteExtraScript, kExtraBlock, kExtraSubBlock,
                                        bytes.data(), static_cast<std::uint16_t>(bytes.size()));
        m_view.StepProgress();
    }
    // Program mode is left whatever happened, so the PKE is never left in it.
    const bool left = m_protocol.LeaveProgramMode();
    // Bytes that were written still count as a failure when program mode could not be left.
    if (!written || !left) {
        ShowFailure(kPkeFailure);
        return false;
    }
    return true;
}

void RemoteConfiguration::ShowFailure(const char* text, const char* caption) {
    PluginBox(m_row, text, wxString::FromUTF8(caption), wxOK);
}

} // namespace qv_remote
