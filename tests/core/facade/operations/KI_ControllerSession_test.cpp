#include "facade/operations/KI_ControllerSession.h"

#include "core/facade/FacadeOnSim.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace facade_test {

// The session holds the connection's one observer: every notification reaches the facade and
// the running command through it.
class ControllerSessionOnSim : public FacadeOnSimTest {
protected:
    void SetUp() override {
        session.emplace(linked, m_connection.observer.Handle(),
                        RegisterWindowMessage(KP_CommsManager::kObserverMessageName));
    }
    void TearDown() override {
        session.reset();
        FacadeOnSimTest::TearDown();
    }
    KI_ControllerSession::Source Source() {
        return [this]() -> std::optional<KI_CommsNotification> {
            const std::optional<PostedMessage> message =
                m_connection.observer.Take(sim_system::kWait);
            if (!message) {
                return std::nullopt;
            }
            return KI_CommsNotification(*message);
        };
    }
    // Delivers until the command ended (a power cycle it started included); false when the
    // notifications stopped first.
    bool RunToEnd() {
        while (session->Running()) {
            if (!session->Next(Source())) {
                return false;
            }
        }
        return true;
    }

    std::optional<KI_ControllerSession> session;
};

// Each command waits for the system it needs, runs, and ends in an outcome that says whether
// the read came in, why a write wrote part of the program and which blocks were left out.
TEST_F(ControllerSessionOnSim, EachCommandEndsInItsTypedOutcome) {
    struct Case {
        const char* what;
        KI_ControllerCommand command;
        std::vector<kvt_sim::ModuleChoice> modules;
        std::vector<std::string> faults;
        // A program read first, ZEMA added: the system lacks that module.
        bool withZema;
        KI_OperationOutcome end;
        bool readOk;
        KI_PartialWrite partial;
        KP_Errors::eERROR error;
        std::vector<KS_BlockKey> leftOut;
    };
    const KS_BlockKey masterBlock{0x0800, 22, 0};
    // The facade's block cache outlives a connection: the block that fails comes first, before
    // a read brought it in.
    // clang-format off
    const std::vector<Case> cases = {
        {"read with a block left out", KI_ControllerCommand::Read, {}, {"bad-checksum 800 16"},
         false, KI_OperationOutcome::Done, true, KI_PartialWrite::None, KP_Errors::eERROR_UNKNOWN,
         {masterBlock}},
        {"read", KI_ControllerCommand::Read, {}, {}, false, KI_OperationOutcome::Done, true,
         KI_PartialWrite::None, KP_Errors::eERROR_UNKNOWN, {}},
        {"diagnose", KI_ControllerCommand::Diagnose, {}, {}, false, KI_OperationOutcome::Done,
         true, KI_PartialWrite::None, KP_Errors::eERROR_UNKNOWN, {}},
        {"write with a module the system lacks", KI_ControllerCommand::Write,
         {{KI_OrvProg::kZemaModuleId, 0, 0, true}}, {}, true, KI_OperationOutcome::Done, false,
         KI_PartialWrite::ModuleMissing, KP_Errors::eERROR_WRITE_MODULE_MISSING, {}},
        {"erase", KI_ControllerCommand::Erase, {}, {}, false, KI_OperationOutcome::Done, false,
         KI_PartialWrite::None, KP_Errors::eERROR_UNKNOWN, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim_system::SimSystemOptions options = sim_system::SimSystemOptions::Qv();
        options.modules = c.modules;
        options.faults = c.faults;
        ASSERT_NO_FATAL_FAILURE(Connect(options));
        ASSERT_TRUE(session->WaitUntilReady(c.command, Source()));
        EXPECT_TRUE(session->MayTake(c.command));
        if (c.withZema) {
            ASSERT_TRUE(session->Start(KI_ControllerCommand::Read));
            ASSERT_TRUE(RunToEnd());
            ASSERT_TRUE(session->Outcome().readOk) << session->Outcome().error;
            ASSERT_EQ(linked.AddRemoveZEMA(), KI_OrvProg::eZEMA_ADDED);
        }
        ASSERT_TRUE(session->Start(c.command)) << linked.GetLastError();
        EXPECT_TRUE(session->Running());
        ASSERT_TRUE(RunToEnd());
        const KI_CommandOutcome outcome = session->Outcome();
        EXPECT_EQ(outcome.command, c.command);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.readOk, c.readOk);
        EXPECT_EQ(outcome.partial, c.partial);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.blocksLeftOut, c.leftOut);
        if (c.command != KI_ControllerCommand::Erase) {
            EXPECT_GT(outcome.announced, 0U);
            // A block that fails its checksum is tried again, and its bytes counted again.
            EXPECT_GE(outcome.moved, outcome.announced);
        }
        linked.CloseCommPort();
        m_sim->Stop();
        m_sim.reset();
        while (m_connection.observer.Take(std::chrono::milliseconds(0))) {
        }
    }
}

// Before the system's information has come in, no command may run: the facade refuses the
// write and the outcome says so; a read once the information is in.
TEST_F(ControllerSessionOnSim, AWriteBeforeTheSystemIsReadyIsRefused) {
    linked.ResetProgram();
    ASSERT_TRUE(linked.AddModule(0x0800, 15));
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_FALSE(session->SystemReady(KI_ControllerCommand::Write));
    EXPECT_FALSE(session->Start(KI_ControllerCommand::Write));
    EXPECT_FALSE(session->Running());
    KI_CommandOutcome outcome = session->Outcome();
    EXPECT_EQ(outcome.command, KI_ControllerCommand::Write);
    EXPECT_EQ(outcome.end, KI_OperationOutcome::NotStarted);
    EXPECT_EQ(outcome.error, KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED);
    EXPECT_EQ(outcome.partial, KI_PartialWrite::None);

    // A read waits for the information only; the write also for the background scan.
    ASSERT_TRUE(session->WaitUntilReady(KI_ControllerCommand::Read, Source()));
    EXPECT_TRUE(session->MayTake(KI_ControllerCommand::Write));
    ASSERT_TRUE(session->Start(KI_ControllerCommand::Read));
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(session->Outcome().readOk);
}

sim_system::SimSystemOptions MasterAlone() {
    sim_system::SimSystemOptions options = sim_system::SimSystemOptions::Qv();
    options.modules = {{0x0100, 0, 0, true}, {0x0A00, 0, 0, true}};
    return options;
}

// A write whose end comes with fewer bytes moved than it announced wrote part of the program
// only where several modules were to take it. The simulator moves every byte: the short
// transfer is handed in ahead of the real one, which then ends unheard by the command.
TEST_F(ControllerSessionOnSim, AShortWriteIsPartialOnlyOnASystemOfSeveralModules) {
    struct Case {
        const char* what;
        sim_system::SimSystemOptions options;
        KI_PartialWrite partial;
    };
    const std::vector<Case> cases = {
        {"three modules", sim_system::SimSystemOptions::Qv(), KI_PartialWrite::ShortTransfer},
        {"the master alone", MasterAlone(), KI_PartialWrite::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Connect(c.options));
        ASSERT_TRUE(session->WaitUntilReady(KI_ControllerCommand::Write, Source()));
        ASSERT_TRUE(session->Start(KI_ControllerCommand::Read));
        ASSERT_TRUE(RunToEnd());
        ASSERT_TRUE(session->Start(KI_ControllerCommand::Write)) << linked.GetLastError();
        session->Deliver(KI_CommsNotification(eCommsProgramWriteStarted, 1000));
        session->Deliver(KI_CommsNotification(eCommsProgress, 900));
        session->Deliver(KI_CommsNotification(eCommsProgramWriteDonePowerCycleNext, 0));
        const KI_CommandOutcome outcome = session->Outcome();
        EXPECT_EQ(linked.NumConnectedModules() > 1, c.partial == KI_PartialWrite::ShortTransfer);
        EXPECT_EQ(outcome.end, KI_OperationOutcome::ShortTransfer);
        EXPECT_EQ(outcome.partial, c.partial);
        EXPECT_EQ(outcome.moved, 900U);
        EXPECT_EQ(outcome.announced, 1000U);
        EXPECT_NE(PumpUntilOneOf({eCommsProgramWriteDone, eCommsProgramWriteFailed}), 0U);
        linked.CloseCommPort();
        m_sim->Stop();
        m_sim.reset();
        while (m_connection.observer.Take(std::chrono::milliseconds(0))) {
        }
    }
}

// The facade has each notification before the command's step is told: when the read's end is
// told, the facade has already taken the program in.
TEST_F(ControllerSessionOnSim, TheFacadeHasEachNotificationBeforeTheCommand) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(session->WaitUntilReady(KI_ControllerCommand::Read, Source()));
    std::vector<KI_OperationStep> steps;
    std::optional<bool> readOkayAtDone;
    session->SetStepListener([&](const KI_OperationEvent& event) {
        if (event.step != KI_OperationStep::Progress) {
            steps.push_back(event.step);
        }
        if (event.step == KI_OperationStep::Done) {
            readOkayAtDone = linked.ReadOkay();
        }
    });
    ASSERT_TRUE(session->Start(KI_ControllerCommand::Read));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(steps,
              (std::vector<KI_OperationStep>{KI_OperationStep::Started, KI_OperationStep::Done}));
    EXPECT_EQ(readOkayAtDone, std::optional<bool>(true));
}

} // namespace facade_test
