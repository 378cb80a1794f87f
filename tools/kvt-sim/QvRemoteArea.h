// The QV master's remote-configuration area: blocks numbered by one hexadecimal digit from 2 to
// F after 'U' or '@', apart from the master's own blocks (numbered below 0x20, so their two
// digits start with 0 or 1). Block 7 holds the remote's fields and is read and written whole;
// block 9 is written by sub-block, and only its sub-block 0x4F is there.
#pragma once

#include "SimEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvt_sim {

class QvRemoteArea {
public:
    static constexpr std::uint16_t kFieldsBlock = 7;
    static constexpr std::uint16_t kExtraBlock = 9;
    static constexpr std::uint16_t kExtraSubBlock = 0x4F;
    static constexpr std::size_t kFieldsBytes = 22;
    static constexpr std::size_t kExtraBytes = 32;

    QvRemoteArea(SimFaults& faults, SimNotify& notify) : m_faults(faults), m_notify(notify) {}

    // The first digit after a 'U' or '@' command: taken, echoed and answered when it is 2 to F;
    // false leaves it to the master's own blocks.
    bool Starts(char command, char digit, std::vector<std::uint8_t>& out);
    // The characters of a command of the area that goes on (a write's digits, the digits a
    // refused write leaves); false for one that is not its, which ends the command.
    bool Takes(char c, bool programMode, std::vector<std::uint8_t>& out);

    // "remote block 7: BYTES" and "remote block 9 sub-block 4F: BYTES", one a line.
    std::string Status() const;

private:
    enum class Phase { kIdle, kDiscard, kSubBlock, kData };

    void StartWrite(std::uint16_t block, std::size_t bytes, std::vector<std::uint8_t>& out);
    void SubBlockDigit(char c, std::vector<std::uint8_t>& out);
    void DataDigit(char c, bool programMode, std::vector<std::uint8_t>& out);
    void FinishWrite(bool programMode, std::vector<std::uint8_t>& out);

    SimFaults& m_faults;
    SimNotify& m_notify;
    std::vector<std::uint8_t> m_fields{0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x64, 0xFF, 0x91};
    std::vector<std::uint8_t> m_extra = std::vector<std::uint8_t>(kExtraBytes, 0);

    Phase m_phase = Phase::kIdle;
    std::uint16_t m_block = 0;
    std::size_t m_wanted = 0;
    std::string m_digits;
    std::vector<std::uint8_t> m_written;
};

} // namespace kvt_sim
