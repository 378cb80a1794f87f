/*
 * Serves reads and writes of the remote's blocks as a state machine fed one character at a time.
 * Starts decides from the first digit whether the command belongs here; a read is answered at
 * once, while a write sets m_phase and goes on through Takes. Written bytes gather in m_written
 * and reach m_fields or m_extra only in FinishWrite, when the whole block is in and accepted. A
 * write that is broken off or refused therefore leaves the stored block as it was.
 */
#include "QvRemoteArea.h"

#include "common/HexWord.h"

#include <cstdio>

namespace kvt_sim {

namespace {

void AreaEmit(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The bytes as hexadecimal text, a blank between two.
std::string AreaHexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += (i == 0 ? "" : " ");
        text += digits;
    }
    return text;
}

// A read's text: a blank after every word, CR LF after every 16 bytes, as the master's own.
std::string AreaReadText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The separator goes in before a word, so none stands before the closing '*'. The 22 bytes
        // of block 7 give eight words, CR LF, then three words.
        if (i > 0 && i % 2 == 0) {
            text += i % 16 == 0 ? "\r\n" : " ";
        }
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text + "*";
}

// Whether the block's big-endian words add up to 0xFFFF, the stored checksum included.
bool WordsSumToAllOnes(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The cast drops the carry, so the sum wraps at 16 bits. The initial fields give 000B +
        // FF00 + 00FF = 000A after the wrap, then + 0064 + FF91 = FFFF.
        sum = static_cast<std::uint16_t>(sum + (bytes[i] << 8) + bytes[i + 1]);
    }
    return sum == 0xFFFF;
}

} // namespace

bool QvRemoteArea::Starts(char command, char digit, std::vector<std::uint8_t>& out) {
    const int block = HexDigitValue(digit);
    // A value below 2 covers the digits 0 and 1 of the master's own blocks as well as a character
    // that is no hexadecimal digit.
    if ((command != 'U' && command != '@') || block < 2) {
        return false;
    }
    out.push_back(static_cast<std::uint8_t>(digit));
    m_phase = Phase::kIdle;
    if (command == 'U') {
        // Only block 7 can be read; block 9 gets "-*" like the others.
        AreaEmit(out, block == kFieldsBlock ? "+ " + AreaReadText(m_fields) : std::string("-*"));
        return true;
    }
    if (block == kFieldsBlock) {
        StartWrite(kFieldsBlock, kFieldsBytes, out);
    } else if (block == kExtraBlock) {
        AreaEmit(out, "+ ");
        m_phase = Phase::kSubBlock;
        m_digits.clear();
    } else {
        // The refusal goes out at once, but the sender may still send its data. Those digits and
        // blanks are swallowed without an echo, so the master does not take them for commands.
        AreaEmit(out, "-");
        m_phase = Phase::kDiscard;
    }
    return true;
}

bool QvRemoteArea::Takes(char c, bool programMode, std::vector<std::uint8_t>& out) {
    if (m_phase == Phase::kIdle) {
        return false;
    }
    // A blank is accepted only while discarding. During a write it ends the command like any other
    // character that is no digit.
    if (HexDigitValue(c) < 0 && !(m_phase == Phase::kDiscard && c == ' ')) {
        // A write broken off stores nothing; the character is the master's again.
        m_phase = Phase::kIdle;
        return false;
    }
    switch (m_phase) {
    case Phase::kDiscard:
        break;
    case Phase::kSubBlock:
        SubBlockDigit(c, out);
        break;
    case Phase::kData:
        DataDigit(c, programMode, out);
        break;
    case Phase::kIdle:
        return false;
    }
    return true;
}

void QvRemoteArea::StartWrite(std::uint16_t block, std::size_t bytes,
                              std::vector<std::uint8_t>& out) {
    AreaEmit(out, "+ ");
    m_block = block;
    m_wanted = bytes;
    // Needed after a sub-block number, whose two digits are still held here and would otherwise
    // count as the first data byte.
    m_digits.clear();
    m_written.clear();
    m_phase = Phase::kData;
}

void QvRemoteArea::SubBlockDigit(char c, std::vector<std::uint8_t>& out) {
    out.push_back(static_cast<std::uint8_t>(c));
    m_digits.push_back(c);
    if (m_digits.size() < 2) {
        return;
    }
    // Takes lets only hexadecimal digits through to this point, so stoul has a valid number to
    // convert.
    if (std::stoul(m_digits, nullptr, 16) == kExtraSubBlock) {
        StartWrite(kExtraBlock, kExtraBytes, out);
    } else {
        AreaEmit(out, "-");
        m_phase = Phase::kDiscard;
    }
}

void QvRemoteArea::DataDigit(char c, bool programMode, std::vector<std::uint8_t>& out) {
    out.push_back(static_cast<std::uint8_t>(c));
    m_digits.push_back(c);
    if (m_digits.size() < 2) {
        return;
    }
    m_written.push_back(static_cast<std::uint8_t>(std::stoul(m_digits, nullptr, 16)));
    m_digits.clear();
    // Tested before the blank is sent, so the last word is followed directly by the verdict. For
    // block 7 that is after 44 digits.
    if (m_written.size() == m_wanted) {
        FinishWrite(programMode, out);
    } else if (m_written.size() % 2 == 0) {
        AreaEmit(out, " ");
    }
}

void QvRemoteArea::FinishWrite(bool programMode, std::vector<std::uint8_t>& out) {
    m_phase = Phase::kIdle;
    // Tested ahead of program mode and checksum, so the fault refuses a valid write too. The flag
    // is not reset here.
    if (m_faults.refuseWrite) {
        m_notify("fault refuse-write: write of remote block " + std::to_string(m_block) +
                 " refused");
        AreaEmit(out, "-");
        return;
    }
    const bool fields = m_block == kFieldsBlock;
    // Only block 7 has to add up to 0xFFFF; block 9 is stored with whatever bytes it is sent.
    if (!programMode || (fields && !WordsSumToAllOnes(m_written))) {
        AreaEmit(out, "-");
        return;
    }
    (fields ? m_fields : m_extra) = m_written;
    AreaEmit(out, "@");
}

std::string QvRemoteArea::Status() const {
    return "remote block 7: " + AreaHexBytes(m_fields) +
           "\nremote block 9 sub-block 4F: " + AreaHexBytes(m_extra) + "\n";
}

} // namespace kvt_sim
