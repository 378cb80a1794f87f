// A gyro command on a scripted line: what is sent, how the answer is read, and what gives -1.
#include "Spinwell/GyroLine.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "support/ManualClockScope.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the exchange behind a gyro command: G goes out and has to be echoed, then the digit goes
// out and has to be echoed, and the text after that second echo is read as a hexadecimal, signed
// 16-bit number. The fixture joins a protocol to a scripted line, and a test queues the replies
// before it sends the command. A missing echo or an unreadable number gives -1.
class GyroLineTest : public testing::Test {
protected:
    GyroLineTest() { protocol.SetCommsInterface(&line); }

    ManualClockScope clock;
    ScriptedTransport line;
    KS_QVProtocol protocol;
    GyroLine gyro{protocol, line};
};

struct ReadingCase {
    const char* name;
    std::string answer; // after the echo of the digit
    int expected;
};

TEST_F(GyroLineTest, ReadsTheAnswerAsASignedWord) {
    const ReadingCase cases[] = {
        {"a line", "0006\r\n", 6},
        {"one digit and LF", "6\n", 6},
        {"negative", "FFF9", -7},
        {"largest", "7FFF", 32767},
        {"smallest", "8000", -32768},
        {"five digits keep the low word", "12345", 0x2345},
        {"lower case", "00ff\r\n", 255},
        {"nothing after the echo", "", -1},
        {"no number first", "y1", -1},
        {"an x before the number is skipped as a separator", "x1\r\n", 1},
        {"leading blanks are skipped", "  0003\r\n", 3},
    };
    std::string sent;
    for (const ReadingCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Replies are queued per byte sent: the first echoes G, the second echoes the digit with
        // the answer behind it. The number is hexadecimal and cut to 16 bits, so 12345 keeps 2345,
        // and FFF9 is 65529 - 65536 = -7.
        line.Answer("G");
        line.Answer("4" + row.answer);
        EXPECT_EQ(gyro.SendGyroCommand(4), row.expected);
        sent += "G4";
    }
    EXPECT_EQ(line.SentText(), sent);
}

TEST_F(GyroLineTest, SilenceGivesMinusOneWithinTheReceiveTimeOut) {
    line.EchoByDefault(false);
    const std::uint32_t start = GetTickCount();
    EXPECT_EQ(gyro.SendGyroCommand(4), -1);
    EXPECT_LE(GetTickCount() - start, KS_CommsProtocolABC::kDefaultReceiveTimeoutMs + 5u);
    // The digit is held back until G is echoed, so a silent line sees just the one letter.
    EXPECT_EQ(line.SentText(), "G");
}

// The master answers a digit after "G" with its register monitor ("04=0000"): a command whose
// echo did not come back must not read that as the tuning state 4.
TEST_F(GyroLineTest, AnUnechoedCommandIsNoAnswer) {
    line.Answer("G@");
    line.Answer("04=0000");
    EXPECT_EQ(gyro.SendGyroCommand(4), -1);
}

TEST_F(GyroLineTest, WhatArrivedBeforeTheCommandIsPurged) {
    line.Arrive("0009\r\n");
    line.Answer("G");
    line.Answer("40002\r\n");
    EXPECT_EQ(gyro.SendGyroCommand(4), 2);
    EXPECT_GE(line.Purges(), 1);
}

TEST_F(GyroLineTest, EachCommandIsOneDigit) {
    for (int command = 1; command <= 5; ++command) {
        line.Answer("G");
        line.Answer(std::to_string(command) + "0000\r\n");
        EXPECT_EQ(gyro.SendGyroCommand(command), 0);
    }
    EXPECT_EQ(line.SentText(), "G1G2G3G4G5");
}

TEST_F(GyroLineTest, KeepAlivePollsTheModule) {
    line.Answer("?01");
    gyro.KeepAlive();
    EXPECT_EQ(line.SentText(), ".");
}

TEST(GyroAnswer, ParsesLikeTheLine) {
    EXPECT_EQ(ParseGyroAnswer(nullptr), -1);
    EXPECT_EQ(ParseGyroAnswer(""), -1);
    EXPECT_EQ(ParseGyroAnswer("-1"), -1);
    EXPECT_EQ(ParseGyroAnswer("x1"), -1);
    // FFFF is a valid word whose signed value is -1, the same number that stands for no answer.
    EXPECT_EQ(ParseGyroAnswer("FFFF"), -1);
    EXPECT_EQ(ParseGyroAnswer("A"), 10);
}

} // namespace
