// The QV remote on the simulated QV line, byte for byte: the master's remote-configuration area
// beside its own two-digit blocks, the display's link and type code, the faults and the console.
#include "tools/kvt-sim/SimClient.h"

#include "common/RemoteModels.h"

namespace qv_remote_sim_test {
namespace {

// The echoed 'I' comes first, then the identification line. DFVN is hexadecimal, so 0F is version
// 15.
const std::string kLogon = "I\r\nID=0800 DFVN=0F\r\n";
// Block 7 before any write, spaced as the console prints it. Its words sum to 0xFFFF modulo
// 0x10000: 000B + FF00 + 00FF + 0064 + FF91 = 1FFFF.
const std::string kStartFields =
    "00 0B 00 00 00 00 00 00 00 00 FF 00 00 FF 00 00 00 00 00 64 FF 91";
// 32 zero bytes with one blank between neighbours and none at the end, because the console line is
// compared as a whole.
const std::string kZeroExtra = [] {
    std::string bytes = "00";
    for (int i = 1; i < 32; ++i)
        bytes += " 00";
    return bytes;
}();
// Block 7 patched for the QVR-20 (fields 0x00 and 0x02), its words summing to 0xFFFF.
const std::string kPatchedDigits =
    "000B" + std::string(16, '0') + "FE00001F" + std::string(8, '0') + "00C8010D";
// The same 22 bytes as kPatchedDigits, in the console's spacing; the two must be changed together.
const std::string kPatchedFields =
    "00 0B 00 00 00 00 00 00 00 00 FE 00 00 1F 00 00 00 00 00 C8 01 0D";
const std::string kWideCode = "0004000C30C3CF2C";

// The member running must stay declared before client: members are built in declaration order, and
// client opens the path that running provides. They are torn down in reverse, so the client goes
// first.
struct RemoteRig {
    explicit RemoteRig(int model = 1)
        : running(OptionsFor(model)), client(running.sim.SlavePath()) {
        // An EXPECT, because a fatal assertion returns from its function in a form that a
        // constructor does not allow.
        EXPECT_EQ(client.Exchange("I", kLogon.size()), kLogon);
    }
    static kvt_sim::SimOptions OptionsFor(int model) {
        kvt_sim::SimOptions options = SampleOptions();
        options.knobs.remoteModel = model;
        // With no busy answers the first poll after a change of mode already gets "?08", so the
        // expected replies need no '!' round.
        options.knobs.busyCount = 0;
        return options;
    }
    std::string Console(const std::string& line) {
        bool quit = false;
        return running.sim.Command(line, quit);
    }
    // A fatal failure in here leaves only this helper; the calling test runs on.
    void Arm(const std::string& spec) {
        std::string error;
        ASSERT_TRUE(running.sim.AddFault(spec, error)) << error;
    }
    // The console's block 7 line, its block 9 line and its display line.
    std::string Remote(int line) {
        const std::string all = Console("remote");
        std::size_t start = 0;
        // Each pass moves start past one line break: 0 yields the first line, 2 the third. If a
        // line were missing, npos + 1 would wrap to 0 and the first line would come back, whose
        // differing prefix then fails the caller's comparison.
        for (int i = 0; i < line; ++i)
            start = all.find('\n', start) + 1;
        // For a last line without a line break the count becomes huge, and substr stops at the end
        // of the text.
        return all.substr(start, all.find('\n', start) - start);
    }
    // Opens the display's link; expects its banner line.
    void OpenDisplay(const std::string& banner) {
        ASSERT_EQ(client.Exchange(qv_remote::kDisplayLogon, banner.size() + 2), banner + "\r\n");
    }
    RunningSim running;
    SimClient client;
};

// ---- The configuration area ------------------------------------------------------------------

TEST(QvRemoteArea, ReadsAndRefusalsByTheFirstDigit) {
    // A refused read still ends in '*', a refused write does not. The good read shows the area's
    // layout: a blank after the '+', then eight words to a line.
    struct Case {
        const char* send;
        std::string reply;
    } cases[] = {
        {"U7", "U7+ 000B 0000 0000 0000 0000 FF00 00FF 0000\r\n0000 0064 FF91*"},
        {"U5", "U5-*"},
        {"UF", "UF-*"},
        {"U9", "U9-*"},
        {"@5", "@5-"},
        {"@C", "@C-"},
    };
    // All rows share one rig, so each refusal must also leave the line ready for the next command.
    RemoteRig rig;
    for (const Case& row : cases) {
        EXPECT_EQ(rig.client.Exchange(row.send, row.reply.size()), row.reply) << row.send;
    }
}

// The master's blocks keep their two digits: the first is 0 or 1, never a block of the area.
TEST(QvRemoteArea, TheMastersTwoDigitBlocksAreUnchanged) {
    RemoteRig rig;
    for (const std::string command : {"U01", "U1F"}) {
        const std::string text = ReadBlockText(rig.client, command);
        ASSERT_FALSE(text.empty()) << command;
        // The area's reads put a blank straight after the '+', so a digit in front shows that the
        // master's own block answered.
        EXPECT_NE(text.front(), ' ') << command << ": " << text;
        EXPECT_EQ(text.back(), '*') << command;
        EXPECT_GT(text.size(), 4u) << command;
    }
}

TEST(QvRemoteArea, WritesOfBlock7) {
    // The third row turns the last word 010D into 010E, which takes the sum from FFFF to 0000. In
    // every refused row block 7 must keep its starting bytes.
    struct Case {
        const char* name;
        bool programMode;
        const char* fault;
        std::string digits;
        char answer;
        std::string stored;
    } cases[] = {
        {"stored in program mode", true, nullptr, kPatchedDigits, '@', kPatchedFields},
        {"outside program mode", false, nullptr, kPatchedDigits, '-', kStartFields},
        {"words not summing to FFFF", true, nullptr, kPatchedDigits.substr(0, 43) + "E", '-',
         kStartFields},
        {"refused", true, "refuse-write", kPatchedDigits, '-', kStartFields},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RemoteRig rig;
        if (row.programMode) {
            ASSERT_EQ(rig.client.Exchange("P", 1), "P");
        }
        if (row.fault != nullptr) {
            rig.Arm(row.fault);
        }
        // The opening is accepted in every row, even outside program mode or with the fault armed;
        // the refusal shows only in the last character, after all digits have been echoed.
        ASSERT_EQ(rig.client.Exchange("@7", 4), "@7+ ");
        const std::string echo = WriteEcho(row.digits, row.answer);
        EXPECT_EQ(rig.client.Exchange(row.digits, echo.size()), echo);
        EXPECT_EQ(rig.Remote(0), "remote block 7: " + row.stored);
    }
}

TEST(QvRemoteArea, WritesOfBlock9SubBlock4F) {
    // 64 digits for the 32 bytes of the sub-block. The words sum to 0x0708 modulo 0x10000 and are
    // still to be stored, so the sum that block 7 demands is not asked for here.
    const std::string words = "0011000506FF" + std::string(52, 'F');
    RemoteRig rig;
    ASSERT_EQ(rig.client.Exchange("P", 1), "P");
    // Another sub-block is refused and its digits go unanswered.
    EXPECT_EQ(rig.client.Exchange("@94E", 7), "@9+ 4E-");
    EXPECT_EQ(rig.client.Exchange("0011 0005", 0), "");
    EXPECT_EQ(rig.Remote(1), "remote block 9 sub-block 4F: " + kZeroExtra);

    ASSERT_EQ(rig.client.Exchange("@94F", 8), "@9+ 4F+ ");
    const std::string echo = WriteEcho(words, '@');
    EXPECT_EQ(rig.client.Exchange(words, echo.size()), echo);
    EXPECT_EQ(rig.Remote(1), "remote block 9 sub-block 4F: 00 11 00 05 06 FF FF FF FF FF FF FF FF "
                             "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF");
    // Block 7 and the display are another matter.
    EXPECT_EQ(rig.Remote(0), "remote block 7: " + kStartFields);
    EXPECT_EQ(rig.Remote(2), "display type 0000000000000000");
}

// A character that is no digit breaks a write off: nothing is stored, and the master takes it.
TEST(QvRemoteArea, AWriteBrokenOffStoresNothing) {
    RemoteRig rig;
    ASSERT_EQ(rig.client.Exchange("P", 1), "P");
    ASSERT_EQ(rig.client.Exchange("@7", 4), "@7+ ");
    // Eight characters come back: the four echoed digits, the blank that closes the word, and the
    // master's answer to the '.' that ended the write.
    EXPECT_EQ(rig.client.Exchange("000B.", 8), "000B ?08");
    EXPECT_EQ(rig.Remote(0), "remote block 7: " + kStartFields);
}

// ---- The display -----------------------------------------------------------------------------

TEST(QvRemoteDisplay, AnswersTheBannerOfItsModel) {
    struct Case {
        int model;
        std::string answer;
    } cases[] = {
        {1, std::string(qv_remote::kBanner1) + "\r\n"},
        {4, std::string(qv_remote::kBanner2) + "\r\n"},
        {16, std::string(qv_remote::kBanner3) + "\r\n"},
        {6, "\r\n"},
    };
    for (const Case& row : cases) {
        // The model is part of the options the simulator starts with, so each row needs a rig of
        // its own.
        RemoteRig rig(row.model);
        EXPECT_EQ(rig.client.Exchange(qv_remote::kDisplayLogon, row.answer.size()), row.answer)
            << "model " << row.model;
    }
}

TEST(QvRemoteDisplay, TakesTheTypeCodeReadsItBackAndALineFeedClosesIt) {
    RemoteRig rig(4);
    rig.OpenDisplay(qv_remote::kBanner2);
    // While open, the master hears nothing: its poll goes unanswered.
    EXPECT_EQ(rig.client.Exchange(".", 0), "");
    const std::string typed = "(@" + kWideCode + "K)";
    // The whole sequence is echoed, brackets and letters included, so the reply is as long as what
    // was sent.
    EXPECT_EQ(rig.client.Exchange(typed, typed.size()), typed);
    EXPECT_EQ(rig.Remote(2), "display type " + kWideCode);
    const std::string readBack = "U\r\n0004 000C 30C3 CF2C\r\n";
    EXPECT_EQ(rig.client.Exchange("U", readBack.size()), readBack);
    // A line feed closes the link: the poll is the master's again.
    EXPECT_EQ(rig.client.Exchange("\n.", 3), "?08");
}

TEST(QvRemoteDisplay, ASequenceBrokenOffLeavesItsBreakerToTheMaster) {
    RemoteRig rig;
    // Four characters go out and only three come back: the characters before the '.' are swallowed
    // without an echo.
    EXPECT_EQ(rig.client.Exchange("]J4.", 3), "?08");
    // The next attempt starts afresh.
    rig.OpenDisplay(qv_remote::kBanner1);
}

TEST(QvRemoteDisplay, Faults) {
    // The two faults strike at different ends. With display-blank the code is stored properly and
    // only the read-back has a stray blank; with display-stale the old zeros stay stored and are
    // read back faithfully.
    struct Case {
        const char* fault;
        std::string readBack;
        std::string stored;
    } cases[] = {
        {"display-blank", "U\r\n00 04 000C 30C3 CF2C\r\n", kWideCode},
        {"display-stale", "U\r\n0000 0000 0000 0000\r\n", "0000000000000000"},
    };
    const std::string typed = "(@" + kWideCode + "K)";
    for (const Case& row : cases) {
        SCOPED_TRACE(row.fault);
        RemoteRig rig;
        rig.OpenDisplay(qv_remote::kBanner1);
        rig.Arm(row.fault);
        // The echo is the same under both faults, so a sender can notice them only by reading the
        // code back.
        EXPECT_EQ(rig.client.Exchange(typed, typed.size()), typed);
        EXPECT_EQ(rig.Remote(2), "display type " + row.stored);
        EXPECT_EQ(rig.client.Exchange("U", row.readBack.size()), row.readBack);
        // Each fires once.
        EXPECT_EQ(rig.client.Exchange(typed, typed.size()), typed);
        // 24 characters: "U" and CR LF make 3, four words with three blanks 19, the closing CR LF
        // 2.
        EXPECT_EQ(rig.client.Exchange("U", 24), "U\r\n0004 000C 30C3 CF2C\r\n");
        EXPECT_EQ(rig.running.Reports().size(), 1u);
    }
}

TEST(QvRemoteDisplay, ASilentDisplayLeavesTheLineToTheMasterUntilCleared) {
    RemoteRig rig;
    rig.Arm("display-silent");
    const std::string heard = rig.client.Exchange(qv_remote::kDisplayLogon, 0);
    EXPECT_EQ(heard.find(qv_remote::kBanner1), std::string::npos) << heard;
    // An open display would echo the '(' as part of a type code, so silence shows that the link
    // was not opened.
    EXPECT_EQ(rig.client.Exchange("(", 0), "");
    rig.Console("clear");
    rig.OpenDisplay(qv_remote::kBanner1);
}

} // namespace
} // namespace qv_remote_sim_test
