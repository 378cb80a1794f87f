// A motor reading on a scripted line, and the way back after a lost connection.
#include "Ballastor/QvMotorLine.h"

#include "support/ManualClockScope.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the log-on calls with the tick each came at.
class RecordingProtocol : public KS_QVProtocol {
public:
    std::vector<std::string> calls;

    // The overrides answer true and send nothing, so the order in which LogOnAgain calls them can
    // be compared as plain text.
    bool SetTalkingModule(std::uint16_t moduleId, int retries) override {
        Record("SetTalkingModule " + std::to_string(moduleId) + " " + std::to_string(retries));
        return true;
    }
    bool Logoff() override {
        Record("Logoff");
        return true;
    }
    bool Logon() override {
        Record("Logon");
        return true;
    }

private:
    void Record(const std::string& call) {
        // Ticks are counted from the fixture clock's start of 1000, so a call made at tick 1500 is
        // recorded as "at 500". The two numbers must change together.
        calls.push_back(call + " at " + std::to_string(GetTickCount() - 1000));
    }
};

class MotorLineTest : public testing::Test {
protected:
    MotorLineTest() { protocol.SetCommsInterface(&line); }

    ManualClockScope clock{1000};
    ScriptedTransport line;
    RecordingProtocol protocol;
    QvMotorLine motors{protocol};
};

TEST_F(MotorLineTest, AsksTheMotorByOneDigitAndReadsItsLine) {
    // The first answer is the echo of 'M'. The second is the echo of the digit with the motor's
    // text behind it, so the leading "2" must not turn up in the result.
    line.Answer("M");
    line.Answer("20400 1000\r\n");
    EXPECT_EQ(motors.ReadMotor(2), "0400 1000\r\n");
    EXPECT_EQ(line.SentText(), "M2");
    EXPECT_GE(line.Purges(), 1);
}

// The reply may take a second, three times the usual wait.
TEST_F(MotorLineTest, WaitsASecondForTheReply) {
    line.Answer("M");
    // Only the echo of the digit comes back, so the wait for the text has to run out by itself.
    line.Answer("1");
    const std::uint32_t start = GetTickCount();
    EXPECT_EQ(motors.ReadMotor(1), "");
    EXPECT_GE(GetTickCount() - start, 1000u);
    EXPECT_LE(GetTickCount() - start, 1010u);
}

TEST_F(MotorLineTest, SilenceIsAnEmptyReply) {
    line.EchoByDefault(false);
    EXPECT_EQ(motors.ReadMotor(1), "");
}

TEST_F(MotorLineTest, AReplyIsReadUpToTwentyCharacters) {
    line.Answer("M");
    // Thirty characters follow the echoed digit and reading stops at twenty; the echo does not
    // count towards them.
    line.Answer("1" + std::string(30, 'A'));
    EXPECT_EQ(motors.ReadMotor(1), std::string(20, 'A'));
}

TEST_F(MotorLineTest, LogsOnAgainThroughTheMasterWithAPauseBetween) {
    motors.LogOnAgain();
    // The 500 ticks lie between Logoff and Logon, and 256 is module 0x0100 in decimal.
    EXPECT_EQ(protocol.calls,
              (std::vector<std::string>{"SetTalkingModule 0 3 at 0", "Logoff at 0", "Logon at 500",
                                        "SetTalkingModule 256 3 at 500"}));
    EXPECT_EQ(line.Purges(), 2);
}

} // namespace
