/*
 * Turns a line of text that names a fault into a change of a QvFaults object. ArmQvFault splits
 * the text, treats bad-checksum apart because of its two optional hexadecimal arguments, and looks
 * other names up in a table of flags, then in a table of counts. Each table entry holds a pointer
 * to the member it arms, so a simple fault needs no branch of its own. A name found nowhere gives
 * kNotOwn, while bad arguments to bad-checksum or a count fault give kRefused with an error text.
 */
#include "QvFaults.h"

#include <string_view>

namespace kvt_sim {

namespace {

// The faults armed by their name alone.
struct QvFlagFault {
    const char* name;
    bool QvFaults::*armed;
};

constexpr QvFlagFault kQvFlagFaults[] = {
    {"corrupt-read", &QvFaults::corruptNextRead},
    {"wake", &QvFaults::wake},
    {"tpn-fault", &QvFaults::tpnFault},
    {"tpn-refresh", &QvFaults::tpnRefresh},
    {"service-not-ready", &QvFaults::serviceNotReady},
    {"service-fail", &QvFaults::serviceFail},
    {"service-busy", &QvFaults::serviceBusy},
    {"display-silent", &QvFaults::displaySilent},
    {"display-blank", &QvFaults::displayBlank},
    {"display-stale", &QvFaults::displayStale},
};

// The faults armed with a count.
struct QvCountFault {
    const char* name;
    int QvFaults::*count;
    long lowest;
};

// The lowest count follows from the member's value at rest: stallAfterPowerUp rests at -1, so 0 is
// a usable count, while tpnGarble rests at 0 and needs at least 1 to have an effect.
constexpr QvCountFault kQvCountFaults[] = {
    {"stall-on-power-up", &QvFaults::stallAfterPowerUp, 0},
    {"tpn-garble", &QvFaults::tpnGarble, 1},
};

// Nothing ties these lines to the tables above, so a fault added there needs its own line here.
constexpr HelpLine kQvFaultHelp[] = {
    {"corrupt-read", "change one hexadecimal digit of the next block read"},
    {"bad-checksum [MODULE BLOCK]", "send every block (or only that block of that module, both\n"
                                    "hexadecimal) with a wrong checksum until cleared"},
    {"stall-on-power-up N", "after the next power cycle, answer N polls once logged on\n"
                            "again, then every poll busy until cleared"},
    {"wake", "the sleeping system wakes up (a control was touched)"},
    // The hand-held programmer link.
    {"tpn-fault", "answer the next programmer poll '~' with '*'"},
    {"tpn-refresh", "answer the next programmer poll '~' with '?'"},
    {"tpn-garble N", "answer the next N programmer polls '~' with 'x'"},
    // Power module service data.
    {"service-not-ready", "answer the power module's next \"S1\" with '!'"},
    {"service-fail", "answer the next result of a service write with '&'"},
    {"service-busy", "answer every \"S3\" with '?' until cleared"},
    // The QV remote's display.
    {"display-silent", "the remote's display ignores the line until cleared"},
    {"display-blank", "the display's next read-back has a blank inside its first\n"
                      "group"},
    {"display-stale", "the display does not store the next type code it is given"},
};

// "bad-checksum" alone spoils every block read, "bad-checksum MODULE BLOCK" that block alone.
bool ArmBadChecksum(const std::vector<std::string>& words, QvFaults& faults, std::string& error) {
    if (words.size() == 1) {
        faults.badChecksum = true;
        return true;
    }
    long module = 0;
    long block = 0;
    // The size is tested first, so words[1] and words[2] are read only when they exist.
    if (words.size() != 3 || !FaultNumber(words[0], words[1], 0, 0xFFFF, module, error, 16) ||
        !FaultNumber(words[0], words[2], 0, 0xFF, block, error, 16)) {
        // Replaces an error left by FaultNumber, so one message covers a wrong number of words and
        // a bad number alike.
        error = "bad-checksum needs a module ID and a block number, both hexadecimal";
        return false;
    }
    // The ranges checked above make both casts lossless, and arming the same block twice leaves
    // one entry in the set.
    faults.badChecksumBlocks.insert(
        {static_cast<std::uint16_t>(module), static_cast<std::uint16_t>(block)});
    return true;
}

} // namespace

SimEngine::OwnFault ArmQvFault(const std::string& spec, QvFaults& faults, std::string& error) {
    using OwnFault = SimEngine::OwnFault;
    const auto words = FaultWords(spec);
    if (words.empty()) {
        return OwnFault::kNotOwn;
    }
    const std::string& name = words[0];
    if (name == "bad-checksum") {
        return ArmBadChecksum(words, faults, error) ? OwnFault::kArmed : OwnFault::kRefused;
    }
    for (const QvFlagFault& fault : kQvFlagFaults) {
        if (name == fault.name) {
            return SimEngine::ArmFlag(words, faults.*fault.armed, error);
        }
    }
    for (const QvCountFault& fault : kQvCountFaults) {
        if (name != fault.name) {
            continue;
        }
        long count = 0;
        if (words.size() > 2) {
            error = "too many words in \"" + spec + "\"";
            return OwnFault::kRefused;
        }
        // A missing count goes in as empty text, which keeps words[1] from being read past the
        // end.
        if (!FaultNumber(name, words.size() > 1 ? words[1] : "", fault.lowest, 1000000, count,
                         error)) {
            return OwnFault::kRefused;
        }
        // A new count replaces the old one instead of adding to it; the upper limit of 1000000
        // fits an int.
        faults.*fault.count = static_cast<int>(count);
        return OwnFault::kArmed;
    }
    return OwnFault::kNotOwn;
}

HelpLines QvFaultHelp() {
    return kQvFaultHelp;
}

} // namespace kvt_sim
