// The faults a test or a technician can inject into the simulated system that more than one
// system plays, what is armed now, and the text form faults are given in ("no-echo 3",
// "silent 500", "busy forever" ...).
#pragma once

#include "SimHelp.h"

#include <chrono>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kvt_sim {

using Clock = std::chrono::steady_clock;

// The faults more than one system plays. Each system names the ones it plays (its engine's
// CommonFaults()) and keeps its own faults in its engine; a fault of another system, or a
// common one it does not play, is refused as unknown.
struct SimFaults {
    int dropEchoes = 0;         // no-echo N
    bool silentForever = false; // silent
    Clock::time_point silentUntil{};
    bool silenceReported = false;
    int busyPolls = 0;                   // busy N
    bool busyForever = false;            // busy forever
    int busyProgramPolls = 0;            // busy-program N: armed until program mode is entered
    bool busyProgramForever = false;     // busy-program forever
    bool refuseWrite = false;            // refuse-write, until cleared
    std::set<std::uint16_t> refuseErase; // refuse-erase ID
    bool storeOther = false;             // store-other
    int linkLostAfter = -1;              // link-lost N
    bool linkLost = false;
    int powerLossAfter = -1; // power-loss N

    bool Silent(Clock::time_point now) const {
        return silentForever || linkLost || now < silentUntil;
    }
    // Whether the silent fault swallows a byte now; its first byte is reported.
    template <typename Notify> bool Silences(Clock::time_point now, const Notify& notify) {
        if (!Silent(now)) {
            return false;
        }
        if (!silenceReported && !linkLost) {
            silenceReported = true;
            notify("fault silent: received bytes go unanswered");
        }
        return true;
    }
};

// The names of the common faults one system plays.
using FaultNames = std::span<const char* const>;

// Arms the common fault the text names when the system plays it; false with a reason when it
// names none of those or its value is bad.
bool ArmFault(const std::string& spec, FaultNames plays, SimFaults& faults, Clock::time_point now,
              std::string& error);

// The help of a system's faults: the common ones it plays, in the order named, then its own.
std::vector<HelpLine> FaultHelp(FaultNames plays, HelpLines own);

// The words of a fault's text; ':' and '=' part them as blanks do ("busy:3").
std::vector<std::string> FaultWords(std::string spec);

// A fault's number: false with "NAME needs a number from LOW to HIGH" when the text is none
// within them (hexadecimal, with or without "0x", when base is 16).
bool FaultNumber(const std::string& name, const std::string& text, long low, long high, long& value,
                 std::string& error, int base = 10);

} // namespace kvt_sim
