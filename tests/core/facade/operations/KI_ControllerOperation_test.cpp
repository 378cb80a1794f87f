#include "facade/operations/KI_ControllerOperation.h"

#include "core/facade/FacadeOnSim.h"
#include "program/methods/KP_OutputPreparation.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace facade_test {

// The connection's observer hands every notification to the facade first, as the GUI's frame
// does; the operation has an observer of its own, as the progress dialog has, and is handed
// what arrives there.
class ControllerOperationOnSim : public FacadeOnSimTest {
protected:
    // The next notification of the operation's observer, handed to the operation once the
    // facade has had it: the connection's observer is older, so the comms thread posted its copy
    // first. None when nothing came.
    std::optional<KI_OperationEvent> Next(KI_ControllerOperation& operation) {
        const std::optional<PostedMessage> own = operationObserver.Take(sim_system::kWait);
        if (!own) {
            return std::nullopt;
        }
        while (const std::optional<PostedMessage> first =
                   m_connection.observer.Take(std::chrono::milliseconds(0))) {
            linked.OnCommsNotification(KI_CommsNotification(*first));
        }
        return operation.Handle(KI_CommsNotification(*own));
    }
    // The steps up to the first that ends the operation (or, unless through, starts its power
    // cycle), besides progress, which adds to moved.
    std::vector<KI_OperationStep> StepsUntilEnd(KI_ControllerOperation& operation,
                                                unsigned long& moved, bool through = false) {
        std::vector<KI_OperationStep> steps;
        while (!operation.Ended() &&
               (through || operation.Outcome() != KI_OperationOutcome::PowerCycling)) {
            const std::optional<KI_OperationEvent> event = Next(operation);
            if (!event) {
                ADD_FAILURE() << "the operation did not end";
                break;
            }
            if (event->step == KI_OperationStep::Progress) {
                moved += event->bytes;
            } else if (event->step != KI_OperationStep::Ignored) {
                steps.push_back(event->step);
            }
        }
        return steps;
    }

    QueueMessageTarget operationObserver;
    const MessageId message = RegisterWindowMessage(KP_CommsManager::kObserverMessageName);
};

// The read registers its observer before it starts, so its start code reaches it; the progress
// adds up to the bytes announced; once finished, the observer hears nothing more.
TEST_F(ControllerOperationOnSim, AReadFollowsItsOwnObserverUntilItFinishes) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    KI_ReadOperation read(linked, operationObserver.Handle(), message, TRANSFER_CLASS_PROG);
    ASSERT_TRUE(PumpUntil([&](unsigned int) { return read.SystemReady(); }));
    ASSERT_TRUE(read.Start()) << linked.GetLastError();
    unsigned long moved = 0;
    EXPECT_EQ(StepsUntilEnd(read, moved),
              (std::vector<KI_OperationStep>{KI_OperationStep::Started, KI_OperationStep::Done}));
    EXPECT_EQ(read.Outcome(), KI_OperationOutcome::Done);
    EXPECT_GT(read.Announced(), 0U);
    EXPECT_EQ(moved, read.Announced());
    EXPECT_EQ(read.Moved(), read.Announced());
    EXPECT_TRUE(linked.ReadOkay());

    read.Finish();
    while (operationObserver.Take(std::chrono::milliseconds(0))) {
    }
    ASSERT_TRUE(linked.Read(TRANSFER_CLASS_PROG));
    ASSERT_EQ(PumpUntilOneOf({eCommsProgramReadDone, eCommsProgramReadFailed}),
              eCommsProgramReadDone);
    EXPECT_FALSE(operationObserver.Take(std::chrono::milliseconds(0)))
        << "the finished operation still observes";
}

// A write of a program whose master changed, with a power cycle wanted: the after-write step
// starts the cycle, the write's repeated done code does not end it, and its own code does. A
// later notification changes nothing.
TEST_F(ControllerOperationOnSim, AWriteEndsWithThePowerCycleItStarted) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitForSystem(true));
    ASSERT_TRUE(m_connection.ReadProgram());
    ASSERT_TRUE(linked.SetStdProgDescription("cycled"));
    KI_WriteOperation write(linked, operationObserver.Handle(), message, true);
    ASSERT_TRUE(write.SystemReady());
    ASSERT_TRUE(write.Start()) << linked.GetLastError();
    unsigned long moved = 0;
    EXPECT_EQ(StepsUntilEnd(write, moved),
              (std::vector<KI_OperationStep>{KI_OperationStep::Started,
                                             KI_OperationStep::PowerCycleStarted}));
    EXPECT_EQ(moved, write.Announced());
    EXPECT_EQ(StepsUntilEnd(write, moved, true),
              std::vector<KI_OperationStep>{KI_OperationStep::PowerCycleDone})
        << "the repeated done code counts for nothing";
    EXPECT_EQ(write.Outcome(), KI_OperationOutcome::PowerCycled);
    EXPECT_EQ(write.Handle(KI_CommsNotification(eCommsPowerCycleFailed, 0)).step,
              KI_OperationStep::Ignored);
}

// The write that power-cycles leaves the program as the plain write does: no parameter keeps
// its change mark (nothing is taken as changed for the next write or power cycle), and the
// program's own mark, which says what its file lacks, is as it was before the write.
TEST_F(ControllerOperationOnSim, AWriteWithOrWithoutItsPowerCycleLeavesTheSameMarks) {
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
        KI_WriteOperation write(linked, operationObserver.Handle(), message, c.powerCycle);
        ASSERT_TRUE(write.Start()) << linked.GetLastError();
        unsigned long moved = 0;
        StepsUntilEnd(write, moved, true);
        EXPECT_EQ(write.Outcome(), c.outcome);
        KP_ModuleIdSet marked;
        KP_ProgramMethods::MarkChangedItems(linked.GetCurrentProgram(), marked);
        EXPECT_TRUE(marked.empty()) << "a parameter kept its change mark";
        EXPECT_EQ(linked.IsChanged(), changedBefore);
        write.Finish();
        while (operationObserver.Take(std::chrono::milliseconds(0))) {
        }
    }
}

// Erasing wants the scanned system and ends with the erase code; a facade without a system
// refuses every operation, which then says it did not start.
TEST_F(ControllerOperationOnSim, EraseEndsAndRefusalsAreTold) {
    PseudoTerminalFacade unconnected;
    KI_EraseOperation refused(unconnected, operationObserver.Handle(), message);
    EXPECT_FALSE(refused.SystemReady());
    EXPECT_FALSE(refused.Start());
    EXPECT_EQ(refused.Outcome(), KI_OperationOutcome::NotStarted);
    EXPECT_TRUE(refused.Ended());

    ASSERT_NO_FATAL_FAILURE(Connect());
    KI_EraseOperation erase(linked, operationObserver.Handle(), message);
    ASSERT_TRUE(PumpUntil([&](unsigned int) { return erase.SystemReady(); }));
    ASSERT_TRUE(erase.Start()) << linked.GetLastError();
    unsigned long moved = 0;
    EXPECT_EQ(StepsUntilEnd(erase, moved), std::vector<KI_OperationStep>{KI_OperationStep::Done});
    EXPECT_EQ(erase.Outcome(), KI_OperationOutcome::Done);
}

} // namespace facade_test
