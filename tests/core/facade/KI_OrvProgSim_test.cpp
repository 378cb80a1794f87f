// The facade against the controller simulator: a program read, changed, written back and read
// again, with the notifications handed over as the GUI's message loop hands them.
#include "core/facade/FacadeOnSim.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "platform/MessageRegistry.h"
#include "support/Lines.h"
#include "support/LogCapture.h"
#include "support/SampleDatabaseScope.h"
#include "support/SimSystem.h"
#include "support/StartedSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace facade_test {
namespace {

using sim_system::SimSystemOptions;

struct Posted {
    unsigned int code = 0;
    long argument = 0;
};

// The codes of a transfer, progress left out.
std::vector<unsigned int> CodesOf(const std::vector<Posted>& posted) {
    std::vector<unsigned int> codes;
    for (const Posted& entry : posted) {
        if (entry.code != eCommsProgress) {
            codes.push_back(entry.code);
        }
    }
    return codes;
}

long ProgressOf(const std::vector<Posted>& posted) {
    long sum = 0;
    for (const Posted& entry : posted) {
        sum += entry.code == eCommsProgress ? entry.argument : 0;
    }
    return sum;
}

// Changes the parameter to another value its limits allow, as the user would.
void ChangeWithinLimits(KM_Module& module, const std::string& name) {
    KM_ValueParamABC* param = program_methods_test::Param(&module, name);
    ASSERT_NE(param, nullptr);
    std::uint32_t value = 0;
    std::uint32_t maximum = 0;
    std::uint32_t minimum = 0;
    ASSERT_TRUE(param->GetValue(value) && param->GetLimitValues(maximum, minimum)) << name;
    program_methods_test::SetValue(&module, name, value == minimum ? maximum : minimum);
}

class FacadeOnSim : public testing::Test {
protected:
    void SetUp() override { KP_Errors::GetAdditionalErrorInfo(); }
    void TearDown() override { Disconnect(); }

    // Stops the comms thread, then the system; Connect may start another.
    void Disconnect() {
        linked.CloseCommPort();
        linked.UnregisterCommsObserver(m_observer.Handle());
        linked.UnregisterCommsStatusWindow();
        if (m_sim != nullptr) {
            m_sim->Stop();
            m_sim.reset();
        }
    }

    // Starts the system and hands notifications to the facade until it is known, scanned and
    // may be read.
    void Connect(const SimSystemOptions& options = SimSystemOptions::Qv()) {
        m_sim = std::make_unique<StartedSimulator>(
            sim_system::SimOptionsOf(options),
            StartedSimulator::Line::PseudoTerminal(sim_system::kSerialPort), options.faults);
        linked.RegisterCommsObserver(m_observer.Handle(),
                                     RegisterWindowMessage(KP_CommsManager::kObserverMessageName));
        linked.RegisterCommsStatusWindow(
            m_status.Handle(), RegisterWindowMessage(KP_CommsManager::kStatusMessageName));
        std::vector<std::string> ports;
        ASSERT_TRUE(linked.GetPortList(&ports));
        ASSERT_TRUE(linked.SetCommPort("COM" + std::to_string(sim_system::kSerialPort)));
        // A loaded machine may take longer than a transfer's usual wait to suspend the thread.
        KI_OrvProgPeer::CommsThread(linked).SetSuspendWaitMs(sim_system::kWaitMs);
        std::string name;
        ASSERT_TRUE(PumpUntil([&](unsigned int) {
            return linked.GetConnectedSystemName(name) && linked.CanRead() && linked.CanDiag();
        })) << KI_OrvProgPeer::CommsThread(linked).StartFailure();
    }

    // Hands notifications to the facade until the condition holds; false when it does not
    // within the wait.
    bool PumpUntil(const std::function<bool(unsigned int)>& done) {
        return HandNotificationsUntil(m_observer, linked, done);
    }
    // Every notification handed over up to and including one of the final codes; empty when
    // none came within the wait.
    std::vector<Posted> PumpUntilCode(const std::set<unsigned int>& finals) {
        std::vector<Posted> posted;
        for (;;) {
            const std::optional<PostedMessage> message = m_observer.Take(sim_system::kWait);
            if (!message) {
                ADD_FAILURE() << "no final code came";
                return {};
            }
            const auto code = static_cast<unsigned int>(message->wParam);
            posted.push_back({code, static_cast<long>(message->lParam)});
            linked.OnCommsMessage(code, static_cast<long>(message->lParam));
            if (finals.count(code) != 0) {
                return posted;
            }
        }
    }
    std::vector<Posted> ReadCodes() {
        if (!linked.Read(TRANSFER_CLASS_PROG)) {
            ADD_FAILURE() << "the read did not start: " << linked.GetLastError();
            return {};
        }
        return PumpUntilCode({eCommsProgramReadDone, eCommsProgramReadFailed});
    }
    bool ReadProgram() {
        const std::vector<Posted> posted = ReadCodes();
        return !posted.empty() && posted.back().code == eCommsProgramReadDone && linked.ReadOkay();
    }
    std::vector<Posted> WriteCodes() {
        return PumpUntilCode({eCommsProgramWriteDone, eCommsProgramWriteFailed,
                              eCommsProgramWriteDonePowerCycleNext});
    }

    KM_Module& Master() {
        KM_Module* module = program_methods_test::ModuleOf(*linked.GetCurrentProgram(), kQvMaster);
        EXPECT_NE(module, nullptr);
        return *module;
    }
    KM_Module& ModuleOfCurrent(std::uint16_t moduleId) {
        KM_Module* module = program_methods_test::ModuleOf(*linked.GetCurrentProgram(), moduleId);
        EXPECT_NE(module, nullptr) << std::hex << moduleId;
        return *module;
    }
    // Every sub-block of the sample module's blocks as the simulator holds it now.
    std::vector<std::vector<std::uint8_t>> HeldModule(std::uint16_t moduleId,
                                                      std::uint16_t version) {
        std::vector<std::vector<std::uint8_t>> frames;
        for (const kvt_sim::SimBlock& block : sim_system::SampleModule(moduleId, version).blocks) {
            for (const auto& [subBlock, frame] : block.frames) {
                frames.push_back(
                    sim_system::HeldFrame(m_sim->Sim(), moduleId, block.block, subBlock));
            }
        }
        return frames;
    }
    // A program of the QV system's modules at the versions given, typed, with its defaults, as
    // the current one.
    void InstallNew(const KP_ModuleInfoMap& info) {
        auto program = std::make_shared<KP_Program>();
        ASSERT_TRUE(KP_ProgramMethods::CreateUntypedModules(program.get(), info, true));
        ASSERT_TRUE(KP_ProgramMethods::AddTypeToModules(program.get(), info, true, true));
        KI_OrvProgPeer::SetProgram(linked, program);
    }

    LogCapture m_log{KS_LogType::I | KS_LogType::W | KS_LogType::E};
    SampleDatabaseScope m_database;
    // Set before the facade's thread starts and put back after it has ended.
    PatientClockScope m_clock{PatientClockScope::Unhurried()};
    PseudoTerminalFacade linked;
    std::unique_ptr<StartedSimulator> m_sim;
    QueueMessageTarget m_observer;
    sim_system::CollectingTarget m_status{true};
    sim_system::IdleCountdownSkipper m_countdownSkipper{
        KI_OrvProgPeer::CommsThread(linked),
        std::chrono::milliseconds(SimSystemOptions{}.knobs.powerOffTimeMs)};
};

TEST_F(FacadeOnSim, AChangedValueIsWrittenAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(ReadProgram());
    EXPECT_TRUE(linked.HasProgLoaded());
    const std::shared_ptr<KP_Program> first = KI_OrvProgPeer::Program(linked);
    const std::uint32_t before = program_methods_test::Value(&Master(), "SleepTimer");
    program_methods_test::SetValue(&Master(), "SleepTimer", before + 5);
    const std::vector<std::vector<std::uint8_t>> heldBefore = HeldModule(kQvMaster, 15);

    ASSERT_TRUE(linked.Write(false)) << linked.GetLastError();
    const std::vector<Posted> posted = WriteCodes();
    ASSERT_EQ(CodesOf(posted),
              (std::vector<unsigned int>{eCommsProgramWriteStarted, eCommsProgramWriteDone}));
    EXPECT_EQ(ProgressOf(posted), posted.front().argument);
    EXPECT_FALSE(linked.PostWrite(false)); // no power cycle asked
    EXPECT_NE(HeldModule(kQvMaster, 15), heldBefore);

    ASSERT_TRUE(ReadProgram());
    EXPECT_EQ(program_methods_test::Value(&Master(), "SleepTimer"), before + 5);
    // The new read differs from the first in that value only.
    std::map<ValueKey, std::uint32_t> expected = ValuesOf(*first);
    const ValueKey sleepTimer = {kQvMaster,
                                 program_methods_test::Param(&Master(), "SleepTimer")->GetID()};
    ASSERT_EQ(expected.count(sleepTimer), 1U);
    expected[sleepTimer] = before + 5;
    EXPECT_EQ(ValuesOf(*linked.GetCurrentProgram()), expected);
    EXPECT_TRUE(Contains(m_log.CloseToLines(), "CommsManager::PostWrite() No Powercycle"));
}

// A block that is not critical and fails its checksum at every try is left out: the read
// succeeds, and the block is listed and logged until the next read. That one, with the block
// no longer failing: 13 with the bytes to come, progress adding up to them, 14, nothing listed.
TEST_F(FacadeOnSim, ABlockLeftOutOfAReadIsListedUntilTheNextRead) {
    SimSystemOptions options = SimSystemOptions::Qv();
    options.faults = {"bad-checksum 800 16"};
    ASSERT_NO_FATAL_FAILURE(Connect(options));
    const std::vector<Posted> posted = ReadCodes();
    ASSERT_EQ(CodesOf(posted),
              (std::vector<unsigned int>{eCommsProgramReadStarted, eCommsProgramReadDone}));
    EXPECT_TRUE(linked.ReadOkay());
    EXPECT_TRUE(linked.HasProgLoaded());
    EXPECT_EQ(linked.BlocksNotInSync(), (std::vector<KS_BlockKey>{{kQvMaster, 0x16, 0}}));

    m_sim->Sim().ClearFaults();
    const std::vector<Posted> again = ReadCodes();
    ASSERT_EQ(CodesOf(again),
              (std::vector<unsigned int>{eCommsProgramReadStarted, eCommsProgramReadDone}));
    EXPECT_EQ(ProgressOf(again), again.front().argument);
    EXPECT_TRUE(linked.ReadOkay());
    EXPECT_TRUE(linked.BlocksNotInSync().empty());
    EXPECT_EQ(CountOf(m_log.CloseToLines(),
                      "CommsManager - block not in sync: ModID=0x0800 Block=22 SubBlock=0"),
              1U);
}

// After a write that asks for one, the power cycle the changes call for: the short one when only
// the master changed, the full one (with its five-second sleep) when another module changed too;
// either ends with 17, then 22.
TEST_F(FacadeOnSim, ThePowerCycleAfterAWriteFollowsTheChangedModules) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint16_t, const char*>> changes;
        bool full;
    };
    const std::vector<Case> cases = {
        {"the master only", {{kQvMaster, "SleepTimer"}}, false},
        {"the master and the power module",
         {{kQvMaster, "SleepTimer"}, {kPower, "BrakeDelay"}},
         true},
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ReadProgram());
        for (const auto& [moduleId, name] : c.changes) {
            ASSERT_NO_FATAL_FAILURE(ChangeWithinLimits(ModuleOfCurrent(moduleId), name));
        }
        ASSERT_TRUE(linked.Write(true)) << linked.GetLastError();
        ASSERT_EQ(CodesOf(WriteCodes()),
                  (std::vector<unsigned int>{eCommsProgramWriteStarted,
                                             eCommsProgramWriteDonePowerCycleNext}));
        m_status.TakeAll();
        ASSERT_TRUE(linked.PostWrite(true));
        const std::vector<Posted> cycle =
            PumpUntilCode({eCommsPowerCycleDone, eCommsPowerCycleFailed, eCommsNoSystem});
        EXPECT_EQ(CodesOf(cycle),
                  (std::vector<unsigned int>{eCommsProgramWriteDone, eCommsPowerCycleDone}));
        std::vector<std::string> texts;
        for (const auto& entry : m_status.TakeAll()) {
            texts.push_back(entry.text);
        }
        const auto shown = [&](const std::string& text) {
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
        EXPECT_EQ(shown("Power Cycle in 5 secends"), c.full);
        EXPECT_TRUE(shown("Power Cycle in 1 secends"));
        EXPECT_TRUE(shown("Power Cycle completed"));
    }
}

// The master answers at version 13, which does not take the program's 15: a copy converted to
// what the system accepts is written, so the simulator holds version-13 frames with the value.
TEST_F(FacadeOnSim, AProgramForANewerMasterIsWrittenAsAConvertedCopy) {
    ASSERT_NO_FATAL_FAILURE(Connect(SimSystemOptions::QvMasterVersion(13)));
    ASSERT_NO_FATAL_FAILURE(InstallNew(QvSystem()));
    ASSERT_NO_FATAL_FAILURE(ChangeWithinLimits(Master(), "SleepTimer"));
    const std::uint32_t written = program_methods_test::Value(&Master(), "SleepTimer");

    ASSERT_TRUE(linked.Write(false)) << linked.GetLastError();
    EXPECT_EQ(CodesOf(WriteCodes()).back(), eCommsProgramWriteDone);
    EXPECT_EQ(program_methods_test::Value(&Master(), "SleepTimer"), written)
        << "the program itself stays as it was";
    // The program block's version byte follows its length word.
    constexpr std::uint16_t kProgramBlock = 0x07;
    const std::vector<std::uint8_t> frame =
        sim_system::HeldFrame(m_sim->Sim(), kQvMaster, kProgramBlock, 0);
    ASSERT_GT(frame.size(), 2U);
    EXPECT_EQ(frame[2], 13);

    const std::vector<Posted> read = ReadCodes();
    ASSERT_FALSE(read.empty());
    ASSERT_EQ(read.back().code, eCommsProgramReadDone);
    ASSERT_TRUE(linked.ReadOkay()) << linked.GetLastError();
    EXPECT_EQ(Master().GetVersion(), 13);
    EXPECT_EQ(program_methods_test::Value(&Master(), "SleepTimer"), written);
}

// A module of the program that the system lacks: eERROR_WRITE_MODULE_MISSING when the rest could
// not be scheduled, and with the rest written when it could (an add-on without blocks of its
// own); for a converted write the copy's "Missing Module:" under
// eERROR_WRITE_INCOMPATIBLE_VERSION.
TEST_F(FacadeOnSim, AModuleMissingFromTheSystemIsRecorded) {
    struct Case {
        const char* what;
        std::vector<kvt_sim::ModuleChoice> modules;
        bool withZema;
        bool started;
        KP_Errors::eERROR error;
        const char* detail; // empty: none looked for
    };
    const std::vector<Case> cases = {
        {"the seating module missing",
         {{0x0A00, 0, 0, true}},
         false,
         false,
         KP_Errors::eERROR_WRITE_MODULE_MISSING,
         ""},
        {"an add-on the system lacks", {}, true, true, KP_Errors::eERROR_WRITE_MODULE_MISSING, ""},
        {"missing from a converted write",
         {{0x0800, 13, 1, false}, {0x0A00, 0, 0, true}},
         false,
         false,
         KP_Errors::eERROR_WRITE_INCOMPATIBLE_VERSION,
         "Missing Module: 0x0A00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimSystemOptions options = SimSystemOptions::Qv();
        options.modules = c.modules;
        ASSERT_NO_FATAL_FAILURE(Connect(options));
        ASSERT_NO_FATAL_FAILURE(InstallNew(QvSystem()));
        if (c.withZema) {
            ASSERT_EQ(linked.AddRemoveZEMA(), KI_OrvProg::eZEMA_ADDED);
        }
        EXPECT_EQ(linked.Write(false), c.started);
        EXPECT_EQ(linked.GetLastError(), c.error);
        if (*c.detail != '\0') {
            bool found = false;
            for (const std::vector<std::string>& frame : KP_Errors::GetAdditionalErrorInfo()) {
                found = found || std::find(frame.begin(), frame.end(), c.detail) != frame.end();
            }
            EXPECT_TRUE(found) << c.detail;
        }
        if (c.started) {
            EXPECT_EQ(CodesOf(WriteCodes()).back(), eCommsProgramWriteDone);
        }
        Disconnect();
    }
}

// The power fails during the first block written: 18, and nothing of the program is stored.
TEST_F(FacadeOnSim, PowerLostMidWriteFailsAndLeavesTheMemoryAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(ReadProgram());
    ASSERT_NO_FATAL_FAILURE(ChangeWithinLimits(Master(), "SleepTimer"));
    const std::vector<std::vector<std::uint8_t>> before = HeldModule(kQvMaster, 15);
    ASSERT_TRUE(m_sim->AddFault("power-loss 10"));
    ASSERT_TRUE(linked.Write(false)) << linked.GetLastError();
    EXPECT_EQ(CodesOf(WriteCodes()).back(), eCommsProgramWriteFailed);
    EXPECT_EQ(HeldModule(kQvMaster, 15), before);
}

} // namespace
} // namespace facade_test
