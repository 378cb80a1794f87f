#include "facade/KI_LibraryLifetime.h"

#include "comms/protocol/KS_CommsProtocolABC.h"
#include "comms/transport/KS_EmulatorInterface.h"
#include "core/facade/FacadeOnSim.h"
#include "model/params/KM_RuleEvaluator.h"
#include "services/CSingleton.h"
#include "services/KD_Resource.h"
#include "services/KP_CommsLogStream.h"
#include "services/KS_Security.h"
#include "services/mdb/KS_ModuleDatabase.h"
#include "support/TempFolder.h"
#include "support/TestEmulator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>

namespace {

// Shutdown ends the process-wide objects for good, so it runs in a child process.
TEST(LibraryLifetimeDeathTest, ShutdownEndsTheSingletonsForGood) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (CSingleton<KS_Security>::Instance() == nullptr ||
                KI_LibraryLifetime::IsShutDown()) {
                _exit(2);
            }
            KI_LibraryLifetime::Shutdown();
            if (!KI_LibraryLifetime::IsShutDown() ||
                CSingleton<KS_Security>::Instance() != nullptr) {
                _exit(3);
            }
            // Internal writes that still run after shutdown find nothing to switch.
            { KS_Security::DisableScope late; }
            KI_LibraryLifetime::Shutdown();
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Notes, when the definition map gives a module back, which of the other objects are still
// there.
class WitnessLender : public KS_DefinitionLender {
public:
    bool Borrow(std::uint16_t /*moduleId*/, KD_ModuleDefinition*& definition) override {
        definition = nullptr;
        return true;
    }
    void GiveBack(std::uint16_t /*moduleId*/) override {
        givenBack = true;
        databaseGone = CSingleton<KS_ModuleDatabase>::Instance() == nullptr;
        ruleTablesGone = KM_RuleEvaluator::Tokens().empty();
        emulatorLinkClosed = KS_EmulatorInterface::Instance().GetPort() == 0;
        textBindingAlive = CSingleton<KD_Resource>::Instance() != nullptr;
        commsLogOpen = KP_CommsLogStream::CommsLog().IsOpen();
    }

    bool givenBack = false;
    bool databaseGone = false;
    bool ruleTablesGone = false;
    bool emulatorLinkClosed = false;
    bool textBindingAlive = false;
    bool commsLogOpen = false;
};

// The comms layer's objects go between the rule tables and the text binding: the emulator link
// closes, then the definition map gives its definitions back, while the binding and the log
// streams are still there.
TEST(LibraryLifetimeDeathTest, CommsObjectsGoInTheirPlaceOfTheUnloadOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int outcome = 2;
            {
                TempFolder logs;
                TestEmulator emulator;
                emulator.Listen();
                WitnessLender lender;
                KS_CommsProtocolABC::SetDefinitionLender(&lender);
                KS_CommsProtocolABC protocol;
                protocol.LoadProtocol(0x0100); // borrows, though the definition is empty
                const bool ready = KS_EmulatorInterface::Instance().Open(65535) &&
                                   CSingleton<KD_Resource>::Instance() != nullptr &&
                                   CSingleton<KS_ModuleDatabase>::Instance() != nullptr &&
                                   KP_CommsLogStream::CommsLog().Open(logs / "commsLog.txt") &&
                                   !lender.givenBack;
                KI_LibraryLifetime::Shutdown();
                const bool inOrder = lender.givenBack && lender.databaseGone &&
                                     lender.ruleTablesGone && lender.emulatorLinkClosed &&
                                     lender.textBindingAlive && lender.commsLogOpen;
                outcome = !ready ? 2 : inOrder ? 0 : 1;
            }
            _exit(outcome);
        },
        testing::ExitedWithCode(0), "");
}

// The threads of the process now.
std::size_t ThreadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// Kept to the process's end: a thread left running still reads the clock, and the facade an owner
// never destroys stays reachable (no leak to report).
StandingClock* g_standingClock = nullptr;
facade_test::SimConnection* g_connectionLeftRunning = nullptr;

// The facade on the simulated system, its comms thread stuck in the keep-alive with a system
// that fell silent; then the facade destroyed (or left, as an owner that never stops it), and the
// library torn down. 0 when no thread of the facade's is left after the teardown; a thread left
// running would go on into the torn-down objects once the tick moves again, which the race
// checker reports and the exit code shows.
int TearDownWhileTheCommsThreadIsStuck(bool destroyFacade) {
    AbortFlagsReset flags;
    SampleDatabaseScope database;
    StartedSimulator sim(sim_system::SimOptionsOf(sim_system::SimSystemOptions::Qv()),
                         StartedSimulator::Line::PseudoTerminal(sim_system::kSerialPort));
    if (testing::Test::HasFailure()) {
        return 2;
    }
    const std::size_t threadsBefore = ThreadCount();
    g_standingClock = new StandingClock;
    auto connection = std::make_unique<facade_test::SimConnection>();
    if (!connection->Open() || !connection->WaitForSystem(false)) {
        return 3;
    }
    KS_CommsThread& thread = KI_OrvProgPeer::CommsThread(connection->facade);
    // The thread never ends by itself: no need to wait the product's seconds for it.
    thread.SetStopWaitMs(100);
    SetTickClock(g_standingClock);
    if (!sim_system::StickInTheKeepAlive(thread, sim.Sim(), *g_standingClock)) {
        return 4;
    }
    if (destroyFacade) {
        connection.reset();
    } else {
        g_connectionLeftRunning = connection.release();
    }
    KI_LibraryLifetime::Shutdown();
    const bool threadsLeft = ThreadCount() != threadsBefore;
    sim.Stop();
    SetTickClock(nullptr);
    return threadsLeft ? 5 : 0;
}

// The process ends through its exit handlers, as the program does, so that the library's own
// teardown runs while whatever is left of the thread might still run.
TEST(LibraryLifetimeDeathTest, AFacadeTakesItsStuckCommsThreadWithItBeforeTheTeardown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(TearDownWhileTheCommsThreadIsStuck(true)), testing::ExitedWithCode(0),
                "");
}

TEST(LibraryLifetimeDeathTest, TheTeardownStopsACommsThreadItsOwnerLeftRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(TearDownWhileTheCommsThreadIsStuck(false)), testing::ExitedWithCode(0),
                "");
}

} // namespace
