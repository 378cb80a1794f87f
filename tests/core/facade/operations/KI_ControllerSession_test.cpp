#include "facade/operations/KI_ControllerSession.h"

#include "core/facade/FacadeOnSim.h"
#include "program/methods/KP_OutputPreparation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <utility>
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
    // Delivers until the command may be taken and the facade holds the system, and before a
    // write until every module is found, as kvt-prog waits; false when the notifications stopped
    // first.
    bool WaitUntilTakeable(KI_ControllerCommand command) {
        const bool wholeSystem = command == KI_ControllerCommand::Write;
        return session->DeliverUntil(
            [&] {
                return session->MayTake(command) && session->SystemTakenIn() &&
                       (!wholeSystem || session->EveryModuleFound());
            },
            Source());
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
        ASSERT_TRUE(WaitUntilTakeable(c.command));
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

// The erase ends when its code comes, not when it is started: a read started before that runs
// and ends as its own, and the erase still ends by its code, whichever it is. The read's start
// aborts what the comms thread is doing: on a loaded machine that may be the erase, which then
// fails. The read's listener hears the read's steps only.
TEST_F(ControllerSessionOnSim, AnEraseOvertakenByAReadStillEndsByItsCode) {
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        bool mayBeErased;
    };
    const std::vector<Case> cases = {
        {"erased", {}, true},
        {"refused", {"refuse-erase 800"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim_system::SimSystemOptions options = sim_system::SimSystemOptions::Qv();
        options.faults = c.faults;
        ASSERT_NO_FATAL_FAILURE(Connect(options));
        ASSERT_TRUE(WaitUntilTakeable(KI_ControllerCommand::Erase));
        std::vector<KI_ControllerCommand> heard;
        session->SetStepListener(
            [&](const KI_OperationEvent& event) { heard.push_back(event.command); });
        ASSERT_TRUE(session->Start(KI_ControllerCommand::Erase)) << linked.GetLastError();
        ASSERT_TRUE(session->Start(KI_ControllerCommand::Read)) << linked.GetLastError();
        std::vector<KI_OperationEvent> eraseSteps;
        const auto ended = [&] {
            return !session->Running() && session->Outcome(KI_ControllerCommand::Erase).end !=
                                              KI_OperationOutcome::Running;
        };
        while (!ended()) {
            const std::optional<KI_OperationEvent> step = session->Next(Source());
            ASSERT_TRUE(step) << "the notifications stopped first";
            if (step->command == KI_ControllerCommand::Erase) {
                eraseSteps.push_back(*step);
            }
        }
        ASSERT_EQ(eraseSteps.size(), 1u);
        const bool erased = eraseSteps[0].code == eCommsEventLogsErased;
        EXPECT_TRUE(erased || eraseSteps[0].code == eCommsEventLogEraseFailed)
            << eraseSteps[0].code;
        EXPECT_TRUE(c.mayBeErased || !erased);
        const KI_CommandOutcome erase = session->Outcome(KI_ControllerCommand::Erase);
        EXPECT_EQ(erase.command, KI_ControllerCommand::Erase);
        EXPECT_EQ(erase.end, erased ? KI_OperationOutcome::Done : KI_OperationOutcome::Failed);
        const KI_CommandOutcome read = session->Outcome();
        EXPECT_EQ(read.command, KI_ControllerCommand::Read);
        EXPECT_EQ(read.end, KI_OperationOutcome::Done);
        EXPECT_TRUE(read.readOk) << read.error;
        EXPECT_EQ(session->Outcome(KI_ControllerCommand::Read).end, KI_OperationOutcome::Done);
        EXPECT_FALSE(heard.empty());
        EXPECT_EQ(std::count(heard.begin(), heard.end(), KI_ControllerCommand::Erase), 0);
        session->SetStepListener({});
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
    EXPECT_FALSE(session->SystemTakenIn());
    EXPECT_FALSE(session->Start(KI_ControllerCommand::Write));
    EXPECT_FALSE(session->Running());
    KI_CommandOutcome outcome = session->Outcome();
    EXPECT_EQ(outcome.command, KI_ControllerCommand::Write);
    EXPECT_EQ(outcome.end, KI_OperationOutcome::NotStarted);
    EXPECT_EQ(outcome.error, KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED);
    EXPECT_EQ(outcome.partial, KI_PartialWrite::None);

    // Reading and writing may be asked for once the information is in.
    ASSERT_TRUE(WaitUntilTakeable(KI_ControllerCommand::Read));
    EXPECT_TRUE(session->MayTake(KI_ControllerCommand::Write));
    ASSERT_TRUE(session->Start(KI_ControllerCommand::Read));
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(session->Outcome().readOk);
}

// The comms thread's flag that the information is read is set before the notification that
// brings the system to the facade is handed over: the rule lets the read be asked for while the
// facade would still refuse it, which is why a batch run also waits for the system to be taken
// in. The notification is held back here, so the state lasts.
TEST_F(ControllerSessionOnSim, TheRuleMayHoldBeforeTheFacadeHoldsTheSystem) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    bool heldBack = false;
    const KI_ControllerSession::Source withoutTheSystem =
        [&]() -> std::optional<KI_CommsNotification> {
        if (heldBack) {
            return std::nullopt;
        }
        std::optional<KI_CommsNotification> notification = Source()();
        if (notification && notification->Code() == eCommsInfoReadDone) {
            heldBack = true;
            return std::nullopt;
        }
        return notification;
    };
    EXPECT_FALSE(session->DeliverUntil(
        [&] { return session->MayTake(KI_ControllerCommand::Read) && session->SystemTakenIn(); },
        withoutTheSystem));
    ASSERT_TRUE(heldBack) << "the information never came";
    EXPECT_TRUE(session->MayTake(KI_ControllerCommand::Read));
    EXPECT_FALSE(session->SystemTakenIn());
    EXPECT_FALSE(session->Start(KI_ControllerCommand::Read));
    EXPECT_EQ(session->Outcome().error, KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED);
}

// Without a connected system nothing may be asked for, and every command the facade refuses
// says it did not start.
// The fronts name a block left out alike: the module in four hexadecimal digits, the block and
// sub-block in decimal, whatever their size.
TEST(ControllerSessionOutcome, ABlockLeftOutIsNamedByModuleBlockAndSubBlock) {
    const std::vector<std::pair<KS_BlockKey, std::string>> cases = {
        {{0x0800, 22, 0}, "module 0x0800 block 22 sub-block 0"},
        {{0x0001, 0, 0}, "module 0x0001 block 0 sub-block 0"},
        {{0xFF21, 300, 2}, "module 0xFF21 block 300 sub-block 2"},
    };
    for (const auto& [block, text] : cases) {
        EXPECT_EQ(KI_BlockLeftOutText(block), text);
    }
}

TEST(ControllerSessionUnconnected, NothingMayBeTakenAndEveryStartIsRefused) {
    PseudoTerminalFacade unconnected;
    KI_ControllerSession session(unconnected);
    for (const KI_ControllerCommand command :
         {KI_ControllerCommand::Read, KI_ControllerCommand::Diagnose, KI_ControllerCommand::Write,
          KI_ControllerCommand::Erase}) {
        EXPECT_FALSE(session.MayTake(command));
        EXPECT_FALSE(session.Start(command));
        EXPECT_FALSE(session.Running());
        EXPECT_EQ(session.Outcome().command, command);
        EXPECT_EQ(session.Outcome().end, KI_OperationOutcome::NotStarted);
    }
    EXPECT_FALSE(session.SystemTakenIn());
    EXPECT_FALSE(session.EveryModuleFound());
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
        ASSERT_TRUE(WaitUntilTakeable(KI_ControllerCommand::Write));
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
// told, the facade has already taken the program in. The progress adds up to the bytes the read
// announced.
TEST_F(ControllerSessionOnSim, TheFacadeHasEachNotificationBeforeTheCommand) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitUntilTakeable(KI_ControllerCommand::Read));
    std::vector<KI_OperationStep> steps;
    unsigned long progress = 0;
    std::optional<bool> readOkayAtDone;
    session->SetStepListener([&](const KI_OperationEvent& event) {
        if (event.step == KI_OperationStep::Progress) {
            progress += event.bytes;
        } else {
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
    const KI_CommandOutcome outcome = session->Outcome();
    EXPECT_TRUE(outcome.readTakenIn);
    EXPECT_GT(outcome.announced, 0U);
    EXPECT_EQ(progress, outcome.announced);
    EXPECT_EQ(outcome.moved, outcome.announced);
}

// A write of a program whose master changed, with a power cycle wanted: the after-write step
// starts the cycle, the write's repeated done code does not end it, and its own code does. A
// later notification changes nothing.
TEST_F(ControllerSessionOnSim, AWriteEndsWithThePowerCycleItStarted) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitForSystem(true));
    ASSERT_TRUE(m_connection.ReadProgram());
    ASSERT_TRUE(linked.SetStdProgDescription("cycled"));
    std::vector<KI_OperationStep> steps;
    session->SetStepListener([&](const KI_OperationEvent& event) {
        if (event.step != KI_OperationStep::Progress) {
            steps.push_back(event.step);
        }
    });
    ASSERT_TRUE(session->Start(KI_ControllerCommand::Write, true)) << linked.GetLastError();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(steps, (std::vector<KI_OperationStep>{KI_OperationStep::Started,
                                                    KI_OperationStep::PowerCycleStarted,
                                                    KI_OperationStep::PowerCycleDone}))
        << "the repeated done code counts for nothing";
    EXPECT_EQ(session->Outcome().end, KI_OperationOutcome::PowerCycled);
    EXPECT_EQ(session->Deliver(KI_CommsNotification(eCommsPowerCycleFailed, 0)).step,
              KI_OperationStep::Ignored);
    EXPECT_EQ(session->Outcome().end, KI_OperationOutcome::PowerCycled);
}

// The write that power-cycles leaves the program as the plain write does: no parameter keeps
// its change mark (nothing is taken as changed for the next write or power cycle), and the
// program's own mark, which says what its file lacks, is as it was before the write.
TEST_F(ControllerSessionOnSim, AWriteWithOrWithoutItsPowerCycleLeavesTheSameMarks) {
    struct Case {
        const char* what;
        bool powerCycle;
        KI_OperationOutcome outcome;
    };
    const Case cases[] = {
        {"plain", false, KI_OperationOutcome::Done},
        {"power-cycled", true, KI_OperationOutcome::PowerCycled},
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitForSystem(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_connection.ReadProgram());
        ASSERT_TRUE(linked.SetStdProgDescription(c.what));
        const bool changedBefore = linked.IsChanged();
        ASSERT_TRUE(session->Start(KI_ControllerCommand::Write, c.powerCycle))
            << linked.GetLastError();
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(session->Outcome().end, c.outcome);
        KP_ModuleIdSet marked;
        KP_ProgramMethods::MarkChangedItems(linked.GetCurrentProgram(), marked);
        EXPECT_TRUE(marked.empty()) << "a parameter kept its change mark";
        EXPECT_EQ(linked.IsChanged(), changedBefore);
    }
}

} // namespace facade_test
