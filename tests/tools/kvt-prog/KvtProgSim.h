// kvt-prog against the controller simulator: the QV system on a pseudo-terminal that port 7 is
// pointed at ("COM7"), the TQ system (and QV when asked) on an emulator socket of the test's own
// ("SIM").
#pragma once

#include "tools/kvt-prog/KvtProg.h"

#include "Simulator.h"
#include "support/SampleDatabaseWith.h"
#include "support/SocketFolder.h"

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
        m_sim = std::make_unique<kvt_sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(m_sim->Load(error)) << error;
        for (const std::string& fault : faults) {
            ASSERT_TRUE(m_sim->AddFault(fault, error)) << error;
        }
        if (tq) {
            ASSERT_TRUE(m_sim->StartSocket(m_socket, error)) << error;
            m_port = "SIM";
        } else {
            ASSERT_TRUE(m_sim->StartPty(error)) << error;
            m_port = "COM7";
        }
    }
    void TearDown() override {
        if (m_sim != nullptr) {
            m_sim->Stop();
        }
    }

    ToolRun Run(std::vector<std::string> words) {
        words.insert(words.begin() + 1, {"--port", m_port, "--timeout", "60"});
        return RunKvtProg(WithData(words),
                          {"ORVANE_PORT_7=" + (m_sim ? m_sim->SlavePath() : ""),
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
    std::string Status() {
        bool quit = false;
        return m_sim->Command("status", quit);
    }

    TempFolder folder;
    SocketFolder sockets;
    const std::string m_socket = sockets / "emulator.sock";
    // The module database of the system and of kvt-prog, chosen before Start; none: the build's
    // sample. It outlives the simulator, which registers its definitions in this process.
    std::optional<SampleDatabaseWith> m_data;
    std::unique_ptr<kvt_sim::Simulator> m_sim;
    std::string m_port;
};

} // namespace kvt_prog_test
