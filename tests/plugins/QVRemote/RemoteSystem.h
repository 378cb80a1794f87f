// The sample QV master behind a scripted line, with the remote's display of a chosen model on
// the same line, its faults and its console.
#pragma once

#include "common/ControllerLine.h"

#include "QvEngine.h"
#include "SimFaults.h"
#include "support/SimSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv_remote_test {

class RemoteSystem {
public:
    explicit RemoteSystem(int model) {
        m_modules.push_back(sim_system::SampleModule(0x0800, 15));
        m_knobs.busyCount = 0;
        m_knobs.remoteModel = model;
        m_engine = std::make_unique<kvt_sim::QvEngine>(m_modules, m_knobs, m_faults,
                                                       [](const std::string&) {});
    }

    // The system hears what is sent while the line is open.
    void Attach(plugin_test::ControllerLine& line) {
        line.SetResponder([this, &line](std::uint8_t byte) -> std::optional<std::string> {
            if (!line.IsOpen()) {
                return std::string();
            }
            std::vector<std::uint8_t> out;
            m_engine->Receive(byte, kvt_sim::Clock::now(), 0, out);
            return std::string(out.begin(), out.end());
        });
    }
    void Arm(const std::string& spec) {
        std::string error;
        ASSERT_TRUE(
            kvt_sim::ArmSystemFault(*m_engine, m_faults, spec, kvt_sim::Clock::now(), error))
            << error;
    }
    // The console's "remote" answer, one line each: block 7, block 9, the display's code.
    std::vector<std::string> Remote() {
        std::string answer;
        EXPECT_TRUE(m_engine->Console({"remote"}, "remote", answer));
        std::vector<std::string> lines;
        std::istringstream stream(answer);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    bool InProgramMode() {
        return m_engine->Status(kvt_sim::Clock::now()).find("program mode") != std::string::npos;
    }

private:
    std::vector<kvt_sim::SimModule> m_modules;
    kvt_sim::SimKnobs m_knobs;
    kvt_sim::SimFaults m_faults;
    std::unique_ptr<kvt_sim::SimEngine> m_engine;
};

} // namespace qv_remote_test
