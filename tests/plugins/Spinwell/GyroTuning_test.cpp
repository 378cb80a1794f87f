// The gyro tuning's states without a window: each answer to the state request as text, buttons
// and timer; Start, Stop, Exit and the close box with the commands they send.
#include "Spinwell/GyroTuning.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Drives GyroTuning through two fakes: one hands out scripted answers and logs the commands, the
// other keeps the latest text, button states, timer and ending. No real timer runs; a test calls
// OnTimer itself with the timer it wants to fire. The status timer asks for the state, while the
// keep-alive timer polls the link and, once Exit was pressed, ends the window. Answers must be
// queued before the call that uses them, since a command with an empty queue gets -1.
class FakeModule : public GyroModule {
public:
    std::map<int, std::deque<int>> answers; // per command; -1 when none is left
    std::vector<int> sent;                  // commands, and 0 for each keep-alive

    int SendGyroCommand(int command) override {
        sent.push_back(command);
        // Indexing the map makes an empty queue for a command that was never scripted, so it falls
        // into the -1 case like one whose answers are used up.
        std::deque<int>& queue = answers[command];
        if (queue.empty()) {
            return -1;
        }
        const int answer = queue.front();
        queue.pop_front();
        return answer;
    }
    void KeepAlive() override { sent.push_back(0); }
};

struct Timer {
    int id;
    int periodMs;
    bool operator==(const Timer&) const = default;
};

class FakeView : public GyroView {
public:
    std::string text;
    bool start = true; // as the window opens
    bool stop = false;
    std::optional<Timer> timer;
    std::optional<bool> ended; // true: OK

    void ShowText(const std::string& shown) override { text = shown; }
    void EnableStart(bool enable) override { start = enable; }
    void EnableStop(bool enable) override { stop = enable; }
    void StartTimer(int id, int periodMs) override { timer = Timer{id, periodMs}; }
    void StopTimer() override { timer.reset(); }
    void End(bool ok) override { ended = ok; }
};

constexpr int kKeepAlive = GyroTuning::kKeepAliveTimer;
constexpr int kStatus = GyroTuning::kStatusTimer;

class GyroStates : public testing::Test {
protected:
    // Opened and started (answered 1): polling every 500 ms, Start disabled, Stop enabled.
    void OpenAndStart() {
        module.answers[kGyroStart] = {1};
        tuning.Open();
        tuning.Start();
        // Forgets the start command, so a test sees just what is sent from here on.
        module.sent.clear();
    }

    FakeModule module;
    FakeView view;
    // Has to stay below the two fakes: members are built in declared order and destroyed in
    // reverse, so the fakes exist before the tuning and outlive it.
    GyroTuning tuning{module, view};
};

TEST_F(GyroStates, OpensWithTheTitleAndSlowPolling) {
    tuning.Open();
    EXPECT_EQ(view.text, "Gyro Tuning Tool");
    EXPECT_EQ(view.timer, (Timer{kStatus, 1000}));
    EXPECT_TRUE(module.sent.empty());
}

struct StateCase {
    int answer;
    std::string text;
    bool start;
    bool stop;
    std::optional<Timer> timer;
    std::vector<int> sent;
};

// Start comes first in each row, so the buttons begin as Start disabled and Stop enabled, with
// polling at 500 ms. Negative answers count as a lost link and disable both buttons, and 12 reads
// like 9. Answer 6 ends the tuning: the tick sends 4 for the state, 5 for the result (42 goes into
// the text) and 2 to leave, then changes to the 1000 ms keep-alive timer with the window still
// open.
TEST_F(GyroStates, EachAnswerToTheStateRequest) {
    const std::string tunedText = "Tunning Successfully Completed\ntuning result: 42";
    const StateCase cases[] = {
        {-1,
         "Communication Error...\nPlease exit & check connection",
         false,
         false,
         Timer{kStatus, 500},
         {4}},
        {-7,
         "Communication Error...\nPlease exit & check connection",
         false,
         false,
         Timer{kStatus, 500},
         {4}},
        {0, "To begin tuning press start", false, true, Timer{kStatus, 500}, {4}},
        {1,
         "Stop Driving First!\nTo start tuning press start",
         true,
         true,
         Timer{kStatus, 500},
         {4}},
        {2, "Turn Faster Please", false, true, Timer{kStatus, 500}, {4}},
        {3, "Drive in Circles", false, true, Timer{kStatus, 500}, {4}},
        {4, "Good - Keep Turning", false, true, Timer{kStatus, 500}, {4}},
        {5, "Stop Driving", false, true, Timer{kStatus, 500}, {4}},
        {6, tunedText, true, false, Timer{kKeepAlive, 1000}, {4, 5, 2}},
        {7, "Tuning Failed", false, true, Timer{kStatus, 500}, {4}},
        {8, "Tuning Failed\nGyro/Motor Inverted", false, true, Timer{kStatus, 500}, {4}},
        {9, "Tuning Failed\nGyro faulty", false, true, Timer{kStatus, 500}, {4}},
        {12, "Tuning Failed\nGyro faulty", false, true, Timer{kStatus, 500}, {4}},
    };
    for (const StateCase& row : cases) {
        SCOPED_TRACE(row.answer);
        FakeModule freshModule;
        FakeView freshView;
        GyroTuning fresh(freshModule, freshView);
        freshModule.answers[kGyroStart] = {1};
        freshModule.answers[kGyroState] = {row.answer};
        freshModule.answers[kGyroResult] = {42};
        fresh.Open();
        fresh.Start();
        freshModule.sent.clear();
        fresh.OnTimer(kStatus);
        EXPECT_EQ(freshView.text, row.text);
        EXPECT_EQ(freshView.start, row.start);
        EXPECT_EQ(freshView.stop, row.stop);
        EXPECT_EQ(freshView.timer, row.timer);
        EXPECT_EQ(freshModule.sent, row.sent);
        EXPECT_FALSE(freshView.ended.has_value());
    }
}

TEST_F(GyroStates, NoAnswerKeepsPolling) {
    OpenAndStart();
    // No state answer is queued, so both ticks get -1; the request is still sent again and the
    // timer stays at 500 ms.
    tuning.OnTimer(kStatus);
    tuning.OnTimer(kStatus);
    EXPECT_EQ(module.sent, (std::vector<int>{4, 4}));
    EXPECT_EQ(view.timer, (Timer{kStatus, 500}));
}

TEST_F(GyroStates, AfterTheTuningTheKeepAliveTimerPollsTheLink) {
    OpenAndStart();
    module.answers[kGyroState] = {6};
    module.answers[kGyroResult] = {42};
    tuning.OnTimer(kStatus);
    module.sent.clear();
    // The module was already left when the result came, so these ticks send keep-alives and,
    // unlike the one after Exit, do not end the window.
    tuning.OnTimer(kKeepAlive);
    tuning.OnTimer(kKeepAlive);
    EXPECT_EQ(module.sent, (std::vector<int>{0, 0}));
    EXPECT_FALSE(view.ended.has_value());
}

struct StartCase {
    int answer;
    Timer timer;
};

TEST_F(GyroStates, StartSpeedsUpThePollingOnlyWhenTheModuleSaysYes) {
    // The positive answers 1 and 2 count as yes. With 0 or -1 the 1000 ms timer set by Open stays,
    // though the buttons change in all four rows.
    const StartCase cases[] = {
        {1, {kStatus, 500}}, {2, {kStatus, 500}}, {0, {kStatus, 1000}}, {-1, {kStatus, 1000}}};
    for (const StartCase& row : cases) {
        SCOPED_TRACE(row.answer);
        FakeModule freshModule;
        FakeView freshView;
        GyroTuning fresh(freshModule, freshView);
        freshModule.answers[kGyroStart] = {row.answer};
        fresh.Open();
        fresh.Start();
        EXPECT_EQ(freshModule.sent, (std::vector<int>{1}));
        EXPECT_FALSE(freshView.start);
        EXPECT_TRUE(freshView.stop);
        EXPECT_EQ(freshView.timer, row.timer);
    }
}

TEST_F(GyroStates, StopSendsStopAndPollsSlowly) {
    OpenAndStart();
    // Stop has no scripted answer and gets -1, yet the buttons and the timer change all the same.
    tuning.Stop();
    EXPECT_EQ(module.sent, (std::vector<int>{3}));
    EXPECT_TRUE(view.start);
    EXPECT_FALSE(view.stop);
    EXPECT_EQ(view.timer, (Timer{kStatus, 1000}));
}

TEST_F(GyroStates, ExitLeavesAndEndsWithOkAtTheNextTick) {
    OpenAndStart();
    tuning.Exit();
    EXPECT_EQ(module.sent, (std::vector<int>{2}));
    EXPECT_EQ(view.timer, (Timer{kKeepAlive, 1000}));
    EXPECT_FALSE(view.ended.has_value());
    // This tick still polls the link, hence the 0 after the 2, and also stops the timer and ends
    // the window.
    tuning.OnTimer(kKeepAlive);
    EXPECT_EQ(module.sent, (std::vector<int>{2, 0}));
    EXPECT_EQ(view.ended, std::optional<bool>(true));
    EXPECT_FALSE(view.timer.has_value());
}

// Exit pressed again (Space held down on it) used to send the leave command anew and restart
// the tick that ends the window, each time.
TEST_F(GyroStates, ExitPressedAgainChangesNothing) {
    OpenAndStart();
    tuning.Exit();
    tuning.Exit();
    EXPECT_EQ(module.sent, (std::vector<int>{2}));
    tuning.OnTimer(kKeepAlive);
    EXPECT_EQ(view.ended, std::optional<bool>(true));
}

// The close box (and Escape) used to end the window without a word to the module, which then
// stayed in its tuning after the plug-in had gone.
TEST_F(GyroStates, TheCloseBoxLeavesTheTuningAndEndsAtOnceWithCancel) {
    OpenAndStart();
    tuning.Close();
    EXPECT_EQ(module.sent, (std::vector<int>{2}));
    EXPECT_EQ(view.ended, std::optional<bool>(false));
    EXPECT_FALSE(view.timer.has_value());
}

} // namespace
