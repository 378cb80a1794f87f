// The faults only the QV system plays: block reads spoilt, the stall after a power-up and the
// wake, and those of the programmer link, the power module's service write and the remote's
// display. Each fires once unless said otherwise.
#pragma once

#include "SimEngine.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kvt_sim {

struct QvFaults {
    bool corruptNextRead = false; // corrupt-read
    bool badChecksum = false;     // bad-checksum, until cleared
    // bad-checksum MODULE BLOCK: only these blocks (module ID, block number), until cleared
    std::set<std::pair<std::uint16_t, std::uint16_t>> badChecksumBlocks;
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

// Arms the QV fault the text names; kNotOwn when it names none of them.
SimEngine::OwnFault ArmQvFault(const std::string& spec, QvFaults& faults, std::string& error);

// The help of the QV faults.
HelpLines QvFaultHelp();

} // namespace kvt_sim
