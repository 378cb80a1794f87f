// What each system's engine (QV, TQ, the VJ controller) offers the simulator: bytes in, replies
// out, the module's line speed, whether an idle heartbeat is due, and the system's own console
// commands and faults.
#pragma once

#include "SimFaults.h"
#include "SimMemory.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvt_sim {

// Timings a test or a technician can change.
struct SimKnobs {
    int busyCount = 1;        // '!' answers to the busy poll after a mode change
    int eraseTimeMs = 500;    // busy while the event log is erased
    int powerOffTimeMs = 300; // silent after a power cycle or a power loss
    int restartTimeMs = 1000; // TQ: silent after leaving program mode
    int heartbeatMs = 10;     // TQ: idle heartbeat period
    // QV and VJ: a log-on that hears nothing for this long lapses; 0, the default, never (a
    // controller keeps its log-on however long the tool is silent, as while a user reads a box)
    int logonTimeoutMs = 0;
    bool fastCapable = false; // QV: the module can change to 19200 baud
    // Power module 0x0100
    bool gyro = false; // QV: the power module has a gyro and answers gyro commands
    // The QV remote
    int remoteModel = 1; // QV: the remote model (1 to 16) whose display answers on the line
};

// With a log-on time-out set, the system keeps a log-on only while the tool keeps it alive: once
// it has heard nothing for that long (a cable pulled, a tool that went away without logging off)
// it falls back to logged off. Bytes lost on the way (a silent link) are not heard.
class LogOnWatch {
public:
    explicit LogOnWatch(const SimKnobs& knobs) : m_knobs(knobs) {}
    void Heard(Clock::time_point now) { m_lastHeard = now; }
    // Whether a log-on held until now has lapsed.
    bool Lapsed(bool loggedOn, Clock::time_point now) const {
        return loggedOn && m_knobs.logonTimeoutMs > 0 && m_lastHeard != Clock::time_point{} &&
               now - m_lastHeard >= std::chrono::milliseconds(m_knobs.logonTimeoutMs);
    }

private:
    const SimKnobs& m_knobs;
    Clock::time_point m_lastHeard{};
};

// The console command with which a technician switches the chair off and on.
inline constexpr const char* kPowerCycleCommand = "power-cycle";

// Receives a line when a fault fires.
using SimNotify = std::function<void(const std::string&)>;

class SimEngine {
public:
    virtual ~SimEngine() = default;
    // One received byte; toolBaud is the tool's line speed, 0 when the link has none. Replies
    // are appended to out.
    virtual void Receive(std::uint8_t byte, Clock::time_point now, std::uint32_t toolBaud,
                         std::vector<std::uint8_t>& out) = 0;
    // The speed the module talks at now.
    virtual std::uint32_t LineBaud() const = 0;
    // Whether an idle heartbeat byte is to be sent now (TQ only).
    virtual bool HeartbeatDue(Clock::time_point now, std::uint32_t toolBaud) = 0;
    // Modes, addressed module, speed and erase counts, one line each.
    virtual std::string Status(Clock::time_point now) = 0;

    // Timed answers (the power module's gyro): the next moment something is due without a byte
    // received, and what is then sent.
    virtual std::optional<Clock::time_point> Deadline() const { return std::nullopt; }
    virtual void Due(Clock::time_point, std::vector<std::uint8_t>&) {}
    // The system's own console commands, offered every line before the simulator's commands
    // (so a system may refuse one that does not apply to it); false when the line is none of
    // them.
    virtual bool Console(const std::vector<std::string>&, const std::string&, std::string&) {
        return false;
    }
    // The system's own console commands, for the help line and the usage text; none by default.
    virtual HelpLines ConsoleHelp() const { return {}; }

    // The system's own faults. A fault text is offered here first; kNotOwn leaves it to the
    // common faults (SimFaults), of which the system plays those CommonFaults() names.
    enum class OwnFault { kNotOwn, kArmed, kRefused };
    virtual OwnFault ArmOwnFault(const std::string&, std::string&) { return OwnFault::kNotOwn; }
    // Ends the system's own faults ("clear").
    virtual void ClearOwnFaults() {}
    virtual FaultNames CommonFaults() const = 0;

    // Arms a fault given by its name alone: kArmed, or kRefused when the words carry a value.
    static OwnFault ArmFlag(const std::vector<std::string>& words, bool& armed,
                            std::string& error) {
        if (words.size() != 1) {
            error = words.front() + " takes no value";
            return OwnFault::kRefused;
        }
        armed = true;
        return OwnFault::kArmed;
    }
};

// Arms a fault on the engine's system: the system's own faults take the text first, then the
// common ones it plays. False with the reason when it takes none of them.
inline bool ArmSystemFault(SimEngine& engine, SimFaults& faults, const std::string& spec,
                           Clock::time_point now, std::string& error) {
    switch (engine.ArmOwnFault(spec, error)) {
    case SimEngine::OwnFault::kArmed:
        return true;
    case SimEngine::OwnFault::kRefused:
        return false;
    case SimEngine::OwnFault::kNotOwn:
        break;
    }
    return ArmFault(spec, engine.CommonFaults(), faults, now, error);
}

} // namespace kvt_sim
