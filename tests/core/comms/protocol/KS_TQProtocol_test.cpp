// The TQ protocol against the scripted fake transport: frames byte for byte, on a manual clock.
#include "comms/protocol/KS_TQProtocol.h"

#include "comms/thread/KS_CommsContext.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "support/AbortFlagsReset.h"
#include "support/CommsLogCapture.h"
#include "support/ManualClockScope.h"
#include "support/ProgressWindow.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Builds the eight bytes of a TQ frame: 0x02, the code, four data bytes, 0x03, and a check byte
// that is the XOR of the code and the four data bytes. The two marker bytes stay out of the check.
// Code 0x18 with data 02 2A 00 00 gives 0x18 ^ 0x02 ^ 0x2A = 0x30. The data must hold at least
// four bytes, since they are indexed directly; a fifth would go into the frame but not into the
// check.
std::string Frame(std::uint8_t code, Bytes data = {0, 0, 0, 0}) {
    std::string frame = {'\x02', static_cast<char>(code)};
    for (const std::uint8_t byte : data) {
        frame += static_cast<char>(byte);
    }
    frame += '\x03';
    frame += static_cast<char>(code ^ data[0] ^ data[1] ^ data[2] ^ data[3]);
    return frame;
}

// A TQ controller in miniature: hears whole command frames and answers each as the test says.
class MiniController {
public:
    using Handler = std::function<std::string(std::uint8_t code, const Bytes& frame)>;

    // Turns the transport's echo off and collects the sent bytes until eight make a frame. The
    // responder keeps a pointer to this object, so the controller must live as long as the line
    // may still call it. The loops below therefore assign a fresh ScriptedTransport before they
    // build the next controller.
    MiniController(ScriptedTransport& line, Handler handler) : m_handler(std::move(handler)) {
        line.EchoByDefault(false);
        line.SetResponder([this](std::uint8_t byte) -> std::optional<std::string> {
            // Outside a frame only 0x02 is collected, so heartbeats (0xFF) sent between frames do
            // not show up in the recorded frames. Inside a frame any value is taken, because data
            // may hold 0x02 or 0xFF too.
            if (m_frame.empty() && byte != 0x02) {
                return std::string();
            }
            m_frame.push_back(byte);
            if (m_frame.size() < 8) {
                return std::string();
            }
            // Copied and cleared before the handler runs, so the next byte sent starts a new
            // frame.
            const Bytes frame = m_frame;
            m_frame.clear();
            frames.push_back(frame);
            return m_handler(frame[1], frame);
        });
    }
    std::vector<Bytes> frames;

private:
    Handler m_handler;
    Bytes m_frame;
};

// Members are built in the order declared and destroyed in reverse: the clock comes before the
// transport and the protocol, and progress takes tq, so it has to follow it. The heartbeat counter
// belongs to the process and not to tq, so it is set to 0 on both sides of a test to keep one
// test's credit out of the next.
class TQFake : public ::testing::Test {
protected:
    TQFake() {
        KS_TQProtocol::SetHeartbeatMisses(0);
        tq.SetCommsInterface(&line);
    }
    ~TQFake() override { KS_TQProtocol::SetHeartbeatMisses(0); }

    std::vector<std::int64_t> Progress() { return progress.Deltas(); }

    ManualClockScope clock;
    CommsLogCapture logs;
    AbortFlagsReset flags;
    ScriptedTransport line;
    KS_TQProtocol tq;
    ProgressWindow progress{tq};
};

// ClearProtocol puts the default back, so a timeout changed by a caller does not survive it.
TEST_F(TQFake, AFreshProtocolWaitsOneHundredMilliseconds) {
    EXPECT_EQ(tq.receiveTimeout, 100u);
    tq.receiveTimeout = 7;
    tq.ClearProtocol();
    EXPECT_EQ(tq.receiveTimeout, 100u);
}

// The word is the first two data bytes of the 0x18 reply, high byte first: 591 travels as 0x02
// 0x4F and gives version 3. 592 and 300 are refused with version 0xFFFF after a single frame, so a
// well-formed reply with an unknown word is not tried again. For 593 and 0xFFFF a second command,
// 0xB8, goes out, and version 4 is reported.
TEST_F(TQFake, LogonMapsTheVersionWord) {
    struct Case {
        std::uint16_t word;
        bool ok;
        std::uint16_t version;
    };
    const Case cases[] = {{298, true, 1},       {299, true, 1},       {544, true, 2},
                          {548, true, 2},       {554, true, 2},       {558, true, 2},
                          {560, true, 2},       {564, true, 2},       {591, true, 3},
                          {592, false, 0xFFFF}, {300, false, 0xFFFF}, {593, true, 4},
                          {0xFFFF, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The old responder points to the previous round's controller, which is gone; the fresh
        // transport drops it before anything is sent.
        line = ScriptedTransport();
        tq.ClearProtocol();
        tq.SetCommsInterface(&line);
        MiniController controller(line, [&c](std::uint8_t code, const Bytes&) {
            if (code == 0x18) {
                return Frame(0x18, {static_cast<std::uint8_t>(c.word >> 8),
                                    static_cast<std::uint8_t>(c.word & 0xFF), 0, 0});
            }
            return code == 0xB8 ? Frame(0xB8, {4, 0, 0, 0}) : std::string();
        });
        EXPECT_EQ(tq.Logon(), c.ok);
        EXPECT_EQ(tq.GetModuleDFVN(), c.version);
        ASSERT_FALSE(controller.frames.empty());
        EXPECT_EQ(controller.frames[0], (Bytes{0x02, 0x18, 0, 0, 0, 0, 0x03, 0x18}));
        const bool asked = c.word >= 593;
        ASSERT_EQ(controller.frames.size(), asked ? 2u : 1u);
        if (asked) {
            EXPECT_EQ(controller.frames[1], (Bytes{0x02, 0xB8, 0, 0, 0, 0, 0x03, 0xB8}));
        }
        if (c.ok) {
            EXPECT_EQ(tq.GetMasterModule(), 0xFF21);
            EXPECT_EQ(tq.GetTalkingModule(), 0xFF21);
        }
    }
    // Checks the helper itself against a frame written out by hand. The length 8 is needed because
    // the literal holds zero bytes, at which a plain C string would end.
    EXPECT_EQ(Frame(0x18, {0x02, 0x2A, 0, 0}), std::string("\x02\x18\x02\x2A\x00\x00\x03\x30", 8));
    // The log shows codes in decimal: 24 is 0x18 and 184 is 0xB8.
    EXPECT_NE(logs.Comms().find(" TQ::Logon '-'\n"), std::string::npos);
    EXPECT_NE(logs.Comms().find(" TQ::SendCommand '24'\n"), std::string::npos);
    EXPECT_NE(logs.Comms().find(" TQ::GetResponse '184'\n"), std::string::npos);
}

// Each reply except the silent one is built from the word 0x024F, which an intact frame turns into
// version 3, so only the damage named can fail the logon. Three frames per case show that a bad
// reply costs one try and that the command is sent three times before Logon gives up.
TEST_F(TQFake, ABadResponseFailsTheTry) {
    struct Case {
        const char* name;
        std::string reply;
    };
    std::string wrongCheck = Frame(0x18, {0x02, 0x4F, 0, 0});
    // 0x18 ^ 0x02 ^ 0x4F is 0x55; flipping the lowest bit makes it 0x54.
    wrongCheck[7] ^= 0x01;
    std::string noEnd = Frame(0x18, {0x02, 0x4F, 0, 0});
    // The check byte does not cover byte 6, so it stays right and the end mark alone is wrong.
    noEnd[6] = 0x04;
    const Case cases[] = {
        {"wrong check byte", wrongCheck},
        {"byte 6 not 0x03", noEnd},
        {"code 151", Frame(151, {0x02, 0x4F, 0, 0})},
        {"another code", Frame(0x19, {0x02, 0x4F, 0, 0})},
        {"a short frame", Frame(0x18, {0x02, 0x4F, 0, 0}).substr(0, 6)},
        {"silence", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = ScriptedTransport();
        tq.ClearProtocol();
        tq.SetCommsInterface(&line);
        MiniController controller(line, [&c](std::uint8_t, const Bytes&) { return c.reply; });
        EXPECT_FALSE(tq.Logon());
        EXPECT_EQ(controller.frames.size(), 3u);
    }
}

// The leading 0xFF bytes are skipped within the same try, so one frame sent is enough. Taking the
// first eight bytes as the reply would give four heartbeats and half a frame.
TEST_F(TQFake, AReplyBehindHeartbeatsIsFound) {
    MiniController controller(line, [](std::uint8_t, const Bytes&) {
        return std::string("\xFF\xFF\xFF\xFF", 4) + Frame(0x18, {0x02, 0x4F, 0, 0});
    });
    EXPECT_TRUE(tq.Logon());
    EXPECT_EQ(tq.GetModuleDFVN(), 3);
    EXPECT_EQ(controller.frames.size(), 1u);
}

// The command text "33" becomes code 0x21 and sub-block 5 goes into the first data byte, so the
// check is 0x21 ^ 0x05 = 0x24. Block number 7 does not appear in the frame. The thirteen bytes
// sent are the eight of the frame and the five heartbeats.
TEST_F(TQFake, ReadSendsTheSubBlockThenFiveHeartbeats) {
    MiniController controller(line, [](std::uint8_t code, const Bytes&) {
        return Frame(code, {0xDE, 0xAD, 0xBE, 0xEF});
    });
    std::uint8_t buffer[4] = {};
    std::uint16_t stored = 0;
    ASSERT_TRUE(tq.ReadBlock("33", 7, 5, buffer, 4, 0, &stored));
    ASSERT_EQ(controller.frames.size(), 1u);
    EXPECT_EQ(controller.frames[0], (Bytes{0x02, 0x21, 0x05, 0, 0, 0, 0x03, 0x24}));
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(stored, 4);
    EXPECT_EQ(Progress(), (std::vector<std::int64_t>{4}));
    const auto& sent = line.SentBytes();
    ASSERT_EQ(sent.size(), 13u);
    // The first heartbeat follows the frame's last byte by 20 to 29 ticks; the other four follow
    // one another by exactly 20.
    for (std::size_t i = 8; i < 13; ++i) {
        EXPECT_EQ(sent[i].byte, 0xFF);
        EXPECT_GE(sent[i].tick - sent[i - 1].tick, 20u) << i;
        EXPECT_LT(sent[i].tick - sent[i - 1].tick, i == 8 ? 30u : 21u) << i;
    }
    EXPECT_NE(logs.Comms().find(" TQ::ReadBlock '33'\n"), std::string::npos);
}

// All four data bytes are payload, which leaves no place for the block number 7. The check 65 ^ 1
// ^ 2 ^ 3 ^ 0x80 comes to 0xC1, because 1 ^ 2 ^ 3 cancels to 0.
TEST_F(TQFake, WriteSendsTheFourDataBytes) {
    MiniController controller(line, [](std::uint8_t code, const Bytes&) { return Frame(code); });
    const std::uint8_t data[4] = {1, 2, 3, 0x80};
    ASSERT_TRUE(tq.WriteBlock("65", 7, 0, data, 4));
    ASSERT_EQ(controller.frames.size(), 1u);
    EXPECT_EQ(controller.frames[0], (Bytes{0x02, 65, 1, 2, 3, 0x80, 0x03, 65 ^ 1 ^ 2 ^ 3 ^ 0x80}));
    EXPECT_EQ(Progress(), (std::vector<std::int64_t>{4}));
    EXPECT_NE(logs.Comms().find(" TQBlock '65'\n"), std::string::npos);
    // Another length than four sends nothing.
    const std::size_t sent = line.SentBytes().size();
    EXPECT_FALSE(tq.WriteBlock("65", 7, 0, data, 3));
    EXPECT_EQ(line.SentBytes().size(), sent);
}

// All three replies are well-formed frames, so it is the code that fails the block; 34 is simply
// not the 33 that was sent. A failed block must report no progress.
TEST_F(TQFake, ARejectedOrMismatchedBlockFails) {
    for (const std::uint8_t answer : {std::uint8_t{150}, std::uint8_t{152}, std::uint8_t{34}}) {
        SCOPED_TRACE(int(answer));
        // Assigning keeps the address of line, so the pointer tq got in the fixture still holds.
        line = ScriptedTransport();
        MiniController controller(line,
                                  [answer](std::uint8_t, const Bytes&) { return Frame(answer); });
        std::uint8_t buffer[4] = {};
        EXPECT_FALSE(tq.ReadBlock("33", 7, 0, buffer, 4, 0, nullptr));
        EXPECT_TRUE(Progress().empty());
    }
}

// The text must be decimal digits throughout with a value up to 255: 256 and 1000 do not fit the
// byte, and signs, blanks and a hex prefix are refused. Leading zeros do not mean octal, so "007"
// is 7.
TEST_F(TQFake, ACommandTextIsADecimalByteAndNothingElse) {
    for (const char* text : {"33x", "256", "-1", " 33", "3 3", "0x21", "1000"}) {
        SCOPED_TRACE(text);
        std::uint8_t buffer[4] = {};
        EXPECT_FALSE(tq.ReadBlock(text, 7, 0, buffer, 4, 0, nullptr));
        EXPECT_FALSE(tq.WriteBlock(text, 7, 0, buffer, 4));
    }
    std::uint8_t buffer[4] = {};
    // An empty command text means there is nothing to transfer: both calls succeed without a byte
    // sent, so true alone does not prove that data moved.
    EXPECT_TRUE(tq.ReadBlock("", 7, 0, buffer, 4, 0, nullptr));
    EXPECT_TRUE(tq.WriteBlock("", 7, 0, buffer, 4));
    EXPECT_FALSE(tq.ReadBlock("33", 7, 0, buffer, 3, 0, nullptr));
    EXPECT_TRUE(line.SentBytes().empty());
    std::uint8_t command = 0;
    EXPECT_TRUE(KS_TQProtocol::ParseCommand("255", command));
    EXPECT_EQ(command, 255);
    EXPECT_TRUE(KS_TQProtocol::ParseCommand("007", command));
    EXPECT_EQ(command, 7);
}

TEST_F(TQFake, AbortStopsBlocksAtTheirStart) {
    AbortRequested = true;
    std::uint8_t buffer[4] = {};
    EXPECT_FALSE(tq.ReadBlock("33", 7, 0, buffer, 4, 0, nullptr));
    EXPECT_FALSE(tq.WriteBlock("65", 7, 0, buffer, 4));
    EXPECT_TRUE(line.SentBytes().empty());
}

// A heard heartbeat sets the counter to 3 and each silent test takes one off, passing while
// something is left: 3, 2, 1, 0 gives true, true, true, false.
TEST_F(TQFake, AfterAHeartbeatTwoSilentTestsPass) {
    line.EchoByDefault(false);
    line.Arrive("\xFF", 0);
    std::vector<bool> results;
    for (int i = 0; i < 4; ++i) {
        results.push_back(tq.TestLoggedOff());
    }
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, false}));
    // The counter is the process's: another protocol object sees it.
    line.Arrive("\xFF", 0);
    EXPECT_TRUE(tq.TestLoggedOff());
    // This object hears nothing itself and passes on the credit of the heartbeat tq heard, which
    // takes the counter from 3 to 2.
    KS_TQProtocol other;
    other.SetCommsInterface(&line);
    EXPECT_TRUE(other.TestLoggedOff());
    EXPECT_EQ(KS_TQProtocol::HeartbeatMisses(), 2);
}

// The controller answers program-mode commands; after the leave it talks on for a while, falls
// silent, and sends heartbeats again from some time on (or never).
class TQRestart : public TQFake {
protected:
    // Command 0x58, the leave, gets no reply, so LeaveProgramMode has only the heartbeats to judge
    // by. Setting programMode directly spares the tests the exchange that enters the mode.
    TQRestart()
        : controller(line, [](std::uint8_t code, const Bytes&) {
              return code == 0x58 ? std::string() : Frame(code);
          }) {
        tq.programMode = 1;
    }

    // Heartbeats every 10 ms from..to (ms from now).
    void Heartbeats(std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t at = from; at < to; at += 10) {
            line.Arrive("\xFF", at);
        }
    }
    MiniController controller;
};

// The talk up to 190 ms must not pass for the restart; success comes only when the line has been
// silent and speaks again at 1300. The leave is sent once, although nothing answers it.
TEST_F(TQRestart, TheWaitEndsWhenHeartbeatsResume) {
    Heartbeats(0, 200);
    Heartbeats(1300, 1600);
    const std::uint32_t start = clock.Clock().Now();
    EXPECT_TRUE(tq.LeaveProgramMode());
    EXPECT_EQ(tq.programMode, 0);
    EXPECT_GE(clock.Clock().Now() - start, 1300u);
    EXPECT_LT(clock.Clock().Now() - start, 1400u);
    ASSERT_EQ(controller.frames.size(), 1u);
    EXPECT_EQ(controller.frames[0][1], 0x58);
}

// No byte arrives at all, so the wait has to run out by itself.
TEST_F(TQRestart, HeartbeatsThatNeverResumeFailAfterFiveSeconds) {
    // A heartbeat just before the leave gives the miss counter its credit: silent tests must
    // not end the wait.
    KS_TQProtocol::SetHeartbeatMisses(3);
    const std::uint32_t start = clock.Clock().Now();
    EXPECT_FALSE(tq.LeaveProgramMode());
    const std::uint32_t took = clock.Clock().Now() - start;
    EXPECT_GE(took, 5000u);
    EXPECT_LT(took, 5600u);
}

// Heartbeats without a gap mean the restart has not begun, so they must not count as success. The
// upper bound of 900, far below 5000, shows that the long wait for their return is not entered.
TEST_F(TQRestart, AControllerThatKeepsTalkingFailsAfterHalfASecond) {
    Heartbeats(0, 3000);
    const std::uint32_t start = clock.Clock().Now();
    EXPECT_FALSE(tq.LeaveProgramMode());
    const std::uint32_t took = clock.Clock().Now() - start;
    EXPECT_GE(took, 500u);
    EXPECT_LT(took, 900u);
}

// Version 4 reads without program mode, so the call succeeds and sends nothing. Version 3 sends
// code 0x00 with four zero bytes, whose check is 0 as well. Once programMode is 1, a further entry
// succeeds from that state and adds no frame.
TEST_F(TQFake, ProgramModeIsEnteredForReadsBelowVersionFour) {
    MiniController controller(line, [](std::uint8_t code, const Bytes&) { return Frame(code); });
    tq.moduleVersion = 4;
    EXPECT_TRUE(tq.EnterReadMode());
    EXPECT_TRUE(controller.frames.empty());
    tq.moduleVersion = 3;
    EXPECT_TRUE(tq.EnterReadMode());
    EXPECT_EQ(tq.programMode, 1);
    ASSERT_EQ(controller.frames.size(), 1u);
    EXPECT_EQ(controller.frames[0], (Bytes{0x02, 0x00, 0, 0, 0, 0, 0x03, 0x00}));
    EXPECT_TRUE(tq.EnterProgramMode());
    EXPECT_EQ(controller.frames.size(), 1u);
}

// The version is checked before any traffic, so a refusal does not reach the controller.
TEST_F(TQFake, EraseNeedsVersionFour) {
    tq.moduleVersion = 3;
    EXPECT_FALSE(tq.EraseEventLog());
    EXPECT_TRUE(line.SentBytes().empty());
}

// The line has a single module, 0xFF21, so addressing is decided without traffic: 0 and 0xFF21 are
// accepted, 0x0800 is refused, and the talking module is still 0xFF21 after 0 was asked for.
TEST_F(TQFake, OneModuleNoScan) {
    tq.masterModule = 0xFF21;
    tq.talkingModule = 0xFF21;
    tq.moduleVersion = 4;
    EXPECT_FALSE(tq.SetTalkingModule(0x0800, 3));
    EXPECT_TRUE(tq.SetTalkingModule(0, 3));
    EXPECT_TRUE(tq.SetTalkingModule(0xFF21, 3));
    EXPECT_EQ(tq.GetTalkingModule(), 0xFF21);
    MOD_TABLE table;
    tq.AddMasterModule(&table);
    ASSERT_EQ(table.count(0xFF21), 1u);
    EXPECT_EQ(table[0xFF21].versions[0], 4);
    EXPECT_EQ(table[0xFF21].versions[1], 0xFFFF);
    EXPECT_EQ(table[0xFF21].type, 254);
    KS_CommsContext context;
    // False does not mean failure here: there is no background work to do, and both scan flags are
    // set so that nobody waits for a scan.
    EXPECT_FALSE(tq.DoBackgroundWork(&context));
    EXPECT_TRUE(context.m_programModulesScanned);
    EXPECT_TRUE(context.m_scanFinished);
    EXPECT_FALSE(tq.PowerSleep());
    EXPECT_FALSE(tq.AddModuleIfExist(&table, 0x0800));
    EXPECT_TRUE(line.SentBytes().empty());
}

} // namespace
