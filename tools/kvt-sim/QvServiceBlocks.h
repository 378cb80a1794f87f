// The power module 0x0100's service data: its service schedule (block 0x0E) and its chair and
// battery counters (block 0x0F), which the module database does not describe; the service write
// ("S1" opens it, "S2" closes it, "S3" asks how it went) within which they are written; and the
// console's "poke", which changes a block's stored bytes.
#pragma once

#include "QvFaults.h"
#include "SimMemory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvt_sim {

// Gives the power module, when the system has one, its two service blocks as they are at start.
void AddServiceBlocks(std::vector<SimModule>& modules);

// Whether the block is one of the power module's service blocks.
bool IsServiceBlock(const SimModule& module, const SimBlock& block);

// Whether a service block's 16-bit words (checksum included) sum to 0xFFFF.
bool ServiceChecksumMatches(const std::vector<std::uint8_t>& bytes);
// Puts the checksum that makes the words sum to 0xFFFF into the last two bytes.
void RefreshServiceChecksum(std::vector<std::uint8_t>& bytes);

class QvServiceWrite {
public:
    // The polls after the close that are answered '?' before the result.
    static constexpr int kPollsBeforeResult = 2;

    QvServiceWrite(SimFaults& faults, QvFaults& qvFaults, SimNotify& notify)
        : m_faults(faults), m_qvFaults(qvFaults), m_notify(notify) {}

    struct Reply {
        bool taken = false; // the byte was the service command's digit
        std::string echoed; // sent as the echo (the engine's echo faults apply)
        std::string answer; // sent without being an echo
    };
    // One received byte. addressed: the power module is addressed and logged on, and no other
    // command is under way. An 'S' is a leave of program mode until a digit 1 to 3 follows it
    // and makes it a service command, which undoes the leave: the talking module's program mode
    // and the busy polls are given back as they were before the 'S'.
    Reply Receive(char c, bool addressed, bool& programMode, int& busyPolls);

    // A whole service block written: stores it, true, when the write may (program mode, an open
    // service write, the words summing to 0xFFFF, no refuse-write fault); counted either way.
    bool Store(SimBlock& block, const std::vector<std::uint8_t>& written, bool programMode);

    std::string Status() const;

private:
    std::string ServiceCommand(char digit);
    char Result();

    SimFaults& m_faults;
    QvFaults& m_qvFaults;
    SimNotify& m_notify;
    bool m_afterS = false;
    bool m_programModeBeforeS = false;
    int m_busyPollsBeforeS = 0;
    bool m_open = false;
    bool m_closed = false;
    int m_pollsBeforeResult = 0;
    int m_stored = 0;
    int m_refused = 0;
};

// The console's "poke MODULE BLOCK OFFSET BYTES" (hexadecimal): the bytes go into the block's
// stored data from the offset on; a service block gets its checksum anew, any other keeps its
// own. False when the line is no poke.
bool Poke(std::vector<SimModule>& modules, const std::vector<std::string>& words,
          std::string& answer);

} // namespace kvt_sim
