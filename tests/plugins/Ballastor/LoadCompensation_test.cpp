// The load compensation's tick without a window: each reply as gauges, bars and log lines; the
// failure count and its question; Clear, the 30-second clearing and the hidden log.
#include "Ballastor/LoadCompensation.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

// Stands in for the motors' connection: gives the queued replies in order and notes which motor
// each request named.
class FakeLine : public MotorLine {
public:
    std::deque<std::string> replies; // empty: nothing comes
    std::vector<int> motors;
    int logOns = 0;

    // An empty queue gives an empty text, which counts as a failure, so a test can play a silent
    // module by queuing nothing.
    std::string ReadMotor(int motor) override {
        motors.push_back(motor);
        if (replies.empty()) {
            return "";
        }
        std::string reply = replies.front();
        replies.pop_front();
        return reply;
    }
    void LogOnAgain() override { ++logOns; }
};

// Records what the compensation asks of its window. The timers are only remembered and never fire,
// so a test decides itself when a tick happens.
class FakeView : public LoadView {
public:
    std::deque<std::string> log;
    bool logShown = false;
    int gaugesShown = 0;
    // Holds the period while the timer runs and is empty once it is stopped.
    std::optional<int> pollTimer;
    std::optional<int> clearTimer;
    std::deque<LostConnection> answers;
    int questions = 0;
    bool closed = false;

    void AddLogLine(const std::string& line) override { log.push_back(line); }
    void DropOldestLogLine() override { log.pop_front(); }
    void ClearLog() override { log.clear(); }
    void ShowLog(bool shown) override { logShown = shown; }
    void ShowGauges() override { ++gaugesShown; }
    void StartPollTimer(int periodMs) override { pollTimer = periodMs; }
    void StopPollTimer() override { pollTimer.reset(); }
    void StartClearTimer(int periodMs) override { clearTimer = periodMs; }
    void StopClearTimer() override { clearTimer.reset(); }
    // An answer must be queued for each question, because front on an empty deque is undefined.
    LostConnection AskLostConnection() override {
        ++questions;
        const LostConnection answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Close() override { closed = true; }
};

// Opens one compensation for each test. Tests that loop over a table build their own objects
// instead, because motor order, failures and the lowest resistance carry over from tick to tick.
class LoadTick : public testing::Test {
protected:
    LoadTick() { compensation.Open(); }
    // Ticks once with the reply.
    void TickWith(const std::string& reply) {
        // Each tick takes one reply, so the queue is empty between ticks and this reply is the one
        // read.
        line.replies.push_back(reply);
        compensation.Tick();
    }

    FakeLine line;
    FakeView view;
    // Declared last because it is given the other two, which must be constructed before it and
    // outlive it.
    LoadCompensation compensation{line, view};
};

struct Bar {
    int value;
    bool green;
};

// The gauge numbers are magnitudes, while the log lines keep the sign: -4 V gives a gauge of 4 and
// a log line with -4.000V.
struct TickCase {
    const char* name;
    std::string reply;
    float voltage;
    float current;
    float impedance;
    Bar voltageBar;
    Bar currentBar;
    Bar impedanceBar;
    int resistance;
    std::vector<std::string> log;
};

void ExpectBar(const GaugeBar& bar, Bar expected, int range, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(bar.value, expected.value);
    EXPECT_EQ(bar.green, expected.green);
    EXPECT_EQ(bar.range, range);
}

// The first tick asks motor 2.
TEST_F(LoadTick, EachReply) {
    // A reply is voltage then current, in signed 16-bit hex with 512 steps to a volt and 128 to an
    // ampere. F800 is -2048, so -4 V; 3C00 is 15360, so 30 V, which the bar cuts to 25. The
    // impedance bar shows a hundred times the ohms and the resistance a thousand times, without
    // the fraction: 0.0625 gives 6 and 62. The resistance stays at 1000 in the rows with 4 A, even
    // at 0.5 ohm.
    const TickCase cases[] = {
        {"4 V, 4 A: current too low for R",
         "0800 0200\r\n",
         4,
         4,
         1,
         {4, true},
         {4, false},
         {100, false},
         1000,
         {"M2", "0800 0200", "M2: 4.000A, 4.000V", "M2: 1.000Ohm"}},
        {"2 V, 32 A: R 62",
         "0400 1000\r\n",
         2,
         32,
         0.0625f,
         {2, true},
         {32, true},
         {6, true},
         62,
         {"M2", "0400 1000", "M2: 32.000A, 2.000V", "M2: 0.062Ohm"}},
        {"negative voltage",
         "F800 0200",
         4,
         4,
         1,
         {4, true},
         {4, false},
         {100, false},
         1000,
         {"M2", "F800 0200", "M2: 4.000A, -4.000V", "M2: -1.000Ohm"}},
        {"a smaller negative voltage",
         "FC00 0200",
         2,
         4,
         0.5f,
         {2, true},
         {4, false},
         {50, false},
         1000,
         {"M2", "FC00 0200", "M2: 4.000A, -2.000V", "M2: -0.500Ohm"}},
        {"no current: no impedance",
         "0800 0000",
         4,
         0,
         0,
         {4, true},
         {0, false},
         {0, false},
         1000,
         {"M2", "0800 0000", "M2: 0.000A, 4.000V"}},
        {"past the ranges",
         "3C00 1E00",
         30,
         60,
         0.5f,
         {25, true},
         {50, true},
         {50, true},
         500,
         {"M2", "3C00 1E00", "M2: 60.000A, 30.000V", "M2: 0.500Ohm"}},
        {"one number: gauges unchanged",
         "0800",
         0,
         0,
         0,
         {0, false},
         {0, false},
         {0, false},
         1000,
         {"M2", "0800", "M2: ?A, 4.000V"}},
        {"no number",
         "zz 0800",
         0,
         0,
         0,
         {0, false},
         {0, false},
         {0, false},
         1000,
         {"M2", "zz 0800", "M2: ?A, ?V"}},
    };
    for (const TickCase& row : cases) {
        SCOPED_TRACE(row.name);
        FakeLine freshLine;
        FakeView freshView;
        LoadCompensation fresh(freshLine, freshView);
        fresh.Open();
        freshLine.replies.push_back(row.reply);
        fresh.Tick();
        const MotorGauge& gauge = fresh.Gauge(2);
        EXPECT_FLOAT_EQ(gauge.Voltage(), row.voltage);
        EXPECT_FLOAT_EQ(gauge.Current(), row.current);
        EXPECT_FLOAT_EQ(gauge.Impedance(), row.impedance);
        ExpectBar(gauge.VoltageBar(), row.voltageBar, 25, "U");
        ExpectBar(gauge.CurrentBar(), row.currentBar, 50, "I");
        ExpectBar(gauge.ImpedanceBar(), row.impedanceBar, 100, "Z");
        EXPECT_EQ(gauge.Resistance(), row.resistance);
        // Only motor 2 was asked, so motor 1 must still have its starting value.
        EXPECT_EQ(fresh.Gauge(1).Resistance(), 1000);
        EXPECT_EQ(std::vector<std::string>(freshView.log.begin(), freshView.log.end()), row.log);
        // Holds for the unreadable replies too: they show the gauges and count as no failure,
        // unlike the one-letter reply in AShortReplyIsAFailure.
        EXPECT_EQ(freshView.gaugesShown, 1);
        EXPECT_EQ(freshView.pollTimer, std::optional<int>(100));
        EXPECT_EQ(fresh.Failures(), 0);
    }
}

// The resistance is a running minimum, but the impedance follows the last reading: motor 2 goes
// from 62 to 125 and keeps 62, while its impedance becomes 0.125.
TEST_F(LoadTick, TheLowestTrustedResistanceIsKept) {
    TickWith("0400 1000"); // motor 2: 62
    TickWith("0400 1000"); // motor 1: 62
    TickWith("0800 1000"); // motor 2: 125, higher
    EXPECT_EQ(compensation.Gauge(2).Resistance(), 62);
    EXPECT_EQ(compensation.Gauge(1).Resistance(), 62);
    EXPECT_FLOAT_EQ(compensation.Gauge(2).Impedance(), 0.125f);
}

TEST_F(LoadTick, MotorsAlternateFromMotorTwo) {
    TickWith("0400 1000");
    TickWith("0800 0200");
    TickWith("0400 1000");
    EXPECT_EQ(line.motors, (std::vector<int>{2, 1, 2}));
    // A good reading logs four lines, so index 4 starts the second tick, the one for motor 1.
    const std::vector<std::string> first(view.log.begin(), view.log.begin() + 4);
    EXPECT_EQ(first,
              (std::vector<std::string>{"M2", "0400 1000", "M2: 32.000A, 2.000V", "M2: 0.062Ohm"}));
    EXPECT_EQ(view.log[4], "M1");
}

TEST_F(LoadTick, AShortReplyIsAFailure) {
    TickWith("x");
    EXPECT_EQ(std::vector<std::string>(view.log.begin(), view.log.end()),
              (std::vector<std::string>{"M2", "x", "Failure"}));
    EXPECT_EQ(compensation.Failures(), 1);
    EXPECT_EQ(view.pollTimer, std::optional<int>(100));
    // A failed tick leaves the gauges undrawn, although the poll timer runs on.
    EXPECT_EQ(view.gaugesShown, 0);
    TickWith("");
    EXPECT_EQ(view.log.back(), "Failure");
    EXPECT_EQ(compensation.Failures(), 2);
}

// Only failures in a row count: eight happen here, but the good reply between them sets the count
// back. No answer is queued, as no question may come.
TEST_F(LoadTick, FourFailuresThenAGoodReplyAskNothing) {
    for (int i = 0; i < 4; ++i) {
        TickWith("");
    }
    EXPECT_EQ(compensation.Failures(), 4);
    TickWith("0400 1000");
    EXPECT_EQ(view.questions, 0);
    EXPECT_EQ(compensation.Failures(), 0);
    for (int i = 0; i < 4; ++i) {
        TickWith("");
    }
    EXPECT_EQ(view.questions, 0);
}

// What one answer must lead to; an empty pollTimer means that polling has stopped.
struct LostCase {
    LostConnection answer;
    bool closed;
    int logOns;
    std::optional<int> pollTimer;
    int failures;
};

TEST_F(LoadTick, TheFifthFailureAsks) {
    const LostCase cases[] = {
        {LostConnection::kAbort, true, 0, std::nullopt, 5},
        {LostConnection::kRetry, false, 1, 100, 0},
        {LostConnection::kIgnore, false, 0, 100, 0},
    };
    for (const LostCase& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.answer));
        FakeLine freshLine;
        FakeView freshView;
        LoadCompensation fresh(freshLine, freshView);
        fresh.Open();
        freshView.answers.push_back(row.answer);
        // No reply is queued, so each tick fails, and the fifth one asks.
        for (int i = 0; i < 5; ++i) {
            fresh.Tick();
        }
        EXPECT_EQ(freshView.questions, 1);
        EXPECT_EQ(freshView.closed, row.closed);
        EXPECT_EQ(freshLine.logOns, row.logOns);
        EXPECT_EQ(freshView.pollTimer, row.pollTimer);
        // Abort leaves the count at 5, since the window closes; the other two answers set it to 0.
        EXPECT_EQ(fresh.Failures(), row.failures);
        if (!row.closed) {
            // Counting starts again: four more pass without a question.
            for (int i = 0; i < 4; ++i) {
                fresh.Tick();
            }
            EXPECT_EQ(freshView.questions, 1);
        }
    }
}

TEST_F(LoadTick, ClearPutsBothResistancesBackAndEmptiesTheLog) {
    TickWith("0400 1000");
    TickWith("0400 1000");
    compensation.Clear();
    for (int motor : {1, 2}) {
        EXPECT_EQ(compensation.Gauge(motor).Resistance(), 1000);
        EXPECT_FLOAT_EQ(compensation.Gauge(motor).Voltage(), 0);
        EXPECT_FLOAT_EQ(compensation.Gauge(motor).Current(), 0);
        EXPECT_FLOAT_EQ(compensation.Gauge(motor).Impedance(), 0);
        // The bars show the last reading until the next.
        EXPECT_TRUE(compensation.Gauge(motor).CurrentBar().green);
    }
    EXPECT_TRUE(view.log.empty());
    // Two ticks and Clear itself each draw once.
    EXPECT_EQ(view.gaugesShown, 3);
}

TEST_F(LoadTick, TheCheckBoxStartsAndStopsTheClearing) {
    compensation.ClearEvery30Seconds(true);
    EXPECT_EQ(view.clearTimer, std::optional<int>(30000));
    compensation.ClearEvery30Seconds(false);
    EXPECT_FALSE(view.clearTimer.has_value());
}

TEST_F(LoadTick, TheLogKeepsItsNewestLines) {
    // 600 ticks log 2400 lines and 2000 stay, so the first 100 ticks are gone. Tick 101 asks motor
    // 2 and tick 600 motor 1, which gives the front and back lines below.
    for (int i = 0; i < 600; ++i) {
        TickWith("0400 1000"); // four lines each
    }
    ASSERT_EQ(view.log.size(), 2000u);
    EXPECT_EQ(view.log.back(), "M1: 0.062Ohm");
    EXPECT_EQ(view.log.front(), "M2");
    // After Clear the log must fill from nothing: a line count left at 2000 would drop the new
    // lines at once.
    compensation.Clear();
    TickWith("0400 1000");
    EXPECT_EQ(view.log.size(), 4u);
}

struct RevealCase {
    const char* name;
    std::vector<int> doubleClicks; // motors; 0 for a single click
    bool shown;
};

// The log shows once both motors were double-clicked, in either order. A click hides a shown log
// and forgets both double clicks, so {1, 2, 0, 2} stays hidden; while the log is hidden a click
// forgets nothing, so {1, 0, 2} shows it.
TEST_F(LoadTick, TheHiddenLog) {
    const RevealCase cases[] = {
        {"one motor twice", {1, 1}, false},
        {"both motors", {1, 2}, true},
        {"both, the other way", {2, 1}, true},
        {"a click hides", {1, 2, 0}, false},
        {"a click while hidden does nothing", {1, 0, 2}, true},
        {"after hiding both again", {1, 2, 0, 2}, false},
        {"after hiding both again, both", {1, 2, 0, 2, 1}, true},
    };
    for (const RevealCase& row : cases) {
        SCOPED_TRACE(row.name);
        FakeLine freshLine;
        FakeView freshView;
        LoadCompensation fresh(freshLine, freshView);
        for (int motor : row.doubleClicks) {
            if (motor == 0) {
                fresh.ClickImpedance();
            } else {
                fresh.DoubleClickImpedance(motor);
            }
        }
        EXPECT_EQ(freshView.logShown, row.shown);
    }
}

TEST_F(LoadTick, CloseStopsThePolling) {
    compensation.Close();
    EXPECT_FALSE(view.pollTimer.has_value());
    EXPECT_TRUE(view.closed);
}

// Numbers are signed 16-bit hex: FC00 is 64512 - 65536 = -1024. Of a longer number the low 16 bits
// stay, so 12345 gives 0x2345. Reading stops at the first text that is no number, so x1 2 gives
// none, although the 2 could be read. What was not read is 0, and only the numbers field tells it
// from a 0 that was sent.
TEST(MotorReplyParse, Numbers) {
    struct Case {
        std::string text;
        int numbers;
        int voltage;
        int current;
    };
    const Case cases[] = {
        {"0800 0200\r\n", 2, 0x800, 0x200},
        {"FC00 0200", 2, -1024, 0x200},
        {"0800", 1, 0x800, 0},
        {"0800   1000", 2, 0x800, 0x1000},
        {"12345 1", 2, 0x2345, 1},
        {"", 0, 0, 0},
        {"x1 2", 0, 0, 0},
        {"8000 7fff", 2, -32768, 32767},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        const MotorReply reply = ParseMotorReply(row.text);
        EXPECT_EQ(reply.numbers, row.numbers);
        EXPECT_EQ(reply.voltage, row.voltage);
        EXPECT_EQ(reply.current, row.current);
    }
}

} // namespace
