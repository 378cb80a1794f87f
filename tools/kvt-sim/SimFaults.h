// The faults a test or a technician can inject into the simulated system, what is armed now,
// and the text form they are given in ("no-echo 3", "silent 500", "busy forever" ...).
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kvt_sim {

using Clock = std::chrono::steady_clock;

struct SimFaults {
    int dropEchoes = 0;           // no-echo N
    bool corruptNextRead = false; // corrupt-read
    bool badChecksum = false;     // bad-checksum, until cleared
    // bad-checksum MODULE BLOCK: only these blocks (module ID, block number), until cleared
    std::set<std::pair<std::uint16_t, std::uint16_t>> badChecksumBlocks;
    bool silentForever = false;   // silent
    Clock::time_point silentUntil{};
    bool silenceReported = false;
    int busyPolls = 0;        // busy N
    bool busyForever = false; // busy forever
    int busyProgramPolls = 0;        // busy-program N: armed until program mode is entered
    bool busyProgramForever = false; // busy-program forever
    bool refuseWrite = false;        // refuse-write, until cleared
    std::set<std::uint16_t> refuseErase; // refuse-erase ID
    bool storeOther = false;             // store-other
    bool badCheckByte = false;           // bad-check-byte
    std::uint8_t rejectCode = 0;         // reject CODE
    bool rejectForever = false;          // reject CODE forever
    int linkLostAfter = -1;              // link-lost N
    bool linkLost = false;
    int powerLossAfter = -1; // power-loss N
    int stallAfterPowerUp = -1; // stall-on-power-up N: armed until the system next powers up
    int stallReadyPolls = -1;   // polls still answered as usual since then; -1: not stalling
    bool wake = false;          // wake: the sleeping system wakes at the next chance
    // The hand-held programmer link: how the next '~' polls are answered.
    bool tpnFault = false;   // tpn-fault: '*'
    bool tpnRefresh = false; // tpn-refresh: '?'
    int tpnGarble = 0;       // tpn-garble N: 'x'
    // Power module service data: the service write.
    bool serviceNotReady = false; // service-not-ready: the next "S1" answered '!'
    bool serviceFail = false;     // service-fail: the next result '&'
    bool serviceBusy = false;     // service-busy: every "S3" answered '?' until cleared
    // The QV remote's display.
    bool displaySilent = false; // display-silent: it ignores the line, until cleared
    bool displayBlank = false;  // display-blank: an extra blank inside the next read-back
    bool displayStale = false;  // display-stale: the next type code is not stored

    // Whether a read of the module's block is sent with a wrong checksum.
    bool SpoilsChecksum(std::uint16_t moduleId, std::uint16_t block) const {
        return badChecksum || badChecksumBlocks.count({moduleId, block}) != 0;
    }
    bool Silent(Clock::time_point now) const {
        return silentForever || linkLost || now < silentUntil;
    }
    // Whether the silent fault swallows a byte now; its first byte is reported.
    template <typename Notify>
    bool Silences(Clock::time_point now, const Notify& notify) {
        if (!Silent(now)) {
            return false;
        }
        if (!silenceReported && !linkLost) {
            silenceReported = true;
            notify("fault silent: received bytes go unanswered");
        }
        return true;
    }
    // Whether a poll of the logged-on system is answered busy because it stalled after its
    // power-up; the polls it still answers as usual are counted down here.
    bool Stalls() {
        if (stallReadyPolls < 0) {
            return false;
        }
        if (stallReadyPolls > 0) {
            --stallReadyPolls;
            return false;
        }
        return true;
    }
};

// Arms the fault the text names; false with a reason when it names none or its value is bad.
bool ArmFault(const std::string& spec, SimFaults& faults, Clock::time_point now,
              std::string& error);

// The words of a fault's text; ':' and '=' part them as blanks do ("busy:3").
std::vector<std::string> FaultWords(std::string spec);

// The fault forms, one a line, for the usage text.
const char* FaultHelp();

} // namespace kvt_sim
