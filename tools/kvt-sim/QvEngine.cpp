/*
 * Plays a bus of modules that is driven one received character at a time. Receive first catches up
 * with whatever time has changed, then offers the character to the display, the remote area, the
 * power module and the service data, and hands what they leave to the handler of the current
 * phase. Commands with arguments gather digits over several calls and fall back to the command
 * phase when complete or broken off. m_talking selects the addressed module and its state in two
 * parallel vectors. Answers are appended through m_out, so Receive or Due must set it before
 * anything is emitted.
 */
#include "QvEngine.h"

#include "common/HexWord.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace kvt_sim {

namespace {

constexpr std::uint32_t kSlowBaud = 9600;
constexpr std::uint32_t kFastBaud = 19200;
constexpr std::uint8_t kPowerRegister = 0x0D;
constexpr std::uint16_t kSleepBit = 0x200;

// The result is cut at 95 characters, because vsnprintf keeps the last place of the buffer for the
// terminator. The attribute lets the compiler check the arguments against the format.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
    char text[96];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

constexpr HelpLine kQvCommands[] = {
    {kPowerCycleCommand, "the system switched off and on"},
    // The hand-held programmer link.
    {"tpn", "the programmer link's screen, speed value and keys received"},
    // The QV remote
    {"remote", "the master's remote blocks and the display's type code"},
    // Power module 0x0100
    {"motor 1|2 TEXT", "what the power module answers a reading of that motor"},
    {"gyro [state N | result N | outcome N | driving on|off]",
     "the power module's gyro (--gyro): shows it, or sets its\n"
     "state, the answer to command 5, the state a tuning ends in,\n"
     "or whether the chair moves"},
};

} // namespace

// The states are sized once from the module list, so that one index serves both; the list must not
// grow or shrink afterwards. Modules, knobs and faults are held by reference and must outlive the
// engine.
QvEngine::QvEngine(std::vector<SimModule>& modules, const SimKnobs& knobs, SimFaults& faults,
                   SimNotify notify)
    : m_modules(modules), m_states(modules.size()), m_knobs(knobs), m_faults(faults),
      m_notify(std::move(notify)), m_power(knobs.gyro) {
    for (auto& state : m_states) {
        // This start value has the sleep bit clear, which agrees with m_asleep being false.
        state.registers[kPowerRegister] = 0x0041;
    }
    // Power module service data
    AddServiceBlocks(m_modules);
}

// The speed follows the first module, or 9600 on an empty bus, until the speed change puts 19200
// in its place. Receive compares the tool's speed with this value.
std::uint32_t QvEngine::LineBaud() const {
    const std::uint32_t base = m_modules.empty() ? kSlowBaud : m_modules.front().baudRate;
    return m_fast ? kFastBaud : base;
}

bool QvEngine::HexDigit(char c) const {
    return HexDigitValue(c) >= 0;
}

void QvEngine::Emit(const std::string& text) {
    for (char c : text) {
        Emit(c);
    }
}

// Only the echo is lost to the fault: the callers go on to use the character as received.
void QvEngine::Echo(char c) {
    if (m_faults.dropEchoes > 0) {
        --m_faults.dropEchoes;
        m_notify(std::string("fault no-echo: echo of '") + c + "' dropped, " +
                 std::to_string(m_faults.dropEchoes) + " to go");
        return;
    }
    Emit(c);
}

bool QvEngine::TransferByte(char c) {
    if (m_faults.linkLost) {
        return false;
    }
    // The limit counts bytes that got through. With linkLostAfter at 10, ten bytes pass and the
    // eleventh fires the fault; a negative value means not armed. From then on linkLost stops each
    // further byte at the top.
    if (m_transferActive && m_faults.linkLostAfter >= 0 &&
        m_transferBytes >= m_faults.linkLostAfter) {
        m_notify("fault link-lost: link lost after " + std::to_string(m_transferBytes) +
                 " bytes of the transfer");
        m_faults.linkLostAfter = -1;
        m_faults.linkLost = true;
        return false;
    }
    ++m_transferBytes;
    Emit(c);
    return true;
}

// The high byte of the module's number as two hex digits, so module 0x0100 gives "01".
std::string QvEngine::TwoCharacters() const {
    return Format("%02X", static_cast<unsigned>(m_modules[m_talking].id >> 8));
}

// Only switches off and sets the time of return; PowerUpIfDue does the rest of the reset. The
// phase and the transfer end at once, so that no half-received command is resumed.
void QvEngine::PowerCycle(Clock::time_point now, const std::string& why) {
    m_notify(why);
    m_poweredOff = true;
    m_powerOnAt = now + std::chrono::milliseconds(m_knobs.powerOffTimeMs);
    m_phase = Phase::kCommand;
    m_transferActive = false;
    m_remoteDisplay.PowerOff();
}

void QvEngine::LogOff() {
    m_loggedOn = false;
    m_talking = 0;
    for (auto& state : m_states) {
        state.programMode = false;
    }
}

// No timer runs: the return of power takes effect at the first Receive or Status after
// m_powerOnAt. Line speed, log-on, program mode, register address and busy state start afresh,
// while the modules' blocks are left as they are.
void QvEngine::PowerUpIfDue(Clock::time_point now) {
    if (!m_poweredOff || now < m_powerOnAt) {
        return;
    }
    m_poweredOff = false;
    m_asleep = false;
    m_fast = false;
    LogOff();
    m_address = 0;
    m_busyPolls = 0;
    m_busyUntil = {};
    m_phase = Phase::kCommand;
    // Armed beforehand, the stall moves to the active counter only now, and once, so the next
    // power-up is a normal one.
    if (m_qvFaults.stallAfterPowerUp >= 0) {
        m_qvFaults.stallReadyPolls = m_qvFaults.stallAfterPowerUp;
        m_qvFaults.stallAfterPowerUp = -1;
        m_notify("fault stall-on-power-up: the system is back and stalls after " +
                 std::to_string(m_qvFaults.stallReadyPolls) + " polls");
    }
}

void QvEngine::WakeIfAsked() {
    // While the power is off the request stays set, and it is dealt with after the system has come
    // back.
    if (!m_qvFaults.wake || m_poweredOff) {
        return;
    }
    m_qvFaults.wake = false;
    if (!m_asleep) {
        m_notify("fault wake: the system was awake already");
        return;
    }
    // Awake, the system clears its sleep bit, so that the next sleep and power cycle work.
    m_asleep = false;
    for (auto& state : m_states) {
        // Clears that one bit and keeps the others: 0x0241 becomes 0x0041.
        state.registers[kPowerRegister] &= static_cast<std::uint16_t>(~kSleepBit);
    }
    m_notify("fault wake: the system woke up");
}

void QvEngine::Receive(std::uint8_t byte, Clock::time_point now, std::uint32_t toolBaud,
                       std::vector<std::uint8_t>& out) {
    m_out = &out;
    // Power-up and wake go before the tests below, so that the first byte after the off time
    // already finds the system on.
    PowerUpIfDue(now);
    WakeIfAsked();
    // Tested before this byte is reported as heard; the other way round, a late byte would renew
    // the log-on that had already run out.
    if (m_logOnWatch.Lapsed(m_loggedOn, now)) {
        m_notify("log-on time-out: nothing heard, the system is logged off");
        LogOff();
    }
    // An empty bus has to stop here, since the code below indexes the first module and its state.
    if (m_poweredOff || m_modules.empty() || m_faults.Silences(now, m_notify)) {
        return;
    }
    // A speed of 0 skips the comparison. A garbled byte returns before the log-on watch hears it,
    // so it does not prolong the log-on.
    if (toolBaud != 0 && toolBaud != LineBaud()) {
        return; // garbled at the wrong speed
    }
    // Keeps seven bits: 0xCD is taken as 0x4D, 'M'.
    const char c = static_cast<char>(byte & 0x7F);
    // The QV remote: its display takes its characters, a write into the area its digits.
    if (m_remoteDisplay.Takes(c, out)) {
        return;
    }
    m_logOnWatch.Heard(now);
    if (m_remoteArea.Takes(c, TalkingState().programMode, out)) {
        return;
    }
    if (m_fast) {
        m_recent.push_back(c);
        // A sliding window of the last five characters, as long as the sequence it is compared
        // with. The first four characters of the sequence still run through the code below; only
        // the final Q is swallowed, and no answer is sent.
        if (m_recent.size() > 5) {
            m_recent.erase(0, m_recent.size() - 5);
        }
        if (m_recent == "\n\rQQQ") {
            m_fast = false;
            m_recent.clear();
            m_phase = Phase::kCommand;
            return;
        }
    }
    // Power module 0x0100
    if (PowerModuleTakes(c, now)) {
        return;
    }
    // Power module service data
    if (ServiceTakes(c)) {
        return;
    }
    switch (m_phase) {
    case Phase::kCommand:
        Command(c, now);
        break;
    case Phase::kArgument:
        Argument(c, now);
        break;
    case Phase::kWriteData:
        WriteData(c, now);
        break;
    case Phase::kRegisterEntry:
        RegisterEntry(c, now);
        break;
    case Phase::kDiscard:
        // After a refused write the tool may still send its data, so digits and blanks are
        // swallowed. The first other character ends this and is carried out as a command itself.
        if (!HexDigit(c) && c != ' ') {
            m_phase = Phase::kCommand;
            Command(c, now);
        }
        break;
    }
}

void QvEngine::Poll(Clock::time_point now, char reply) {
    // A reply of 0 means that the state decides. The faults are asked first, and a poll they
    // answer does not use up m_busyPolls. Module 0x0100 answers "?01" when ready and "!01" when
    // busy.
    if (reply == 0) {
        bool busy = false;
        if (m_qvFaults.Stalls()) {
            m_notify("fault stall-on-power-up: answered busy (stalled)");
            busy = true;
        } else if (m_faults.busyForever) {
            m_notify("fault busy: answered busy (for ever)");
            busy = true;
        } else if (m_faults.busyProgramForever && TalkingState().programMode) {
            m_notify("fault busy-program: answered busy in program mode (for ever)");
            busy = true;
        } else if (m_faults.busyPolls > 0) {
            --m_faults.busyPolls;
            m_notify("fault busy: answered busy, " + std::to_string(m_faults.busyPolls) + " to go");
            busy = true;
        } else if (m_busyPolls > 0) {
            --m_busyPolls;
            busy = true;
        } else if (now < m_busyUntil) {
            busy = true;
        }
        reply = busy ? '!' : '?';
    }
    Emit(reply);
    Emit(TwoCharacters());
}

void QvEngine::Command(char c, Clock::time_point now) {
    // These keys work on the register address and must keep it; any other character sets it back
    // to 0, so the next address starts clean.
    const bool monitorKey = HexDigit(c) || c == ' ' || c == 'L' || c == '=';
    if (!monitorKey) {
        m_address = 0;
    }
    // Logged off, a module answers only the poll, the log-on and the two queries.
    if (!m_loggedOn && c != '.' && c != 'I' && c != 'm' && c != 'j' && c != 'Z') {
        return;
    }
    // The hand-held programmer link: '?', '~' and the digit after '~' are no QV commands.
    if (std::string reply; m_programmer.Receive(c, m_modules.front(), reply)) {
        Emit(reply);
        return;
    }
    if (HexDigit(c)) {
        // Each digit shifts the address left by four bits and the 8-bit type drops the oldest one.
        // Typing 0 then D gives 0x0D; 1, 2, 3 gives 0x01, 0x12, 0x23. Every digit is answered with
        // the register it now points to, as in "0D=0041".
        m_address = static_cast<std::uint8_t>((m_address << 4) | HexDigitValue(c));
        Emit(Format("%02X=%04X", m_address, TalkingState().registers[m_address]));
        return;
    }
    switch (c) {
    case '.':
        Poll(now, m_loggedOn ? 0 : '#');
        return;
    case 'm':
        Emit(m_asleep ? "SLEP." : "DRVE.");
        return;
    case 'j':
        // The change itself gets no answer, and the new speed counts from the next byte. The
        // history is emptied so that older characters cannot complete the return sequence. A
        // system already fast, or not capable, answers as to a poll.
        if (m_knobs.fastCapable && !m_fast) {
            m_fast = true;
            m_recent.clear();
            return;
        }
        Poll(now, 0);
        return;
    case ' ':
        Emit("\r\n");
        return;
    case 'L': {
        const std::string line =
            Format("%02XL  %04X", m_address, TalkingState().registers[m_address]);
        Emit(line + "\r\n" + line);
        return;
    }
    case '=':
        m_phase = Phase::kRegisterEntry;
        m_digits.clear();
        return;
    case 'Z':
        m_phase = Phase::kCommand;
        return;
    case 'I':
        Echo(c);
        // Only a fresh log-on goes to the master; repeated while logged on, the command reports
        // the module addressed at the time.
        if (!m_loggedOn) {
            m_talking = 0;
        }
        m_loggedOn = true;
        Emit(Format("\r\nID=%04X DFVN=%02X\r\n", Talking().id, Talking().version));
        return;
    case 'O':
        Echo(c);
        Emit('@');
        LogOff();
        return;
    case 'G':
        Echo(c);
        // Addresses the master again but leaves the log-on and each module's program mode alone,
        // unlike the log-off.
        m_talking = 0;
        Emit('@');
        return;
    case 'R':
    case 'N':
        Echo(c);
        Emit('@');
        return;
    case 'P':
    case 'S':
        Echo(c);
        // Applies to the addressed module alone. Only the echo is sent; the polls that follow tell
        // the tool when the change is done, after busyCount busy answers.
        TalkingState().programMode = c == 'P';
        m_busyPolls = m_knobs.busyCount;
        if (c == 'P' && m_faults.busyProgramPolls > 0) {
            // Added to the ordinary busy counter and then cleared, so the extra polls apply to one
            // entry into program mode.
            m_faults.busyPolls += m_faults.busyProgramPolls;
            m_faults.busyProgramPolls = 0;
            m_notify("fault busy-program: program mode entered, the next " +
                     std::to_string(m_faults.busyPolls) + " polls answered busy");
        }
        return;
    case 'X':
        Erase(now);
        return;
    case 'M':
    case 'U':
    case '@':
    case 'V':
    case 'Y':
        Echo(c);
        m_pending = c;
        // Four digits are a module number or a block with its sub-block; two digits are a block
        // alone.
        m_digitsWanted = c == 'M' || c == 'V' || c == 'Y' ? 4 : 2;
        m_digits.clear();
        m_phase = Phase::kArgument;
        return;
    default:
        return; // not a command: ignored
    }
}

void QvEngine::Argument(char c, Clock::time_point now) {
    // The QV remote: a block of the master's configuration area has a one-digit number.
    if (m_talking == 0 && m_digits.empty() && m_remoteArea.Starts(m_pending, c, *m_out)) {
        m_phase = Phase::kCommand;
        return;
    }
    if (!HexDigit(c)) {
        m_phase = Phase::kCommand; // a half-received command is dropped
        Command(c, now);
        return;
    }
    Echo(c);
    m_digits.push_back(c);
    if (m_digits.size() == m_digitsWanted) {
        // Must be set before the command runs, because StartWrite moves on to the write or discard
        // phase and this line would undo that.
        m_phase = Phase::kCommand;
        CommandComplete(now);
    }
}

void QvEngine::CommandComplete(Clock::time_point) {
    // Argument lets only hex digits in, two or four of them, so the conversion cannot fail and the
    // value fits 16 bits.
    const auto value = static_cast<std::uint16_t>(std::stoul(m_digits, nullptr, 16));
    switch (m_pending) {
    case 'M':
        // Without a match nothing is sent and the module addressed before stays addressed.
        for (std::size_t i = 0; i < m_modules.size(); ++i) {
            if (m_modules[i].id == value) {
                m_talking = i;
                Emit('@');
            }
        }
        return; // a module not on the bus does not answer
    case 'U':
        ReadBlock(value, -1);
        return;
    case 'V':
        // The high byte is the block and the low byte the sub-block: 0A01 reads sub-block 1 of
        // block 0x0A. The two-digit forms pass -1, which stands for the block's first sub-block.
        ReadBlock(static_cast<std::uint16_t>(value >> 8), value & 0xFF);
        return;
    case '@':
        StartWrite(value, -1);
        return;
    case 'Y':
        StartWrite(static_cast<std::uint16_t>(value >> 8), value & 0xFF);
        return;
    default:
        return;
    }
}

void QvEngine::ReadBlock(std::uint16_t number, int subBlock) {
    SimBlock* block = Talking().FindBlock(number);
    const auto sub = static_cast<std::uint16_t>(
        block == nullptr ? 0 : (subBlock < 0 ? block->firstSubBlock : subBlock));
    if (block == nullptr || block->frames.count(sub) == 0) {
        Emit("-*");
        return;
    }
    Emit('+');
    // A copy, so that the faults below spoil what is sent and not what is stored.
    std::vector<std::uint8_t> frame = block->frames.at(sub);
    if (m_qvFaults.SpoilsChecksum(Talking().id, number) && !frame.empty()) {
        frame.back() = static_cast<std::uint8_t>(frame.back() ^ 0x01);
        m_notify("fault bad-checksum: block " + std::to_string(number) + " sent with a wrong " +
                 "checksum");
    }
    std::string text;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (i > 0 && i % 2 == 0) {
            // Two bytes make a word, with a blank between words and a new line after each 16
            // bytes. The bytes 01 02 03 go out as "0102 03", between the leading '+' and the
            // closing '*'.
            text += i % 16 == 0 ? "\r\n" : " ";
        }
        text += Format("%02X", frame[i]);
    }
    if (m_qvFaults.corruptNextRead && !text.empty()) {
        m_qvFaults.corruptNextRead = false;
        // Searching from the middle skips a blank or line end; a digit is always found because the
        // text ends in one. In "0102 03" the search starts at index 3 and turns the 2 into 0.
        const std::size_t digit = text.find_first_of("0123456789ABCDEF", text.size() / 2);
        text[digit] = text[digit] == '0' ? '1' : '0';
        m_notify("fault corrupt-read: one digit of block " + std::to_string(number) + " changed");
    }
    text += '*';
    // The link-lost limit applies only while a transfer is active, and the count starts anew for
    // each one. The '+' has gone out before and is not counted; the '*' is.
    m_transferActive = true;
    m_transferBytes = 0;
    for (char c : text) {
        if (!TransferByte(c)) {
            break;
        }
    }
    m_transferActive = false;
}

void QvEngine::StartWrite(std::uint16_t number, int subBlock) {
    SimBlock* block = Talking().FindBlock(number);
    const auto sub = static_cast<std::uint16_t>(
        block == nullptr ? 0 : (subBlock < 0 ? block->firstSubBlock : subBlock));
    // Only a sub-block that already has a frame can be written, since the stored frame is needed
    // later for the expected size.
    if (block == nullptr || block->frames.count(sub) == 0) {
        Emit('-');
        m_phase = Phase::kDiscard;
        return;
    }
    Emit('+');
    // Points into the module's own block, so the block list must not change until FinishWrite or a
    // power loss clears the pointer.
    m_writeBlock = block;
    m_writeSub = sub;
    m_written.clear();
    m_digits.clear();
    m_transferActive = true;
    m_transferBytes = 0;
    m_phase = Phase::kWriteData;
}

void QvEngine::WriteData(char c, Clock::time_point now) {
    // A blank ends the write too: the blanks between words are sent by this side, not by the tool.
    if (!HexDigit(c)) {
        m_transferActive = false;
        m_phase = Phase::kCommand; // an unfinished write stores nothing
        Command(c, now);
        return;
    }
    if (m_faults.linkLost) {
        return;
    }
    if (m_faults.linkLostAfter >= 0 && m_transferBytes >= m_faults.linkLostAfter) {
        // The character that hits the limit is neither echoed nor collected. Normal characters are
        // counted here and sent through Echo instead, so that the no-echo fault covers them.
        TransferByte(c); // fires the fault
        return;
    }
    ++m_transferBytes;
    Echo(c);
    m_digits.push_back(c);
    if (m_digits.size() < 2) {
        return;
    }
    m_written.push_back(static_cast<std::uint8_t>(std::stoul(m_digits, nullptr, 16)));
    m_digits.clear();
    // Counts whole bytes, not digits: with 4 the power goes after the eighth digit. The bytes are
    // still only in m_written, so the stored frame is unchanged.
    if (m_faults.powerLossAfter >= 0 &&
        static_cast<int>(m_written.size()) >= m_faults.powerLossAfter) {
        m_faults.powerLossAfter = -1;
        m_writeBlock = nullptr;
        PowerCycle(now, "fault power-loss: power lost after " + std::to_string(m_written.size()) +
                            " bytes of the write; nothing stored");
        return;
    }
    // With transfer framing the size is worked out again after every byte from what has arrived so
    // far; otherwise the new frame must be as long as the stored one.
    const std::size_t stored = m_writeBlock->frames.at(m_writeSub).size();
    const std::size_t expected =
        m_writeBlock->hasTransferFraming
            ? WrittenFrameSize(m_writeBlock->transferFraming, m_written, stored)
            : stored;
    if (m_written.size() >= expected) {
        FinishWrite();
    } else if (m_written.size() % 2 == 0) {
        // Sent after every second byte except the last, where the verdict takes its place. A frame
        // of four bytes gets a blank after the second and '@' or '-' after the fourth.
        Emit(' ');
    }
}

void QvEngine::FinishWrite() {
    m_phase = Phase::kCommand;
    m_transferActive = false;
    // The reference is taken before the pointer is cleared, so the block stays usable below while
    // no write is pending any more.
    SimBlock& block = *m_writeBlock;
    m_writeBlock = nullptr;
    // Power module service data
    if (IsServiceBlock(Talking(), block)) {
        Emit(m_service.Store(block, m_written, TalkingState().programMode) ? '@' : '-');
        return;
    }
    if (m_faults.refuseWrite) {
        m_notify("fault refuse-write: write of block " + std::to_string(block.block) + " refused");
        Emit('-');
        return;
    }
    // Both rules guard the memory: the module must be in program mode, and a framed block must
    // carry a matching checksum. A block without framing is taken without one.
    if (!TalkingState().programMode ||
        (block.hasTransferFraming &&
         !ChecksumMatches(block.transferFraming, m_written, block.TransferSeed(m_writeSub)))) {
        Emit('-');
        return;
    }
    if (m_faults.storeOther) {
        m_faults.storeOther = false;
        // Skips the header so that the changed byte lies behind it. The checksum is then renewed,
        // which keeps the frame valid, so a later reading shows the difference only in its
        // content.
        const std::size_t at = block.hasTransferFraming ? block.transferFraming.HeaderSize() : 0;
        if (at < m_written.size()) {
            m_written[at] = static_cast<std::uint8_t>(m_written[at] ^ 0x01);
            if (block.hasTransferFraming) {
                RefreshChecksum(block.transferFraming, m_written, block.TransferSeed(m_writeSub));
            }
        }
        m_notify("fault store-other: block " + std::to_string(block.block) +
                 " stored other than written");
    }
    block.frames[m_writeSub] = m_written;
    Emit('@');
}

// Needs program mode and touches the addressed module alone. Success is answered by the echo only;
// the tool learns the end from its polls, which stay busy for busyCount answers and until
// eraseTimeMs has passed.
void QvEngine::Erase(Clock::time_point now) {
    if (!TalkingState().programMode) {
        Emit('-');
        return;
    }
    if (m_faults.refuseErase.count(Talking().id) != 0) {
        m_notify(Format("fault refuse-erase: module 0x%04X refused to erase", Talking().id));
        Emit('-');
        return;
    }
    Echo('X');
    for (auto& block : Talking().blocks) {
        block.EraseEvents();
    }
    ++Talking().eraseCount;
    m_busyUntil = now + std::chrono::milliseconds(m_knobs.eraseTimeMs);
    m_busyPolls = m_knobs.busyCount;
}

void QvEngine::RegisterEntry(char c, Clock::time_point now) {
    // An entry is four digits closed by '=', and the digits are not echoed. After "=0241" a
    // further '=' stores 0x0241. Anything else drops the entry and runs as a command, so '=' after
    // two digits begins a new entry.
    if (HexDigit(c) && m_digits.size() < 4) {
        m_digits.push_back(c);
        return;
    }
    if (c == '=' && m_digits.size() == 4) {
        m_phase = Phase::kCommand;
        StoreRegister(static_cast<std::uint16_t>(std::stoul(m_digits, nullptr, 16)), now);
        return;
    }
    m_phase = Phase::kCommand;
    Command(c, now);
}

void QvEngine::StoreRegister(std::uint16_t value, Clock::time_point now) {
    TalkingState().registers[m_address] = value;
    if (m_address == kPowerRegister) {
        // Restarting takes two writes: 0x0241 puts the system to sleep, then 0x0041 with the bit
        // clear starts the power cycle, which sends no answer. Clearing the bit while awake is a
        // plain store.
        if ((value & kSleepBit) != 0) {
            m_asleep = true;
        } else if (m_asleep) {
            PowerCycle(now, "power cycle: the system restarts");
            return;
        }
    }
    Emit(Format("%02XL  %04X", m_address, value));
}

std::string QvEngine::Status(Clock::time_point now) {
    // Brings the state up to date first, as Receive does, because time-outs and the return of
    // power are noticed only when someone asks.
    PowerUpIfDue(now);
    WakeIfAsked();
    if (m_logOnWatch.Lapsed(m_loggedOn, now)) {
        LogOff();
    }
    std::string text;
    text += std::string("system qv, ") +
            (m_poweredOff ? "powered off"
             : m_loggedOn ? "logged on"
                          : "logged off") +
            (m_asleep ? ", asleep" : ", awake") + ", line " + std::to_string(LineBaud()) +
            " baud\n";
    text += Format("addressed 0x%04X, register address 0x%02X\n", Talking().id, m_address);
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        text += Format("module 0x%04X version %u", m_modules[i].id, m_modules[i].version) +
                (m_states[i].programMode ? ", program mode" : "") + ", erased " +
                std::to_string(m_modules[i].eraseCount) + " times\n";
    }
    // Power module 0x0100
    for (const auto& module : m_modules) {
        if (module.id == QvPowerModule::kId) {
            text += m_power.Status();
            // Power module service data
            text += m_service.Status();
        }
    }
    return text;
}

// --- Power module 0x0100

bool QvEngine::PowerModuleTakes(char c, Clock::time_point now) {
    // Handled before the character, since it moves the address back to the master, and that
    // decides whether the power module counts as addressed below.
    if (m_power.Expired(now)) {
        m_talking = 0;
        Emit('@');
    }
    const bool addressed =
        m_loggedOn && m_phase == Phase::kCommand && Talking().id == QvPowerModule::kId;
    const QvPowerModule::Reply reply = m_power.Receive(c, addressed, now);
    if (reply.toMaster) {
        m_talking = 0;
        Emit('@');
    }
    if (reply.taken) {
        m_address = 0;
    }
    // Echoes and answer are sent even when the character was not taken; it then goes on to the
    // service data and the phases.
    for (const char echoed : reply.echoed) {
        Echo(echoed);
    }
    Emit(reply.answer);
    return reply.taken;
}

// The way for an expiry to be answered when no byte arrives. While the power is off nothing is
// sent, though the expiry is still asked for.
void QvEngine::Due(Clock::time_point now, std::vector<std::uint8_t>& out) {
    m_out = &out;
    if (m_power.Expired(now) && !m_poweredOff) {
        m_talking = 0;
        Emit('@');
    }
}

bool QvEngine::Console(const std::vector<std::string>& words, const std::string& line,
                       std::string& answer) {
    // The hand-held programmer link.
    if (words.size() == 1 && words[0] == "tpn") {
        answer = m_programmer.Status();
        return true;
    }
    // The QV remote: "remote" shows the configuration area and the display's type code.
    if (words.size() == 1 && words[0] == "remote") {
        answer = m_remoteArea.Status() + m_remoteDisplay.Status();
        return true;
    }
    // The chair switched off and on: whatever the tool left is gone, the memory stays.
    if (words.size() == 1 && words[0] == kPowerCycleCommand) {
        // The console passes no time, so the clock is read here; the system returns after
        // powerOffTimeMs.
        PowerCycle(Clock::now(), "power-cycle: the system is switched off and on");
        answer = "power cycled\n";
        return true;
    }
    // Whatever is not matched above goes to the power module, which decides whether the command is
    // known.
    return m_power.Console(words, line, answer);
}

HelpLines QvEngine::Commands() {
    return kQvCommands;
}

std::vector<HelpLine> QvEngine::Faults() {
    return FaultHelp(kCommonFaults, QvFaultHelp());
}

SimEngine::OwnFault QvEngine::ArmOwnFault(const std::string& spec, std::string& error) {
    return ArmQvFault(spec, m_qvFaults, error);
}

// --- Power module service data

bool QvEngine::ServiceTakes(char c) {
    // Worked out anew, because the power module's turn just before may have moved the address to
    // the master.
    const bool addressed =
        m_loggedOn && m_phase == Phase::kCommand && Talking().id == QvPowerModule::kId;
    // The same m_service later judges the finished block in FinishWrite, so what it learns here
    // and the write belong together.
    const QvServiceWrite::Reply reply =
        m_service.Receive(c, addressed, TalkingState().programMode, m_busyPolls);
    for (const char echoed : reply.echoed) {
        Echo(echoed);
    }
    Emit(reply.answer);
    return reply.taken;
}

} // namespace kvt_sim
