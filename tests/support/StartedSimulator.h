// The controller simulator in the test's process, started: loaded, its faults armed, serving a
// pseudo-terminal or an emulator socket, and the process's variable that names that line
// (ORVANE_PORT_<n>, ORVANE_EMULATOR_SOCKET) set while it serves, the old value put back after.
// Its reports of the faults that fired are kept for the test.
#pragma once

#include "Simulator.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class StartedSimulator {
public:
    // The line the simulator serves and the variable that names it.
    struct Line {
        // A pseudo-terminal, named by ORVANE_PORT_<port> ("COM<port>").
        static Line PseudoTerminal(std::uint16_t port) { return {port, {}}; }
        // The emulator socket at the path, named by ORVANE_EMULATOR_SOCKET ("SIM").
        static Line Socket(std::string path) { return {0, std::move(path)}; }

        std::uint16_t port = 0;
        std::string socket;
    };

    StartedSimulator(const kvt_sim::SimOptions& options, const Line& line,
                     const std::vector<std::string>& faults = {})
        : m_sim(options) {
        std::string error;
        EXPECT_TRUE(m_sim.Load(error)) << error;
        m_sim.SetNotify([this](const std::string& report) {
            std::lock_guard<std::mutex> guard(m_reportsLock);
            m_reports.push_back(report);
        });
        for (const std::string& fault : faults) {
            AddFault(fault);
        }
        if (line.socket.empty()) {
            EXPECT_TRUE(m_sim.StartPty(error)) << error;
            Name("ORVANE_PORT_" + std::to_string(line.port), m_sim.SlavePath());
        } else {
            EXPECT_TRUE(m_sim.StartSocket(line.socket, error)) << error;
            Name("ORVANE_EMULATOR_SOCKET", line.socket);
        }
    }
    // The simulator's threads report into the list until they end, and whatever opens the line
    // by its variable finds it gone only once nothing serves it.
    ~StartedSimulator() { m_sim.Stop(); }
    StartedSimulator(const StartedSimulator&) = delete;
    StartedSimulator& operator=(const StartedSimulator&) = delete;

    kvt_sim::Simulator& Sim() { return m_sim; }
    // Ends the serving ahead of the simulator's end, for a test that lets go of the line first.
    void Stop() { m_sim.Stop(); }
    // The line's variable as NAME=value, for the environment of a program the test starts.
    const std::string& Variable() const { return m_variable; }
    // Arms the fault; a refused one fails the test with the simulator's reason.
    bool AddFault(const std::string& fault) {
        std::string error;
        const bool armed = m_sim.AddFault(fault, error);
        EXPECT_TRUE(armed) << fault << ": " << error;
        return armed;
    }
    // The answer of the simulator's console to the line ("status", "dump 0100 0E", ...).
    std::string Console(const std::string& line) {
        bool quit = false;
        return m_sim.Command(line, quit);
    }
    // The simulator's reports of faults that fired, so far.
    std::vector<std::string> Reports() {
        std::lock_guard<std::mutex> guard(m_reportsLock);
        return m_reports;
    }

private:
    void Name(const std::string& variable, const std::string& value) {
        m_name.emplace(variable, value);
        m_variable = variable + "=" + value;
    }

    std::mutex m_reportsLock;
    std::vector<std::string> m_reports;
    std::optional<ScopedEnvironment> m_name;
    std::string m_variable;
    kvt_sim::Simulator m_sim;
};
