#include "Calibration.h"

#include "common/PluginBox.h"
#include "common/PluginContext.h"
#include "common/PluginRow.h"

#include "comms/protocol/KS_ScriptedProtocolABC.h"

#include <wx/defs.h>

#include <array>

namespace leverfix {

namespace {

// The address and the value, each as two hexadecimal digits and "=", unechoed.
constexpr const char* kWriteScript = "%30D%K0%2X=%2X=%K1%D";
// "r" brings CR LF, the block as hexadecimal text and an "OK" line the tidy-up after %B takes.
constexpr const char* kReadScript = "%Nr%2I%B%G";

using Block = std::array<std::uint8_t, kBlockBytes>;

bool IsCalibrationError(const Block& block) {
    return (block[kErrorByte] & 0x01) != 0;
}

// After the reset the first value sits at the middle of its range; the others at least there.
bool ValuesAreReset(const Block& block) {
    if (block[kFirstValue] < 127 || block[kFirstValue] > 129) {
        return false;
    }
    for (std::uint16_t address = kFirstValue + 1; address <= kLastValue; ++address) {
        if (block[address] < 127) {
            return false;
        }
    }
    return true;
}

bool UserTurnedTheJoystick(const PluginRow& row) {
    return PluginBox(row, BoxText(kInstruction), {}, wxOK | wxCANCEL | wxICON_INFORMATION) ==
           wxID_OK;
}

// The calibration's steps; the reason the first failing step gives, or null when all passed.
const char* CalibrationSteps(KS_ScriptedProtocolABC& protocol, const PluginRow& row) {
    if (!protocol.EnterProgramMode()) {
        return kNoProgramMode;
    }
    // Whether calibration mode came is read back from the block below.
    protocol.ResetModComs();
    WriteByte(protocol, kModeByte, kEnterCalibration);
    bool written = false;
    for (std::uint16_t address = kFirstValue; address <= kLastValue; ++address) {
        protocol.ResetModComs();
        written = WriteByte(protocol, address, kResetValue);
    }
    // Only the last write decides: the values the others left are checked in the block.
    if (!written) {
        return kWriteFailed;
    }
    Block block{};
    if (!ReadCalibrationBlock(protocol, block.data(), kBlockBytes)) {
        return kReadFailed;
    }
    if (IsCalibrationError(block)) {
        return kPreviousError;
    }
    if (block[kModeByte] != kEnterCalibration) {
        return kNoCalibrationMode;
    }
    if (!ValuesAreReset(block)) {
        return kNotReset;
    }
    if (!UserTurnedTheJoystick(row)) {
        return kUserExited;
    }
    protocol.ResetModComs();
    if (!WriteByte(protocol, kModeByte, kSaveCalibration)) {
        return kSaveFailed;
    }
    if (!ReadCalibrationBlock(protocol, block.data(), kBlockBytes)) {
        return kReadFailed;
    }
    if (IsCalibrationError(block)) {
        return kNotRotated;
    }
    return nullptr;
}

} // namespace

bool WriteByte(KS_ScriptedProtocolABC& protocol, std::uint16_t address, std::uint8_t value) {
    return protocol.COMprintf(kWriteScript, address, value);
}

bool ReadCalibrationBlock(KS_ScriptedProtocolABC& protocol, std::uint8_t* buffer,
                          std::uint16_t length) {
    std::uint16_t stored = 0;
    return protocol.ReadBlock(kReadScript, kCalibrationBlock, 0, buffer, length, 0, &stored) &&
           stored == kBlockBytes;
}

void RunCalibration(KS_ScriptedProtocolABC& protocol, const PluginRow& row) {
    // Each run names its own reason alone: the failure text is made afresh every time.
    if (const char* reason = CalibrationSteps(protocol, row)) {
        PluginBox(row, BoxText(kFailureLead) + BoxText(reason), {}, wxOK | wxICON_WARNING);
    } else {
        PluginBox(row, BoxText(kSuccess), {}, wxOK | wxICON_INFORMATION);
    }
    // Whether it left is not for the user: the box above has said all there is.
    protocol.LeaveProgramMode();
}

void Calibrate(PluginContext& context) {
    RunCalibration(context.protocol, context.row);
}

} // namespace leverfix
