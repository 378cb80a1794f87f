/*
 * Plays a controller that speaks a character protocol: single letters are commands, and a
 * hexadecimal digit starts a memory write. Receive filters out what the controller cannot hear,
 * then gives the character to the write in progress or to Handle. Until log-on only a poll and the
 * log-on itself are answered; storing needs program mode as well, and a calibration is saved only
 * after calibration mode was entered. The memory belongs to the module and outlives a log-off or
 * power cycle, while the session state does not. Console commands and faults change the same state
 * from outside the line.
 */
#include "VjEngine.h"

#include "common/HexWord.h"

#include <algorithm>
#include <cstdio>

namespace kvt_sim {

namespace {

// What the memory holds after a full turn of the joystick around its restrictor plate.
constexpr std::uint8_t kFullTurnValues[VjEngine::kValueCount] = {0x21, 0xDF, 0x1F, 0xE1};

// The mask keeps the text at two digits, which fit the buffer with the closing zero.
std::string HexByte(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

bool DecimalWithin(const std::string& text, long low, long high, long& value) {
    // Seven digits at most keep std::stol from overflowing and throwing, and the digit test rules
    // out signs and spaces. A number outside the range is still written to value, so use it only
    // when the result is true.
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::stol(text);
    return value >= low && value <= high;
}

constexpr HelpLine kVjCommands[] = {
    {kPowerCycleCommand, "the controller switched off and on"},
    {"joystick full|partial", "whether the joystick turns fully around its restrictor plate\n"
                              "(a saved calibration succeeds) or not (it fails)"},
};

constexpr HelpLine kVjFaultHelp[] = {
    {"calibration-error", "set bit 0 of byte 106 now (a failed calibration), until a\n"
                          "full save"},
    {"reset-drift ADDR VALUE", "the next write of 0x80 to ADDR stores VALUE (both decimal)"},
    {"short-read N", "the next memory read sends N bytes, then '*'"},
    {"no-calibration-mode", "the next write of 0xB7 to byte 45 is ignored"},
};

} // namespace

HelpLines VjEngine::Commands() {
    return kVjCommands;
}

std::vector<HelpLine> VjEngine::Faults() {
    return FaultHelp(kCommonFaults, kVjFaultHelp);
}

VjEngine::VjEngine(SimModule& module, const SimKnobs& knobs, SimFaults& faults, SimNotify notify)
    : m_module(module), m_knobs(knobs), m_faults(faults), m_notify(std::move(notify)) {}

// The module must hold block 0x10 with a frame 0; neither is checked here, and at() throws when
// the frame is absent. The reference leads into the module itself, so writing through it changes
// the stored memory.
std::vector<std::uint8_t>& VjEngine::Memory() {
    return m_module.FindBlock(kMemoryBlock)->frames.at(0);
}

void VjEngine::Emit(const std::string& text) {
    m_out->insert(m_out->end(), text.begin(), text.end());
}

void VjEngine::Echo(char c) {
    if (m_faults.dropEchoes > 0) {
        --m_faults.dropEchoes;
        m_notify(std::string("fault no-echo: echo of '") + c + "' dropped, " +
                 std::to_string(m_faults.dropEchoes) + " to go");
        return;
    }
    m_out->push_back(static_cast<std::uint8_t>(c));
}

void VjEngine::Receive(std::uint8_t byte, Clock::time_point now, std::uint32_t toolBaud,
                       std::vector<std::uint8_t>& out) {
    m_out = &out;
    // Checked before the byte is looked at, so a byte that comes too late meets a controller
    // already logged off.
    if (m_logOnWatch.Lapsed(m_loggedOn, now)) {
        m_notify("log-on time-out: nothing heard, the controller is logged off");
        LogOff();
    }
    if (now < m_powerOnAt || m_faults.Silences(now, m_notify)) {
        return;
    }
    if (toolBaud != 0 && toolBaud != kBaud) {
        return; // garbled at the wrong speed
    }
    // Only a byte that was really heard counts for the time-out: those dropped above, at a wrong
    // speed or during a silence, do not keep the log-on alive.
    m_logOnWatch.Heard(now);
    // The controller reads seven bits: the tool's bit 7 means nothing to it.
    const char c = static_cast<char>(byte & 0x7F);
    if (!m_write.empty()) {
        // True covers both a write still in progress and one just completed, which has emptied
        // m_write itself.
        if (WriteCharacter(c)) {
            return;
        }
        m_write.clear(); // broken off: nothing is stored, and the character is a command
    }
    Handle(c);
}

void VjEngine::Handle(char c) {
    if (!m_loggedOn) {
        if (c == '.') {
            Emit("#FF");
        } else if (c == 'I') {
            LogOn();
        }
        return; // anything else, 'Z' included, has nothing to drop or answer
    }
    // Tested before the commands, none of which is a hexadecimal digit. The digits of a write are
    // neither echoed nor answered.
    if (HexDigitValue(c) >= 0) {
        m_write.assign(1, c);
        return;
    }
    switch (c) {
    case '.':
        Poll();
        return;
    case 'j':
        // The QV line's speed probe: the controller has one speed and says so as to a poll. A
        // probe left unanswered tells a QV tool the controller went to 19200 baud, and the tool
        // would lose it (and leave it logged on) at a speed it never takes.
        Poll();
        return;
    case 'I':
        LogOn();
        return;
    case 'O':
        Echo(c);
        // The answer comes before LogOff, and with no-echo armed the '@' still goes out, since
        // only Echo drops characters.
        Emit("@");
        LogOff();
        return;
    case 'P':
    case 'S':
        Echo(c);
        m_programMode = c == 'P';
        if (!m_programMode) {
            m_calibrationMode = false; // left unsaved
        }
        // Each mode change starts the busy count afresh, even when the mode stays the same.
        m_busyPolls = m_knobs.busyCount;
        if (m_programMode && m_faults.busyProgramPolls > 0) {
            // Moved over to the general busy fault, so it is used up by this one entry and adds to
            // busy polls already armed.
            m_faults.busyPolls += m_faults.busyProgramPolls;
            m_faults.busyProgramPolls = 0;
            m_notify("fault busy-program: program mode entered, the next " +
                     std::to_string(m_faults.busyPolls) + " polls answered busy");
        }
        return;
    case 'r':
        SendMemory();
        return;
    default:
        return; // 'Z' (a half-received write is already dropped) and no command at all
    }
}

void VjEngine::LogOn() {
    Echo('I');
    m_loggedOn = true;
    const unsigned version = m_module.version;
    // The version appears in decimal and then as its last hexadecimal digit: 10 gives "VJ 10.0
    // EFVN=A". One digit suffices because MakeVjSystem allows no version above 15.
    Emit("\r\n$Release: VJ " + std::to_string(version) + ".0 EFVN=" + HexByte(version).substr(1) +
         "\r\n");
}

void VjEngine::LogOff() {
    m_loggedOn = false;
    m_programMode = false;
    m_calibrationMode = false;
    m_write.clear();
}

// One poll uses up one busy answer from one source. The lasting faults come first and leave the
// counts alone; the fault's count goes before the controller's own. With busyPolls at 3 and
// m_busyPolls at 2, five polls are answered busy and the sixth is not.
void VjEngine::Poll() {
    bool busy = false;
    if (m_faults.busyForever) {
        m_notify("fault busy: answered busy (for ever)");
        busy = true;
    } else if (m_faults.busyProgramForever && m_programMode) {
        m_notify("fault busy-program: answered busy in program mode (for ever)");
        busy = true;
    } else if (m_faults.busyPolls > 0) {
        --m_faults.busyPolls;
        m_notify("fault busy: answered busy, " + std::to_string(m_faults.busyPolls) + " to go");
        busy = true;
    } else if (m_busyPolls > 0) {
        --m_busyPolls;
        busy = true;
    }
    Emit(busy ? "!FF" : "?FF");
}

// The length so far tells which character is due. "2D=B7=" passes as digits at 0, 1, 3 and 4 and
// '=' at 2 and 5, then stores 0xB7 at 0x2D, which is 45, the byte that starts a calibration. On
// false nothing has been added, and the caller must drop the write.
bool VjEngine::WriteCharacter(char c) {
    // "AA=VV=": two digits, '=', two digits, '='.
    const std::size_t at = m_write.size();
    const bool digitWanted = at != 2 && at != 5;
    if (digitWanted ? HexDigitValue(c) < 0 : c != '=') {
        return false;
    }
    m_write.push_back(c);
    if (m_write.size() == 6) {
        const auto address =
            static_cast<std::uint8_t>(std::stoul(m_write.substr(0, 2), nullptr, 16));
        const auto value = static_cast<std::uint8_t>(std::stoul(m_write.substr(3, 2), nullptr, 16));
        m_write.clear();
        Store(address, value);
    }
    return true;
}

// Outside program mode the write is dropped without a sign to the tool. Any 8-bit address lies
// inside the 256-byte memory, so no range check is needed.
void VjEngine::Store(std::uint8_t address, std::uint8_t value) {
    if (!m_programMode) {
        return;
    }
    if (address == kModeByte && value == kEnterCalibration) {
        if (m_vjFaults.noCalibrationMode) {
            m_vjFaults.noCalibrationMode = false;
            m_notify("fault no-calibration-mode: the write of 0xB7 to byte 45 was ignored");
            // Returning here also leaves byte 45 unchanged, so a tool reading it back can see that
            // the write had no effect.
            return;
        }
        m_calibrationMode = true;
    }
    // An unarmed driftAddress is -1, which no 8-bit address equals.
    if (value == 0x80 && address == m_vjFaults.driftAddress) {
        value = m_vjFaults.driftValue;
        m_vjFaults.driftAddress = -1;
        m_notify("fault reset-drift: byte " + std::to_string(address) + " stored as " +
                 std::to_string(value) + " in place of 128");
    }
    Memory()[address] = value;
    // Without calibration mode the save value is stored like any other byte and starts nothing.
    if (address == kModeByte && value == kSaveCalibration && m_calibrationMode) {
        SaveCalibration();
    }
}

// A full turn writes the four values and clears the error bit. A partial one sets the bit and
// leaves the earlier values standing. Only bit 0 of the error byte is touched, and calibration
// mode ends either way.
void VjEngine::SaveCalibration() {
    std::vector<std::uint8_t>& memory = Memory();
    if (m_joystickFull) {
        for (std::size_t i = 0; i < kValueCount; ++i) {
            memory[kFirstValue + i] = kFullTurnValues[i];
        }
        memory[kErrorByte] = static_cast<std::uint8_t>(memory[kErrorByte] & ~1u);
    } else {
        memory[kErrorByte] = static_cast<std::uint8_t>(memory[kErrorByte] | 1u);
    }
    m_calibrationMode = false;
}

void VjEngine::SendMemory() {
    const std::vector<std::uint8_t>& memory = Memory();
    std::size_t count = memory.size();
    // Zero is a valid length: the answer is then an empty line and '*'. A length of 256 sends the
    // whole memory but still ends in '*' instead of "OK".
    const bool cut = m_vjFaults.shortRead >= 0;
    if (cut) {
        count = std::min(count, static_cast<std::size_t>(m_vjFaults.shortRead));
        m_vjFaults.shortRead = -1;
        m_notify("fault short-read: memory read cut after " + std::to_string(count) + " bytes");
    }
    std::string text = "\r\n";
    for (std::size_t i = 0; i < count; ++i) {
        text += HexByte(memory[i]);
        // Bytes go out in pairs, each pair followed by a space, also at the end of a line. A row
        // of 16 bytes is thus 40 characters and a line break, and the whole memory makes 16 rows.
        if (i % 2 == 1) {
            text += ' ';
        }
        if (i % 16 == 15) {
            text += "\r\n";
        }
    }
    Emit(cut ? text + "*" : text + "OK\r\n");
}

std::string VjEngine::Status(Clock::time_point now) {
    // The time-out is otherwise noticed only when a byte arrives, so it is applied here too; a
    // silent line would else still show as logged on.
    if (m_logOnWatch.Lapsed(m_loggedOn, now)) {
        LogOff();
    }
    const std::vector<std::uint8_t>& memory = Memory();
    std::string text = std::string("system vj, ") + (m_loggedOn ? "logged on" : "logged off") +
                       ", line " + std::to_string(kBaud) + " baud\n";
    text += "module 0xFF01 version " + std::to_string(m_module.version) +
            (m_programMode ? ", program mode" : "") +
            (m_calibrationMode ? ", calibration mode" : "") + "\n";
    text += std::string("joystick ") + (m_joystickFull ? "full" : "partial") +
            ", calibration bytes 45=" + HexByte(memory[kModeByte]) +
            " 101-104=" + HexByte(memory[kFirstValue]) + " " + HexByte(memory[kFirstValue + 1]) +
            " " + HexByte(memory[kFirstValue + 2]) + " " + HexByte(memory[kFirstValue + 3]) +
            " 106=" + HexByte(memory[kErrorByte]) + "\n";
    return text;
}

// True means the words were recognised, even if they were refused; the answer then holds the usage
// or the reason.
bool VjEngine::Command(const std::vector<std::string>& words, std::string& answer) {
    if (words.empty()) {
        return false;
    }
    // The chair switched off and on: whatever the tool left is gone, the memory stays.
    if (words.size() == 1 && words[0] == kPowerCycleCommand) {
        m_notify("power-cycle: the controller is switched off and on");
        // LogOff does not touch the busy count, hence the separate reset. The joystick setting and
        // armed faults stay.
        LogOff();
        m_busyPolls = 0;
        m_powerOnAt = Clock::now() + std::chrono::milliseconds(m_knobs.powerOffTimeMs);
        answer = "power cycled\n";
        return true;
    }
    if (words[0] == "joystick") {
        if (words.size() != 2 || (words[1] != "full" && words[1] != "partial")) {
            answer = "usage: joystick full|partial\n";
            return true;
        }
        m_joystickFull = words[1] == "full";
        answer = "joystick " + words[1] + "\n";
        return true;
    }
    if (words[0] == "set") {
        answer = "the VJ controller has no module definition: set does not apply; its memory "
                 "changes by writes and faults\n";
        return true;
    }
    return false;
}

// Must list the same names as ArmFault, which relies on this check for a non-empty spec and a
// known name.
bool VjEngine::NamesFault(const std::string& spec) {
    const auto words = FaultWords(spec);
    if (words.empty()) {
        return false;
    }
    const std::string& name = words[0];
    return name == "calibration-error" || name == "reset-drift" || name == "short-read" ||
           name == "no-calibration-mode";
}

SimEngine::OwnFault VjEngine::ArmOwnFault(const std::string& spec, std::string& error) {
    if (!NamesFault(spec)) {
        return OwnFault::kNotOwn;
    }
    return ArmFault(spec, error) ? OwnFault::kArmed : OwnFault::kRefused;
}

bool VjEngine::ArmFault(const std::string& spec, std::string& error) {
    const auto words = FaultWords(spec);
    const std::string& name = words[0];
    long first = 0;
    long second = 0;
    if ((name == "calibration-error" || name == "no-calibration-mode") && words.size() == 1) {
        if (name == "no-calibration-mode") {
            m_vjFaults.noCalibrationMode = true;
            return true;
        }
        std::vector<std::uint8_t>& memory = Memory();
        // Changes the memory at once instead of waiting for an event, so clearing the faults does
        // not take the bit back.
        memory[kErrorByte] = static_cast<std::uint8_t>(memory[kErrorByte] | 1u);
        m_notify("fault calibration-error: bit 0 of byte 106 set");
        return true;
    }
    // The fault is set only when the word count and both numbers are good; anything else falls
    // through to the error texts below.
    if (name == "reset-drift" && words.size() == 3 &&
        DecimalWithin(words[1], 0, static_cast<long>(kMemorySize) - 1, first) &&
        DecimalWithin(words[2], 0, 255, second)) {
        m_vjFaults.driftAddress = static_cast<int>(first);
        m_vjFaults.driftValue = static_cast<std::uint8_t>(second);
        return true;
    }
    if (name == "short-read" && words.size() == 2 &&
        DecimalWithin(words[1], 0, static_cast<long>(kMemorySize), first)) {
        m_vjFaults.shortRead = static_cast<int>(first);
        return true;
    }
    if (name == "reset-drift") {
        error = "reset-drift needs an address from 0 to 255 and a value from 0 to 255, decimal";
    } else if (name == "short-read") {
        error = "short-read needs a number of bytes from 0 to 256";
    } else {
        error = name + " takes no value";
    }
    return false;
}

} // namespace kvt_sim
