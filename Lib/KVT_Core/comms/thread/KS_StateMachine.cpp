/*
 * Turns state and event numbers into the names shown in log text, such as the transition text each
 * handler builds in its constructor.
 */
#include "comms/thread/KS_StateMachine.h"

#include <array>

namespace {

// The position is the KS_CommsState value, so a new state needs its name at the same index and a
// larger array size.
constexpr std::array<const char*, 13> kStateNames = {
    "Start",       "LoggedOff",        "LogOnDelay",       "LoggedOn",         "Suspended",
    "ExitThread",  "PowerCycle1",      "PowerCycleDelay1", "PowerCycleDelay2", "PowerCycleUp1",
    "PowerCycle2", "PowerCycleDelay3", "PowerCycleUp2"};

constexpr std::array<const char*, 18> kEventNames = {
    "None",           "Start",     "GetModules", "Transfer", "Abort", "Tick",
    "Restart",        "Suspend",   "Enable",     "Exit",     "Ping",  "PowerCycle",
    "FastPowerCycle", "PowerDown", "MsgACK",     "Erase",    "MsgOK", "MsgFail"};

// The sign is tested before the cast, since -1 would become a huge index. Event 17 gives
// "MsgFail", 18 gives "?".
template <std::size_t N>
const char* NameOf(const std::array<const char*, N>& names, std::int32_t value) {
    return value >= 0 && static_cast<std::size_t>(value) < N
               ? names[static_cast<std::size_t>(value)]
               : "?";
}

} // namespace

const char* CommsStateName(std::int32_t state) {
    return NameOf(kStateNames, state);
}
const char* CommsEventName(std::int32_t event) {
    return NameOf(kEventNames, event);
}
