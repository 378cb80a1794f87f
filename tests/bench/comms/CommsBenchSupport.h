// The pieces of kvt-bench-comms that are not the passes themselves: the clock that adds up the
// pauses, the waits for the thread's codes and status texts, the byte count from the comms
// log, the wire time of a line, the logs and the in-process simulator.
#pragma once

#include "../../support/ScratchFolder.h"
#include "comms/protocol/KS_ProtocolSettings.h"
#include "comms/thread/KS_BlockCache.h"
#include "platform/MessageTarget.h"
#include "platform/TickClock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvt_sim {
class Simulator;
}

namespace comms_bench {

using Clock = std::chrono::steady_clock;

// The steady clock, adding up every sleep taken off the measuring thread: the pauses of the
// scripts and of the protocols, which the comms thread (and only it) takes during a pass. The
// emulator link waits for input in sleeps of its poll slice; those are no pauses and are not
// counted when the slice is given.
class PauseCountingClock : public TickClock {
public:
    explicit PauseCountingClock(std::chrono::milliseconds inputPollSlice = {})
        : m_measuring(std::this_thread::get_id()), m_inputPollSlice(inputPollSlice) {}
    std::uint32_t Now() const override { return m_steady.Now(); }
    void Sleep(std::chrono::milliseconds duration) override;
    std::uint64_t PauseMicros() const { return m_pauseMicros.load(); }

private:
    SteadyTickClock m_steady;
    std::thread::id m_measuring;
    std::chrono::milliseconds m_inputPollSlice;
    std::atomic<std::uint64_t> m_pauseMicros{0};
};

// Takes the messages posted to the queue until one whose code (wParam) is one of the codes; the
// code, or 0 when none came within the limit.
std::uint32_t WaitForCode(QueueMessageTarget& posted, std::initializer_list<std::uint32_t> codes,
                          std::chrono::seconds limit);
// Takes the status texts posted to the queue so far; whether the text is one of them.
bool TakeStatusText(QueueMessageTarget& posted, const char* text);

struct ByteCounts {
    std::uint64_t transmitted = 0;
    std::uint64_t received = 0;
};

// The bytes each way that the comms log traced after the offset (one line per byte).
ByteCounts CountLoggedBytes(const std::filesystem::path& commsLog, std::uintmax_t offset);
// The file's size, 0 when it does not exist.
std::uintmax_t FileSize(const std::filesystem::path& path);

struct LineSettings {
    std::uint32_t baud = 0;
    // Start bit, data bits, parity bit and stop bits of one character.
    double bitsPerCharacter = 10;
};
// The line a module type's settings make; fast: changed to 19200 baud since the log-on.
LineSettings LineSettingsOf(const COMMS_PROTOCOL_DATA& settings, bool fast);
// The time the characters of both directions take on the line, one after another.
double WireSeconds(const ByteCounts& bytes, const LineSettings& line);

// "MMMM/BB/SS": module, block and sub-block in hexadecimal.
std::string KeyName(const KS_BlockKey& key);

// The comms, port and cache logs in the folder, open for the bench's life.
class LogStreams {
public:
    explicit LogStreams(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~LogStreams();
    LogStreams(const LogStreams&) = delete;
    LogStreams& operator=(const LogStreams&) = delete;
    bool Open();

private:
    std::filesystem::path m_folder;
};

// The sample system served in this process: a QV system on a pseudo-terminal mapped to the
// serial port number, a TQ system on the emulator socket (a pseudo-terminal takes no parity).
// port is set to the number the comms thread starts on; null (reported) when it cannot start.
std::unique_ptr<kvt_sim::Simulator> StartSimulator(bool tq, bool fast, bool throttle,
                                                   const std::string& mdb,
                                                   const std::filesystem::path& folder,
                                                   std::int32_t serialPort, std::int32_t& port);

} // namespace comms_bench
