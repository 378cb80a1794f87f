// The facade connected to the controller simulator as the GUI connects it: the simulated system
// on a pseudo-terminal that the serial port is pointed at, and the comms notifications handed to
// the facade as the GUI's message loop hands them.
#pragma once

#include "core/facade/FacadeTest.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "facade/KI_CommsNotification.h"
#include "platform/MessageRegistry.h"
#include "support/SampleDatabaseScope.h"
#include "support/SampleDatabaseWith.h"
#include "support/SimSystem.h"
#include "support/StartedSimulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace facade_test {

// Hands the observer's notifications to the facade, as the GUI's message loop does, until the
// condition holds; false when it does not within the wait.
inline bool HandNotificationsUntil(QueueMessageTarget& observer, KI_OrvProg& facade,
                                   const std::function<bool(unsigned int)>& done) {
    for (;;) {
        const std::optional<PostedMessage> message = observer.Take(sim_system::kWait);
        if (!message) {
            return false;
        }
        const KI_CommsNotification notification(*message);
        facade.OnCommsNotification(notification);
        if (done(notification.Code())) {
            return true;
        }
    }
}

// A facade whose comms thread tries only the module types a pseudo-terminal can take.
class PseudoTerminalFacade : public KI_OrvProg {
public:
    PseudoTerminalFacade()
        : KI_OrvProg(std::make_shared<sim_system::PseudoTerminalLogonSource>()) {}
};

// One facade on the simulator's serial port, with the observer its notifications arrive at.
class SimConnection {
public:
    SimConnection() {
        facade.RegisterCommsObserver(observer.Handle(),
                                     RegisterWindowMessage(KP_CommsManager::kObserverMessageName));
    }
    ~SimConnection() {
        facade.CloseCommPort();
        facade.UnregisterCommsObserver(observer.Handle());
    }
    SimConnection(const SimConnection&) = delete;
    SimConnection& operator=(const SimConnection&) = delete;

    // Chooses the port the simulator's pseudo-terminal is mapped to; the log-on follows.
    bool Open() {
        std::vector<std::string> ports;
        if (!facade.GetPortList(&ports) ||
            !facade.SetCommPort("COM" + std::to_string(sim_system::kSerialPort))) {
            return false;
        }
        // A loaded machine may take longer than a transfer's usual wait to suspend the thread.
        KI_OrvProgPeer::CommsThread(facade).SetSuspendWaitMs(sim_system::kWaitMs);
        return true;
    }
    // Hands notifications over until the system is known and may be read (with scanned, also
    // until the background scan has ended).
    bool WaitForSystem(bool scanned) {
        std::string name;
        return PumpUntil([&](unsigned int) {
            return facade.GetConnectedSystemName(name) && facade.CanRead() &&
                   (!scanned || facade.CanDiag());
        });
    }
    // Hands notifications to the facade until the condition holds; false when it does not
    // within the wait.
    bool PumpUntil(const std::function<bool(unsigned int)>& done) {
        return HandNotificationsUntil(observer, facade, done);
    }
    // Hands notifications over up to the first of the codes; that code, or 0 when none came.
    unsigned int PumpUntilOneOf(const std::set<unsigned int>& codes) {
        unsigned int arrived = 0;
        const bool came = PumpUntil([&](unsigned int code) {
            arrived = code;
            return codes.count(code) != 0;
        });
        return came ? arrived : 0;
    }
    // Reads the connected system's program into the facade; false when it did not end well.
    bool ReadProgram() {
        return facade.Read(TRANSFER_CLASS_PROG) &&
               PumpUntilOneOf({eCommsProgramReadDone, eCommsProgramReadFailed}) ==
                   eCommsProgramReadDone &&
               facade.ReadOkay();
    }

    PseudoTerminalFacade facade;
    QueueMessageTarget observer;
};

class FacadeOnSimTest : public testing::Test {
protected:
    void TearDown() override {
        if (m_sim != nullptr) {
            linked.CloseCommPort();
            m_sim->Stop();
        }
    }

    // Starts the system and points the facade's serial port at it; the log-on follows.
    void Connect(const sim_system::SimSystemOptions& options = sim_system::SimSystemOptions::Qv()) {
        KP_Errors::GetAdditionalErrorInfo();
        // The system before goes first, so that the variable it put back is not the one set now.
        m_sim.reset();
        m_sim = std::make_unique<StartedSimulator>(
            sim_system::SimOptionsOf(options),
            StartedSimulator::Line::PseudoTerminal(sim_system::kSerialPort), options.faults);
        ASSERT_TRUE(m_connection.Open());
    }
    bool WaitForSystem(bool scanned) { return m_connection.WaitForSystem(scanned); }
    bool PumpUntil(const std::function<bool(unsigned int)>& done) {
        return m_connection.PumpUntil(done);
    }
    unsigned int PumpUntilOneOf(const std::set<unsigned int>& codes) {
        return m_connection.PumpUntilOneOf(codes);
    }

    SampleDatabaseScope m_database;
    // A database of fixture modules besides the sample's, when a test chose one: it outlives the
    // simulator and the facade, which use its definitions.
    std::optional<SampleDatabaseWith> m_fixtureDatabase;
    std::unique_ptr<StartedSimulator> m_sim;
    // Set before the facade's thread starts and put back after it has ended.
    PatientClockScope m_clock{PatientClockScope::Unhurried()};
    SimConnection m_connection;
    PseudoTerminalFacade& linked = m_connection.facade;
    sim_system::IdleCountdownSkipper m_countdownSkipper{
        KI_OrvProgPeer::CommsThread(linked),
        std::chrono::milliseconds(sim_system::SimSystemOptions{}.knobs.powerOffTimeMs)};
};

} // namespace facade_test
