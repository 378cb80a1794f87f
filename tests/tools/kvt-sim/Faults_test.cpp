// Every fault fires as described, reports itself once it does, and "clear" ends it; the
// throttle paces the line; the console commands.
#include "tools/kvt-sim/SimClient.h"

#include <algorithm>
#include <cstdio>

namespace {

// The answer to "I", with its echo: 1 + 2 + 15 + 2 = 20 bytes. Tests read exactly that many, and
// the console test counts on it with "out 20".
const std::string kLogon = "I\r\nID=0800 DFVN=0F\r\n";

// A running QV system with a client already logged on. `running` must stay declared before
// `client`: members are built in that order, and the client opens the path that the running system
// supplies. The constructor uses EXPECT because gtest's ASSERT macros cannot be used in
// constructors.
struct QvRig {
    QvRig() : running(SampleOptions()), client(running.sim.SlavePath()) {
        EXPECT_EQ(client.Exchange("I", kLogon.size()), kLogon);
    }
    // ASSERT leaves only this helper when a spec is refused; the failure is recorded, but the
    // calling test goes on without the fault.
    void Arm(const std::string& spec) {
        std::string error;
        ASSERT_TRUE(running.sim.AddFault(spec, error)) << error;
    }
    // Seven bytes: the echo of P, then one answer of three characters for each poll. The first
    // poll after P is answered busy even without a fault, so sending two polls here leaves the
    // system idle before a test arms anything.
    void ProgramMode() { ASSERT_EQ(client.Exchange("P..", 7), "P!08?08"); }
    std::string ReadEvents() { return ReadBlockText(client, "U10"); }
    RunningSim running;
    SimClient client;
};

// Adds up a block's text as big-endian 16-bit words, wrapping at 0x10000; a valid block gives
// 0xFFFF. Characters that are not hexadecimal digits are skipped, so "000B 3031" gives 0x000B +
// 0x3031 = 0x303C. Any other hexadecimal characters in the text would be taken as data and shift
// the words after them.
std::uint16_t SumOfText(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
            if (digits.size() == 2) {
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
                digits.clear();
            }
        }
    }
    std::uint16_t sum = 0;
    // Writing the bound as i + 1 keeps empty text from wrapping the unsigned size, and leaves out
    // an odd last byte. Empty text therefore sums to 0, which does not pass for a valid block.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        sum = static_cast<std::uint16_t>(sum + ((bytes[i] << 8) | bytes[i + 1]));
    }
    return sum;
}

// Faults whose effect shows in one exchange: (fault, bytes in -> bytes out while armed, then
// after "clear" the same bytes in -> the normal answer).
struct FaultCase {
    // Becomes the last part of the gtest name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    const char* spec;
    // Enters program mode before the fault is armed, so that the mode change itself runs without
    // it.
    bool programMode;
    std::string send;
    std::string faulty;
    // Only the beginning of the normal answer need be given; its length sets how much is read and
    // compared.
    std::string normal;
};

// The lengths of the expected strings matter as much as their text. A normal G gives "G@", so "@@"
// is two answers without their echoes. In "busy-program 2" the first !08 after P is the usual one
// and the next two are the fault's, three in all. "link-lost 6" counts from behind the '+': "000B
// 0" is six characters, the space included.
const FaultCase kFaults[] = {
    {"no_echo", "no-echo 3", false, "GG", "@@", "G@"},
    {"silent_until_cleared", "silent", false, ".", "", "?08"},
    {"busy_forever", "busy forever", false, "...", "!08!08!08", "?08?08?08"},
    {"busy_twice", "busy 2", false, "...", "!08!08?08", "?08?08?08"},
    {"busy_twice_once_in_program_mode", "busy-program 2", false, "P....", "P!08!08!08?08",
     "P!08?08?08?08"},
    {"refuse_erase", "refuse-erase 0800", true, "X", "-", "X"},
    {"link_lost", "link-lost 6", false, "U10", "U10+000B 0", "U10+000B 0000"},
};

class OneExchangeFaults : public testing::TestWithParam<FaultCase> {};

// Sends the same bytes twice, armed and then cleared, on one system. The second exchange therefore
// starts from whatever state the first one left, such as program mode in the busy-program row.
TEST_P(OneExchangeFaults, FireAndClear) {
    const FaultCase& row = GetParam();
    QvRig rig;
    if (row.programMode)
        rig.ProgramMode();
    rig.Arm(row.spec);
    EXPECT_EQ(rig.client.Exchange(row.send, row.faulty.size()), row.faulty);
    // A row that expects no answer at all, as "silent" does, is let off the report; the other rows
    // must have produced at least one.
    EXPECT_FALSE(rig.running.Reports().empty() && row.faulty != "") << "no report";
    rig.running.sim.ClearFaults();
    const std::string normal = rig.client.Exchange(row.send, row.normal.size());
    EXPECT_EQ(normal.substr(0, row.normal.size()), row.normal);
}

INSTANTIATE_TEST_SUITE_P(Rows, OneExchangeFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return info.param.name;
                         });

TEST(Faults, SilentForATimeEndsByItself) {
    QvRig rig;
    rig.Arm("silent 1500");
    EXPECT_EQ(rig.client.Exchange(".", 0), "");
    // The sleep starts after the arming and the unanswered poll, so by the next poll more than the
    // 1500 ms of the fault have passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(rig.client.Exchange(".", 3), "?08");
}

TEST(Faults, CorruptReadChangesOneDigitOfTheNextReadOnly) {
    QvRig rig;
    const std::string normal = rig.ReadEvents();
    rig.Arm("corrupt-read");
    const std::string corrupt = rig.ReadEvents();
    // Must be an ASSERT: the loop below indexes both strings by the length of the first.
    ASSERT_EQ(corrupt.size(), normal.size());
    int differing = 0;
    for (std::size_t i = 0; i < normal.size(); ++i)
        differing += normal[i] != corrupt[i];
    EXPECT_EQ(differing, 1);
    // One changed digit always shows in the sum, because it moves one word by less than 0x10000
    // and the sum cannot wrap back to the same value. Turning 000B into 001B, for example, shifts
    // it by 0x10.
    EXPECT_NE(SumOfText(corrupt), 0xFFFF);
    EXPECT_EQ(rig.ReadEvents(), normal);
    EXPECT_EQ(rig.running.Reports().size(), 1u);
}

// Reads twice while armed, to show that the first bad read does not use the fault up, unlike
// "corrupt-read".
TEST(Faults, BadChecksumLastsUntilCleared) {
    QvRig rig;
    EXPECT_EQ(SumOfText(rig.ReadEvents()), 0xFFFF);
    rig.Arm("bad-checksum");
    EXPECT_NE(SumOfText(rig.ReadEvents()), 0xFFFF);
    EXPECT_NE(SumOfText(rig.ReadEvents()), 0xFFFF);
    rig.running.sim.ClearFaults();
    EXPECT_EQ(SumOfText(rig.ReadEvents()), 0xFFFF);
}

// Only the named block of the named module goes wrong; the others, and that block of another
// module, keep their checksum.
TEST(Faults, BadChecksumOfOneBlockSpoilsOnlyThatBlock) {
    QvRig rig;
    // Module and block are hexadecimal, with or without leading zeros and in either case, and the
    // parts may be separated by spaces or colons. The fault for module 100 must stay without
    // effect here, since the reads below go to module 0800.
    rig.Arm("bad-checksum 100 10");
    rig.Arm("bad-checksum:800:0b");
    EXPECT_EQ(SumOfText(rig.ReadEvents()), 0xFFFF) << "the master's block 0x10";
    EXPECT_NE(SumOfText(ReadBlockText(rig.client, "U0B")), 0xFFFF);
    EXPECT_NE(SumOfText(ReadBlockText(rig.client, "U0B")), 0xFFFF) << "until cleared";
    // Adds to the faults already armed rather than replacing them; ClearFaults then ends them all
    // together.
    rig.Arm("bad-checksum 800 10");
    EXPECT_NE(SumOfText(rig.ReadEvents()), 0xFFFF);
    rig.running.sim.ClearFaults();
    EXPECT_EQ(SumOfText(rig.ReadEvents()), 0xFFFF);
    EXPECT_EQ(SumOfText(ReadBlockText(rig.client, "U0B")), 0xFFFF);
}

// The master's event block, 22 bytes whose words add up to 0xFFFF, as hexadecimal digits.
std::string EventDigits() {
    // The last word makes up the checksum: the ten words before it wrap once and come to 0xFA0C,
    // and 0xFA0C + 0x05F3 = 0xFFFF. Whoever changes a digit must recompute that word, or the block
    // is no longer a valid frame.
    return "000B303132333435363738393A3B3C3D3E3F404105F3";
}

// Checks the test data itself, so that a mistyped digit shows up here and not as a puzzling
// failure in the write tests.
TEST(Faults, EventDigitsMakeAValidFrame) {
    std::string digits = EventDigits();
    std::uint16_t sum = 0;
    // Four digits make a word; the 44 digits give eleven full words, with no short piece at the
    // end.
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        sum = static_cast<std::uint16_t>(sum + std::stoul(digits.substr(i, 4), nullptr, 16));
    }
    EXPECT_EQ(sum, 0xFFFF);
}

// The block read back has a correct checksum, so only comparing it with what was written reveals
// this fault. The write is expected to be answered '@', just like one that is stored faithfully.
TEST(Faults, StoreOtherKeepsAValidFrameThatDiffersFromTheWrittenOne) {
    QvRig rig;
    rig.ProgramMode();
    rig.Arm("store-other");
    WriteEventBlock(rig.client, EventDigits(), '@');
    const std::string stored = rig.ReadEvents();
    EXPECT_EQ(SumOfText(stored), 0xFFFF);
    std::string digits;
    // Keeps the digits alone, because the block is read back with separators that the written
    // string does not have.
    for (char c : stored) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    }
    EXPECT_NE(digits, EventDigits());
    // Fired once: the next write is stored as written.
    WriteEventBlock(rig.client, EventDigits(), '@');
    // The loop below appends, so the digits of the first reading must go first.
    digits.clear();
    for (char c : rig.ReadEvents()) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    }
    EXPECT_EQ(digits, EventDigits());
}

// Armed busy in program mode waits for program mode: polls before it and after leaving it are
// answered as usual.
TEST(Faults, BusyInProgramModeForEverSparesPollsOutsideIt) {
    QvRig rig;
    rig.Arm("busy-program forever");
    EXPECT_EQ(rig.client.Exchange("..", 6), "?08?08");
    // Thirteen bytes: the echo and four polls, all busy. The fault stays hidden until P and then
    // does not run out.
    EXPECT_EQ(rig.client.Exchange("P....", 13), "P!08!08!08!08");
    // The one !08 after S belongs to leaving program mode, not to the fault: the same answer comes
    // at the end, after the faults are cleared.
    EXPECT_EQ(rig.client.Exchange("S..", 7), "S!08?08");
    // Entering program mode again brings the fault back, since leaving it did not disarm it.
    EXPECT_EQ(rig.client.Exchange("P..", 7), "P!08!08");
    rig.running.sim.ClearFaults();
    EXPECT_EQ(rig.client.Exchange("S..", 7), "S!08?08");
}

// Two refused writes show that the fault lasts, and each one adds a report. The comparison with
// the earlier reading shows that '-' really means nothing was stored.
TEST(Faults, RefusedWritesStoreNothingUntilCleared) {
    QvRig rig;
    const std::string before = rig.ReadEvents();
    rig.ProgramMode();
    rig.Arm("refuse-write");
    WriteEventBlock(rig.client, EventDigits(), '-');
    WriteEventBlock(rig.client, EventDigits(), '-');
    EXPECT_EQ(rig.ReadEvents(), before);
    EXPECT_EQ(rig.running.Reports().size(), 2u);
    rig.running.sim.ClearFaults();
    WriteEventBlock(rig.client, EventDigits(), '@');
    // Meaningful only because the digits written differ from the block's first contents; otherwise
    // a lost write would look the same.
    EXPECT_NE(rig.ReadEvents(), before);
}

TEST(Faults, PowerLossDuringAWriteStoresNothingAndLogsOff) {
    QvRig rig;
    const std::string before = rig.ReadEvents();
    rig.ProgramMode();
    rig.Arm("power-loss 4");
    ASSERT_EQ(rig.client.Exchange("@10", 4), "@10+");
    // All 44 digits are sent, but only nine characters come back: eight digits and a space. The 4
    // in the spec thus counts data bytes, 00 0B 30 31, not characters.
    EXPECT_EQ(rig.client.Exchange(EventDigits(), 9), "000B 3031");
    // Gives the system time to come back up; without the wait the poll could meet a system that is
    // still off.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // '#' in place of '?' marks a system that is not logged on, so the log-on must be repeated
    // before the block can be read.
    EXPECT_EQ(rig.client.Exchange(".", 3), "#08");
    ASSERT_EQ(rig.client.Exchange("I", kLogon.size()), kLogon);
    EXPECT_EQ(rig.ReadEvents(), before);
    EXPECT_EQ(rig.running.Reports().size(), 1u);
}

TEST(Faults, LinkLostLastsUntilCleared) {
    QvRig rig;
    // With 0 the cut comes right behind the '+': the command is still echoed and accepted, but no
    // data follows, and later polls stay unanswered too.
    rig.Arm("link-lost 0");
    EXPECT_EQ(rig.client.Exchange("U10", 4), "U10+");
    EXPECT_EQ(rig.client.Exchange(".", 0), "");
    rig.running.sim.ClearFaults();
    EXPECT_EQ(rig.client.Exchange(".", 3), "?08");
}

// Armed, the stall waits for the next power-up; once the system is logged on again it answers
// the given number of polls (the speed probe 'j' is one), then every poll busy until cleared.
TEST(Faults, StallOnPowerUpAnswersTheLogOnThenStaysBusy) {
    // One row of the loop: the fault to arm and the answers expected to the four polls sent after
    // the new log-on.
    struct Stall {
        const char* spec;
        std::string pollsAfterLogon;
    };
    for (const Stall& stall : {Stall{"stall-on-power-up 0", "!08!08!08!08"},
                               Stall{"stall-on-power-up 1", "?08!08!08!08"},
                               Stall{"stall-on-power-up 2", "?08?08!08!08"}}) {
        SCOPED_TRACE(stall.spec);
        QvRig rig;
        rig.Arm(stall.spec);
        EXPECT_EQ(rig.client.Exchange("..", 6), "?08?08");
        // Puts the system to sleep by setting bit 0x0200 in the power word, 0x0041 to 0x0241. The
        // 23 bytes are two readings of seven characters and the nine of the write's answer.
        ASSERT_EQ(rig.client.Exchange("0D=0241=", 23), "00=00000D=00410DL  0241");
        // Clearing the sleep bit of a sleeping system power-cycles it, so this write gets no
        // answer. It is the power-up that the fault has been waiting for.
        ASSERT_EQ(rig.client.Exchange("=0041=", 0), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_EQ(rig.client.Exchange(".", 3), "#08") << "logged off, the system answers as such";
        ASSERT_EQ(rig.client.Exchange("I", kLogon.size()), kLogon);
        EXPECT_EQ(rig.client.Exchange("..j.", 12), stall.pollsAfterLogon);
        // Each busy answer must have left one report, so the number of '!' in the expected text is
        // the number of reports: 4, 3 and 2 for the three rows.
        const std::vector<std::string> reports = rig.running.Reports();
        EXPECT_EQ(std::count(reports.begin(), reports.end(),
                             "fault stall-on-power-up: answered busy (stalled)"),
                  std::count(stall.pollsAfterLogon.begin(), stall.pollsAfterLogon.end(), '!'));
        rig.running.sim.ClearFaults();
        EXPECT_EQ(rig.client.Exchange(".", 3), "?08");
    }
}

// A sleeping system woken up answers awake and has cleared its sleep bit, so that writing the
// power word back does not power-cycle it; it can be put to sleep and power-cycled again.
TEST(Faults, WakeEndsTheSleepAndClearsTheSleepBit) {
    QvRig rig;
    // Waking a system that is awake changes nothing but still uses the fault up, which is why it
    // is armed again below.
    rig.Arm("wake");
    EXPECT_EQ(rig.client.Exchange("m", 5), "DRVE.");
    ASSERT_EQ(rig.running.Reports(),
              std::vector<std::string>{"fault wake: the system was awake already"});
    ASSERT_EQ(rig.client.Exchange("0D=0241=", 23), "00=00000D=00410DL  0241");
    EXPECT_EQ(rig.client.Exchange("m", 5), "SLEP.");
    rig.Arm("wake");
    EXPECT_EQ(rig.client.Exchange("m", 5), "DRVE.");
    EXPECT_EQ(rig.running.Reports().back(), "fault wake: the system woke up");
    // Each typed digit shows a reading, first 00 and then 0D. The latter is back at 0041 although
    // nobody wrote it: the wake cleared the bit.
    EXPECT_EQ(rig.client.Exchange("0D", 14), "00=00000D=0041");
    // The word already is 0041, so no sleep bit goes from set to clear; the write is answered as
    // usual instead of cutting the power.
    EXPECT_EQ(rig.client.Exchange("=0041=", 9), "0DL  0041") << "no power cycle";
    EXPECT_EQ(rig.client.Exchange("=0241=", 9), "0DL  0241");
    EXPECT_EQ(rig.client.Exchange("m", 5), "SLEP.");
    // Only the two readings arrive, 14 bytes; the "0DL" answer to the write is missing because the
    // power goes off at that moment.
    EXPECT_EQ(rig.client.Exchange("0D=0041=", 14), "00=00000D=0241") << "power-cycled";
    // Must follow without a pause, before the system has had time to restart.
    EXPECT_EQ(rig.client.Exchange(".", 0), "") << "off after the power cycle";
}

// Covers missing, extra and malformed arguments, and numbers out of range: a module must fit in
// four hexadecimal digits and a block in two, so 10000 and 100 are refused. The last line shows
// that a well-formed spec is still accepted after all these, here with a colon as separator.
TEST(Faults, BadSpecsAreRefused) {
    QvRig rig;
    std::string error;
    for (const char* spec : {"",
                             "no-echo",
                             "no-echo x",
                             "busy sometimes",
                             "refuse-erase 10000",
                             "unknown",
                             "silent -5",
                             "corrupt-read 3",
                             "busy forever forever",
                             "busy-program",
                             "busy-program never",
                             "refuse-write 1",
                             "stall-on-power-up",
                             "stall-on-power-up x",
                             "wake 1",
                             "bad-checksum 800",
                             "bad-checksum 800 x",
                             "bad-checksum 800 100",
                             "bad-checksum 10000 10",
                             "bad-checksum 800 10 2"}) {
        EXPECT_FALSE(rig.running.sim.AddFault(spec, error)) << spec;
    }
    EXPECT_TRUE(rig.running.sim.AddFault("tpn-garble:2", error)) << error;
}

using Frame = std::vector<std::uint8_t>;

// Builds an eight-byte frame: 0x02, the command, four data bytes, 0x03 and a check byte, the XOR
// of command and data. As only the first data byte can differ from zero here, command ^ d0 is the
// whole check; frames with more data are written out in the tests.
Frame Request(std::uint8_t command, std::uint8_t d0 = 0) {
    return {0x02, command, d0, 0, 0, 0, 0x03, static_cast<std::uint8_t>(command ^ d0)};
}

// Skips the 0xFF heartbeats and anything else before a 0x02, then takes seven more bytes in one
// go, so that a 0x02 among the data is not mistaken for a new start. Returns an empty frame when
// the line stays quiet for a second; the limit of 2000 bytes ends the search on a line that
// carries nothing but heartbeats.
Frame NextFrame(SimClient& client) {
    for (int i = 0; i < 2000; ++i) {
        const std::string first = client.Read(1, 1000);
        if (first.empty())
            return {};
        if (first[0] == '\x02') {
            const std::string rest = client.Read(7);
            Frame frame = {0x02};
            frame.insert(frame.end(), rest.begin(), rest.end());
            return frame;
        }
    }
    return {};
}

// The TQ counterpart of QvRig, at 38400 baud and without a log-on, so a test sends its own first
// request. The system again has to be declared before the client that opens its path.
struct TqFaultRig {
    TqFaultRig() : running(SampleOptions(true)), client(running.sim.SlavePath(), B38400) {}
    Frame Ask(const Frame& request) {
        client.SendBytes(request);
        return NextFrame(client);
    }
    void Arm(const std::string& spec) {
        std::string error;
        ASSERT_TRUE(running.sim.AddFault(spec, error)) << error;
    }
    RunningSim running;
    SimClient client;
};

TEST(TqFaults, BadCheckByteAndRejectionFireOnce) {
    TqFaultRig rig;
    // Check byte: 0x18 ^ 0x02 ^ 0x51 = 0x4B.
    const Frame logon = {0x02, 0x18, 0x02, 0x51, 0x00, 0x00, 0x03, 0x4B};
    rig.Arm("bad-check-byte");
    Frame bad = rig.Ask(Request(0x18));
    ASSERT_EQ(bad.size(), 8u);
    EXPECT_NE(bad[7], logon[7]);
    // Putting the right check byte in lets the next comparison prove that the other seven bytes
    // were untouched.
    bad[7] = logon[7];
    EXPECT_EQ(bad, logon);
    EXPECT_EQ(rig.Ask(Request(0x18)), logon);
    for (std::uint8_t code : {150, 151, 152}) {
        rig.Arm("reject " + std::to_string(code));
        // A rejection puts its code where the command stood and keeps the data, with a check byte
        // that is valid for the new frame: for 150 (0x96) it is 0x96 ^ 0x02 ^ 0x51 = 0xC5.
        EXPECT_EQ(rig.Ask(Request(0x18)), (Frame{0x02, code, 0x02, 0x51, 0, 0, 0x03,
                                                 static_cast<std::uint8_t>(code ^ 0x02 ^ 0x51)}));
        EXPECT_EQ(rig.Ask(Request(0x18)), logon);
    }
    // One report for the bad check byte and one for each of the three codes; the normal replies in
    // between add none.
    EXPECT_EQ(rig.running.Reports().size(), 4u);
}

// Only the codes 150 to 152 are accepted, so both neighbours are tried; a code may be followed by
// "forever" but by no other word.
TEST(TqFaults, BadSpecsAreRefused) {
    TqFaultRig rig;
    std::string error;
    for (const char* spec : {"reject 149", "reject 153", "reject 150 always", "reject forever",
                             "reject", "bad-check-byte 1"}) {
        EXPECT_FALSE(rig.running.sim.AddFault(spec, error)) << spec;
    }
    EXPECT_TRUE(rig.running.sim.AddFault("reject:150", error)) << error;
}

TEST(TqFaults, RejectionForEverLastsUntilCleared) {
    TqFaultRig rig;
    rig.Arm("reject 152 forever");
    const Frame rejected = {0x02, 152, 0x02, 0x51, 0, 0, 0x03, 152 ^ 0x02 ^ 0x51};
    EXPECT_EQ(rig.Ask(Request(0x18)), rejected);
    EXPECT_EQ(rig.Ask(Request(0x18)), rejected);
    rig.running.sim.ClearFaults();
    EXPECT_EQ(rig.Ask(Request(0x18)), (Frame{0x02, 0x18, 0x02, 0x51, 0, 0, 0x03, 0x4B}));
}

TEST(TqFaults, RefusedWritesStoreNothingUntilCleared) {
    TqFaultRig rig;
    // Enters program mode; without it writes are answered 0x97 anyway, and the refusals below
    // would prove nothing about the fault.
    ASSERT_EQ(rig.Ask(Request(0x00)), Request(0x00));
    const Frame stored = rig.Ask(Request(0x21)); // the block's default contents
    rig.Arm("refuse-write");
    const Frame write = {0x02, 0x41, 0x11, 0x22,
                         0x33, 0x44, 0x03, 0x41 ^ 0x11 ^ 0x22 ^ 0x33 ^ 0x44};
    const Frame refused = {0x02, 0x97, 0, 0, 0, 0, 0x03, 0x97};
    EXPECT_EQ(rig.Ask(write), refused);
    EXPECT_EQ(rig.Ask(write), refused);
    EXPECT_EQ(rig.Ask(Request(0x21)), stored); // nothing stored
    rig.running.sim.ClearFaults();
    // An accepted write is answered with the same frame, a refused one with command 0x97 and zero
    // data.
    EXPECT_EQ(rig.Ask(write), write);
    EXPECT_EQ(rig.Ask(Request(0x21)),
              (Frame{0x02, 0x21, 0x11, 0x22, 0x33, 0x44, 0x03, 0x21 ^ 0x11 ^ 0x22 ^ 0x33 ^ 0x44}));
}

TEST(TqFaults, SilenceStopsTheHeartbeatsUntilCleared) {
    TqFaultRig rig;
    EXPECT_EQ(rig.client.Read(3, 1000), "\xFF\xFF\xFF");
    rig.Arm("silent");
    // Drains the heartbeats that were already under way when the fault was armed, so that the next
    // line measures real silence.
    rig.client.ReadUntilQuiet(100);
    EXPECT_EQ(rig.client.ReadUntilQuiet(300), "");
    rig.running.sim.ClearFaults();
    EXPECT_NE(rig.client.Read(1, 1000), "");
}

TEST(TqFaults, LinkLostCutsTheReplyAndTheHeartbeatsUntilCleared) {
    TqFaultRig rig;
    const Frame whole = rig.Ask(Request(0x21));
    ASSERT_EQ(whole.size(), 8u);
    rig.Arm("link-lost 3");
    rig.client.SendBytes(Request(0x21));
    std::string got = rig.client.ReadUntilQuiet(300);
    // Heartbeats may come before the reply, so the cut frame is looked for by its first byte.
    // Comparing all that follows it also shows that no heartbeat came after the third byte.
    const std::size_t start = got.find('\x02');
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(got.substr(start), std::string(whole.begin(), whole.begin() + 3));
    EXPECT_EQ(rig.client.ReadUntilQuiet(300), "");
    rig.running.sim.ClearFaults();
    EXPECT_EQ(rig.Ask(Request(0x21)), whole);
}

TEST(TqFaults, PowerLossDuringAWriteStoresNothingAndLeavesProgramMode) {
    TqFaultRig rig;
    ASSERT_EQ(rig.Ask(Request(0x00)), Request(0x00));
    const Frame stored = rig.Ask(Request(0x21)); // the block's default contents
    rig.Arm("power-loss 4");
    rig.client.SendBytes(
        {0x02, 0x41, 0x11, 0x22, 0x33, 0x44, 0x03, 0x41 ^ 0x11 ^ 0x22 ^ 0x33 ^ 0x44});
    // Heartbeats may still be among these bytes; what must not appear is the start of a reply
    // frame.
    const std::string during = rig.client.ReadUntilQuiet(150);
    EXPECT_EQ(during.find('\x02'), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(rig.Ask(Request(0x21)), stored); // nothing stored
    // Reading works again after the restart, but this correct write is refused because the power
    // loss ended program mode, which has to be entered anew.
    EXPECT_EQ(rig.Ask({0x02, 0x41, 1, 0, 0, 0, 0x03, 0x40}),
              (Frame{0x02, 0x97, 0, 0, 0, 0, 0x03, 0x97}));
}

// The module in the spec is hexadecimal and may be in lower case. The same erase request goes out
// twice: refused with 0x97 while armed, then answered with its own frame once cleared.
TEST(TqFaults, OneModuleRefusesErasing) {
    TqFaultRig rig;
    ASSERT_EQ(rig.Ask(Request(0x00)), Request(0x00));
    rig.Arm("refuse-erase ff21");
    EXPECT_EQ(rig.Ask(Request(0x59)), (Frame{0x02, 0x97, 0, 0, 0, 0, 0x03, 0x97}));
    rig.running.sim.ClearFaults();
    EXPECT_EQ(rig.Ask(Request(0x59)), Request(0x59));
}

// With the throttle every byte takes its character time each way: 960 characters at 9600
// baud, 8N1, take a second in and, overlapping, a second out.
TEST(Throttle, NineHundredSixtyCharactersAt9600TakeAboutOneSecond) {
    kvt_sim::SimOptions options = SampleOptions();
    options.throttle = true;
    RunningSim running(options);
    SimClient client(running.sim.SlavePath());
    ASSERT_EQ(client.Exchange("I", kLogon.size()), kLogon);
    const std::string block(960, 'S');
    const auto start = std::chrono::steady_clock::now();
    client.SendQv(block);
    const std::string echoed = client.Read(960, 20000);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(echoed, block);
    // At ten bits a character, 960 characters make 9600 bits, one second. The lower bound is the
    // one that proves the pacing, with 100 ms of slack; the upper one is wide so that a busy
    // machine does not fail the test.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(15000));
}

TEST(Console, StatusDumpFaultClearQuit) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    ASSERT_EQ(client.Exchange("I", kLogon.size()), kLogon);
    bool quit = false;
    const std::string status = running.sim.Command("status", quit);
    EXPECT_NE(status.find("system qv, logged on, awake, line 9600 baud"), std::string::npos)
        << status;
    EXPECT_NE(status.find("addressed 0x0800"), std::string::npos);
    EXPECT_NE(status.find("module 0x0A00 version 3, erased 0 times"), std::string::npos);
    // Depends on the log-on being the only traffic so far: the single "I" in and the 20 bytes of
    // kLogon out.
    EXPECT_NE(status.find("bytes in 1, out 20"), std::string::npos) << status;
    // Bytes are shown sixteen to a line. This block is valid as well: 0x000B + 0xFFF4 = 0xFFFF.
    EXPECT_EQ(running.sim.Command("dump 0800 10", quit),
              "block 0x10 sub-block 0x00, 22 bytes:\n"
              "  00 0B 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
              "  00 00 00 00 FF F4\n");
    EXPECT_NE(running.sim.Command("dump 0100", quit)
                  .find("block 0x04 BlkService: 4 sub-block(s) from 0x00"),
              std::string::npos);
    EXPECT_EQ(running.sim.Command("dump 0B00", quit), "no module 0B00 in the system\n");
    // Good for one poll, the one sent below; the refused "nonsense" in between does not disturb
    // it.
    EXPECT_EQ(running.sim.Command("fault busy 1", quit), "fault armed: busy 1\n");
    EXPECT_EQ(running.sim.Command("fault nonsense", quit), "unknown fault \"nonsense\"\n");
    EXPECT_EQ(client.Exchange(".", 3), "!08");
    EXPECT_EQ(running.sim.Command("fault busy forever", quit), "fault armed: busy forever\n");
    EXPECT_EQ(running.sim.Command("clear", quit), "faults cleared\n");
    EXPECT_EQ(client.Exchange(".", 3), "?08");
    // The earlier commands, failed ones included, must leave the flag alone; only "quit" sets it.
    EXPECT_FALSE(quit);
    running.sim.Command("quit", quit);
    EXPECT_TRUE(quit);
    // The log holds the bytes as they came over the line, with the top bit set: 'I' is 0x49 and
    // arrives as 0xC9, '.' is 0x2E and arrives as 0xAE. The output log below compares as plain
    // text, without that bit.
    EXPECT_EQ(running.sim.BytesIn(), (std::vector<std::uint8_t>{0xC9, 0xAE, 0xAE}));
    const auto out = running.sim.BytesOut();
    EXPECT_EQ(std::string(out.begin(), out.end()), kLogon + "!08?08");
}

// Runs the built program through a shell with "quit" on its standard input, so that it ends by
// itself; pclose waits for it and gives its exit status. A caller can rely on the first line to
// learn which terminal to open.
TEST(Program, PrintsItsPseudoTerminalFirst) {
    FILE* program = ::popen("echo quit | " KVT_SIM_PROGRAM " --mdb " KVT_TEST_DATA_DIR "/MDB", "r");
    ASSERT_NE(program, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, program), nullptr);
    EXPECT_EQ(std::string(line).rfind("pty /dev/pts/", 0), 0u) << line;
    EXPECT_EQ(::pclose(program), 0);
}

} // namespace
