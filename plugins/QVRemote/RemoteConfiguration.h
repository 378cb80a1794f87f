// Configuring a QV remote for one model, without a window: the PKE's block 7 patched and its
// checksum rewritten, the display logged on to and given its type code (read back to check it),
// and a further block for the models that need one. The window shows the progress and the
// status through a small interface, so the steps are tested without a display.
#pragma once

#include "common/RemoteModels.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KS_CommsInterfaceABC;
class KS_QVProtocol;
struct PluginRow;

namespace qv_remote {

inline constexpr const char* kDisplayName = "QV Configuration Utility";

// The status line.
inline constexpr const char* kReady = "Ready";
inline constexpr const char* kConfiguringPke = "Configuring PKE blocks";
inline constexpr const char* kLoggingOn = "Logging on to display";
inline constexpr const char* kConfiguringDisplay = "Configuring the display";
inline constexpr const char* kComplete = "Configuration complete";
inline constexpr const char* kFail = "Configuration fail";

// The boxes.
inline constexpr const char* kPkeFailure = "The PKE calibration was unsuccessful, due to an error";
inline constexpr const char* kDisplayFailure =
    "The display type calibration was unsuccessful, due to an error";
inline constexpr const char* kLaunchFailure =
    "An exception has occurred in launching the plugin dialog.\r\nTry running the plugin once "
    "the Orvane is connected.";

// The PKE's block that holds the remote's fields, and the further block of some models.
inline constexpr std::uint16_t kFieldsBlock = 7;
inline constexpr std::uint16_t kFieldsBlockBytes = 22;
inline constexpr std::uint8_t kFieldsBlockFormat = 0x6F;
inline constexpr std::uint16_t kExtraBlock = 9;
inline constexpr std::uint16_t kExtraSubBlock = 0x4F;
// Every wait of the display exchange, and the pause between the line's end characters.
inline constexpr std::uint32_t kCharacterMs = 100;
inline constexpr std::uint32_t kLineEndMs = 1000;
inline constexpr int kEchoTries = 3;
// Characters of the display's read-back taken at most.
inline constexpr int kReadBackMost = 30;

using FieldsBlock = std::array<std::uint8_t, kFieldsBlockBytes>;

// What a run shows while it goes.
class ConfigureView {
public:
    virtual ~ConfigureView() = default;
    virtual void SetProgressRange(int range) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void StepProgress() = 0;
    // The status line changes, and the window shows it at once.
    virtual void ShowStatus(const char* text) = 0;
    virtual void EnableButtons(bool enable) = 0;
};

// The bar's range for the model: 3 without a type code, else the code's length and 6; 3 more
// with a further block.
int ProgressRange(const RemoteModel& model);

// The model's fields put into block 7 (byte 10's bits 0-1, byte 13's bits 5-7, the other bits
// kept), byte 19 set to 200, and the checksum of bytes 0 to 19 in bytes 20 and 21.
void PatchFieldsBlock(FieldsBlock& block, const RemoteModel& model);

// The bytes of words given as groups of four hexadecimal digits, high byte first; blanks are
// skipped.
std::vector<std::uint8_t> BytesOfWords(const char* words);

// The display's read-back of its type code: up to 30 characters from next (-1: a time-out), a
// carriage return or line feed ending it, the blank after every group of four dropped.
struct DisplayReadBack {
    std::string code; // a time-out is kept as the character 0xFF
    bool misplacedBlank = false;
};
DisplayReadBack ReadDisplayCode(const std::function<int()>& next);

// The line set up for the display: the protocol's settings with the transmit top bit off, as
// the display takes plain characters; whether the line took them is not asked.
void ConfigureLineForDisplay(KS_CommsInterfaceABC& transport, const KS_QVProtocol& protocol);
// Closes the display's link with a line feed, which the master ignores. A configuration closes
// it itself, but a line lost at that moment swallows its line feed, and an open display takes
// every character: the log-off at the run's end, and everything the program sends after it,
// would never reach the master.
void CloseDisplayLink(KS_CommsInterfaceABC& transport);
// Shows the window (a callable that runs it modally); an exception while it starts is shown in
// a box rather than reaching the program.
void LaunchDialog(const PluginRow& row, const std::function<void()>& showDialog);

class RemoteConfiguration {
public:
    RemoteConfiguration(const PluginRow& row, KS_QVProtocol& protocol,
                        KS_CommsInterfaceABC& transport, ConfigureView& view);

    // Configure pressed with the model chosen: the bar's range, the steps, the status they
    // end in, the bar full and the buttons back.
    void Configure(const RemoteModel& model);
    // The steps; true when every one succeeded. Each failure is shown by one box.
    bool ConfigureRemote(const RemoteModel& model);
    // Sends the character up to three times until its echo comes.
    bool SendEchoed(char c);
    // Whether the display reports the code it was given, character for character.
    bool VerifyDisplayCode(const char* code);

private:
    bool PatchPke(const RemoteModel& model);
    bool ConfigureDisplay(const RemoteModel& model);
    void LogOnToDisplay(const char* banner);
    bool SendTypeCode(const char* code);
    bool WriteExtraBlock(const RemoteModel& model);
    void ShowFailure(const char* text, const char* caption = "");

    const PluginRow& m_row;
    KS_QVProtocol& m_protocol;
    KS_CommsInterfaceABC& m_transport;
    ConfigureView& m_view;
};

} // namespace qv_remote
