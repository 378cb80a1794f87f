// What the comms layer tells the GUI: the notification codes posted to the observers and the
// status texts posted to the status window. Every text lives as long as the library, so the
// receiver may read it whenever it handles the message.
#pragma once

#include "KVT_Export.h"

#include <cstdint>

// The wParam of the observer message.
enum KS_CommsCode : std::uint32_t {
    eCommsLoggedOnMaster = 1,
    eCommsLogonComplete = 2, // lParam: the connected-module map, alive until handed back to
                             // KS_CommsContext::PostedModulesTaken (see there)
    eCommsNoSystem = 3,
    eCommsStopped = 4,
    eCommsScanFinished = 5,
    eCommsProgress = 8, // lParam: signed count of bytes to add to the progress
    eCommsInfoReadStarted = 9,
    eCommsPreInfoReadDone = 10,
    eCommsInfoReadDone = 11,
    eCommsInfoReadFailed = 12,
    eCommsProgramReadStarted = 13,
    eCommsProgramReadDone = 14,
    eCommsProgramReadFailed = 15,
    eCommsProgramWriteStarted = 16,
    eCommsProgramWriteDone = 17,
    eCommsProgramWriteFailed = 18,
    eCommsEventLogsErased = 19,
    eCommsEventLogEraseFailed = 20,
    eCommsProgramWriteDonePowerCycleNext = 21,
    eCommsPowerCycleDone = 22,
    eCommsPowerCycleFailed = 23,
};

// Status texts; where a text has a placeholder, the receiver formats it with the wParam.
namespace KS_StatusText {
inline constexpr const char* kNoSystem = "No system connected.";
inline constexpr const char* kScanningForMaster = "Scanning for master module 0x%04X";
inline constexpr const char* kFoundModule = "Found module 0x%04X";
inline constexpr const char* kFastMode = "Communication switched to fast mode";
inline constexpr const char* kIdle = "Idle";
inline constexpr const char* kTryingProgramModule = "Trying to connect to a program module 0x%04X";
inline constexpr const char* kTryingFamilyModule = "Trying to connect to a family module 0x%04X";
inline constexpr const char* kReadingInfo = "Found module 0x%04X, reading info ...";
inline constexpr const char* kReadingData = "Reading data ...";
inline constexpr const char* kWritingData = "Writing data ...";
inline constexpr const char* kReadingInBackground = "Reading data in background ...";
inline constexpr const char* kCriticalTransferFailed = "Critical transfer failed";
inline constexpr const char* kTransferAborted = "Transfer aborted.";
inline constexpr const char* kEraseHistory = "Erase Controller history for module 0x%04X";
inline constexpr const char* kCommsStopped = "Communications Stopped";
inline constexpr const char* kPowerCycle = "Power Cycle";
inline constexpr const char* kPowerCycleIn = "Power Cycle in %d secends";
inline constexpr const char* kPowerDown = "Power down.";
inline constexpr const char* kPerformingPowerCycle = "Preforming Power Cycle";
inline constexpr const char* kPowerCycleCompleted = "Power Cycle completed";
inline constexpr const char* kPowerCycleFailure = "Power Cycle Failure.";

// The most dots a delay text shows; a longer delay keeps showing this many.
inline constexpr std::uint32_t kMaxDelayDots = 60;

// "Please Wait." (no module addressed) or "Found module 0x%04X." followed by the dots, one
// fixed text per dot count: a text posted on one tick stays as it is while the next tick posts
// a longer one.
KVT_CORE_API const char* DelayText(bool moduleAddressed, std::uint32_t dots);
} // namespace KS_StatusText
