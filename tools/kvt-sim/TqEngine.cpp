/*
 * Gathers the tool's bytes into 8-byte frames, carries out a complete command and answers with a
 * frame of the same shape: start, code, four data bytes, end, check byte. Receive fills the frame,
 * Handle checks it and changes the module, and Reply applies the armed faults and writes to the
 * buffer the caller gave Receive. Erasing and writing need program mode, which the tool must enter
 * first. A restart or a power loss starts a quiet time, in which input is dropped and no heartbeat
 * is due.
 */
#include "TqEngine.h"

#include <algorithm>
#include <cstdio>

namespace kvt_sim {

namespace {

constexpr std::uint8_t kStart = 0x02;
constexpr std::uint8_t kEnd = 0x03;
constexpr std::uint8_t kEnterProgram = 0x00;
constexpr std::uint8_t kLogon = 0x18;
constexpr std::uint8_t kLeaveProgram = 0x58;
constexpr std::uint8_t kErase = 0x59;
constexpr std::uint8_t kVersion = 0xB8;

// The version words the controller reports: 591 for version 3, 593 from version 4 on.
std::uint16_t VersionWord(std::uint16_t version) {
    return version <= 3 ? 591 : 593;
}

// XOR of the code and the four data bytes; the start and end bytes are left out. A log-on with
// zero data is checked by 0x18 itself: 02 18 00 00 00 00 03 18.
std::uint8_t CheckByte(const std::uint8_t* frame) {
    return static_cast<std::uint8_t>(frame[1] ^ frame[2] ^ frame[3] ^ frame[4] ^ frame[5]);
}

constexpr HelpLine kTqFaultHelp[] = {
    {"bad-check-byte", "send the next response with a wrong check byte"},
    {"reject CODE [forever]", "answer the next command (or every one) with CODE (150-152)"},
};

} // namespace

std::vector<HelpLine> TqEngine::Faults() {
    return FaultHelp(kCommonFaults, kTqFaultHelp);
}

SimEngine::OwnFault TqEngine::ArmOwnFault(const std::string& spec, std::string& error) {
    const auto words = FaultWords(spec);
    const std::string name = words.empty() ? "" : words[0];
    if (name == "bad-check-byte") {
        return ArmFlag(words, m_tqFaults.badCheckByte, error);
    }
    if (name == "reject") {
        return ArmReject(words, error) ? OwnFault::kArmed : OwnFault::kRefused;
    }
    // Also the result for an empty spec, whose name is the empty string.
    return OwnFault::kNotOwn;
}

// "reject CODE" answers the next command with the code, "reject CODE forever" every one.
bool TqEngine::ArmReject(const std::vector<std::string>& words, std::string& error) {
    const bool forever = words.size() == 3 && words[2] == "forever";
    if (words.size() > 2 && !forever) {
        error = "reject takes a code and \"forever\" at most";
        return false;
    }
    long code = 0;
    // A missing code is passed on as an empty text. The range 150 to 152 is 0x96 to 0x98, the
    // three refusal codes of this engine, so an armed code is never 0 and 0 can mean "not armed".
    if (!FaultNumber("reject", words.size() > 1 ? words[1] : "", 150, 152, code, error)) {
        return false;
    }
    // Stored only after every check has passed, so a refused spec leaves an earlier reject fault
    // as it was.
    m_tqFaults.rejectCode = static_cast<std::uint8_t>(code);
    m_tqFaults.rejectForever = forever;
    return true;
}

TqEngine::TqEngine(SimModule& module, const SimKnobs& knobs, SimFaults& faults, SimNotify notify)
    : m_module(module), m_knobs(knobs), m_faults(faults), m_notify(std::move(notify)) {}

// No heartbeat falls into a half-received frame, a quiet time or a silence. A toolBaud of 0
// matches whatever speed the line has.
bool TqEngine::HeartbeatDue(Clock::time_point now, std::uint32_t toolBaud) {
    return m_received == 0 && now >= m_quietUntil && !m_faults.Silent(now) &&
           (toolBaud == 0 || toolBaud == LineBaud());
}

bool TqEngine::IsWriteCommand(std::uint8_t command) {
    return m_module.FindByCommand(command, true) != nullptr;
}

void TqEngine::Receive(std::uint8_t byte, Clock::time_point now, std::uint32_t toolBaud,
                       std::vector<std::uint8_t>& out) {
    // Reply writes through this pointer, so it is set anew on each call and must not be used once
    // Receive has returned.
    m_out = &out;
    if (now < m_quietUntil || m_faults.Silences(now, m_notify)) {
        // A frame cut by the silence must not be completed by bytes that arrive after it.
        m_received = 0;
        return;
    }
    if (toolBaud != 0 && toolBaud != LineBaud()) {
        return; // garbled at the wrong speed
    }
    if (m_received == 0 && byte != kStart) {
        return; // the tool's trailing 0xFF bytes and stray bytes
    }
    m_frame[m_received++] = byte;
    // The command is known only from the second byte on, so a limit of 0 or 1 acts as 2. This
    // stands before the full-frame check: even with a limit of 8 the power goes before Handle can
    // store anything.
    if (m_faults.powerLossAfter >= 0 && m_received >= 2 && IsWriteCommand(m_frame[1]) &&
        static_cast<int>(m_received) >= std::max(m_faults.powerLossAfter, 2)) {
        m_faults.powerLossAfter = -1;
        m_received = 0;
        m_programMode = false;
        m_quietUntil = now + std::chrono::milliseconds(m_knobs.powerOffTimeMs);
        m_notify("fault power-loss: power lost during a write; nothing stored");
        return;
    }
    if (m_received == m_frame.size()) {
        m_received = 0;
        Handle(now);
    }
}

// Sends one response; transfer marks the answers to block reads and writes, the only ones the
// link-lost fault may cut. The faults change the answer alone: whatever Handle did before calling
// stays done.
void TqEngine::Reply(std::uint8_t code, const std::array<std::uint8_t, 4>& data, bool transfer) {
    std::uint8_t frame[8] = {kStart, code, data[0], data[1], data[2], data[3], kEnd, 0};
    if (m_tqFaults.rejectCode != 0) {
        // Replaced before the check byte is computed, so the refusal arrives as a valid frame.
        frame[1] = m_tqFaults.rejectCode;
        m_notify("fault reject: answered with code " + std::to_string(m_tqFaults.rejectCode));
        if (!m_tqFaults.rejectForever) {
            m_tqFaults.rejectCode = 0;
        }
    }
    frame[7] = CheckByte(frame);
    if (m_tqFaults.badCheckByte) {
        m_tqFaults.badCheckByte = false;
        // XOR with a non-zero constant always changes the byte, so the check is sure to fail.
        frame[7] = static_cast<std::uint8_t>(frame[7] ^ 0x5A);
        m_notify("fault bad-check-byte: response sent with a wrong check byte");
    }
    for (int i = 0; i < 8; ++i) {
        // With linkLostAfter at 3, bytes 0 to 2 go out and the link is lost at i = 3. A limit of 8
        // or more is never reached here and stays armed.
        if (transfer && m_faults.linkLostAfter >= 0 && i >= m_faults.linkLostAfter) {
            m_notify("fault link-lost: link lost after " + std::to_string(i) +
                     " bytes of the transfer");
            m_faults.linkLostAfter = -1;
            m_faults.linkLost = true;
            return;
        }
        m_out->push_back(frame[i]);
    }
}

void TqEngine::Handle(Clock::time_point now) {
    const std::uint8_t command = m_frame[1];
    const std::array<std::uint8_t, 4> zeros{};
    // Both the end byte and the check byte must fit before the command is looked at, so a damaged
    // frame changes nothing in the module.
    if (m_frame[6] != kEnd || m_frame[7] != CheckByte(m_frame.data())) {
        Reply(kBadFrame, zeros, false);
        return;
    }
    switch (command) {
    case kLogon: {
        // The word goes out high byte first: 591 is 0x024F and is sent as 02 4F.
        const std::uint16_t word = VersionWord(m_module.version);
        Reply(kLogon, {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), 0, 0},
              false);
        return;
    }
    case kVersion:
        Reply(m_module.version >= 4 ? kVersion : kUnknownCommand,
              {static_cast<std::uint8_t>(m_module.version), 0, 0, 0}, false);
        return;
    case kEnterProgram:
        m_programMode = true;
        Reply(kEnterProgram, zeros, false);
        return;
    case kLeaveProgram:
        m_programMode = false;
        m_quietUntil = now + std::chrono::milliseconds(m_knobs.restartTimeMs);
        return; // restarts without a reply
    case kErase:
        if (m_module.version < 4) {
            Reply(kUnknownCommand, zeros, false);
        } else if (!m_programMode || m_faults.refuseErase.count(m_module.id) != 0) {
            if (m_programMode) {
                m_notify("fault refuse-erase: the module refused to erase");
            }
            Reply(kNotAllowed, zeros, false);
        } else {
            for (auto& block : m_module.blocks) {
                block.EraseEvents();
            }
            ++m_module.eraseCount;
            Reply(kErase, zeros, false);
        }
        return;
    default:
        break;
    }
    // The fixed commands above take precedence over block commands, and a read command over a
    // write command.
    if (SimBlock* block = m_module.FindByCommand(command, false)) {
        const std::uint16_t sub = m_frame[2];
        // Before version 4 even reading needs program mode.
        if (m_module.version < 4 && !m_programMode) {
            Reply(kNotAllowed, zeros, false);
        } else if (block->frames.count(sub) == 0 || block->frames.at(sub).size() < 4) {
            Reply(kUnknownCommand, zeros, false);
        } else {
            const auto& bytes = block->frames.at(sub);
            Reply(command, {bytes[0], bytes[1], bytes[2], bytes[3]}, true);
        }
        return;
    }
    if (SimBlock* block = m_module.FindByCommand(command, true)) {
        if (!m_programMode || m_faults.refuseWrite) {
            if (m_programMode) {
                m_notify("fault refuse-write: write of block " + std::to_string(block->block) +
                         " refused");
            }
            Reply(kNotAllowed, zeros, false);
            return;
        }
        std::vector<std::uint8_t> bytes(m_frame.begin() + 2, m_frame.begin() + 6);
        if (m_faults.storeOther) {
            m_faults.storeOther = false;
            // The answer below carries the stored bytes, so the tool can notice the difference:
            // 0x40 written comes back as 0x41.
            bytes[0] = static_cast<std::uint8_t>(bytes[0] ^ 0x01);
            m_notify("fault store-other: block " + std::to_string(block->block) +
                     " stored other than written");
        }
        // A write replaces the whole frame of the first sub-block with four bytes. It is stored
        // before the reply, so a link lost during the answer does not undo it.
        block->frames[block->firstSubBlock] = bytes;
        Reply(command, {bytes[0], bytes[1], bytes[2], bytes[3]}, true);
        return;
    }
    Reply(kUnknownCommand, zeros, false);
}

std::string TqEngine::Status(Clock::time_point now) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "system tq, %s%s, line %u baud\nmodule 0x%04X version %u, erased %u times\n",
                  now < m_quietUntil ? "restarting" : "running",
                  m_programMode ? ", program mode" : "", static_cast<unsigned>(LineBaud()),
                  m_module.id, m_module.version, static_cast<unsigned>(m_module.eraseCount));
    return text;
}

} // namespace kvt_sim
