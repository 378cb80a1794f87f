// Joystick calibration of a VJ controller: calibration mode, the reset of the four stored
// calibration values, the user's turn of the joystick, the save, and the checks of the
// controller's calibration block before and after. The user sees message boxes only.
#pragma once

#include <cstdint>

class KS_ScriptedProtocolABC;
struct PluginContext;
struct PluginRow;

namespace leverfix {

inline constexpr const char* kDisplayName = "VJ Joystick Calibration";

// The failure box: the lead, then the one reason that ended the calibration.
inline constexpr const char* kFailureLead =
    "Calibration was unable to complete successfully\n\nPossible Reason: ";
inline constexpr const char* kNoProgramMode = "Unable to Enter Programming Mode\n";
inline constexpr const char* kWriteFailed = "Error Writing to Controller\n";
inline constexpr const char* kReadFailed = "Error Reading from Controller\n";
inline constexpr const char* kPreviousError =
    "Previous Calibration Error\nCycle Power to the controller and retry\n";
inline constexpr const char* kNoCalibrationMode = "Unable to Enter Calibration Mode\n";
inline constexpr const char* kNotReset = "Unable to reset Calibration values\n";
inline constexpr const char* kUserExited = "User Exited the Calibration\n";
inline constexpr const char* kSaveFailed = "Error Saving Calibration Data\n";
inline constexpr const char* kNotRotated =
    "Joystick was not rotated around the full extent of restrictor plate\n"
    "Cycle Power to the controller and retry\n";

inline constexpr const char* kInstruction =
    "Rotate the joystick twice slowly around the\nfull extent of the restrictor plate,\n"
    "once clockwise and once anticlockwise\n\nClick OK when completed";
inline constexpr const char* kSuccess =
    "Calibration completed successfully\n\nTo ensure correct calibration, turn off the "
    "controller,pause\nand then turn the controller on again. Read the controller\nto ensure "
    "that no related errors have occured.\n\nTest the vehicle to ensure it drives safely and "
    "the performance\nis appropriate to the user's capabilities and needs.";

// The controller's calibration block and what the calibration looks at in it.
inline constexpr std::uint16_t kCalibrationBlock = 16;
inline constexpr std::uint16_t kBlockBytes = 256;
inline constexpr std::uint16_t kModeByte = 45;
inline constexpr std::uint8_t kEnterCalibration = 0xB7;
inline constexpr std::uint8_t kSaveCalibration = 0xBF;
inline constexpr std::uint16_t kFirstValue = 101; // 101 to 104
inline constexpr std::uint16_t kLastValue = 104;
inline constexpr std::uint8_t kResetValue = 0x80;
inline constexpr std::uint16_t kErrorByte = 106; // bit 0: the calibration failed

// Writes one byte of the controller's memory (no echo, 30 ms a character).
bool WriteByte(KS_ScriptedProtocolABC& protocol, std::uint16_t address, std::uint8_t value);
// Reads the calibration block into the buffer of `length` bytes; true only when the read
// succeeded and brought all 256 bytes.
bool ReadCalibrationBlock(KS_ScriptedProtocolABC& protocol, std::uint8_t* buffer,
                          std::uint16_t length);
// The whole calibration on the logged-on protocol, its boxes captioned with the row's name;
// the controller is out of program mode afterwards, whatever happened.
void RunCalibration(KS_ScriptedProtocolABC& protocol, const PluginRow& row);
// The procedure Execute runs once the controller is connected: the calibration on the
// plug-in's QV object.
void Calibrate(PluginContext& context);

} // namespace leverfix
