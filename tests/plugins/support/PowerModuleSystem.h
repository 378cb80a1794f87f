// The sample QV system for a plug-in window test that talks to the power module: the simulator
// in this process on a pseudo-terminal that the port COM7 names, its console, and the plug-in
// run through the driver against it.
#pragma once

#include "BuiltPlugins.h"
#include "Simulator.h"
#include "plugins/support/PluginRun.h"
#include "support/StartedSimulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace plugin_test {

inline std::string BuiltPluginFile(const std::string& name) {
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        if (plugin.name == name) {
            return plugin.file;
        }
    }
    ADD_FAILURE() << name << " is not built";
    return {};
}

class PowerModuleSystem {
public:
    static constexpr const char* kPort = "COM7";

    struct Options {
        bool gyro = false;
        std::uint16_t masterVersion = 0; // 0: the sample's
    };

    explicit PowerModuleSystem(Options options)
        : m_sim(SimOptionsOf(options), StartedSimulator::Line::PseudoTerminal(7)) {}

    kvt_sim::Simulator& Sim() { return m_sim.Sim(); }
    std::string Console(const std::string& line) { return m_sim.Console(line); }
    PluginRunResult Run(const std::string& plugin, const std::string& steps) {
        return RunPlugin(BuiltPluginFile(plugin), kPort, steps, KVT_TEST_SCREENS_DIR);
    }

private:
    static kvt_sim::SimOptions SimOptionsOf(const Options& options) {
        kvt_sim::SimOptions sim;
        sim.mdbFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
        sim.knobs.gyro = options.gyro;
        if (options.masterVersion != 0) {
            sim.changes.push_back({0x0800, options.masterVersion, 1, false});
        }
        return sim;
    }

    StartedSimulator m_sim;
};

// The lines of the text.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

} // namespace plugin_test
