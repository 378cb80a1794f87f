// The power module 0x0100 over the pseudo-terminal: its motor readings and, with a gyro, its gyro
// commands and the tuning they walk through, byte for byte; the console commands that change
// them; and the return to the master that a "G" alone still is.
#include "QvPowerModule.h"
#include "tools/kvt-sim/SimClient.h"

#include <chrono>

namespace power_module_test {

// Runs table rows over the link: a list of steps brings a freshly started simulator into a state,
// then one more exchange is compared byte for byte. The steps build on each other: "I" logs on to
// the master, "M0100" addresses the module, and a second "I" is answered by the module itself,
// with ID=0100. Console commands given before the exchange change what the module replies. Further
// tests walk the tuning to its outcome, time a "G" that no digit follows, and compare the
// console's own answers without opening the link.
struct Step {
    std::string send;
    std::string reply;
};

const std::vector<Step> kAddressed0100 = {
    {"I", "I\r\nID=0800 DFVN=0F\r\n"}, {"M0100", "M0100@"}, {"I", "I\r\nID=0100 DFVN=0C\r\n"}};
// The closing "G1" already leaves the tuning in state 0001, so the first "G4" after these steps
// reads 0002.
const std::vector<Step> kTuning = {{"I", "I\r\nID=0800 DFVN=0F\r\n"},
                                   {"M0100", "M0100@"},
                                   {"I", "I\r\nID=0100 DFVN=0C\r\n"},
                                   {"G1", "G10001\r\n"}};
const std::vector<Step> kMaster = {{"I", "I\r\nID=0800 DFVN=0F\r\n"}};

struct PowerCase {
    const char* name;
    bool gyro;
    std::vector<std::string> console; // run before the exchange
    // Points at one of the step lists above. They live as long as the program, so the pointer
    // stays good in the copies GoogleTest makes of a row.
    const std::vector<Step>* state;
    std::string send;
    std::string reply;
};

// A reply starts with the echo of what was sent, so "M3", which names no motor, brings back the
// bare echo. Results are 16-bit two's complement in hex: 42 reads 002A, and -7 reads FFF9 (65536 -
// 7 = 65529). With a gyro the character after "G" decides: a digit is a gyro command, while '.'
// first brings the master back ("G@") and is then answered by it ("?08"). Without a gyro "G"
// returns at once, so the 4 of "G4" reaches the master's register monitor.
const PowerCase kPowerModule[] = {
    {"motor 1", false, {}, &kAddressed0100, "M1", "M10800 0200\r\n"},
    {"motor 2", false, {}, &kAddressed0100, "M2", "M20400 1000\r\n"},
    {"motor 2 with a gyro", true, {}, &kAddressed0100, "M2", "M20400 1000\r\n"},
    {"no motor 3", false, {}, &kAddressed0100, "M3", "M3"},
    {"no motor 0", false, {}, &kAddressed0100, "M0.", "M0?01"},
    {"a reading dropped by a command", false, {}, &kAddressed0100, "M.", "M?01"},
    {"motor reply set", false, {"motor 1 0800 1000"}, &kAddressed0100, "M1", "M10800 1000\r\n"},
    {"motor reply any text", false, {"motor 2 x"}, &kAddressed0100, "M2", "M2x\r\n"},
    {"motor reply empty", false, {"motor 2"}, &kAddressed0100, "M2", "M2\r\n"},
    {"master still addresses", true, {}, &kMaster, "M0100", "M0100@"},
    {"master addresses another", true, {}, &kMaster, "M0A00", "M0A00@"},
    {"start tuning", true, {}, &kAddressed0100, "G1", "G10001\r\n"},
    {"start while driving",
     true,
     {"gyro driving on"},
     &kAddressed0100,
     "G1G4",
     "G10000\r\nG40001\r\n"},
    {"state during tuning", true, {}, &kTuning, "G4", "G40002\r\n"},
    {"leave", true, {}, &kTuning, "G2G4", "G20000\r\nG40000\r\n"},
    {"stop", true, {}, &kTuning, "G3G4", "G30000\r\nG40000\r\n"},
    {"state idle", true, {}, &kAddressed0100, "G4G4", "G40000\r\nG40000\r\n"},
    {"result", true, {}, &kAddressed0100, "G5", "G5002A\r\n"},
    {"negative result", true, {"gyro result -7"}, &kAddressed0100, "G5", "G5FFF9\r\n"},
    {"state set", true, {"gyro state 9"}, &kAddressed0100, "G4", "G40009\r\n"},
    {"no such command", true, {}, &kAddressed0100, "G9.", "G9?01"},
    {"a command after G means the master", true, {}, &kAddressed0100, "G.", "G@?08"},
    {"G at the master", true, {}, &kMaster, "G.", "G@?08"},
    {"without a gyro G goes to the master", false, {}, &kAddressed0100, "G.", "G@?08"},
    {"without a gyro the digit is the master's", false, {}, &kAddressed0100, "G4", "G@04=0000"},
};

class PowerModule : public testing::TestWithParam<PowerCase> {};

kvt_sim::SimOptions PowerOptions(bool gyro) {
    kvt_sim::SimOptions options = SampleOptions();
    options.knobs.gyro = gyro;
    return options;
}

TEST_P(PowerModule, AnswersExactly) {
    const PowerCase& row = GetParam();
    RunningSim running(PowerOptions(row.gyro));
    bool quit = false;
    // The commands run before the client opens the line, so their settings hold from the first
    // byte of the exchange.
    for (const auto& line : row.console) {
        running.sim.Command(line, quit);
    }
    SimClient client(running.sim.SlavePath());
    for (const auto& step : *row.state) {
        // A wrong step ends the test here, because the row's own exchange means nothing unless the
        // link is in the state the row names.
        ASSERT_EQ(client.Exchange(step.send, step.reply.size()), step.reply) << step.send;
    }
    EXPECT_EQ(client.Exchange(row.send, row.reply.size()), row.reply);
}

INSTANTIATE_TEST_SUITE_P(Rows, PowerModule, testing::ValuesIn(kPowerModule),
                         [](const testing::TestParamInfo<PowerCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest wants parameter names of letters, digits and
                             // underscores, so "motor 1" becomes "motor_1". The names must also
                             // stay unique, so two rows may not differ in punctuation alone.
                             for (char& c : name) {
                                 // The cast is needed because std::isalnum is undefined for a
                                 // negative char.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

struct WalkCase {
    const char* outcomeCommand; // null: the default outcome
    // The four hex digits "G4" sends at the end. The console takes the outcome in decimal, so
    // "gyro outcome 12" pairs with "000C".
    std::string lastState;
};

class GyroWalk : public testing::TestWithParam<WalkCase> {};

// Every state request while tuning moves the tuning on; the last one reports the outcome, which
// then stays until the module is told otherwise.
TEST_P(GyroWalk, StateRequestsWalkToTheOutcome) {
    RunningSim running(PowerOptions(true));
    bool quit = false;
    if (GetParam().outcomeCommand != nullptr) {
        running.sim.Command(GetParam().outcomeCommand, quit);
    }
    SimClient client(running.sim.SlavePath());
    for (const auto& step : kTuning) {
        ASSERT_EQ(client.Exchange(step.send, step.reply.size()), step.reply) << step.send;
    }
    // kTuning ended in state 0001, so four requests read 0002 to 0005 and the fifth reads the
    // outcome. Each reply is 8 bytes: the echoed "G4", four digits, CR and LF.
    for (const std::string state : {"0002", "0003", "0004", "0005"}) {
        EXPECT_EQ(client.Exchange("G4", 8), "G4" + state + "\r\n");
    }
    const std::string last = "G4" + GetParam().lastState + "\r\n";
    EXPECT_EQ(client.Exchange("G4", 8), last);
    // The second request must not move the state on: with the default outcome it reads 0006 again,
    // not 0007.
    EXPECT_EQ(client.Exchange("G4", 8), last);
    EXPECT_EQ(client.Exchange("G5", 8), "G5002A\r\n");
    // The console prints the state in decimal, so the hex text is converted first: "000C" becomes
    // 12 and the search is for "gyro state 12".
    EXPECT_NE(
        running.sim.Command("gyro", quit)
            .find("gyro state " + std::to_string(std::stoi(GetParam().lastState, nullptr, 16))),
        std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, GyroWalk,
                         testing::Values(WalkCase{nullptr, "0006"},
                                         WalkCase{"gyro outcome 8", "0008"},
                                         WalkCase{"gyro outcome 12", "000C"}));

// A "G" that no digit follows is the return to the master: '@' comes once the digit's time has
// passed, with nothing received in between, and the master answers from then on.
TEST(PowerModuleTimed, AGAloneReturnsToTheMasterAfterItsWait) {
    RunningSim running(PowerOptions(true));
    SimClient client(running.sim.SlavePath());
    for (const auto& step : kAddressed0100) {
        ASSERT_EQ(client.Exchange(step.send, step.reply.size()), step.reply) << step.send;
    }
    // Taken before the "G" goes out, so the span covers the whole wait. A time taken after sending
    // could come out shorter than kGyroDigitWait.
    const auto sent = std::chrono::steady_clock::now();
    client.SendQv("G");
    EXPECT_EQ(client.Read(2), "G@");
    EXPECT_GE(std::chrono::steady_clock::now() - sent, kvt_sim::QvPowerModule::kGyroDigitWait);
    // The id in the poll's reply tells who is listening: the module would answer "?01", the master
    // answers "?08".
    EXPECT_EQ(client.Exchange(".", 3), "?08");
    bool quit = false;
    EXPECT_NE(running.sim.Command("status", quit).find("addressed 0x0800"), std::string::npos);
}

// Without a gyro the "G" is the return to the master at once, as it always was.
TEST(PowerModuleTimed, WithoutAGyroTheAtSignComesAtOnce) {
    RunningSim running(PowerOptions(false));
    SimClient client(running.sim.SlavePath());
    for (const auto& step : kAddressed0100) {
        ASSERT_EQ(client.Exchange(step.send, step.reply.size()), step.reply) << step.send;
    }
    client.SendQv("G");
    EXPECT_EQ(client.Read(2, 90), "G@");
}

// The lines run in order on one simulator and only the last answer is compared; the earlier lines
// are there to set up what it shows.
struct ConsoleCase {
    bool gyro;
    std::vector<std::string> lines;
    std::string lastAnswer;
};

class PowerConsole : public testing::TestWithParam<ConsoleCase> {};

TEST_P(PowerConsole, Answers) {
    RunningSim running(PowerOptions(GetParam().gyro));
    bool quit = false;
    std::string answer;
    for (const auto& line : GetParam().lines) {
        answer = running.sim.Command(line, quit);
    }
    EXPECT_EQ(answer, GetParam().lastAnswer);
}

// In the second row the answer to "gyro driving on" lists all four settings, so it also checks the
// three lines before it.
INSTANTIATE_TEST_SUITE_P(
    Lines, PowerConsole,
    testing::Values(
        ConsoleCase{true, {"gyro"}, "gyro state 0 result 42 outcome 6 driving off\n"},
        ConsoleCase{true,
                    {"gyro state 3", "gyro result 17", "gyro outcome 7", "gyro driving on"},
                    "gyro state 3 result 17 outcome 7 driving on\n"},
        ConsoleCase{true,
                    {"gyro state x"},
                    "usage: gyro [state N | result N | outcome N | driving on|off]\n"},
        ConsoleCase{true,
                    {"gyro driving maybe"},
                    "usage: gyro [state N | result N | outcome N | driving on|off]\n"},
        ConsoleCase{false, {"gyro"}, "the power module has no gyro (start with --gyro)\n"},
        ConsoleCase{false, {"motor 1 0800 1000"}, "motor 1 replies \"0800 1000\"\n"},
        ConsoleCase{false,
                    {"motor 3 x"},
                    "usage: motor 1|2 TEXT (the rest of the line is the motor's reply)\n"}));

TEST(PowerConsoleStatus, ShowsTheMotorsAndTheGyro) {
    RunningSim running(PowerOptions(true));
    bool quit = false;
    running.sim.Command("motor 2 FC00 0200", quit);
    running.sim.Command("gyro state 4", quit);
    const std::string status = running.sim.Command("status", quit);
    // Motor 1 was not touched and must still show its default. The searched text runs across a
    // line break, so the gyro line has to follow the motor line directly.
    EXPECT_NE(status.find("power module 0x0100: motor 1 replies \"0800 0200\", motor 2 "
                          "\"FC00 0200\"\ngyro state 4 result 42 outcome 6 driving off\n"),
              std::string::npos)
        << status;
    // The line breaks on both sides make this match a whole line of the status. The first
    // simulator is still running at this point, so the two must be able to run side by side.
    RunningSim plain(PowerOptions(false));
    EXPECT_NE(plain.sim.Command("status", quit).find("\ngyro none\n"), std::string::npos);
}

} // namespace power_module_test
