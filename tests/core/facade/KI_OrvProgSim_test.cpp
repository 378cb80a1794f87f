// The facade against the controller simulator: a program read, changed, written back and read
// again, with the notifications handed over as the GUI's message loop hands them.
#include "core/facade/FacadeTest.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "platform/MessageRegistry.h"
#include "support/SampleDatabaseScope.h"
#include "support/ScopedEnvironment.h"
#include "support/SimSystem.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace facade_test {
namespace {

// A facade whose comms thread tries only the module types a pseudo-terminal can take.
class PseudoTerminalFacade : public KI_OrvProg {
public:
    PseudoTerminalFacade()
        : KI_OrvProg(std::make_shared<sim_system::PseudoTerminalLogonSource>()) {}
};

class FacadeOnSim : public testing::Test {
protected:
    void SetUp() override {
        KP_Errors::GetAdditionalErrorInfo();
        std::string error;
        ASSERT_TRUE(m_sim.Load(error)) << error;
        m_sim.SetNotify([](const std::string&) {});
        ASSERT_TRUE(m_sim.StartPty(error)) << error;
        m_port.emplace("ORVANE_PORT_" + std::to_string(sim_system::kSerialPort),
                       m_sim.SlavePath().c_str());
        linked.RegisterCommsObserver(m_observer.Handle(),
                                     RegisterWindowMessage(KP_CommsManager::kObserverMessageName));
        std::vector<std::string> ports;
        ASSERT_TRUE(linked.GetPortList(&ports));
        ASSERT_TRUE(linked.SetCommPort("COM" + std::to_string(sim_system::kSerialPort)));
        // A loaded machine may take longer than a transfer's usual wait to suspend the thread.
        KI_OrvProgPeer::CommsThread(linked).SetSuspendWaitMs(sim_system::kWaitMs);
    }
    void TearDown() override {
        linked.CloseCommPort();
        linked.UnregisterCommsObserver(m_observer.Handle());
        m_sim.Stop();
    }

    // Hands notifications to the facade until the condition holds; false when it does not
    // within the wait.
    bool PumpUntil(const std::function<bool(unsigned int)>& done) {
        for (;;) {
            const std::optional<PostedMessage> message = m_observer.Take(sim_system::kWait);
            if (!message) {
                return false;
            }
            const auto code = static_cast<unsigned int>(message->wParam);
            linked.OnCommsMessage(code, static_cast<long>(message->lParam));
            if (done(code)) {
                return true;
            }
        }
    }
    bool PumpUntilCode(const std::set<unsigned int>& codes, unsigned int& arrived) {
        return PumpUntil([&](unsigned int code) {
            arrived = code;
            return codes.count(code) != 0;
        });
    }
    bool ReadProgram() {
        unsigned int code = 0;
        return linked.Read(TRANSFER_CLASS_PROG) &&
               PumpUntilCode({eCommsProgramReadDone, eCommsProgramReadFailed}, code) &&
               code == eCommsProgramReadDone && linked.ReadOkay();
    }

    KM_Module& Master() {
        KM_Module* module = program_methods_test::ModuleOf(*linked.GetCurrentProgram(), kQvMaster);
        EXPECT_NE(module, nullptr);
        return *module;
    }

    SampleDatabaseScope m_database;
    PseudoTerminalFacade linked;
    kvt_sim::Simulator m_sim{sim_system::SimOptionsOf(sim_system::SimSystemOptions::Qv())};
    std::optional<ScopedEnvironment> m_port;
    QueueMessageTarget m_observer;
};

TEST_F(FacadeOnSim, AChangedValueIsWrittenAndReadBack) {
    std::string name;
    ASSERT_TRUE(PumpUntil([&](unsigned int) {
        return linked.GetConnectedSystemName(name) && linked.CanRead() && linked.CanDiag();
    })) << KI_OrvProgPeer::CommsThread(linked).StartFailure();
    ASSERT_TRUE(ReadProgram());
    EXPECT_TRUE(linked.HasProgLoaded());
    const std::uint32_t before = program_methods_test::Value(&Master(), "SleepTimer");
    program_methods_test::SetValue(&Master(), "SleepTimer", before + 5);

    ASSERT_TRUE(linked.Write(false)) << linked.GetLastError();
    unsigned int code = 0;
    ASSERT_TRUE(PumpUntilCode(
        {eCommsProgramWriteDone, eCommsProgramWriteFailed, eCommsProgramWriteDonePowerCycleNext},
        code));
    ASSERT_EQ(code, eCommsProgramWriteDone);
    EXPECT_FALSE(linked.PostWrite(false)); // no power cycle asked

    ASSERT_TRUE(ReadProgram());
    EXPECT_EQ(program_methods_test::Value(&Master(), "SleepTimer"), before + 5);
}

} // namespace
} // namespace facade_test
