// kvt-prog against the controller simulator: the QV system on a pseudo-terminal that port 7 is
// pointed at ("COM7"), the TQ system (and QV when asked) on an emulator socket of the test's own
// ("SIM").
#pragma once

#include "tools/kvt-prog/KvtProg.h"

#include "Simulator.h"
#include "support/SampleDatabaseWith.h"
#include "support/SocketFolder.h"
#include "support/StartedSimulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvt_prog_test {

class ControllerCommandsTest : public testing::Test {
protected:
    // Starts the system; TQ (and QV when asked) on the socket, else on a pseudo-terminal.
    void Start(bool tq, const std::vector<std::string>& modules = {},
               const std::vector<std::string>& faults = {}) {
        kvt_sim::SimOptions options;
        options.mdbFolder = DataFolder() + "/MDB";
        options.tq = tq;
        options.knobs.powerOffTimeMs = 300;
        options.knobs.eraseTimeMs = 200;
        options.knobs.restartTimeMs = 300;
        for (const std::string& module : modules) {
            kvt_sim::ModuleChoice choice;
            ASSERT_TRUE(kvt_sim::ParseModuleChoice(module, choice)) << module;
            options.changes.push_back(choice);
        }
        // The system before goes first, so that the variable it put back is not the one set now.
        m_sim.reset();
        m_sim = std::make_unique<StartedSimulator>(options,
                                                   tq ? StartedSimulator::Line::Socket(m_socket)
                                                      : StartedSimulator::Line::PseudoTerminal(7),
                                                   faults);
        m_port = tq ? "SIM" : "COM7";
    }
    void TearDown() override { m_sim.reset(); }

    ToolRun Run(std::vector<std::string> words) {
        words.insert(words.begin() + 1, {"--port", m_port, "--timeout", "60"});
        return RunKvtProg(WithData(words),
                          {"ORVANE_PORT_7=" + (m_sim ? m_sim->Sim().SlavePath() : ""),
                           "ORVANE_EMULATOR_SOCKET=" + m_socket});
    }
    // The words behind the data folder's option, when the test chose a folder of its own.
    std::vector<std::string> WithData(std::vector<std::string> words) const {
        if (m_data.has_value()) {
            words.insert(words.begin(), {"--data", m_data->DataFolder()});
        }
        return words;
    }
    std::string DataFolder() const {
        return m_data.has_value() ? m_data->DataFolder() : std::string(KVT_TEST_DATA_DIR);
    }
    std::string Status() { return m_sim->Console("status"); }

    TempFolder folder;
    SocketFolder sockets;
    const std::string m_socket = sockets / "emulator.sock";
    // The module database of the system and of kvt-prog, chosen before Start; none: the build's
    // sample. It outlives the simulator, which registers its definitions in this process.
    std::optional<SampleDatabaseWith> m_data;
    std::unique_ptr<StartedSimulator> m_sim;
    std::string m_port;
};

} // namespace kvt_prog_test
