// The VJ controller over the pseudo-terminal: its exchanges byte by byte, what its writes store,
// the calibration, its faults and console commands, and the core's QV protocol against it.
#include "tools/kvt-sim/SimClient.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "support/CommsLogCapture.h"
#include "support/SampleDatabaseScope.h"
#include "support/SimSystem.h"

#include <map>

namespace vj_sim_test {

// The reply begins with the echo of "I". The version stands in it twice, before ".0" in decimal
// and after "EFVN=" as a hex digit, as the row for version 10 in VersionChoicesAndRefusals shows.
const std::string kLogon = "I\r\n$Release: VJ 6.0 EFVN=6\r\n";

kvt_sim::SimOptions VjOptions(std::vector<kvt_sim::ModuleChoice> changes = {}) {
    kvt_sim::SimOptions options = SampleOptions();
    options.vj = true;
    options.changes = std::move(changes);
    return options;
}

// The memory as a fresh controller holds it.
std::vector<std::uint8_t> FreshMemory() {
    // The indexes are decimal, while writes on the line name addresses in hex: 101 is "65" and 106
    // is "6A".
    std::vector<std::uint8_t> memory(256, 0);
    memory[101] = 0x7A;
    memory[102] = 0x86;
    memory[103] = 0x79;
    memory[104] = 0x84;
    return memory;
}

// What "r" answers for the memory: CR LF, two digits a byte, a blank after every word, CR LF
// after every 16 bytes.
std::string MemoryText(const std::vector<std::uint8_t>& memory) {
    // For all 256 bytes this gives 2 + 512 + 128 + 32 = 674 characters. For an odd count the text
    // ends straight after the last two digits, with no blank and no line end, which the short-read
    // test relies on.
    std::string text = "\r\n";
    char digits[3];
    for (std::size_t i = 0; i < memory.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02X", memory[i]);
        text += digits;
        if (i % 2 == 1)
            text += ' ';
        if (i % 16 == 15)
            text += "\r\n";
    }
    return text;
}

// The memory as "dump ff01 10" prints it.
std::vector<std::uint8_t> HeldMemory(kvt_sim::Simulator& sim) {
    return sim_system::HeldFrame(sim, 0xFF01, 0x10, 0);
}

// The tests search this text for words, so a phrase must be long enough to be clear: "calibration
// bytes" is in it in every mode, "calibration mode" only in that mode.
std::string Status(kvt_sim::Simulator& sim) {
    bool quit = false;
    return sim.Command("status", quit);
}

// One exchange that leads to a state: the bytes to send and the complete reply, whose length also
// tells how many bytes to wait for.
struct Step {
    std::string send;
    std::string reply;
};

const std::vector<Step> kLoggedOff = {};
const std::vector<Step> kLoggedOn = {{"I", kLogon}};
// "P" leaves the controller busy for one poll. The two polls use that up and show it is ready, so
// a test starting here meets no left-over "!FF".
const std::vector<Step> kProgramMode = {{"I", kLogon}, {"P", "P"}, {".", "!FF"}, {".", "?FF"}};

// A running VJ system with a client that has already played the steps of the wanted state. A step
// that goes wrong is reported with the bytes it sent, and the test still runs.
struct VjRig {
    explicit VjRig(const std::vector<Step>& state, kvt_sim::SimOptions options = VjOptions())
        : running(options), client(running.sim.SlavePath()) {
        for (const auto& step : state) {
            EXPECT_EQ(client.Exchange(step.send, step.reply.size()), step.reply) << step.send;
        }
    }
    void Arm(const std::string& spec) {
        std::string error;
        // A refused spec fails the test but only returns from Arm; the test body goes on.
        ASSERT_TRUE(running.sim.AddFault(spec, error)) << error;
    }
    // Gives the line to the simulator as a console command and returns the printed text. Whether
    // the command asked to quit is dropped.
    std::string Console(const std::string& line) {
        bool quit = false;
        return running.sim.Command(line, quit);
    }
    // Must come before client, which opens this simulator's path; in reverse order the client then
    // goes first.
    RunningSim running;
    SimClient client;
};

struct DialectCase {
    const char* name;
    // Points at one of the constants above, which live as long as the program, so copying the row
    // is harmless.
    const std::vector<Step>* state;
    std::string send;
    std::string reply;
};

// A poll "." tells the state: "#FF" logged off, "?FF" ready, "!FF" busy. "j" is answered like a
// poll and uses up a busy answer in the same way: in "Pj." the "j" gets "!FF" and the "." already
// gets "?FF". Writes echo nothing, so those rows add a poll to show that the controller still
// answers and that a half write is forgotten.
const DialectCase kDialect[] = {
    {"poll_logged_off", &kLoggedOff, ".", "#FF"},
    {"logon", &kLoggedOff, "I", kLogon},
    {"commands_ignored_logged_off", &kLoggedOff, "POSrZ", ""},
    {"poll_logged_on", &kLoggedOn, ".", "?FF"},
    {"speed_probe_keeps_its_one_speed", &kLoggedOn, "j.", "?FF?FF"},
    {"speed_probe_busy_after_a_mode_change", &kLoggedOn, "Pj.", "P!FF?FF"},
    {"logon_again", &kLoggedOn, "I", kLogon},
    {"logoff", &kLoggedOn, "O.", "O@#FF"},
    {"enter_program_mode_busy_once", &kLoggedOn, "P..", "P!FF?FF"},
    {"leave_program_mode_busy_once", &kProgramMode, "S..", "S!FF?FF"},
    {"a_write_echoes_nothing", &kProgramMode, "65=80=", ""},
    {"a_poll_after_a_write", &kProgramMode, "65=80=.", "?FF"},
    {"a_poll_breaks_a_write_off", &kProgramMode, "65=8.", "?FF"},
    {"z_drops_a_half_write", &kProgramMode, "65Z.", "?FF"},
    {"read_memory", &kLoggedOn, "r", MemoryText(FreshMemory()) + "OK\r\n"},
    {"unknown_letters_ignored", &kLoggedOn, "KWX", ""},
};

class VjDialect : public testing::TestWithParam<DialectCase> {};

TEST_P(VjDialect, AnswersExactly) {
    const DialectCase& row = GetParam();
    VjRig rig(*row.state);
    // The reply's size is only the least to wait for: Exchange can return more, as
    // ClearEndsTheArmedOnes shows by asking for 10 bytes and checking the end of a longer text.
    // Surplus bytes therefore fail the comparison, and an empty reply means silence.
    EXPECT_EQ(rig.client.Exchange(row.send, row.reply.size()), row.reply);
}

INSTANTIATE_TEST_SUITE_P(Rows, VjDialect, testing::ValuesIn(kDialect),
                         [](const testing::TestParamInfo<DialectCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(VjLine, BytesWithoutBit7AreTheSame) {
    VjRig rig(kLoggedOff);
    // Goes out as plain 0x49. The "?FF" further down proves that it counted as a log-on, since a
    // logged-off controller would answer "#FF".
    rig.client.SendRaw("I");
    EXPECT_EQ(rig.client.Read(kLogon.size()), kLogon);
    rig.client.SendRaw(".");
    EXPECT_EQ(rig.client.Read(3), "?FF");
}

TEST(VjLine, ModeChangesAreBusyForTheBusyCount) {
    kvt_sim::SimOptions options = VjOptions();
    options.knobs.busyCount = 3;
    VjRig rig(kLoggedOn, options);
    // One echo and four answers of three characters make 13. The first three polls are busy, as
    // busyCount says, and the fourth is ready.
    EXPECT_EQ(rig.client.Exchange("P....", 13), "P!FF!FF!FF?FF");
    EXPECT_EQ(rig.client.Exchange("S....", 13), "S!FF!FF!FF?FF");
}

// What the bytes sent in a state leave in the memory (address -> value; others as fresh) and
// whether the controller is in calibration mode afterwards.
struct StoreCase {
    const char* name;
    const std::vector<Step>* state;
    std::string send;
    // Keys are decimal addresses, while the bytes sent are hex: "6a=8c=" appears here as {106,
    // 0x8C}.
    std::map<std::size_t, std::uint8_t> changed;
    bool calibrationMode;
};

// A write is address, "=", value, "=", both in hex, and stores only in program mode. 0xB7 at
// address 45 opens calibration mode, and 0xBF there saves and closes it. In "full_save" the four
// 0x80 just written are replaced at the save by 21, DF, 1F and E1. Without the mode 0xBF is only
// stored, so in the row that leaves program mode first, address 101 keeps its 0x80. The "S..P.."
// there includes the polls that use up the busy answers.
const StoreCase kStores[] = {
    {"write_in_program_mode", &kProgramMode, "65=80=", {{101, 0x80}}, false},
    {"lower_case_digits", &kProgramMode, "6a=8c=", {{106, 0x8C}}, false},
    {"outside_program_mode_nothing", &kLoggedOn, "65=80=", {}, false},
    {"logged_off_nothing", &kLoggedOff, "65=80=", {}, false},
    {"broken_off_by_a_letter", &kProgramMode, "65=8K0=", {}, false},
    {"broken_off_by_z", &kProgramMode, "65=8Z0=", {}, false},
    {"missing_equals", &kProgramMode, "6580=", {}, false},
    {"enter_calibration", &kProgramMode, "2D=B7=", {{45, 0xB7}}, true},
    {"calibration_values_as_written",
     &kProgramMode,
     "2D=B7=65=80=66=80=67=80=68=80=",
     {{45, 0xB7}, {101, 0x80}, {102, 0x80}, {103, 0x80}, {104, 0x80}},
     true},
    {"save_outside_calibration_only_stores", &kProgramMode, "2D=BF=", {{45, 0xBF}}, false},
    {"full_save",
     &kProgramMode,
     "2D=B7=65=80=66=80=67=80=68=80=2D=BF=",
     {{45, 0xBF}, {101, 0x21}, {102, 0xDF}, {103, 0x1F}, {104, 0xE1}},
     false},
    {"leaving_program_mode_ends_calibration_unsaved",
     &kProgramMode,
     "2D=B7=65=80=S..P..2D=BF=",
     {{45, 0xBF}, {101, 0x80}},
     false},
    {"logoff_ends_calibration_mode", &kProgramMode, "2D=B7=O", {{45, 0xB7}}, false},
};

class VjStores : public testing::TestWithParam<StoreCase> {};

TEST_P(VjStores, LeaveTheMemoryAndModeAsSaid) {
    const StoreCase& row = GetParam();
    VjRig rig(*row.state);
    // Nothing of the reply is compared here, so no length is asked for.
    rig.client.Exchange(row.send, 0);
    // Starts from the complete fresh memory, so a byte stored at an address the row does not name
    // fails too.
    std::vector<std::uint8_t> expected = FreshMemory();
    for (const auto& [address, value] : row.changed) {
        expected[address] = value;
    }
    EXPECT_EQ(HeldMemory(rig.running.sim), expected);
    EXPECT_EQ(Status(rig.running.sim).find("calibration mode") != std::string::npos,
              row.calibrationMode)
        << Status(rig.running.sim);
}

INSTANTIATE_TEST_SUITE_P(Rows, VjStores, testing::ValuesIn(kStores),
                         [](const testing::TestParamInfo<StoreCase>& info) {
                             return std::string(info.param.name);
                         });

// A whole calibration in one string: open the mode, write 0x80 to addresses 101 to 104, save. It
// has an effect only in program mode.
const std::string kCalibrate = "2D=B7=65=80=66=80=67=80=68=80=2D=BF=";

// Runs the same calibration twice in one program mode, first with a partial turn and then with a
// full one. The first must close the mode and store 0xBF like any save, yet leave 0x80 in the four
// addresses and 0x01 at 106. The second must clear 106 and put in the computed values.
TEST(VjCalibration, APartialTurnKeepsTheValuesAndSetsTheErrorBitTillAFullSave) {
    VjRig rig(kProgramMode);
    EXPECT_EQ(rig.Console("joystick partial"), "joystick partial\n");
    EXPECT_NE(Status(rig.running.sim).find("joystick partial"), std::string::npos);
    rig.client.Exchange(kCalibrate, 0);
    std::vector<std::uint8_t> memory = HeldMemory(rig.running.sim);
    EXPECT_EQ(memory[45], 0xBF);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + 101, memory.begin() + 105),
              (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(memory[106], 0x01);
    EXPECT_EQ(Status(rig.running.sim).find("calibration mode"), std::string::npos);

    EXPECT_EQ(rig.Console("joystick full"), "joystick full\n");
    rig.client.Exchange(kCalibrate, 0);
    memory = HeldMemory(rig.running.sim);
    EXPECT_EQ(memory[106], 0x00);
    EXPECT_EQ(memory[101], 0x21);
}

TEST(VjFaults, CalibrationErrorSetsTheBitAtOnceUntilAFullSave) {
    VjRig rig(kProgramMode);
    rig.Arm("calibration-error");
    // Read before the client sends anything more, so arming alone must have set the bit.
    EXPECT_EQ(HeldMemory(rig.running.sim)[106], 0x01);
    // The line for addresses 96 to 111. Words hold two bytes, so address 101 is the second half of
    // "007A" and the bit at 106 opens the word "0100".
    EXPECT_NE(rig.client.Exchange("r", 0).find("\r\n0000 0000 007A 8679 8400 0100 0000 0000 \r\n"),
              std::string::npos);
    rig.running.sim.ClearFaults(); // the bit is memory, not an armed fault
    EXPECT_EQ(HeldMemory(rig.running.sim)[106], 0x01);
    // A save with a partial turn must not clear the bit; only the full one below does.
    EXPECT_EQ(rig.Console("joystick partial"), "joystick partial\n");
    rig.client.Exchange(kCalibrate, 0);
    EXPECT_EQ(HeldMemory(rig.running.sim)[106], 0x01);
    rig.Console("joystick full");
    rig.client.Exchange(kCalibrate, 0);
    EXPECT_EQ(HeldMemory(rig.running.sim)[106], 0x00);
    EXPECT_FALSE(rig.running.Reports().empty());
}

TEST(VjFaults, ResetDriftChangesTheNextResetOfThatAddressOnly) {
    VjRig rig(kProgramMode);
    // Both numbers are decimal: the next 0x80 written to address 101 is to be held as 130, which
    // is 0x82.
    rig.Arm("reset-drift 101 130");
    // Neither write may use the fault up, so it must still be waiting for the next line.
    rig.client.Exchange("65=11=66=80=", 0); // another value, another address: as written
    EXPECT_EQ(HeldMemory(rig.running.sim)[101], 0x11);
    EXPECT_EQ(HeldMemory(rig.running.sim)[102], 0x80);
    rig.client.Exchange("65=80=", 0);
    EXPECT_EQ(HeldMemory(rig.running.sim)[101], 130);
    // The fault fires once, so the same write now stores what was sent.
    rig.client.Exchange("65=80=", 0);
    EXPECT_EQ(HeldMemory(rig.running.sim)[101], 0x80);
    // Four writes were sent, but only the one that drifted is reported.
    EXPECT_EQ(rig.running.Reports().size(), 1u);
}

TEST(VjFaults, ShortReadCutsTheNextReadWithAStar) {
    VjRig rig(kLoggedOn);
    rig.Arm("short-read 255");
    std::vector<std::uint8_t> first = FreshMemory();
    // With 255 bytes the text stops after the digits of address 254, in the middle of a word. The
    // "*" follows directly and takes the place of the "OK" line.
    first.resize(255);
    const std::string cut = MemoryText(first) + "*";
    EXPECT_EQ(rig.client.Exchange("r", cut.size()), cut);
    const std::string whole = MemoryText(FreshMemory()) + "OK\r\n";
    EXPECT_EQ(rig.client.Exchange("r", whole.size()), whole);
}

TEST(VjFaults, NoCalibrationModeIgnoresTheNextEntryOnly) {
    VjRig rig(kProgramMode);
    rig.Arm("no-calibration-mode");
    rig.client.Exchange("2D=B7=", 0);
    // The ignored entry is not even stored: address 45 keeps its fresh value. The second entry
    // below stores and opens the mode as usual.
    EXPECT_EQ(HeldMemory(rig.running.sim)[45], 0x00);
    EXPECT_EQ(Status(rig.running.sim).find("calibration mode"), std::string::npos);
    rig.client.Exchange("2D=B7=", 0);
    EXPECT_EQ(HeldMemory(rig.running.sim)[45], 0xB7);
    EXPECT_NE(Status(rig.running.sim).find("calibration mode"), std::string::npos);
}

TEST(VjFaults, ClearEndsTheArmedOnes) {
    VjRig rig(kProgramMode);
    rig.Arm("no-calibration-mode");
    rig.Arm("reset-drift 101 130");
    rig.Arm("short-read 3");
    // One call must drop all three faults. The checks below then meet each in turn: the mode entry
    // is stored, 0x80 stays 0x80, and the read runs to its "OK" line.
    rig.running.sim.ClearFaults();
    rig.client.Exchange("2D=B7=65=80=", 0);
    EXPECT_EQ(HeldMemory(rig.running.sim)[45], 0xB7);
    EXPECT_EQ(HeldMemory(rig.running.sim)[101], 0x80);
    const std::string text = rig.client.Exchange("r", 10);
    EXPECT_EQ(text.substr(text.size() - 4), "OK\r\n");
}

// The faults the VJ controller shares with the QV system: (fault, bytes in -> bytes out while
// armed, then after "clear" the normal answer).
struct SharedFaultCase {
    const char* name;
    const std::vector<Step>* state;
    // The text given to AddFault, in the same form as after "fault" on the console.
    const char* spec;
    std::string send;
    std::string faulty;
    std::string normal;
};

// "no-echo 1" swallows a single echo, so of "PS" only "S" comes back. "busy 2" makes two polls
// busy without a mode change. "busy-program 2" adds two busy answers to the usual one after "P",
// so three come before "?FF".
const SharedFaultCase kSharedFaults[] = {
    {"no_echo", &kLoggedOn, "no-echo 1", "PS", "S", "PS"},
    {"silent", &kLoggedOn, "silent", ".", "", "?FF"},
    {"busy_twice", &kLoggedOn, "busy 2", "...", "!FF!FF?FF", "?FF?FF?FF"},
    {"busy_forever", &kLoggedOn, "busy forever", "...", "!FF!FF!FF", "?FF?FF?FF"},
    {"busy_program", &kLoggedOn, "busy-program 2", "P....", "P!FF!FF!FF?FF", "P!FF?FF?FF?FF"},
};

class VjSharedFaults : public testing::TestWithParam<SharedFaultCase> {};

TEST_P(VjSharedFaults, FireAndClear) {
    const SharedFaultCase& row = GetParam();
    VjRig rig(*row.state);
    rig.Arm(row.spec);
    EXPECT_EQ(rig.client.Exchange(row.send, row.faulty.size()), row.faulty);
    // A fault that fired must also have been reported.
    EXPECT_FALSE(rig.running.Reports().empty());
    rig.running.sim.ClearFaults();
    // Some rows send "P", and the second run has to start from the same state as the first. The
    // two polls use up the busy answer to "S".
    rig.client.Exchange("S..", 0); // out of program mode again
    EXPECT_EQ(rig.client.Exchange(row.send, row.normal.size()), row.normal);
}

INSTANTIATE_TEST_SUITE_P(Rows, VjSharedFaults, testing::ValuesIn(kSharedFaults),
                         [](const testing::TestParamInfo<SharedFaultCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(VjFaults, BadSpecsAreRefusedAndOnlyTheVjSystemHasThem) {
    VjRig rig(kLoggedOff);
    // Each spec breaks one rule: a missing number, an address or value above 255, text for a
    // number, a length above the 256 bytes of memory or below zero, or a number where none
    // belongs.
    const char* refused[] = {"reset-drift 101", "reset-drift 256 1",   "reset-drift 101 256",
                             "reset-drift x 1", "short-read 257",      "short-read",
                             "short-read -1",   "calibration-error 3", "no-calibration-mode 1"};
    for (const char* spec : refused) {
        std::string error;
        EXPECT_FALSE(rig.running.sim.AddFault(spec, error)) << spec;
        EXPECT_FALSE(error.empty()) << spec;
    }
    // "calibration-error" acts as soon as it is armed, so the refused "calibration-error 3" must
    // not have touched the bit.
    EXPECT_EQ(HeldMemory(rig.running.sim)[106], 0x00);

    RunningSim qv(SampleOptions());
    // These specs are well formed and the VJ system takes them, so the refusal is about the system
    // and not the spelling.
    for (const char* spec :
         {"calibration-error", "short-read 3", "no-calibration-mode", "reset-drift 101 130"}) {
        std::string error;
        EXPECT_FALSE(qv.sim.AddFault(spec, error)) << spec;
        EXPECT_FALSE(error.empty()) << spec;
    }
}

TEST(VjConsole, StatusDumpJoystickAndSet) {
    VjRig rig(kProgramMode);
    // Has to come before any further exchange, because the byte counts cover only the steps of
    // kProgramMode: four bytes in, and 28 for the log-on, 1 for the echo and 3 for each of two
    // polls out, 35 in all.
    EXPECT_EQ(rig.Console("status"),
              "system vj, logged on, line 9600 baud\n"
              "module 0xFF01 version 6, program mode\n"
              "joystick full, calibration bytes 45=00 101-104=7A 86 79 84 106=00\n"
              "bytes in 4, out 35\n");
    EXPECT_EQ(rig.Console("dump ff01"), "block 0x10 Memory: 1 sub-block(s) from 0x00\n");
    const std::string dump = rig.Console("dump ff01 10");
    // Compares the heading and the first two rows. The heading takes 38 characters and a row 50,
    // so the first line end from position 100 on is the one that closes the second row.
    EXPECT_EQ(dump.substr(0, dump.find('\n', 100) + 1),
              "block 0x10 sub-block 0x00, 256 bytes:\n"
              "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
              "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n");
    EXPECT_NE(dump.find("\n  00 00 00 00 00 7A 86 79 84 00 00 00 00 00 00 00\n"), std::string::npos)
        << dump;
    EXPECT_EQ(rig.Console("joystick sideways"), "usage: joystick full|partial\n");
    EXPECT_EQ(rig.Console("joystick"), "usage: joystick full|partial\n");
    // rfind with position 0 finds the text only at the very start, so this checks the beginning of
    // the message and leaves the rest open.
    EXPECT_EQ(rig.Console("set ff01 Anything 1").rfind("the VJ controller has no module", 0), 0u);
    EXPECT_EQ(rig.Console("fault short-read 3"), "fault armed: short-read 3\n");
}

TEST(VjConsole, JoystickIsNoCommandOfTheQvSystem) {
    RunningSim qv(SampleOptions());
    bool quit = false;
    // The QV system answers a command it does not know with its list of commands.
    EXPECT_EQ(qv.sim.Command("joystick partial", quit).rfind("commands:", 0), 0u);
}

TEST(VjModule, VersionChoicesAndRefusals) {
    struct Case {
        std::vector<kvt_sim::ModuleChoice> changes;
        std::string logon; // empty: refused
    };
    // The "EFVN=" field is one hex digit, so 10 appears as "A" and 16 is refused. The last two
    // rows are refused as well: version 0 with the flag set, and a module other than 0xFF01.
    const Case cases[] = {
        {{{0xFF01, 5, 1, false}}, "I\r\n$Release: VJ 5.0 EFVN=5\r\n"},
        {{{0xFF01, 10, 1, false}}, "I\r\n$Release: VJ 10.0 EFVN=A\r\n"},
        {{{0xFF01, 16, 1, false}}, ""},
        {{{0xFF01, 0, 1, true}}, ""},
        {{{0x0800, 15, 1, false}}, ""},
    };
    for (const Case& c : cases) {
        kvt_sim::Simulator sim(VjOptions(c.changes));
        std::string error;
        const bool loaded = sim.Load(error);
        // Loading must succeed exactly when a log-on text is given. A wrong result ends the test
        // here, before the simulator is used.
        ASSERT_EQ(loaded, !c.logon.empty()) << c.logon << error;
        if (!loaded) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        sim.SetNotify([](const std::string&) {});
        ASSERT_TRUE(sim.StartPty(error)) << error;
        SimClient client(sim.SlavePath());
        EXPECT_EQ(client.Exchange("I", c.logon.size()), c.logon);
        sim.Stop();
    }
}

// ---- the core's QV protocol with the QV master's settings, as the calibration uses it ----

class VjThroughQvProtocol : public testing::Test {
protected:
    explicit VjThroughQvProtocol(kvt_sim::SimOptions options = VjOptions())
        : running(options), port(running.sim.SlavePath()) {
        // The body runs when all members exist. The protocol is loaded first because the port is
        // configured from the data it holds.
        EXPECT_TRUE(qv.LoadProtocol(0x0800));
        qv.SetCommsInterface(&port.Transport());
        EXPECT_TRUE(port.Transport().Configure(qv.GetProtocolData()));
    }
    // Logs off while the port and the simulator are still there; the members are destroyed only
    // after this body.
    ~VjThroughQvProtocol() override { qv.Logoff(); }
    // Taking the array by reference keeps its size, so sizeof gives 256 and not the size of a
    // pointer. The number of bytes received is stored even when the read fails, as AShortReadFails
    // checks.
    bool Read(std::uint8_t (&buffer)[256], std::uint16_t& stored) {
        return qv.ReadBlock("%Nr%2I%B%G", 16, 0, buffer, sizeof buffer, 0, &stored);
    }
    // Sends address and value in hex, so 101 and 0x80 go out as "65=80=". If the reset fails,
    // nothing is sent. True means only that the exchange went through: writes echo nothing, and
    // the controller may have ignored the write.
    bool Write(int address, int value) {
        return qv.ResetModComs() && qv.COMprintf("%30D%K0%2X=%2X=%K1%D", address, value);
    }

    // The order matters: the protocol object goes first at the end, then the port, and the
    // simulator it is connected to after that.
    SampleDatabaseScope database;
    CommsLogCapture logs;
    RunningSim running;
    SerialPort port;
    KS_QVProtocol qv;
};

TEST_F(VjThroughQvProtocol, LogsOnReadsTheWholeMemoryAndRunsTheTidyUp) {
    EXPECT_TRUE(qv.ResetModComs());
    EXPECT_TRUE(qv.TestLoggedOff());
    ASSERT_TRUE(qv.Logon());
    EXPECT_EQ(qv.GetTalkingModule(), 0xFF01);
    EXPECT_EQ(qv.GetModuleDFVN(), 6);
    EXPECT_TRUE(qv.TestLoggedOn());

    std::uint8_t buffer[256] = {};
    std::uint16_t stored = 0;
    ASSERT_TRUE(Read(buffer, stored));
    EXPECT_EQ(stored, 256);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 256), FreshMemory());
    EXPECT_NE(logs.Comms().find("Executing tidy-up"), std::string::npos);
    // The tidy-up took the "OK" line: nothing of the reply is left for the next exchange.
    EXPECT_TRUE(qv.TestLoggedOn());
}

TEST_F(VjThroughQvProtocol, WritesStoreOnlyInProgramModeAndCalibrate) {
    ASSERT_TRUE(qv.Logon());
    // Succeeds although the controller is not in program mode; only the memory on the next line
    // shows that nothing was stored.
    EXPECT_TRUE(Write(101, 0x80));
    EXPECT_EQ(HeldMemory(running.sim)[101], 0x7A);
    ASSERT_TRUE(qv.EnterProgramMode());
    // Address 45 has to come first, since its 0xB7 opens calibration mode before the four values
    // are written.
    for (int address : {45, 101, 102, 103, 104}) {
        EXPECT_TRUE(Write(address, address == 45 ? 0xB7 : 0x80)) << address;
    }
    std::uint8_t buffer[256] = {};
    std::uint16_t stored = 0;
    // Read before the save, so the values must still be those written. After 0xBF the same
    // addresses hold the computed ones.
    ASSERT_TRUE(Read(buffer, stored));
    EXPECT_EQ(buffer[45], 0xB7);
    EXPECT_EQ(buffer[101], 0x80);
    EXPECT_TRUE(Write(45, 0xBF));
    ASSERT_TRUE(Read(buffer, stored));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer + 101, buffer + 105),
              (std::vector<std::uint8_t>{0x21, 0xDF, 0x1F, 0xE1}));
    EXPECT_TRUE(qv.LeaveProgramMode());
    EXPECT_EQ(Status(running.sim).find("program mode"), std::string::npos);
}

// The program's log-on ends with the QV line's speed change: the controller keeps its speed, so
// the tool's link stays at 9600 baud and its keep-alive and log-off reach the controller.
TEST_F(VjThroughQvProtocol, TheSpeedChangeIsRefusedAndTheLinkStaysUsable) {
    ASSERT_TRUE(qv.Logon());
    EXPECT_FALSE(qv.SwitchToHighSpeedComm());
    // A link that had changed its speed alone would no longer reach the controller, so this answer
    // shows both sides still agree.
    EXPECT_TRUE(qv.TestLoggedOn());
    EXPECT_TRUE(qv.Logoff());
    EXPECT_NE(Status(running.sim).find("logged off"), std::string::npos) << Status(running.sim);
}

TEST_F(VjThroughQvProtocol, AShortReadFails) {
    ASSERT_TRUE(qv.Logon());
    std::string error;
    ASSERT_TRUE(running.sim.AddFault("short-read 255", error)) << error;
    std::uint8_t buffer[256] = {};
    std::uint16_t stored = 0;
    // One byte is missing, so the read as a whole fails, yet stored tells that 255 arrived.
    EXPECT_FALSE(Read(buffer, stored));
    EXPECT_EQ(stored, 255);
    // The fault is used up, and the complete second read shows that nothing of the cut reply was
    // left on the line.
    EXPECT_TRUE(Read(buffer, stored));
    EXPECT_EQ(stored, 256);
}

} // namespace vj_sim_test
