// The program's link after a plug-in's run in which the line fell silent: the program's comms
// thread lets the port go, the plug-in's frame of Execute runs its procedure on the simulated
// system over a pseudo-terminal, the line falls silent at the run's start, in its middle or at
// its end, the plug-in ends, and the program takes its port back. Once the system answers again
// (or, where the system holds what the run left by design, once it is switched off and on), the
// program is logged on and idle within 30 seconds, whatever the run left behind.
#include "common/PluginBox.h"
#include "common/PluginContext.h"
#include "common/PluginRow.h"
#include "common/PluginState.h"

#include "comms/transport/KS_SerialInterface.h"
#include "support/ManualClockScope.h"
#include "support/SimSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace link_lost_during_a_run_test {
namespace {

using sim_system::SimSystem;
using sim_system::SimSystemOptions;

using Step = std::function<void(PluginContext&)>;

// What the plug-ins start on the controller, step by step, with the same scripts.
void EnterProgramMode(PluginContext& context) {
    context.protocol.EnterProgramMode();
}
void LeaveProgramMode(PluginContext& context) {
    context.protocol.LeaveProgramMode();
}
void WriteByte(PluginContext& context, unsigned address, unsigned value) {
    context.protocol.ResetModComs();
    context.protocol.COMprintf("%30D%K0%2X=%2X=%K1%D", address, value);
}
void Send(PluginContext& context, const std::string& text) {
    for (const char c : text) {
        context.transport.TXchar(static_cast<std::uint8_t>(c));
        context.transport.Delay(100);
    }
}

// The joystick calibration: program mode, calibration mode, the reset of a value, the way out.
const std::vector<Step> kCalibration = {
    EnterProgramMode,
    [](PluginContext& context) { WriteByte(context, 45, 0xB7); },
    [](PluginContext& context) { WriteByte(context, 101, 0x80); },
    LeaveProgramMode,
};
// The remote configuration: the master's block patched in program mode, then the remote's
// display logged on to and its link closed.
const std::vector<Step> kRemoteConfiguration = {
    EnterProgramMode,
    LeaveProgramMode,
    [](PluginContext& context) { Send(context, "]J4#6T&A"); },
    [](PluginContext& context) { Send(context, "\r\n"); },
};
// The service data: the power module addressed, kept alive, and the master addressed again.
const std::vector<Step> kServiceData = {
    [](PluginContext& context) { context.protocol.SetTalkingModule(0x0100, 3); },
    [](PluginContext& context) { context.protocol.COMprintf("%K1%P%300D%E?."); },
    [](PluginContext& context) { context.protocol.SetTalkingModule(0, 3); },
};

// When the system is heard again: once the program has its port back, or once the chair was
// switched off and on.
enum class Back { kAnswersAgain, kSwitchedOffAndOn };

struct LostLinkCase {
    const char* name;
    bool vj;
    std::uint16_t acceptedId;
    const std::vector<Step>* steps;
    std::size_t
        silentBefore; // the step before which the line falls silent; steps->size(): after all
    Back back;
};

// One suite a plug-in, so that the three run side by side: most of each case's time is the
// plug-in's steps waiting out the silent line.
const LostLinkCase kCalibrationCases[] = {
    {"calibration_at_its_start", true, 0xFF01, &kCalibration, 0, Back::kAnswersAgain},
    {"calibration_in_calibration_mode", true, 0xFF01, &kCalibration, 2, Back::kAnswersAgain},
    {"calibration_at_its_end", true, 0xFF01, &kCalibration, 4, Back::kAnswersAgain},
};

const LostLinkCase kRemoteConfigurationCases[] = {
    {"remote_at_its_start", false, 0x0800, &kRemoteConfiguration, 0, Back::kAnswersAgain},
    {"remote_in_program_mode", false, 0x0800, &kRemoteConfiguration, 1, Back::kAnswersAgain},
    // The display keeps its link open and takes every character until its power goes.
    {"remote_with_the_display_logged_on", false, 0x0800, &kRemoteConfiguration, 3,
     Back::kSwitchedOffAndOn},
    {"remote_at_its_end", false, 0x0800, &kRemoteConfiguration, 4, Back::kAnswersAgain},
};

const LostLinkCase kServiceDataCases[] = {
    {"service_data_at_its_start", false, 0x0800, &kServiceData, 0, Back::kAnswersAgain},
    {"service_data_with_the_power_module_addressed", false, 0x0800, &kServiceData, 1,
     Back::kAnswersAgain},
    {"service_data_at_its_end", false, 0x0800, &kServiceData, 3, Back::kAnswersAgain},
};

void PrintTo(const LostLinkCase& lostLink, std::ostream* out) {
    *out << lostLink.name;
}

// The case the procedure below plays, and the system it silences.
const LostLinkCase* s_case = nullptr;
kvt_sim::Simulator* s_sim = nullptr;
// A silent system takes nothing of what it is sent, so the plug-in's waits for its answers
// run on a manual clock from then on to the end of the run: each time-out ends at once.
std::optional<ManualClockScope> s_silentClock;

void FallSilent() {
    std::string error;
    ASSERT_TRUE(s_sim->AddFault("silent", error)) << error;
    s_silentClock.emplace();
}

void RunSteps(PluginContext& context) {
    const std::vector<Step>& steps = *s_case->steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i == s_case->silentBefore) {
            FallSilent();
        }
        steps[i](context);
    }
    if (s_case->silentBefore == steps.size()) {
        FallSilent();
    }
}

class LinkLostDuringARun : public testing::TestWithParam<LostLinkCase> {
protected:
    LinkLostDuringARun()
        : system(GetParam().vj ? SimSystemOptions::Vj() : SimSystemOptions::Qv()) {}
    void SetUp() override {
        s_case = &GetParam();
        s_sim = &system.Sim();
        SetPluginBoxHandlerForTest([](const wxString&, const wxString&, long) { return wxID_OK; });
    }
    void TearDown() override {
        SetPluginBoxHandlerForTest(nullptr);
        PluginState::Instance().ResetForTest();
        s_silentClock.reset();
        s_case = nullptr;
        s_sim = nullptr;
    }

    std::string Console(const std::string& line) {
        bool quit = false;
        return system.Sim().Command(line, quit);
    }

    SimSystem system;
};

TEST_P(LinkLostDuringARun, TheProgramIsIdleOnTheSystemWithin30SecondsOfItsAnswer) {
    ASSERT_TRUE(system.StartAndLogOn()) << system.SimStatus();
    // The program lets the port go for the plug-in's run.
    system.StopThread();

    const PluginRow row{"Lost Link", false, {GetParam().acceptedId}, {}, RunSteps};
    PluginState& state = PluginState::Instance();
    const std::string port = "COM" + std::to_string(SimSystem::SerialPort());
    ASSERT_EQ(state.PreExecute(row, 0, 6, 0, port.c_str()), O6P_ACCEPTED);
    {
        KS_SerialInterface transport;
        state.Execute(row, transport);
    }
    s_silentClock.reset();

    // The program takes its port back while the line is still silent; then the system answers.
    system.Codes().TakeAll();
    system.Status().TakeAll();
    ASSERT_TRUE(system.Start());
    if (GetParam().back == Back::kSwitchedOffAndOn) {
        ASSERT_EQ(Console("power-cycle"), "power cycled\n");
    }
    system.Sim().ClearFaults();
    const auto answered = std::chrono::steady_clock::now();

    std::vector<std::string> seen;
    EXPECT_TRUE(system.WaitForStatus("Idle", &seen, std::chrono::seconds(30)))
        << "the program did not find the system again: " << system.SimStatus()
        << "last status: " << (seen.empty() ? "none" : seen.back());
    EXPECT_EQ(system.Thread().State(), eStateLoggedOn);
    EXPECT_LE(std::chrono::steady_clock::now() - answered, std::chrono::seconds(30));
}

std::string CaseName(const testing::TestParamInfo<LostLinkCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Calibration, LinkLostDuringARun, testing::ValuesIn(kCalibrationCases),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(RemoteConfiguration, LinkLostDuringARun,
                         testing::ValuesIn(kRemoteConfigurationCases), CaseName);
INSTANTIATE_TEST_SUITE_P(ServiceData, LinkLostDuringARun, testing::ValuesIn(kServiceDataCases),
                         CaseName);

} // namespace
} // namespace link_lost_during_a_run_test
