// The hand-held programmer link on the QV master, byte for byte: the identification line, the
// poll, the screens and their keys, the speed value's limits, the faults and the console.
#include "tools/kvt-sim/SimClient.h"

namespace {

// Drives a small menu of screens through one-character polls: '~' is answered first, and a digit
// right behind it is a key, answered by a screen or, where the key has no label, by '?'. LinkRig
// starts a simulator and logs on, since the link is silent before that, and then presses keys,
// runs console lines and arms faults. Tables cover single exchanges and faults, while a longer
// test follows the speed value to both its limits and checks the console's list of keys.
const std::string kLinkLogon = "I\r\nID=0800 DFVN=0F\r\n";
// Fields 1 to 4 label the keys of the same number. Here {2} and {3} are empty, so keys 2 and 3
// answer '?' on this screen.
const std::string kTpnHome = "{0home}{1MENU}{2}{3}{4INFO}{5|QV PKE MASTER}{6|V15}{7<READY}\r\n";
const std::string kTpnInfo = "{0info}{1}{2}{3}{4BACK}{5<SERIAL}{6>00001234}{7|KVT SIM}\r\n";

// The value is not padded, so the length of the screen varies with it.
std::string TpnSpeed(int value) {
    return "{0speed}{1UP}{2DOWN}{3}{4BACK}{5<MAX SPEED}{6>" + std::to_string(value) +
           " %}{7STEP 5 %}\r\n";
}

struct LinkRig {
    LinkRig() : running(SampleOptions()), client(running.sim.SlavePath()) {
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed logon is
        // recorded and the test goes on.
        EXPECT_EQ(client.Exchange("I", kLinkLogon.size()), kLinkLogon);
    }
    // Presses the key; expects the poll's answer and then the key's.
    std::string Press(char key, const std::string& answer) {
        // The count is one short of a full "~~" plus screen, so callers rely on Exchange returning
        // the bytes beyond it too.
        return client.Exchange(std::string("~") + key, answer.size() + 1);
    }
    std::string Console(const std::string& line) {
        bool quit = false;
        return running.sim.Command(line, quit);
    }
    void Arm(const std::string& spec) {
        std::string error;
        // A failure here leaves Arm only; the calling test carries on.
        ASSERT_TRUE(running.sim.AddFault(spec, error)) << error;
    }
    // Must stay declared before client, which is built from its path and has to be destroyed
    // first.
    RunningSim running;
    SimClient client;
};

// From the home screen: the keys pressed to get there, then one exchange.
struct LinkCase {
    const char* name;
    std::string before; // keys pressed first, each after its '~'
    std::string send;
    std::string reply;
};

const LinkCase kLink[] = {
    {"identification", "", "?", "\nKVT SIM TPN LINK 0800 V15\n"},
    {"poll", "", "~", "~"},
    {"screen asked", "", "~0", "~~" + kTpnHome},
    {"home key 1 opens speed", "", "~1", "~~" + TpnSpeed(80)},
    {"home key 2 has no label", "", "~2", "~?"},
    {"home key 3 has no label", "", "~3", "~?"},
    {"home key 4 opens info", "", "~4", "~~" + kTpnInfo},
    {"no key 5", "", "~5", "~?"},
    {"speed key 1 raises", "1", "~1", "~~" + TpnSpeed(85)},
    {"speed key 2 lowers", "1", "~2", "~~" + TpnSpeed(75)},
    {"speed key 3 has no label", "1", "~3", "~?"},
    {"speed key 4 goes home", "1", "~4", "~~" + kTpnHome},
    {"info key 1 has no label", "4", "~1", "~?"},
    {"info key 4 goes home", "4", "~4", "~~" + kTpnHome},
    {"screen asked on info", "4", "~0", "~~" + kTpnInfo},
    {"identification returns home", "4", "?~0", "\nKVT SIM TPN LINK 0800 V15\n~~" + kTpnHome},
    {"a digit without the poll is a register", "", "0", "00=0000"},
    {"QV poll after the link's poll", "", "~.", "~?08"},
};

class ProgrammerLink : public testing::TestWithParam<LinkCase> {};

TEST_P(ProgrammerLink, AnswersExactly) {
    const LinkCase& row = GetParam();
    LinkRig rig;
    for (const char key : row.before) {
        // The screen's text is not compared here. Its start is enough: "~~" means the key opened a
        // screen, "~?" that it was refused.
        const std::string screen = rig.Press(key, "");
        ASSERT_EQ(screen.substr(0, 2), "~~") << screen;
    }
    EXPECT_EQ(rig.client.Exchange(row.send, row.reply.size()), row.reply);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgrammerLink, testing::ValuesIn(kLink),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(ProgrammerLinkState, LoggedOffTheLinkIsSilent) {
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    EXPECT_EQ(client.Exchange("?~0~1", 0), "");
}

TEST(ProgrammerLinkState, SpeedStaysWithinItsLimitsAndTheConsoleListsTheKeys) {
    LinkRig rig;
    ASSERT_EQ(rig.Press('1', TpnSpeed(80)), "~~" + TpnSpeed(80));
    // Opening the screen did not change the value, so four presses go from 80 to 100.
    for (int value = 85; value <= 100; value += 5) {
        ASSERT_EQ(rig.Press('1', TpnSpeed(value)), "~~" + TpnSpeed(value));
    }
    EXPECT_EQ(rig.Press('1', TpnSpeed(100)), "~~" + TpnSpeed(100)) << "at most 100";
    for (int value = 95; value >= 0; value -= 5) {
        ASSERT_EQ(rig.Press('2', TpnSpeed(value)), "~~" + TpnSpeed(value));
    }
    EXPECT_EQ(rig.Press('2', TpnSpeed(0)), "~~" + TpnSpeed(0)) << "at least 0";
    EXPECT_EQ(rig.Press('3', ""), "~?");
    // The list counts each press, refused ones too: key 1 six times (opening, four raises, one at
    // the limit), key 2 twenty-one times (twenty steps down, one at the limit), then the
    // unlabelled key 3.
    EXPECT_EQ(rig.Console("tpn"), "tpn screen speed speed 0 keys 1 1 1 1 1 1 2 2 2 2 2 2 2 2 2 "
                                  "2 2 2 2 2 2 2 2 2 2 2 2 3\n");
    EXPECT_EQ(rig.Press('4', kTpnHome), "~~" + kTpnHome);
    EXPECT_EQ(rig.Press('1', TpnSpeed(0)), "~~" + TpnSpeed(0)) << "the value is kept";
}

TEST(ProgrammerLinkState, ConsoleBeforeAnyKey) {
    LinkRig rig;
    EXPECT_EQ(rig.Console("tpn"), "tpn screen home speed 80 keys\n");
}

struct LinkFaultCase {
    const char* spec;
    std::string send;
    std::string reply; // then the next '~' is answered as usual
    const char* report;
};

// With "tpn-garble 2" both polls get 'x', and the report looked for is the second one, with 0 to
// go.
const LinkFaultCase kLinkFaults[] = {
    {"tpn-fault", "~", "*", "fault tpn-fault: '~' answered '*'"},
    {"tpn-refresh", "~", "?", "fault tpn-refresh: '~' answered '?'"},
    {"tpn-garble 2", "~~", "xx", "fault tpn-garble: '~' answered 'x', 0 to go"},
    // A poll answered by a fault takes no key: the digit is the register monitor's.
    {"tpn-fault", "~1", "*01=0000", "fault tpn-fault: '~' answered '*'"},
};

TEST(ProgrammerLinkFaults, AnswerTheNextPollsThenPass) {
    for (const LinkFaultCase& row : kLinkFaults) {
        SCOPED_TRACE(row.spec);
        // A new rig for each row, so no fault, report or register address carries over from the
        // row before.
        LinkRig rig;
        rig.Arm(row.spec);
        EXPECT_EQ(rig.client.Exchange(row.send, row.reply.size()), row.reply);
        // The fault is used up by now, so the poll gets its usual answer.
        EXPECT_EQ(rig.client.Exchange("~", 1), "~");
        const auto reports = rig.running.Reports();
        EXPECT_NE(std::find(reports.begin(), reports.end(), row.report), reports.end());
    }
}

TEST(ProgrammerLinkFaults, BadSpecsAreRefused) {
    LinkRig rig;
    std::string error;
    // The first two faults take no argument, and tpn-garble needs a count of at least 1.
    for (const char* spec :
         {"tpn-fault 1", "tpn-refresh x", "tpn-garble", "tpn-garble 0", "tpn-garble x"}) {
        EXPECT_FALSE(rig.running.sim.AddFault(spec, error)) << spec;
    }
}

} // namespace
