// The five window messages the program's windows and the comms thread exchange, each known by a
// name whose id the process's message table gives. They are registered together in one fixed
// order before the application starts, so every process of the program gets the same ids.
#pragma once

#include "platform/MessageTarget.h"

namespace registered_messages {

inline constexpr const char* kCommsThreadName = "COMMS_THREAD_MSG_ID-5789547986523463";
inline constexpr const char* kCommsStatusName =
    "COMMS_THREAD_STATUS_MSG_GUI-3794213789654784378653879";
inline constexpr const char* kConversionCompleteName =
    "CONV_COMPLETE_MSG_GUI-657892347896783248796574321798653";
inline constexpr const char* kProgramElementChangedName =
    "PROGRAM_ELEMENT_CHANGED-68157A68-52F2-4cd8-8377-A3B65565378E";
inline constexpr const char* kFileOpenName =
    "SLEEPER_FILEOPEN-657894237896589375326745650895206253964370";

struct Ids {
    MessageId commsThread = 0;           // comms notifications to the observer windows
    MessageId commsStatus = 0;           // status texts to the status bar
    MessageId conversionComplete = 0;    // a conversion or programme copy has ended
    MessageId programElementChanged = 0; // a table cell committed a value
    MessageId fileOpen = 0;              // open the file the message carries
};

// Registers the five names on the first call, in the order of the fields above, and returns
// their ids; every later call returns the same ids.
const Ids& Register();

} // namespace registered_messages
