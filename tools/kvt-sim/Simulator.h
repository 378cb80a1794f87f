// The controller simulator: a QV, TQ or VJ system loaded from a module database, served over a
// pseudo-terminal or a Unix-domain socket by one reader and one writer, with faults, knobs and
// the console commands of kvt-sim.
#pragma once

#include "SimEngine.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvt_sim {

struct ModuleChoice {
    std::uint16_t id = 0;
    std::uint16_t version = 0;
    std::uint16_t type = 1;
    bool drop = false;
};

struct SimOptions {
    std::string mdbFolder;
    bool tq = false;                   // --system tq
    std::vector<ModuleChoice> changes; // --module
    SimKnobs knobs;
    bool throttle = false;
    // --system vj: the VJ controller, with a memory of its own
    bool vj = false;
};

// The console commands and each system's own commands and faults, for the usage text.
std::string CommandsAndFaultsHelp();

// Where the core's emulator link connects.
std::string DefaultSocketPath();

// "ID:VERSION[:TYPE]" with a hexadecimal ID, or "ID:none" to drop the module.
bool ParseModuleChoice(const std::string& text, ModuleChoice& choice);

class Simulator {
public:
    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Builds the system's memory from the module database.
    bool Load(std::string& error);
    // Opens a pseudo-terminal and starts serving it; SlavePath names its other end.
    bool StartPty(std::string& error);
    // Listens on the socket path and serves one connection at a time.
    bool StartSocket(const std::string& path, std::string& error);
    void Stop();

    std::string SlavePath() const { return m_slavePath; }
    // Where a fault's firing is reported; standard error by default.
    void SetNotify(SimNotify notify);

    // A fault text goes to the system's own faults first, then to the common ones.
    bool AddFault(const std::string& spec, std::string& error);
    void ClearFaults();
    // One console line: fault, clear and quit; then the system's own commands (SimEngine::Console);
    // then status, dump, set and poke. The answer to print; quit is set by "quit".
    std::string Command(const std::string& line, bool& quit);

    std::vector<std::uint8_t> BytesIn() const;
    std::vector<std::uint8_t> BytesOut() const;

private:
    void ReadLoop();
    void WriteLoop();
    void Deliver(const std::uint8_t* bytes, std::size_t count);
    void Enqueue(const std::vector<std::uint8_t>& bytes);
    bool WriteByte(std::uint8_t byte);
    std::uint32_t ToolBaud() const;
    // Microseconds one character takes on the line now.
    std::int64_t CharacterMicros() const;
    std::string Dump(const std::vector<std::string>& words);
    std::string Set(const std::vector<std::string>& words);
    void Report(const std::string& line);

    SimOptions m_options;
    std::vector<SimModule> m_modules;
    SimFaults m_faults;
    std::unique_ptr<SimEngine> m_engine;

    mutable std::mutex m_lock; // the engine, memory, faults, queue and counters
    std::condition_variable m_queued;
    std::deque<std::uint8_t> m_outQueue;
    std::vector<std::uint8_t> m_bytesIn;
    std::vector<std::uint8_t> m_bytesOut;
    SimNotify m_notify;

    int m_master = -1;   // pseudo-terminal master, or the connected socket
    int m_slave = -1;    // held open so the line keeps its settings and never hangs up
    int m_listener = -1; // socket front end
    std::string m_socketPath;
    std::string m_slavePath;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connection{-1};
    // Held while a byte is sent and while a connection the peer closed is closed, so a send
    // never goes to a descriptor that was closed and perhaps given to another file meanwhile.
    std::mutex m_connectionLock;
    std::thread m_reader;
    std::thread m_writer;
    Clock::time_point m_nextIn{};
};

} // namespace kvt_sim
