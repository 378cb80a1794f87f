/*
 * Plays the power module's service data: two blocks added at start, the S1, S2, S3 exchange around
 * writing them, and the console's poke. Receive looks for an 'S' followed by a digit and hands the
 * digit to ServiceCommand, which opens, closes or reports on a service write. While one is open,
 * Store takes blocks whose words sum to 0xFFFF and counts them; after the close, Result turns
 * those counts into the answer. Poke changes stored bytes without that exchange and renews a
 * service block's checksum.
 */
#include "QvServiceBlocks.h"

#include "QvPowerModule.h"

#include <cstdio>
#include <cstdlib>

namespace kvt_sim {

namespace {

constexpr std::uint16_t kScheduleBlock = 0x0E;
constexpr std::uint16_t kCountersBlock = 0x0F;

// Format 1, Drive Time, 15 June 2024, hidden word 0x1234, due at 500 h, 100 h since the service,
// 400 h to go, a spare byte and the checksum.
std::vector<std::uint8_t> ScheduleAtStart() {
    // Numbers are stored high byte first and times in seconds: 01 F4 is 500, 00 05 7E 40 is 360000
    // s (100 h) and 00 15 F9 00 is 1440000 s (400 h).
    return {0x01, 0x01, 0x0F, 0x06, 0x18, 0x12, 0x34, 0x01, 0xF4, 0x00,
            0x05, 0x7E, 0x40, 0x00, 0x15, 0xF9, 0x00, 0x00, 0x54, 0x6E};
}

// Format 1; battery 10, 20, 30 and 40 h; high load 2 h; charge 50 h; 3 overcharges in 0.5 h;
// on 200 h in 150 power cycles; driven 100 h; 140 times on, 139 off; 1234 drive cycles; a spare
// byte and the checksum.
std::vector<std::uint8_t> CountersAtStart() {
    const std::uint32_t counters[] = {36000, 72000,  108000, 144000, 7200, 180000, 3,
                                      1800,  720000, 150,    360000, 140,  139,    1234};
    std::vector<std::uint8_t> bytes = {0x01};
    for (const std::uint32_t counter : counters) {
        // The most significant byte goes first, so 36000 is stored as 00 00 8C A0.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(counter >> shift));
        }
    }
    // The format byte and 14 counters make 57 bytes; the spare one makes the count even, so the
    // checksum falls on a whole word. The checksum is a constant that fits these counters only:
    // changing one above means working it out anew.
    bytes.push_back(0x00);
    bytes.push_back(0x1C);
    bytes.push_back(0x23);
    return bytes;
}

SimBlock ServiceBlock(std::uint16_t number, const char* name, std::vector<std::uint8_t> bytes) {
    SimBlock block;
    block.name = name;
    block.block = number;
    // The size is read before the move below empties the vector.
    block.length = static_cast<std::uint16_t>(bytes.size());
    block.frames[0] = std::move(bytes);
    return block;
}

// Adds big-endian words modulo 65536. An odd last byte is left out, which is why
// ServiceChecksumMatches refuses odd lengths itself.
std::uint16_t WordSum(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        sum = static_cast<std::uint16_t>(sum + (bytes[i] << 8) + bytes[i + 1]);
    }
    return sum;
}

// Checking the digits first keeps out the signs, blanks and "0x" that strtoul would accept, and
// eight digits at most keep the number within 32 bits. A number above the limit is still written
// to value, so use it only on true.
bool ParseHexWord(const std::string& text, std::uint32_t limit, std::uint32_t& value) {
    if (text.empty() || text.size() > 8 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    value = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return value <= limit;
}

// The digits may be grouped freely as long as each word holds whole bytes: "1234" and "12 34" give
// the same two. On false, bytes may already hold those parsed before the bad word.
bool ParseHexBytes(const std::vector<std::string>& words, std::size_t from,
                   std::vector<std::uint8_t>& bytes) {
    for (std::size_t w = from; w < words.size(); ++w) {
        const std::string& word = words[w];
        if (word.size() % 2 != 0) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); i += 2) {
            std::uint32_t byte = 0;
            if (!ParseHexWord(word.substr(i, 2), 0xFF, byte)) {
                return false;
            }
            bytes.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    return !bytes.empty();
}

} // namespace

void AddServiceBlocks(std::vector<SimModule>& modules) {
    for (SimModule& module : modules) {
        // The schedule block stands for both: where it is present neither is added, so a second
        // call changes nothing.
        if (module.id == QvPowerModule::kId && module.FindBlock(kScheduleBlock) == nullptr) {
            module.blocks.push_back(
                ServiceBlock(kScheduleBlock, "service schedule", ScheduleAtStart()));
            module.blocks.push_back(
                ServiceBlock(kCountersBlock, "service counters", CountersAtStart()));
        }
    }
}

bool IsServiceBlock(const SimModule& module, const SimBlock& block) {
    return module.id == QvPowerModule::kId &&
           (block.block == kScheduleBlock || block.block == kCountersBlock);
}

bool ServiceChecksumMatches(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes.size() % 2 == 0 && WordSum(bytes) == 0xFFFF;
}

void RefreshServiceChecksum(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2) {
        return;
    }
    // The old checksum must be zeroed first, or it would count in the new one. For the schedule at
    // start the other words sum to 0xAB91, and 0xFFFF less that gives 0x546E.
    bytes[bytes.size() - 2] = 0;
    bytes[bytes.size() - 1] = 0;
    const auto checksum = static_cast<std::uint16_t>(0xFFFF - WordSum(bytes));
    bytes[bytes.size() - 2] = static_cast<std::uint8_t>(checksum >> 8);
    bytes[bytes.size() - 1] = static_cast<std::uint8_t>(checksum);
}

QvServiceWrite::Reply QvServiceWrite::Receive(char c, bool addressed, bool& programMode,
                                              int& busyPolls) {
    Reply reply;
    if (m_afterS) {
        // The wait lasts for one character only. Anything but 1 to 3 falls through to the test
        // below, where a second 'S' can start a new wait.
        m_afterS = false;
        if (c >= '1' && c <= '3') {
            programMode = m_programModeBeforeS;
            busyPolls = m_busyPollsBeforeS;
            reply.taken = true;
            // An accepted '1' or '2' goes out as the echo. The refusal "!" and every reply to '3'
            // go out as an answer, even when the result happens to be the character '3'.
            const std::string answer = ServiceCommand(c);
            (c == '3' || answer != std::string(1, c) ? reply.answer : reply.echoed) = answer;
            return reply;
        }
    }
    if (c == 'S' && addressed) {
        // The engine echoes it and leaves program mode; a digit may yet make it ours.
        m_afterS = true;
        // Saved while still unchanged, so this must run before the caller acts on the 'S'. taken
        // stays false here, which leaves the 'S' itself to the caller.
        m_programModeBeforeS = programMode;
        m_busyPollsBeforeS = busyPolls;
    }
    return reply;
}

std::string QvServiceWrite::ServiceCommand(char digit) {
    switch (digit) {
    case '1':
        // Fires once, and leaves the state and counts of an earlier service write as they were.
        if (m_qvFaults.serviceNotReady) {
            m_qvFaults.serviceNotReady = false;
            m_notify("fault service-not-ready: the service write was refused");
            return "!";
        }
        m_open = true;
        m_closed = false;
        m_stored = 0;
        m_refused = 0;
        return "1";
    case '2':
        // A close with nothing open still answers "2" but leaves m_closed false, so the next S3
        // gets '&'. A second S2 in a row does the same to a write already closed.
        m_closed = m_open;
        m_open = false;
        m_pollsBeforeResult = kPollsBeforeResult;
        return "2";
    default:
        return std::string(1, Result());
    }
}

// The order of the tests matters: the busy fault uses up no poll, and the fail fault waits until
// the polls are spent. After a good write S3 gets '?', '?' and then '3', and goes on getting '3'
// until another S1 or S2.
char QvServiceWrite::Result() {
    if (m_qvFaults.serviceBusy) {
        m_notify("fault service-busy: the result was answered '?'");
        return '?';
    }
    if (!m_closed) {
        return '&';
    }
    if (m_pollsBeforeResult > 0) {
        --m_pollsBeforeResult;
        return '?';
    }
    if (m_qvFaults.serviceFail) {
        m_qvFaults.serviceFail = false;
        m_notify("fault service-fail: the service write was answered '&'");
        return '&';
    }
    // One refused block spoils the whole service write, and so does closing it with nothing
    // stored.
    return m_stored > 0 && m_refused == 0 ? '3' : '&';
}

bool QvServiceWrite::Store(SimBlock& block, const std::vector<std::uint8_t>& written,
                           bool programMode) {
    bool stored = false;
    if (m_faults.refuseWrite) {
        m_notify("fault refuse-write: write of block " + std::to_string(block.block) + " refused");
    } else if (programMode && m_open && ServiceChecksumMatches(written)) {
        block.frames[block.firstSubBlock] = written;
        stored = true;
    }
    // Only blocks that arrive while the write is open are counted, so a refusal outside it cannot
    // change the result of a closed one.
    if (m_open) {
        ++(stored ? m_stored : m_refused);
    }
    return stored;
}

std::string QvServiceWrite::Status() const {
    std::string text = "service write ";
    text += m_open ? "open" : m_closed ? "closed" : "none";
    return text + ", " + std::to_string(m_stored) + " block(s) stored, " +
           std::to_string(m_refused) + " refused\n";
}

// True means the line was a poke, not that it worked: a usage error or an unknown module or block
// also returns true, with the reason in answer.
bool Poke(std::vector<SimModule>& modules, const std::vector<std::string>& words,
          std::string& answer) {
    if (words.empty() || words[0] != "poke") {
        return false;
    }
    const char* usage = "usage: poke MODULE BLOCK OFFSET BYTES (hexadecimal numbers and bytes)\n";
    std::uint32_t id = 0;
    std::uint32_t number = 0;
    std::uint32_t offset = 0;
    std::vector<std::uint8_t> bytes;
    if (words.size() < 5 || !ParseHexWord(words[1], 0xFFFF, id) ||
        !ParseHexWord(words[2], 0xFFFF, number) || !ParseHexWord(words[3], 0xFFFF, offset) ||
        !ParseHexBytes(words, 4, bytes)) {
        answer = usage;
        return true;
    }
    for (SimModule& module : modules) {
        if (module.id != id) {
            continue;
        }
        SimBlock* block = module.FindBlock(static_cast<std::uint16_t>(number));
        if (block == nullptr || block->frames.empty()) {
            answer = "no block " + words[2] + " in module " + words[1] + "\n";
            return true;
        }
        std::vector<std::uint8_t>& data = block->frames.begin()->second;
        // The bytes may end exactly at the block's end: in 20 bytes, two fit at offset 0x12 but
        // not at 0x13. A poke never lengthens a block.
        if (offset + bytes.size() > data.size()) {
            answer = "the block holds " + std::to_string(data.size()) + " bytes\n";
            return true;
        }
        std::copy(bytes.begin(), bytes.end(), data.begin() + offset);
        // Done after the copy so the new bytes count. Bytes poked into a service block's last two
        // places are therefore overwritten by the checksum.
        if (IsServiceBlock(module, *block)) {
            RefreshServiceChecksum(data);
        }
        char text[96];
        std::snprintf(text, sizeof text, "poked %zu byte(s) into block 0x%02X of module 0x%04X\n",
                      bytes.size(), block->block, module.id);
        answer = text;
        return true;
    }
    answer = "no module " + words[1] + " in the system\n";
    return true;
}

} // namespace kvt_sim
