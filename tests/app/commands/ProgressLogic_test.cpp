/*
 * Runs the progress dialog's logic against real read and write operations, with no window and no
 * controller. A table row scripts how the transfer starts, how the after-write step answers and
 * whether timers start, then lists the inputs. The operation's start opens the logic; after that,
 * notifications pass through the operation before the logic sees them, while ticks and cancels go
 * to the logic directly. What both hold after the last input is compared with the row.
 */
#include "commands/ProgressLogic.h"

#include "ui/InterfaceTextIds.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "facade/operations/KI_ControllerOperation.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace progress_logic_test {

// A write whose transfer starts as the case says and whose after-write step answers as the case
// says, so the logic sees what the operation makes of each code without a system.
class ScriptedWrite final : public KI_WriteOperation {
public:
    ScriptedWrite(KI_OrvProg& facade, bool starts, bool postWriteAnswer)
        : KI_WriteOperation(facade, true), m_starts(starts), m_postWriteAnswer(postWriteAnswer) {}
    // Holds the argument of each after-write call in order. An empty list means that the operation
    // never reached that step, as in the row where only 900 of 1000 were written.
    std::vector<bool> postWrites;

private:
    bool StartTransfer() override { return m_starts; }
    // Gives the same answer whether or not a power cycle is asked for, so a row with two calls
    // gets that answer twice.
    bool PostWrite(bool powerCycle) override {
        postWrites.push_back(powerCycle);
        return m_postWriteAnswer;
    }
    const bool m_starts;
    const bool m_postWriteAnswer;
};

// The read counterpart: only the start is scripted, and the base class does the rest.
class ScriptedRead final : public KI_ReadOperation {
public:
    ScriptedRead(KI_OrvProg& facade, bool starts)
        : KI_ReadOperation(facade, TRANSFER_CLASS_PROG), m_starts(starts) {}

private:
    bool StartTransfer() override { return m_starts; }
    const bool m_starts;
};

// One input of the dialog: a notification, ticks of a timer, or the user's cancel.
struct Input {
    // Decides which of the other fields count: code and argument for kCode, timer and count for
    // kTicks, none for kCancel.
    enum Kind { kCode, kTicks, kCancel } kind = kCode;
    unsigned int code = 0;
    long argument = 0;
    int timer = 0;
    int count = 0;
};
Input Code(unsigned int code, long argument = 0) {
    return {Input::kCode, code, argument, 0, 0};
}
Input Ticks(int timer, int count) {
    return {Input::kTicks, 0, 0, timer, count};
}
Input Cancel() {
    return {Input::kCancel, 0, 0, 0, 0};
}

constexpr int kEmpty = ProgressLogic::kEmptyTransferTimer;
constexpr int kCycle = ProgressLogic::kPowerCycleTimer;

// The rows are filled by position, so a field that is added or moved here shifts the meaning of
// every row in the table.
struct Case {
    std::string name;
    bool write = true;
    bool starts = true;
    bool postWriteAnswer = false;
    // What the logic is told when it asks for a timer; false plays a timer that could not be
    // started.
    bool timersStart = true;
    std::vector<Input> inputs;
    // Expected after the last input: the operation's outcome once the logic ended, none while
    // the dialog would still run.
    std::optional<KI_OperationOutcome> result;
    int beeps = 0;
    // Empty only when the operation did not start, since the logic then ends before it shows a
    // text.
    std::optional<std::uint32_t> caption;
    // Stays at 10 until a code brings the transfer's size. A size of 0 gives 20, one step per
    // tick, and a power cycle gives 360.
    int range = 0;
    // Code 8 adds its argument to the position, so 60 and then 40 make 100, and a negative
    // argument is ignored. In a power cycle each tick adds one and stops at the range: 400 ticks
    // leave it at 360.
    int position = 0;
    bool aborted = false;
    // The after-write steps asked, with the power cycle each wanted.
    std::vector<bool> postWrites;
};

// Lets GoogleTest print a failing row by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

using R = KI_OperationOutcome;
constexpr std::uint32_t kReading = text_ids::kReading;
constexpr std::uint32_t kWriting = text_ids::kWriting;
constexpr std::uint32_t kCycling = text_ids::kPowerCycling;

// One case a row: its flags, inputs, then what the logic must show.
// clang-format off
const std::vector<Case>& Cases() {
    // An empty transfer is held for twenty ticks. After 5 + 14 = 19 it still runs at position 19,
    // and the done code in between does not end it; the twentieth tick ends it without moving the
    // bar. If its timer is refused, the done code ends it at once. Code 21 asks for a power cycle
    // only when the full size was written: 1000 of 1000 leads to PostWrite(true), 900 of 1000 ends
    // short. During a cycle, code 17 makes one more after-write call, with false, but only 22, 23
    // or a cancel ends the dialog.
    static const std::vector<Case> cases = {
        {"ReadEndsWhenDone", false, true, false, true,
         {Code(13, 100), Code(8, 60), Code(8, 40), Code(14)},
         R::Done, 1, kReading, 100, 100, false, {}},
        {"ReadFailureEndsFailed", false, true, false, true,
         {Code(13, 100), Code(8, 60), Code(15)}, R::Failed, 1, kReading, 100, 60, false, {}},
        {"ReadNotStarted", false, false, false, true, {}, R::NotStarted, 0, {}, 10, 0, false, {}},
        {"EmptyReadShowsASecondAndIgnoresItsDoneCode", false, true, false, true,
         {Code(13, 0), Ticks(kEmpty, 5), Code(14), Ticks(kEmpty, 14)},
         {}, 0, kReading, 20, 19, false, {}},
        {"EmptyReadEndsAfterTwentyTicks", false, true, false, true,
         {Code(13, 0), Ticks(kEmpty, 5), Code(14), Ticks(kEmpty, 15), Ticks(kEmpty, 3)},
         R::Done, 1, kReading, 20, 19, false, {}},
        {"EmptyReadWithoutItsTimerEndsAtTheDoneCode", false, true, false, false,
         {Code(13, 0), Code(14)}, R::Done, 1, kReading, 20, 0, false, {}},
        {"NegativeProgressLeavesTheBar", false, true, false, true,
         {Code(13, 100), Code(8, 30), Code(8, -20)}, {}, 0, kReading, 100, 30, false, {}},
        {"TicksOfAnotherTimerChangeNothing", false, true, false, true,
         {Code(13, 100), Code(8, 30), Ticks(kCycle, 5), Ticks(7, 5)},
         {}, 0, kReading, 100, 30, false, {}},
        {"CancelDuringAReadAborts", false, true, false, true,
         {Code(13, 100), Code(8, 30), Cancel()}, R::Cancelled, 0, kReading, 100, 30, true, {}},
        {"CodesAfterTheEndChangeNothing", false, true, false, true,
         {Code(13, 100), Code(15), Code(14), Cancel()}, R::Failed, 1, kReading, 100, 0, false,
         {}},

        {"WriteNotStarted", true, false, false, true, {}, R::NotStarted, 0, {}, 10, 0, false, {}},
        {"WriteDoneWithoutPowerCycle", true, true, false, true,
         {Code(16, 50), Code(8, 50), Code(17)}, R::Done, 1, kWriting, 50, 50, false, {false}},
        {"ShortWriteBeepsAndEndsShort", true, true, true, true,
         {Code(16, 1000), Code(8, 900), Code(21)}, R::ShortTransfer, 1, kWriting, 1000, 900, false,
         {}},
        {"WriteFailure", true, true, false, true,
         {Code(16, 1000), Code(8, 900), Code(18)}, R::Failed, 1, kWriting, 1000, 900, false, {}},
        {"PowerCycleNotStartedEndsTheWrite", true, true, false, true,
         {Code(16, 1000), Code(8, 1000), Code(21)}, R::Done, 1, kWriting, 1000, 1000, false,
         {true}},
        {"PowerCycleShowsItsOwnProgress", true, true, true, true,
         {Code(16, 1000), Code(8, 1000), Code(21), Ticks(kCycle, 100)},
         {}, 0, kCycling, 360, 100, false, {true}},
        {"PowerCycleWaitsAfterItsTicks", true, true, true, true,
         {Code(16, 1000), Code(8, 1000), Code(21), Ticks(kCycle, 400)},
         {}, 0, kCycling, 360, 360, false, {true}},
        {"PowerCycleDoneCodeOfTheWriteDoesNotEndIt", true, true, true, true,
         {Code(16, 1000), Code(8, 1000), Code(21), Ticks(kCycle, 10), Code(17)},
         {}, 0, kCycling, 360, 10, false, {true, false}},
        {"PowerCycleCompletedEndsWithoutBeep", true, true, true, true,
         {Code(16, 1000), Code(8, 1000), Code(21), Ticks(kCycle, 10), Code(17), Code(22)},
         R::PowerCycled, 0, kCycling, 360, 10, false, {true, false}},
        {"PowerCycleFailureBeeps", true, true, true, true,
         {Code(16, 1000), Code(8, 1000), Code(21), Code(23)},
         R::PowerCycleFailed, 1, kCycling, 360, 0, false, {true}},
        // The dialog stops following a cycle it cannot time; the frame shows it as failed.
        {"PowerCycleTimerRefused", true, true, true, false,
         {Code(16, 1000), Code(8, 1000), Code(21)},
         R::PowerCycling, 1, kWriting, 1000, 1000, false, {true}},
        {"CancelDuringThePowerCycleAborts", true, true, true, true,
         {Code(16, 1000), Code(8, 1000), Code(21), Ticks(kCycle, 3), Cancel()},
         R::Cancelled, 0, kCycling, 360, 3, true, {true}},
        {"CancelBeforeTheStartAborts", true, true, false, true, {Cancel()},
         R::Cancelled, 0, kWriting, 10, 0, true, {}},
        {"EmptyWriteEndsAfterItsSecond", true, true, false, true,
         {Code(16, 0), Code(17), Ticks(kEmpty, 20)}, R::Done, 1, kWriting, 20, 19, false,
         {false}},
        {"EmptyWriteWithAPowerCycleFollowsTheCycle", true, true, true, true,
         {Code(16, 0), Ticks(kEmpty, 5), Code(21), Ticks(kEmpty, 30), Ticks(kCycle, 2)},
         {}, 0, kCycling, 360, 2, false, {true}},
        {"UnknownCodesAreIgnored", true, true, false, true,
         {Code(16, 100), Code(7, 5), Code(24), Code(14), Code(19)},
         {}, 0, kWriting, 100, 0, false, {}},
    };
    return cases;
}
// clang-format on

class ProgressLogicTable : public testing::TestWithParam<Case> {
protected:
    KI_OrvProg facade;
};

// Each input goes through the operation and the logic as the dialog hands it on.
TEST_P(ProgressLogicTable, EndsAndShowsAsTheInputsSay) {
    const Case& c = GetParam();
    std::unique_ptr<KI_ControllerOperation> operation;
    // A second, non-owning pointer, needed because postWrites is not part of the base class.
    // Moving the unique_ptr leaves the object where it is, so the pointer stays valid; it is null
    // for reads.
    ScriptedWrite* write = nullptr;
    if (c.write) {
        auto scripted = std::make_unique<ScriptedWrite>(facade, c.starts, c.postWriteAnswer);
        write = scripted.get();
        operation = std::move(scripted);
    } else {
        operation = std::make_unique<ScriptedRead>(facade, c.starts);
    }
    std::vector<int> timersStarted;
    ProgressLogic logic(c.write, [&](int timer) {
        timersStarted.push_back(timer);
        return c.timersStart;
    });
    int beeps = 0;
    bool aborted = false;
    // The dialog cancels the session's command when the logic aborts.
    const auto apply = [&](const ProgressEffects& effects) {
        // Counted rather than flagged, so a second beep after the end would fail the row.
        beeps += effects.beep ? 1 : 0;
        if (effects.abort) {
            // The logic is never handed the operation and can only ask for the abort. This call is
            // what turns the outcome into Cancelled.
            operation->Cancel();
            aborted = true;
        }
    };
    // Has to come before any input. A start that fails ends the logic right here, with no caption
    // and no beep.
    logic.Opened(operation->Start());
    for (const Input& input : c.inputs) {
        switch (input.kind) {
        case Input::kCode:
            // The operation takes the notification first and the logic gets its answer, so the
            // outcome is already up to date when the logic decides whether to end.
            apply(logic.OnEvent(operation->Handle(KI_CommsNotification(
                static_cast<WParam>(input.code), static_cast<LParam>(input.argument)))));
            break;
        case Input::kTicks:
            // Ticks arrive one at a time and go on after the logic has ended or changed timers, so
            // late ticks must change nothing.
            for (int tick = 0; tick < input.count; ++tick) {
                apply(logic.OnTick(input.timer));
            }
            break;
        case Input::kCancel:
            apply(logic.Cancel());
            break;
        }
    }
    // The end belongs to the logic and the outcome to the operation, so they are checked apart.
    // With a refused cycle timer the logic has ended while the operation still says PowerCycling.
    EXPECT_EQ(logic.Ended(), c.result.has_value());
    if (c.result) {
        EXPECT_EQ(operation->Outcome(), *c.result);
    }
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_EQ(logic.CaptionText(), c.caption);
    EXPECT_EQ(logic.Range(), c.range);
    EXPECT_EQ(logic.Position(), c.position);
    EXPECT_EQ(aborted, c.aborted);
    if (write != nullptr) {
        EXPECT_EQ(write->postWrites, c.postWrites);
    }
    // A running timer's id is not 0, so 0 here means that ending also stopped the timer.
    if (logic.Ended()) {
        EXPECT_EQ(logic.RunningTimer(), 0) << "a timer outlived the end";
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Edges, ProgressLogicTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace progress_logic_test
