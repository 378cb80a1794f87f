// What the plug-in tests connect through: a scripted transport that keeps what the connection
// did to it (the ports opened, each close, the line settings) and can refuse to open or to take
// the settings; and a simulated controller system answering on it, byte for byte, while the
// line is open. Waits run on a manual clock that notes every pause asked for.
#pragma once

#include "QvEngine.h"
#include "SimFaults.h"
#include "TqEngine.h"
#include "support/ScriptedTransport.h"
#include "support/SimSystem.h"

#include "platform/TickClock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plugin_test {

class ControllerLine : public ScriptedTransport {
public:
    bool refuseOpen = false;
    bool refuseConfigure = false;

    bool Open(std::uint16_t port) override {
        opened.push_back(port);
        m_open = !refuseOpen;
        return m_open;
    }
    void Close() override {
        closedAfter.push_back(SentBytes().size());
        m_open = false;
    }
    bool IsOpen() const { return m_open; }

    // The ports Open was asked for, in order.
    std::vector<std::uint16_t> opened;
    // For each Close, how many bytes had been sent before it.
    std::vector<std::size_t> closedAfter;
    int configures = 0;
    // Bytes sent while the line was not open: they reach nothing.
    std::size_t sentWhileClosed = 0;

    // The bytes sent from the index on, without the top bit the QV family sets.
    std::string SentFrom(std::size_t from) const {
        std::string text;
        const auto& sent = SentBytes();
        for (std::size_t i = from; i < sent.size(); ++i) {
            text.push_back(static_cast<char>(sent[i].byte & 0x7F));
        }
        return text;
    }

private:
    bool Config(const COMMS_PROTOCOL_DATA*) override {
        ++configures;
        if (refuseConfigure) {
            m_open = false; // a refused setting closes the port, as the serial port's does
            return false;
        }
        return true;
    }

    bool m_open = false;
};

// A controller system of the simulator behind the line: it hears only what is sent while the
// line is open, and answers as the system would.
class SimulatedSystem {
public:
    // The sample QV system's master in the version; or a TQ system of the one module.
    static std::unique_ptr<SimulatedSystem> Qv(std::uint16_t masterVersion = 15) {
        auto system = std::unique_ptr<SimulatedSystem>(new SimulatedSystem);
        system->m_modules.push_back(sim_system::SampleModule(0x0800, masterVersion));
        system->m_engine = std::make_unique<kvt_sim::QvEngine>(
            system->m_modules, system->m_knobs, system->m_faults, [](const std::string&) {});
        return system;
    }
    static std::unique_ptr<SimulatedSystem> Tq(const std::string& mdbFolder, std::uint16_t moduleId,
                                               std::uint16_t version) {
        auto system = std::unique_ptr<SimulatedSystem>(new SimulatedSystem);
        kvt_sim::SimModule module;
        std::string error;
        EXPECT_TRUE(kvt_sim::LoadModuleMemory(mdbFolder, moduleId, version, 1, module, error))
            << error;
        system->m_modules.push_back(module);
        system->m_engine =
            std::make_unique<kvt_sim::TqEngine>(system->m_modules.front(), system->m_knobs,
                                                system->m_faults, [](const std::string&) {});
        return system;
    }

    void Attach(ControllerLine& line) {
        line.SetResponder([this, &line](std::uint8_t byte) -> std::optional<std::string> {
            if (!line.IsOpen()) {
                ++line.sentWhileClosed;
                return std::string();
            }
            std::vector<std::uint8_t> out;
            m_engine->Receive(byte, kvt_sim::Clock::now(), 0, out);
            return std::string(out.begin(), out.end());
        });
    }
    // The simulator's "status" answer: "logged on" or "logged off" in its first line.
    std::string Status() { return m_engine->Status(kvt_sim::Clock::now()); }
    bool LoggedOn() { return Status().find("logged on") != std::string::npos; }

private:
    SimulatedSystem() { m_knobs.busyCount = 0; }

    std::vector<kvt_sim::SimModule> m_modules;
    kvt_sim::SimKnobs m_knobs;
    kvt_sim::SimFaults m_faults;
    std::unique_ptr<kvt_sim::SimEngine> m_engine;
};

// A manual clock that notes every pause asked of it, for the process while it lives.
class PauseClock : public ManualTickClock {
public:
    PauseClock() : ManualTickClock(1000) { SetTickClock(this); }
    ~PauseClock() override { SetTickClock(nullptr); }
    PauseClock(const PauseClock&) = delete;
    PauseClock& operator=(const PauseClock&) = delete;

    void Sleep(std::chrono::milliseconds duration) override {
        pauses.push_back(static_cast<std::uint32_t>(duration.count()));
        ManualTickClock::Sleep(duration);
    }
    // How many pauses of exactly this length were asked for.
    std::size_t CountOf(std::uint32_t milliseconds) const {
        return static_cast<std::size_t>(std::count(pauses.begin(), pauses.end(), milliseconds));
    }

    std::vector<std::uint32_t> pauses;
};

} // namespace plugin_test
