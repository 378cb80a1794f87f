// The QV system over the pseudo-terminal: each exchange of the dialect as (state, bytes in ->
// bytes out), block reads and writes, the register monitor with both power scripts, and the
// line speed.
#include "tools/kvt-sim/SimClient.h"

#include <cstdio>

namespace {

// A state the system is brought into before the exchange: what is sent, what comes back.
struct Step {
    std::string send;
    std::string reply;
};

const std::vector<Step> kLoggedOff = {};
const std::vector<Step> kLoggedOn = {{"I", "I\r\nID=0800 DFVN=0F\r\n"}};
const std::vector<Step> kProgramMode = {
    {"I", "I\r\nID=0800 DFVN=0F\r\n"}, {"P", "P"}, {".", "!08"}, {".", "?08"}};
const std::vector<Step> kAddressed0100 = {{"I", "I\r\nID=0800 DFVN=0F\r\n"}, {"M0100", "M0100@"}};

struct DialectCase {
    const char* name;
    const std::vector<Step>* state;
    std::string send;
    std::string reply;
};

const DialectCase kDialect[] = {
    {"poll logged off", &kLoggedOff, ".", "#08"},
    {"logon", &kLoggedOff, "I", "I\r\nID=0800 DFVN=0F\r\n"},
    {"commands ignored logged off", &kLoggedOff, "PGOX", ""},
    {"drive state awake", &kLoggedOff, "m", "DRVE."},
    {"speed query at 9600", &kLoggedOff, "j", "?08"},
    {"poll logged on", &kLoggedOn, ".", "?08"},
    {"logoff", &kLoggedOn, "O.", "O@#08"},
    {"reset comms", &kLoggedOn, "Z", ""},
    {"half command dropped", &kLoggedOn, "U0Z.", "U0?08"},
    {"enter program mode busy once", &kLoggedOn, "P..", "P!08?08"},
    {"leave program mode", &kProgramMode, "S..", "S!08?08"},
    {"erase outside program mode", &kLoggedOn, "X", "-"},
    {"erase busy while erasing", &kProgramMode, "X.", "X!08"},
    {"enter read", &kLoggedOn, "R", "R@"},
    {"leave read", &kLoggedOn, "N", "N@"},
    {"address a module", &kLoggedOn, "M0A00", "M0A00@"},
    {"absent module does not answer", &kLoggedOn, "M0B00", "M0B00"},
    {"log on to the addressed module", &kAddressed0100, "I", "I\r\nID=0100 DFVN=0C\r\n"},
    {"addressed module polls with its id", &kAddressed0100, ".", "?01"},
    {"back to the master", &kAddressed0100, "G.", "G@?08"},
    // The master's blocks are numbered below 0x20: a first digit from 2 up names the remote's
    // configuration area instead.
    {"unknown block read", &kLoggedOn, "U0F", "U0F-*"},
    {"unknown block write", &kProgramMode, "@0F", "@0F-"},
    {"register digit", &kLoggedOn, "0", "00=0000"},
    {"register digits shift", &kLoggedOn, "0D", "00=00000D=0041"},
    {"register blank", &kLoggedOn, " ", "\r\n"},
    {"register line", &kLoggedOn, "0D L", "00=00000D=0041\r\n0DL  0041\r\n0DL  0041"},
    {"register store", &kLoggedOn, "0D=1234=L", "00=00000D=00410DL  12340DL  1234\r\n0DL  1234"},
    {"a command resets the register address", &kLoggedOn, "D.D", "0D=0041?080D=0041"},
    {"unknown letters ignored", &kLoggedOn, "KW", ""},
};

class QvDialect : public testing::TestWithParam<DialectCase> {};

TEST_P(QvDialect, AnswersExactly) {
    const DialectCase& row = GetParam();
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    for (const auto& step : *row.state) {
        ASSERT_EQ(client.Exchange(step.send, step.reply.size()), step.reply) << step.send;
    }
    EXPECT_EQ(client.Exchange(row.send, row.reply.size()), row.reply);
}

INSTANTIATE_TEST_SUITE_P(Rows, QvDialect, testing::ValuesIn(kDialect),
                         [](const testing::TestParamInfo<DialectCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// Decodes block text: pairs of digits with separators between them, ended by '*'.
bool DecodeBlock(const std::string& text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::string digits;
    for (char c : text) {
        if (c == '*')
            return digits.empty();
        if (c == ' ' || c == '\r' || c == '\n') {
            if (!digits.empty())
                return false; // a separator inside a pair
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)) ||
            std::islower(static_cast<unsigned char>(c)))
            return false;
        digits.push_back(c);
        if (digits.size() == 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return false;
}

std::uint16_t WordSum(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        sum = static_cast<std::uint16_t>(sum + ((bytes[i] << 8) | bytes[i + 1]));
    }
    return sum;
}

std::string HexText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (auto b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// The event block of the master: a length word counting itself and the checksum, 18 bytes of
// events, a checksum that makes the words add up to 0xFFFF.
// Another count of event bytes makes a frame of another size, its length word saying so.
std::vector<std::uint8_t> EventFrame(std::uint8_t fill, int events = 18) {
    std::vector<std::uint8_t> frame = {0x00, static_cast<std::uint8_t>(events / 2 + 2)};
    for (int i = 0; i < events; ++i)
        frame.push_back(static_cast<std::uint8_t>(fill + i));
    const std::uint16_t check = static_cast<std::uint16_t>(0xFFFF - WordSum(frame));
    frame.push_back(static_cast<std::uint8_t>(check >> 8));
    frame.push_back(static_cast<std::uint8_t>(check));
    return frame;
}

void EnterProgramMode(SimClient& client) {
    ASSERT_EQ(client.Exchange("I", 20), "I\r\nID=0800 DFVN=0F\r\n");
    ASSERT_EQ(client.Exchange("P..", 7), "P!08?08");
}

TEST(QvBlocks, ReadSendsTheStoredFrameAsHexTextWithAValidChecksum) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    ASSERT_EQ(client.Exchange("I", 20), "I\r\nID=0800 DFVN=0F\r\n");
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(DecodeBlock(ReadBlockText(client, "U10"), bytes));
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x0B); // words of the frame, counting the length and checksum
    EXPECT_EQ(WordSum(bytes), 0xFFFF);
}

TEST(QvBlocks, SubBlocksAreReadByNumber) {
    kvt_sim::SimOptions options = SampleOptions();
    RunningSim running(options);
    SimClient client(running.sim.SlavePath());
    ASSERT_EQ(client.Exchange("I", 20), "I\r\nID=0800 DFVN=0F\r\n");
    ASSERT_EQ(client.Exchange("M0100", 6), "M0100@");
    for (const char* sub : {"0400", "0401", "0402", "0403"}) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(DecodeBlock(ReadBlockText(client, std::string("V") + sub), bytes)) << sub;
        EXPECT_EQ(bytes.size(), 36u) << sub;
    }
    EXPECT_EQ(client.Exchange("V0404", 7), "V0404-*");
}

TEST(QvBlocks, WriteEchoesDigitsSeparatesWordsAndStoresOnlyAValidCompleteFrame) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    EnterProgramMode(client);
    const auto frame = EventFrame(0x30);
    WriteEventBlock(client, HexText(frame), '@');
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(DecodeBlock(ReadBlockText(client, "U10"), bytes));
    EXPECT_EQ(bytes, frame);

    // A wrong checksum is refused with '-' and nothing is stored.
    auto wrong = EventFrame(0x50);
    wrong.back() ^= 0x01;
    WriteEventBlock(client, HexText(wrong), '-');
    // An unfinished write stores nothing either.
    ASSERT_EQ(client.Exchange("@10", 4), "@10+");
    EXPECT_EQ(client.Exchange("0011Z", 5), "0011 ");
    ASSERT_TRUE(DecodeBlock(ReadBlockText(client, "U10"), bytes));
    EXPECT_EQ(bytes, frame);
}

// A block whose contents vary in size (a program's name) is written longer or shorter than the
// module holds it: the frame's length word says where it ends.
TEST(QvBlocks, AWriteEndsWhereItsLengthWordSays) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    EnterProgramMode(client);
    for (int events : {28, 10, 18}) {
        const auto frame = EventFrame(0x40, events);
        WriteEventBlock(client, HexText(frame), '@');
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(DecodeBlock(ReadBlockText(client, "U10"), bytes)) << events;
        EXPECT_EQ(bytes, frame) << events;
    }
}

TEST(QvBlocks, WriteOutsideProgramModeIsRefusedAtTheEnd) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    ASSERT_EQ(client.Exchange("I", 20), "I\r\nID=0800 DFVN=0F\r\n");
    const auto frame = EventFrame(0x30);
    WriteEventBlock(client, HexText(frame), '-');
}

TEST(QvBlocks, EraseZeroesTheEventLogAndCountsIt) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    EnterProgramMode(client);
    const auto frame = EventFrame(0x30);
    WriteEventBlock(client, HexText(frame), '@');
    ASSERT_EQ(client.Exchange("X", 1), "X");
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(DecodeBlock(ReadBlockText(client, "U10"), bytes));
    std::vector<std::uint8_t> erased(22, 0);
    erased[1] = 0x0B;
    erased[20] = 0xFF;
    erased[21] = 0xF4; // 0xFFFF - 0x000B
    EXPECT_EQ(bytes, erased);
    bool quit = false;
    EXPECT_NE(running.sim.Command("status", quit)
                  .find("module 0x0800 version 15, program mode, erased 1 times"),
              std::string::npos);
}

// The exchanges of power scripts A and B as the tool runs them, and the copy of the register
// line the tool parses with "%c%c%c%4x".
TEST(QvPower, ScriptAReadsTheRegisterAndScriptBPutsTheSystemToSleepThenCyclesIt) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    ASSERT_EQ(client.Exchange("I", 20), "I\r\nID=0800 DFVN=0F\r\n");
    ASSERT_EQ(client.Exchange(".", 3), "?08");
    ASSERT_EQ(client.Exchange("0", 7), "00=0000");
    ASSERT_EQ(client.Exchange(" ", 2), "\r\n");
    ASSERT_EQ(client.Exchange("D", 7), "0D=0041");
    client.SendQv("L");
    ASSERT_EQ(client.Read(9), "0DL  0041");
    const std::string copy = client.Read(11);
    ASSERT_EQ(copy.substr(0, 2), "\r\n");
    char a = 0, b = 0, c = 0;
    unsigned word = 0;
    ASSERT_EQ(std::sscanf(copy.substr(2).c_str(), "%c%c%c%4x", &a, &b, &c, &word), 4);
    EXPECT_EQ(std::string({a, b, c}), "0DL");
    EXPECT_EQ(word, 0x0041u);

    // Script B with the sleep bit: no echo of '=', the digits or '='; the line answers.
    ASSERT_EQ(client.Exchange(" ", 2), "\r\n");
    EXPECT_EQ(client.Exchange("=0241=", 9), "0DL  0241");
    EXPECT_EQ(client.Exchange("m", 5), "SLEP.");
    EXPECT_EQ(client.Exchange(".", 3), "?08"); // asleep, still logged on

    // Script A again, then B without the bit: the system power-cycles and is silent.
    ASSERT_EQ(client.Exchange("0D", 14), "00=00000D=0241");
    // The poll right behind falls in the 500 ms off time and is lost; after it the system is
    // logged off.
    EXPECT_EQ(client.Exchange("=0041=.", 0), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(client.Exchange(".", 3), "#08");
    EXPECT_EQ(client.Exchange("m", 5), "DRVE.");
    EXPECT_EQ(client.Exchange("I", 20), "I\r\nID=0800 DFVN=0F\r\n");
}

TEST(QvPower, MemoryOutlivesAPowerCycle) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    EnterProgramMode(client);
    const auto frame = EventFrame(0x30);
    WriteEventBlock(client, HexText(frame), '@');
    ASSERT_EQ(client.Exchange(".0D=0241=", 26), "?0800=00000D=00410DL  0241");
    ASSERT_EQ(client.Exchange("=0041=", 0), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_EQ(client.Exchange(".", 3), "#08");
    ASSERT_EQ(client.Exchange("I", 20), "I\r\nID=0800 DFVN=0F\r\n");
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(DecodeBlock(ReadBlockText(client, "U10"), bytes));
    EXPECT_EQ(bytes, frame);
    bool quit = false;
    EXPECT_EQ(running.sim.Command("status", quit).find("program mode"), std::string::npos);
}

TEST(QvSpeed, BytesAtTheWrongSpeedAreDropped) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath(), B19200);
    EXPECT_EQ(client.Exchange(".I", 0), "");
    client.SetSpeed(B9600);
    EXPECT_EQ(client.Exchange(".", 3), "#08");
}

TEST(QvSpeed, AFastModuleSwitchesTo19200AndQQQBrings9600Back) {
    kvt_sim::SimOptions options = SampleOptions();
    options.knobs.fastCapable = true;
    RunningSim running(options);
    SimClient client(running.sim.SlavePath());
    ASSERT_EQ(client.Exchange("I", 20), "I\r\nID=0800 DFVN=0F\r\n");
    EXPECT_EQ(client.Exchange("j", 0), ""); // switches and answers nothing
    EXPECT_EQ(client.Exchange(".", 0), ""); // 9600 is garbled now
    client.SetSpeed(B19200);
    EXPECT_EQ(client.Exchange(".", 3), "?08");
    EXPECT_EQ(client.Exchange("\n\rQQQ", 0), "");
    EXPECT_EQ(client.Exchange(".", 0), "");
    client.SetSpeed(B9600);
    EXPECT_EQ(client.Exchange(".", 3), "?08");
}

} // namespace
