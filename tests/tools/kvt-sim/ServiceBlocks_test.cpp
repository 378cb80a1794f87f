// The power module 0x0100's service blocks over the pseudo-terminal, byte for byte: both read
// as every block is, written only in program mode within an open service write and only with
// the right sum, the service write's answers and faults, "poke" and "dump".
#include "tools/kvt-sim/SimClient.h"

#include "QvFaults.h"

#include <string>
#include <vector>

namespace service_blocks_test {

// The length of reply is also the number of characters asked for, so an empty reply stands for a
// command that must go unanswered.
struct Step {
    std::string send;
    std::string reply;
};

// Block text as the module sends it: a blank after every word, CR LF after every 16 bytes.
std::string BlockText(const std::string& spacedHex) {
    std::string digits;
    for (char c : spacedHex) {
        if (c != ' ')
            digits += c;
    }
    std::string text;
    // i counts digits, so 32 of them are 16 bytes. The 20 bytes of block 0x0E give ten words, with
    // the line break before the ninth (i = 32) and blanks before the others.
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        // Separators stand only between words: the text starts with a digit, and the '*' follows
        // the last word directly.
        if (i > 0)
            text += i % 32 == 0 ? "\r\n" : " ";
        text += digits.substr(i, 4);
    }
    return text + "*";
}

// Serves both for the digits sent in a write and for comparison with a dump, so the constants must
// use the dump's upper-case digits.
std::string Digits(const std::string& spacedHex) {
    std::string digits;
    for (char c : spacedHex) {
        if (c != ' ')
            digits += c;
    }
    return digits;
}

// The ten words, the last being the checksum, add up to 1FFFF, which is 0xFFFF modulo 0x10000.
const std::string kStart0E = "01 01 0F 06 18 12 34 01 F4 00 05 7E 40 00 15 F9 00 00 54 6E";
const std::string kStart0F =
    "01 00 00 8C A0 00 01 19 40 00 01 A5 E0 00 02 32 80 00 00 1C 20 00 02 BF 20 00 00 00 03 "
    "00 00 07 08 00 0A FC 80 00 00 00 96 00 05 7E 40 00 00 00 8C 00 00 00 8B 00 00 04 D2 00 1C 23";
// Against kStart0E, bytes 7 and 8 and bytes 14 to 16 differ, and the last word is adjusted to AAEF
// so that the sum is 0xFFFF again.
const std::string kEdited0E = "01 01 0F 06 18 12 34 02 58 00 05 7E 40 00 1B 77 40 00 AA EF";
// The last word is one lower than in kEdited0E, so the sum comes to FFFE.
const std::string kWrongSum0E = "01 01 0F 06 18 12 34 02 58 00 05 7E 40 00 1B 77 40 00 AA EE";

// The 'I' is asked before and after the addressing, to show that the answers now come from module
// 0x0100 and no longer from the master.
const std::vector<Step> kAddressed = {
    {"I", "I\r\nID=0800 DFVN=0F\r\n"}, {"M0100", "M0100@"}, {"I", "I\r\nID=0100 DFVN=0C\r\n"}};
// SampleOptions leaves one busy answer after a change of mode, hence a "!01" before the "?01".
// Both polls belong to the sequence, so that the write which follows meets a module that is ready.
const std::vector<Step> kProgramMode = {{"P", "P"}, {".", "!01"}, {".", "?01"}};
const std::vector<Step> kLeave = {{"S", "S"}, {".", "!01"}, {".", "?01"}};

// The last character is the module's verdict on the whole write: '@' for stored, '-' for refused.
Step WriteOf(const std::string& spacedHex, char last) {
    const std::string digits = Digits(spacedHex);
    return {digits, WriteEcho(digits, last)};
}

std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (const auto& part : parts)
        steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

// The faults are armed only after module 0x0100 has been addressed. Only block 0x0E is compared at
// the end, whatever else a row writes.
struct ServiceCase {
    const char* name;
    std::vector<std::string> faults;
    std::vector<Step> steps;
    std::string held0E; // block 0x0E afterwards
};

// After an "S2" that closes an open service write, the first two "S3" are answered "S?"; the
// result comes with the third.
const std::vector<Step> kPolls = {{"S3", "S?"}, {"S3", "S?"}};

// In the answers to "S3", "S3" is success, "S&" failure and "S?" not decided yet. A refused block
// fails the whole service write, but a block already stored stays stored: in the row with two
// writes block 0x0E keeps its edit although the result is "S&". With no service write closed, "S&"
// comes at once, without the two polls. The rows copy the constants above while the program starts
// up, in order of definition, so those constants must stay above this table.
const ServiceCase kCases[] = {
    {"both blocks read",
     {},
     {{"U0E", "U0E+" + BlockText(kStart0E)}, {"U0F", "U0F+" + BlockText(kStart0F)}},
     kStart0E},
    {"stored within a service write",
     {},
     Join({{{"S1", "S1"}},
           kProgramMode,
           {{"@0E", "@0E+"}, WriteOf(kEdited0E, '@')},
           kLeave,
           {{"S2", "S2"}},
           kPolls,
           {{"S3", "S3"}, {"S3", "S3"}}}),
     kEdited0E},
    {"outside program mode refused",
     {},
     Join({{{"S1", "S1"}, {"@0E", "@0E+"}, WriteOf(kEdited0E, '-'), {"S2", "S2"}},
           kPolls,
           {{"S3", "S&"}}}),
     kStart0E},
    {"outside a service write refused",
     {},
     Join({kProgramMode, {{"@0E", "@0E+"}, WriteOf(kEdited0E, '-')}, kLeave, {{"S3", "S&"}}}),
     kStart0E},
    {"a wrong sum refused",
     {},
     Join({{{"S1", "S1"}},
           kProgramMode,
           {{"@0E", "@0E+"}, WriteOf(kWrongSum0E, '-')},
           kLeave,
           {{"S2", "S2"}},
           kPolls,
           {{"S3", "S&"}}}),
     kStart0E},
    {"one refused of two fails the service write",
     {},
     Join({{{"S1", "S1"}},
           kProgramMode,
           {{"@0E", "@0E+"},
            WriteOf(kEdited0E, '@'),
            {"@0F", "@0F+"},
            WriteOf(kStart0F.substr(0, kStart0F.size() - 2) + "24", '-')},
           kLeave,
           {{"S2", "S2"}},
           kPolls,
           {{"S3", "S&"}}}),
     kEdited0E},
    {"no service write closed", {}, {{"S3", "S&"}, {"S2", "S2"}, {"S3", "S&"}}, kStart0E},
    // The service commands leave program mode and the busy polls alone.
    {"S1 in program mode stays in it",
     {},
     Join({kProgramMode, {{"S1", "S1"}, {".", "?01"}, {"@0E", "@0E+"}, WriteOf(kEdited0E, '@')}}),
     kEdited0E},
    {"service-not-ready",
     {"service-not-ready"},
     {{"S1", "S!"}, {"S2", "S2"}, {"S3", "S&"}, {"S1", "S1"}},
     kStart0E},
    {"service-fail",
     {"service-fail"},
     Join({{{"S1", "S1"}},
           kProgramMode,
           {{"@0E", "@0E+"}, WriteOf(kEdited0E, '@')},
           kLeave,
           {{"S2", "S2"}},
           kPolls,
           {{"S3", "S&"}, {"S3", "S3"}}}),
     kEdited0E},
    {"service-busy",
     {"service-busy"},
     Join({{{"S1", "S1"}},
           kProgramMode,
           {{"@0E", "@0E+"}, WriteOf(kEdited0E, '@')},
           kLeave,
           {{"S2", "S2"}},
           kPolls,
           {{"S3", "S?"}, {"S3", "S?"}, {"S3", "S?"}}}),
     kEdited0E},
    {"refuse-write",
     {"refuse-write"},
     Join({{{"S1", "S1"}},
           kProgramMode,
           {{"@0E", "@0E+"}, WriteOf(kEdited0E, '-')},
           kLeave,
           {{"S2", "S2"}},
           kPolls,
           {{"S3", "S&"}}}),
     kStart0E},
    {"bad-checksum",
     {"bad-checksum 0100 0E"},
     {{"U0E", "U0E+" + BlockText(kStart0E.substr(0, kStart0E.size() - 2) + "6F")}},
     kStart0E},
    {"silent", {"silent"}, {{"U0E", ""}}, kStart0E},
};

class ServiceBlocks : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceBlocks, AnswerExactly) {
    const ServiceCase& row = GetParam();
    RunningSim running(SampleOptions());
    SimClient client(running.sim.SlavePath());
    // Fatal here, because the steps of a row mean nothing if another module is listening.
    for (const Step& step : kAddressed) {
        ASSERT_EQ(client.Exchange(step.send, step.reply.size()), step.reply) << step.send;
    }
    // Armed after the addressing, since a fault such as "silent" would otherwise strike the log-on
    // instead of the row's own steps.
    for (const std::string& fault : row.faults) {
        std::string error;
        ASSERT_TRUE(running.sim.AddFault(fault, error)) << error;
    }
    for (const Step& step : row.steps) {
        EXPECT_EQ(client.Exchange(step.send, step.reply.size()), step.reply) << step.send;
    }
    // Faults that are still armed are dropped before the stored block is looked at. The
    // "bad-checksum" row relies on the difference between sent and stored: 6F goes out while the
    // block still holds 6E.
    running.sim.ClearFaults();
    bool quit = false;
    const std::string dump = running.sim.Command("dump 0100 0E", quit);
    std::string held;
    // Collecting starts behind the first ':' because the heading has hexadecimal characters of its
    // own, which would be mixed into the bytes.
    for (std::size_t at = dump.find(':') + 1; at < dump.size(); ++at) {
        // The cast matters because isxdigit is undefined for negative values other than EOF, and
        // char may be signed.
        if (std::isxdigit(static_cast<unsigned char>(dump[at])) != 0)
            held += dump[at];
    }
    EXPECT_EQ(held, Digits(row.held0E)) << dump;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, ServiceBlocks, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ServiceCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, and they must be unique: "service-not-ready"
                                 // becomes "service_not_ready", so two rows may not differ in
                                 // punctuation alone.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(ServiceConsole, DumpListsTheServiceBlocks) {
    RunningSim running(SampleOptions());
    bool quit = false;
    const std::string list = running.sim.Command("dump 0100", quit);
    EXPECT_NE(list.find("block 0x0E service schedule: 1 sub-block(s) from 0x00\n"),
              std::string::npos)
        << list;
    EXPECT_NE(list.find("block 0x0F service counters: 1 sub-block(s) from 0x00\n"),
              std::string::npos);
    EXPECT_NE(running.sim.Command("dump 0100 0F", quit).find("60 bytes"), std::string::npos);
    // Nothing has been sent on the line yet, so the service write state is still "none" and both
    // counters are 0.
    EXPECT_NE(running.sim.Command("status", quit)
                  .find("service write none, 0 block(s) stored, 0 refused\n"),
              std::string::npos);
}

// A service block gets its checksum anew, any other block keeps its own.
TEST(ServiceConsole, PokeChangesStoredBytes) {
    RunningSim running(SampleOptions());
    bool quit = false;
    // The offset is hexadecimal and counts from 0: bytes 7 and 8 change from 01 F4 to 02 58.
    EXPECT_EQ(running.sim.Command("poke 0100 0E 7 0258", quit),
              "poked 2 byte(s) into block 0x0E of module 0x0100\n");
    // Offset d is byte 13. Bytes may be given apart and in lower case. Together the two pokes make
    // kEdited0E except for its checksum, which the simulator has to supply.
    EXPECT_EQ(running.sim.Command("poke 0100 0E d 00 1b 77 40", quit),
              "poked 4 byte(s) into block 0x0E of module 0x0100\n");
    SimClient client(running.sim.SlavePath());
    for (const Step& step : kAddressed) {
        ASSERT_EQ(client.Exchange(step.send, step.reply.size()), step.reply) << step.send;
    }
    // The 4 stands for the echoed "U0E" and the '+'.
    EXPECT_EQ(client.Exchange("U0E", 4 + BlockText(kEdited0E).size()),
              "U0E+" + BlockText(kEdited0E));

    const std::string before = running.sim.Command("dump 0800 10", quit);
    EXPECT_EQ(running.sim.Command("poke 0800 10 0 FF", quit),
              "poked 1 byte(s) into block 0x10 of module 0x0800\n");
    const std::string after = running.sim.Command("dump 0800 10", quit);
    // The first stored byte follows the first line break and two blanks; everything before it is
    // heading.
    const std::size_t first = before.find("\n  ") + 3;
    EXPECT_EQ(after.substr(first, 2), "FF");
    // The rest of the dump is unchanged, checksum included, so this block is left with a sum that
    // no longer fits.
    EXPECT_EQ(after.substr(first + 2), before.substr(first + 2));

    // "ABC" is refused as an odd number of digits. Offset 13 is byte 19, so two bytes would end at
    // 21, past the 20 that the block holds.
    const struct {
        const char* line;
        const char* answer;
    } refused[] = {
        {"poke 0100 0E", "usage: poke MODULE BLOCK OFFSET BYTES (hexadecimal numbers and bytes)\n"},
        {"poke 0100 0E 0 ABC",
         "usage: poke MODULE BLOCK OFFSET BYTES (hexadecimal numbers and bytes)\n"},
        {"poke 0100 0E x 00",
         "usage: poke MODULE BLOCK OFFSET BYTES (hexadecimal numbers and bytes)\n"},
        {"poke 0100 0E 13 0000", "the block holds 20 bytes\n"},
        {"poke 0100 77 0 00", "no block 77 in module 0100\n"},
        {"poke 0B00 0E 0 00", "no module 0B00 in the system\n"},
    };
    for (const auto& row : refused) {
        EXPECT_EQ(running.sim.Command(row.line, quit), row.answer) << row.line;
    }
}

TEST(ServiceConsole, TheServiceFaultsAreNamed) {
    using OwnFault = kvt_sim::SimEngine::OwnFault;
    kvt_sim::QvFaults faults;
    std::string error;
    const std::string help = kvt_sim::HelpTable(kvt_sim::QvFaultHelp());
    for (const char* name : {"service-not-ready", "service-fail", "service-busy"}) {
        EXPECT_EQ(kvt_sim::ArmQvFault(name, faults, error), OwnFault::kArmed) << name;
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
    EXPECT_TRUE(faults.serviceNotReady && faults.serviceFail && faults.serviceBusy);
    // The same fault was accepted without a number above; with one it is refused.
    EXPECT_EQ(kvt_sim::ArmQvFault("service-busy 3", faults, error), OwnFault::kRefused);
}

} // namespace service_blocks_test
