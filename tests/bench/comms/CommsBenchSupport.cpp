/*
 * Supplies the figures a transfer pass is judged by and the surroundings it runs in. The caller
 * notes the pause total and the comms log's size before a pass, waits for a completion code, and
 * takes the differences afterwards; the line settings then turn the bytes into wire time. Without
 * an in-process simulator the bytes are read back from the comms log, so the logs must be open
 * before the pass. Both queue readers consume what they take, so a message passed over once is
 * gone for later calls.
 */
#include "CommsBenchSupport.h"

#include "Simulator.h"
#include "services/KP_CommsLogStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace comms_bench {

void PauseCountingClock::Sleep(std::chrono::milliseconds duration) {
    // With a slice of 5 ms, a sleep of exactly 5 ms is left out and one of 20 ms is counted; a
    // slice of zero leaves out no sleep by its length.
    const bool inputWait = m_inputPollSlice.count() != 0 && duration == m_inputPollSlice;
    if (std::this_thread::get_id() == m_measuring || inputWait) {
        m_steady.Sleep(duration);
        return;
    }
    // The time that really passed is added, not the duration asked for, because a sleep may
    // overrun and the pass is measured by real time too.
    const Clock::time_point start = Clock::now();
    m_steady.Sleep(duration);
    m_pauseMicros += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

std::uint32_t WaitForCode(QueueMessageTarget& posted, std::initializer_list<std::uint32_t> codes,
                          std::chrono::seconds limit) {
    // The deadline is fixed once, so messages with other codes do not prolong the wait.
    const Clock::time_point until = Clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        const std::optional<PostedMessage> message =
            posted.Take(std::max(left, std::chrono::milliseconds(0)));
        if (!message) {
            return 0;
        }
        const auto code = static_cast<std::uint32_t>(message->wParam);
        // A message with another code is dropped here, so successive waits must ask for codes in
        // the order they are posted.
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) {
            return code;
        }
    }
}

bool TakeStatusText(QueueMessageTarget& posted, const char* text) {
    bool seen = false;
    // The loop empties the queue even after a match; a later call does not find the same text
    // again, and the caller has to remember the result.
    while (const std::optional<PostedMessage> message = posted.Take(std::chrono::milliseconds(0))) {
        const auto* postedText = reinterpret_cast<const char*>(message->lParam);
        seen = seen || (postedText != nullptr && std::strcmp(postedText, text) == 0);
    }
    return seen;
}

std::uintmax_t FileSize(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

ByteCounts CountLoggedBytes(const fs::path& commsLog, std::uintmax_t offset) {
    ByteCounts counts;
    std::ifstream in(commsLog, std::ios::binary);
    // If the log did not open, the seek and the reads fail and both counts stay zero.
    in.seekg(static_cast<std::streamoff>(offset));
    std::string line;
    while (std::getline(in, line)) {
        // "tick TX 'c'" or "tick TX # 'n'" for a byte; every other line has another tag.
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) {
            continue;
        }
        const std::string rest = line.substr(blank + 1);
        // rfind at position 0 tests for a prefix: "1234 TX # '13'" leaves "TX # '13'" and counts
        // as one byte transmitted.
        const bool byteLine = rest.rfind("TX '", 0) == 0 || rest.rfind("TX # '", 0) == 0 ||
                              rest.rfind("RX '", 0) == 0 || rest.rfind("RX # '", 0) == 0;
        if (byteLine) {
            (rest[0] == 'T' ? counts.transmitted : counts.received) += 1;
        }
    }
    return counts;
}

LineSettings LineSettingsOf(const COMMS_PROTOCOL_DATA& settings, bool fast) {
    LineSettings line;
    line.baud = fast ? 19200 : settings.BaudRate;
    const double stop = settings.StopBits == eStopBitsTwo          ? 2.0
                        : settings.StopBits == eStopBitsOneAndHalf ? 1.5
                                                                   : 1.0;
    // Eight data bits, no parity and one stop bit make 1 + 8 + 0 + 1 = 10; parity and two stop
    // bits make 12.
    line.bitsPerCharacter =
        1.0 + settings.ByteSize + (settings.Parity != eParityNone ? 1.0 : 0.0) + stop;
    return line;
}

double WireSeconds(const ByteCounts& bytes, const LineSettings& line) {
    // The baud stays 0 when no protocol was available to fill the settings.
    if (line.baud == 0) {
        return 0;
    }
    // 960 bytes in both directions together, at 10 bits and 9600 baud, take 1 second.
    return static_cast<double>(bytes.transmitted + bytes.received) * line.bitsPerCharacter /
           line.baud;
}

std::string KeyName(const KS_BlockKey& key) {
    char text[32];
    // The widths are minimums padded with zeros: module 0x12, block 0x3 and sub-block 0 give
    // "0012/03/00".
    std::snprintf(text, sizeof(text), "%04X/%02X/%02X", static_cast<unsigned>(key.module),
                  static_cast<unsigned>(key.block), static_cast<unsigned>(key.subBlock));
    return text;
}

bool LogStreams::Open() {
    // The first log that fails to open ends the chain; those opened before it stay open until the
    // destructor.
    return KP_CommsLogStream::CommsLog().Open((m_folder / kCommsLogFileName).string()) &&
           KP_CommsLogStream::PortLog().Open((m_folder / kPortLogFileName).string()) &&
           KP_CommsLogStream::CacheLog().Open((m_folder / kCacheLogFileName).string());
}

LogStreams::~LogStreams() {
    KP_CommsLogStream::CacheLog().Close();
    KP_CommsLogStream::PortLog().Close();
    KP_CommsLogStream::CommsLog().Close();
}

std::unique_ptr<kvt_sim::Simulator> StartSimulator(bool tq, bool fast, bool throttle,
                                                   const std::string& mdb, const fs::path& folder,
                                                   std::int32_t serialPort, std::int32_t& port) {
    kvt_sim::SimOptions options;
    options.mdbFolder = mdb;
    options.tq = tq;
    options.throttle = throttle;
    options.knobs.fastCapable = fast;
    auto simulator = std::make_unique<kvt_sim::Simulator>(options);
    std::string error;
    if (!simulator->Load(error)) {
        std::fprintf(stderr, "kvt-bench-comms: the simulator does not load: %s\n", error.c_str());
        return nullptr;
    }
    simulator->SetNotify(
        [](const std::string& line) { std::fprintf(stderr, "kvt-sim: %s\n", line.c_str()); });
    if (tq) {
        // The socket lies in the log folder, which must therefore exist by now; serialPort plays
        // no part in this branch.
        const std::string socket = (folder / "emulator.sock").string();
        ::setenv("ORVANE_EMULATOR_SOCKET", socket.c_str(), 1);
        if (!simulator->StartSocket(socket, error)) {
            std::fprintf(stderr, "kvt-bench-comms: the simulator does not start: %s\n",
                         error.c_str());
            return nullptr;
        }
        port = 65535;
    } else {
        if (!simulator->StartPty(error)) {
            std::fprintf(stderr, "kvt-bench-comms: the simulator does not start: %s\n",
                         error.c_str());
            return nullptr;
        }
        // The slave path is asked for only after the pseudo-terminal has started; for serialPort
        // 200 the variable's name ends in "_200".
        const std::string name = "ORVANE_PORT_" + std::to_string(serialPort);
        ::setenv(name.c_str(), simulator->SlavePath().c_str(), 1);
        port = serialPort;
    }
    return simulator;
}

} // namespace comms_bench
