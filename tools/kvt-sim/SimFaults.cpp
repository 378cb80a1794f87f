/*
 * Turns a fault's text into armed state in SimFaults and lists the help for the faults a system
 * plays. ArmFault splits the text with FaultWords, checks the name against the system's list, then
 * checks the value and sets the matching field. Playing the faults is left to the code that reads
 * those fields. A new common fault needs both a row in the help table and a branch in ArmFault.
 */
#include "SimFaults.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string_view>

namespace kvt_sim {

namespace {

struct CommonFault {
    const char* name;
    HelpLine help;
};

// FaultHelp finds rows by name, so each name must be spelled as in the systems' lists and in
// ArmFault. The order shown to the user comes from the system's list, not from this table.
constexpr CommonFault kCommonFaultHelp[] = {
    {"no-echo", {"no-echo N", "drop the next N echoes"}},
    {"silent", {"silent [MS]", "answer nothing for MS milliseconds, or until cleared"}},
    {"busy", {"busy N|forever", "answer the busy poll with '!' N more times, or always"}},
    {"busy-program",
     {"busy-program N|forever", "once program mode is entered, answer the busy poll with '!' N\n"
                                "more times, or always"}},
    {"refuse-erase",
     {"refuse-erase ID", "the module ID (hexadecimal) refuses to erase its event log"}},
    {"refuse-write", {"refuse-write", "refuse every block write until cleared"}},
    {"store-other", {"store-other", "store the next block written with one byte changed"}},
    {"link-lost", {"link-lost N", "lose the link after N bytes of the next block transfer"}},
    {"power-loss", {"power-loss N", "lose power after N bytes of the next block write"}},
};

// Comparing through string_view compares the text; two const char pointers would compare
// addresses.
bool Plays(FaultNames plays, std::string_view name) {
    return std::any_of(plays.begin(), plays.end(), [&](const char* each) { return name == each; });
}

// The whole text must be a number: "3x" fails because parsing stops before the end, and one too
// large for a long fails through the error code. from_chars accepts a minus sign, hence the test
// for negative values.
bool ParseFaultNumber(const std::string& text, long& value, int base) {
    if (text.empty()) {
        return false;
    }
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars does not take a "0x" prefix, so it is skipped here. A bare "0x" is too short to
    // be skipped and fails, as parsing stops at the 'x'.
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
    // Reading by words drops empty ones, so "busy: 3" and "busy=3" both give "busy" and "3", and a
    // blank text gives no words.
    std::istringstream stream(spec);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

bool FaultNumber(const std::string& name, const std::string& text, long low, long high, long& value,
                 std::string& error, int base) {
    // Both bounds are allowed. A number outside them has already been written to value, so use it
    // only on true.
    if (!ParseFaultNumber(text, value, base) || value < low || value > high) {
        error =
            name + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    return true;
}

std::vector<HelpLine> FaultHelp(FaultNames plays, HelpLines own) {
    std::vector<HelpLine> lines;
    for (const char* name : plays) {
        for (const CommonFault& fault : kCommonFaultHelp) {
            if (std::string_view(name) == fault.name) {
                // A name without a row in the table adds no line and raises no error.
                lines.push_back(fault.help);
            }
        }
    }
    lines.insert(lines.end(), own.begin(), own.end());
    return lines;
}

bool ArmFault(const std::string& spec, FaultNames plays, SimFaults& faults, Clock::time_point now,
              std::string& error) {
    const auto words = FaultWords(spec);
    if (words.empty()) {
        error = "no fault named";
        return false;
    }
    const std::string& name = words[0];
    if (!Plays(plays, name)) {
        error = "unknown fault \"" + spec + "\"";
        return false;
    }
    if (words.size() > 2) {
        error = "too many words in \"" + spec + "\"";
        return false;
    }
    // A missing value becomes an empty text, which the number check refuses, so faults that need a
    // number report its range.
    const std::string value = words.size() > 1 ? words[1] : "";
    long number = 0;
    auto needNumber = [&](long low, long high, int base = 10) {
        return FaultNumber(name, value, low, high, number, error, base);
    };
    // "N" or "forever": how many polls are answered busy.
    auto pollsOrForever = [&](int& polls, bool& always) {
        // "forever" sets only the flag and leaves the count as it was.
        if (value == "forever") {
            always = true;
            return true;
        }
        if (!needNumber(1, 1000000))
            return false;
        polls = static_cast<int>(number);
        return true;
    };
    if (name == "no-echo") {
        if (!needNumber(1, 1000000))
            return false;
        faults.dropEchoes = static_cast<int>(number);
    } else if (name == "silent") {
        // Without a value the silence has no end; with one it ends at a moment reckoned from now,
        // at most an hour ahead.
        if (value.empty()) {
            faults.silentForever = true;
        } else {
            if (!needNumber(1, 3600000))
                return false;
            faults.silentUntil = now + std::chrono::milliseconds(number);
        }
    } else if (name == "busy") {
        if (!pollsOrForever(faults.busyPolls, faults.busyForever))
            return false;
    } else if (name == "busy-program") {
        if (!pollsOrForever(faults.busyProgramPolls, faults.busyProgramForever))
            return false;
    } else if (name == "refuse-write" && value.empty()) {
        faults.refuseWrite = true;
    } else if (name == "refuse-erase") {
        // The ID is read as hexadecimal, so "100" and "0x100" name the same module. IDs gather in
        // a set: several modules can refuse at once, and repeating one changes nothing.
        if (!needNumber(0, 0xFFFF, 16))
            return false;
        faults.refuseErase.insert(static_cast<std::uint16_t>(number));
    } else if (name == "store-other" && value.empty()) {
        faults.storeOther = true;
    } else if (name == "link-lost") {
        // Zero is a valid count here and for power-loss, which is why the unarmed state of both is
        // -1.
        if (!needNumber(0, 1000000))
            return false;
        faults.linkLostAfter = static_cast<int>(number);
    } else if (name == "power-loss") {
        if (!needNumber(0, 1000000))
            return false;
        faults.powerLossAfter = static_cast<int>(number);
    } else {
        // Reached by refuse-write and store-other when they carry a value, since their branches
        // above ask for an empty one.
        error = name + " takes no value";
        return false;
    }
    return true;
}

} // namespace kvt_sim
