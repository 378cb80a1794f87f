#include "SimFaults.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace kvt_sim {

namespace {

bool ParseNumber(const std::string& text, long& value, int base = 10) {
    if (text.empty()) {
        return false;
    }
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        begin += 2;
    }
    const auto result = std::from_chars(begin, end, value, base);
    return result.ec == std::errc{} && result.ptr == end && value >= 0;
}

} // namespace

std::vector<std::string> FaultWords(std::string spec) {
    for (char& c : spec) {
        if (c == ':' || c == '=') {
            c = ' ';
        }
    }
    std::istringstream stream(spec);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

const char* FaultHelp() {
    return "  no-echo N        drop the next N echoes\n"
           "  corrupt-read     change one hexadecimal digit of the next block read\n"
           "  bad-checksum [MODULE BLOCK]\n"
           "                   send every block (or only that block of that module, both\n"
           "                   hexadecimal) with a wrong checksum until cleared\n"
           "  silent [MS]      answer nothing for MS milliseconds, or until cleared\n"
           "  busy N|forever   answer the busy poll with '!' N more times, or always\n"
           "  busy-program N|forever\n"
           "                   once program mode is entered, answer the busy poll with '!' N\n"
           "                   more times, or always\n"
           "  refuse-erase ID  the module ID (hexadecimal) refuses to erase its event log\n"
           "  refuse-write     refuse every block write until cleared\n"
           "  store-other      store the next block written with one byte changed\n"
           "  bad-check-byte   send the next TQ response with a wrong check byte\n"
           "  reject CODE [forever]\n"
           "                   answer the next TQ command (or every one) with CODE (150-152)\n"
           "  link-lost N      lose the link after N bytes of the next block transfer\n"
           "  power-loss N     lose power after N bytes of the next block write\n"
           "  stall-on-power-up N\n"
           "                   after the next power cycle, answer N polls once logged on again,\n"
           "                   then every poll busy until cleared\n"
           "  wake             the sleeping system wakes up (a control was touched)\n"
           // The hand-held programmer link.
           "  tpn-fault        answer the next programmer poll '~' with '*'\n"
           "  tpn-refresh      answer the next programmer poll '~' with '?'\n"
           "  tpn-garble N     answer the next N programmer polls '~' with 'x'\n"
           // Power module service data.
           "  service-not-ready\n"
           "                   answer the power module's next \"S1\" with '!'\n"
           "  service-fail     answer the next result of a service write with '&'\n"
           "  service-busy     answer every \"S3\" with '?' until cleared\n"
           // The QV remote's display.
           "  display-silent   the remote's display ignores the line until cleared\n"
           "  display-blank    the display's next read-back has a blank inside its first group\n"
           "  display-stale    the display does not store the next type code it is given\n";
}

bool ArmFault(const std::string& spec, SimFaults& faults, Clock::time_point now,
              std::string& error) {
    const auto words = FaultWords(spec);
    if (words.empty()) {
        error = "no fault named";
        return false;
    }
    const std::string& name = words[0];
    const std::string value = words.size() > 1 ? words[1] : "";
    const bool forever = words.size() == 3 && words[2] == "forever" && name == "reject";
    const bool blockNamed = words.size() == 3 && name == "bad-checksum";
    if (words.size() > 2 && !forever && !blockNamed) {
        error = "too many words in \"" + spec + "\"";
        return false;
    }
    long number = 0;
    auto needNumber = [&](long low, long high, int base = 10) {
        if (!ParseNumber(value, number, base) || number < low || number > high) {
            error = name + " needs a number from " + std::to_string(low) + " to " +
                    std::to_string(high);
            return false;
        }
        return true;
    };
    // "N" or "forever": how many polls are answered busy.
    auto pollsOrForever = [&](int& polls, bool& always) {
        if (value == "forever") {
            always = true;
            return true;
        }
        if (!needNumber(1, 1000000)) return false;
        polls = static_cast<int>(number);
        return true;
    };
    if (name == "no-echo") {
        if (!needNumber(1, 1000000)) return false;
        faults.dropEchoes = static_cast<int>(number);
    } else if (name == "corrupt-read" && value.empty()) {
        faults.corruptNextRead = true;
    } else if (name == "bad-checksum" && value.empty()) {
        faults.badChecksum = true;
    } else if (blockNamed) {
        long block = 0;
        if (!needNumber(0, 0xFFFF, 16) || !ParseNumber(words[2], block, 16) || block > 0xFF) {
            error = "bad-checksum needs a module ID and a block number, both hexadecimal";
            return false;
        }
        faults.badChecksumBlocks.insert(
            {static_cast<std::uint16_t>(number), static_cast<std::uint16_t>(block)});
    } else if (name == "silent") {
        if (value.empty()) {
            faults.silentForever = true;
        } else {
            if (!needNumber(1, 3600000)) return false;
            faults.silentUntil = now + std::chrono::milliseconds(number);
        }
    } else if (name == "busy") {
        if (!pollsOrForever(faults.busyPolls, faults.busyForever)) return false;
    } else if (name == "busy-program") {
        if (!pollsOrForever(faults.busyProgramPolls, faults.busyProgramForever)) return false;
    } else if (name == "refuse-write" && value.empty()) {
        faults.refuseWrite = true;
    } else if (name == "refuse-erase") {
        if (!needNumber(0, 0xFFFF, 16)) return false;
        faults.refuseErase.insert(static_cast<std::uint16_t>(number));
    } else if (name == "store-other" && value.empty()) {
        faults.storeOther = true;
    } else if (name == "bad-check-byte" && value.empty()) {
        faults.badCheckByte = true;
    } else if (name == "reject") {
        if (!needNumber(150, 152)) return false;
        faults.rejectCode = static_cast<std::uint8_t>(number);
        faults.rejectForever = forever;
    } else if (name == "link-lost") {
        if (!needNumber(0, 1000000)) return false;
        faults.linkLostAfter = static_cast<int>(number);
    } else if (name == "power-loss") {
        if (!needNumber(0, 1000000)) return false;
        faults.powerLossAfter = static_cast<int>(number);
    } else if (name == "stall-on-power-up") {
        if (!needNumber(0, 1000000)) return false;
        faults.stallAfterPowerUp = static_cast<int>(number);
    } else if (name == "wake" && value.empty()) {
        faults.wake = true;
    // The hand-held programmer link.
    } else if (name == "tpn-fault" && value.empty()) {
        faults.tpnFault = true;
    } else if (name == "tpn-refresh" && value.empty()) {
        faults.tpnRefresh = true;
    } else if (name == "tpn-garble") {
        if (!needNumber(1, 1000000)) return false;
        faults.tpnGarble = static_cast<int>(number);
    // Power module service data.
    } else if (name == "service-not-ready" && value.empty()) {
        faults.serviceNotReady = true;
    } else if (name == "service-fail" && value.empty()) {
        faults.serviceFail = true;
    } else if (name == "service-busy" && value.empty()) {
        faults.serviceBusy = true;
    // The QV remote's display.
    } else if (name == "display-silent" && value.empty()) {
        faults.displaySilent = true;
    } else if (name == "display-blank" && value.empty()) {
        faults.displayBlank = true;
    } else if (name == "display-stale" && value.empty()) {
        faults.displayStale = true;
    } else {
        error = "unknown fault \"" + spec + "\"";
        return false;
    }
    return true;
}

} // namespace kvt_sim
