// The QV protocol against the scripted fake transport: byte-exact exchanges on a manual clock.
#include "comms/protocol/KS_QVProtocol.h"

#include "comms/thread/KS_CommsContext.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "support/AbortFlagsReset.h"
#include "support/CommsLogCapture.h"
#include "support/KS_QVProtocolPeer.h"
#include "support/Lines.h"
#include "support/ManualClockScope.h"
#include "support/ProgressWindow.h"
#include "support/SampleDatabaseScope.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kBlockRead = "%300TU%10W%02X%I";
// Built like the read script, with "@05" for argument 5, but it sets no receive time-out of its
// own.
constexpr const char* kBlockWrite = "@%10W%02X%I";

// Members are built in the order they are declared and destroyed in reverse. The transport
// therefore outlives the protocol that is given its address, and the progress window goes before
// the protocol it refers to. Keep that order when adding a member.
class QVFake : public ::testing::Test {
protected:
    // The master's scripts: a block transfer starts with its ResetComs ("Z", no echo).
    QVFake() {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and cannot
        // be used in a constructor. A failed load is reported, but the test body still runs.
        EXPECT_TRUE(qv.LoadProtocol(0x0800));
        qv.SetCommsInterface(&line);
    }

    // Every byte of the command is echoed; the last one's echo is followed by the reply.
    void Expect(const std::string& sent, const std::string& reply) {
        // One answer is queued for each byte sent. Expect("U05", "+12*") queues "U", "0" and
        // "5+12*", so the reply cannot arrive before the last byte of the command has gone out.
        // Calls must follow the order in which the protocol sends.
        for (std::size_t i = 0; i < sent.size(); ++i) {
            line.Answer(std::string(1, sent[i]) + (i + 1 == sent.size() ? reply : ""));
        }
    }

    // The table tests compare each case's sum with that case's length alone, which works only
    // because a call hands out just what was posted since the call before it. Call it once per
    // operation and keep the result if it is needed twice.
    std::vector<std::int64_t> Progress() { return progress.Deltas(); }
    // Progress that is taken back appears as a negative delta, so a failed transfer adds up to 0.
    // The std::int64_t start value also sets the type in which accumulate adds.
    static std::int64_t Sum(const std::vector<std::int64_t>& deltas) {
        return std::accumulate(deltas.begin(), deltas.end(), std::int64_t{0});
    }

    SampleDatabaseScope database;
    ManualClockScope clock;
    CommsLogCapture logs;
    AbortFlagsReset flags;
    ScriptedTransport line;
    KS_QVProtocol qv;
    ProgressWindow progress{qv};
};

// ---- hexadecimal words ----

TEST(KS_QVProtocolHex, ReadsFixedDigitsMissingOnesAsZero) {
    struct Case {
        const char* text;
        std::size_t digits;
        std::uint16_t value;
    };
    // Digits fill the word from the left, so a text that is too short is padded with zeros on its
    // right: "08" read as four digits is 0x0800, and "f" read as two is 0xF0. Characters past the
    // asked count are ignored, as the 9 in "FFFF9" shows.
    const Case cases[] = {
        {"0800", 4, 0x0800}, {"0a0F", 4, 0x0A0F}, {"0E", 2, 0x0E},      {"08", 4, 0x0800},
        {"", 2, 0},          {"2", 1, 2},         {"FFFF9", 4, 0xFFFF}, {"f", 2, 0xF0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KS_QVProtocol::HexToWord(c.text, c.digits), c.value) << c.text;
    }
}

// ---- log-on ----

TEST_F(QVFake, LogonDecodesTheReplyTable) {
    struct Case {
        const char* reply;
        bool ok;
        std::uint16_t module;
        std::uint16_t version;
        int delay;
    };
    // The rows fix the decoder's rules. An ID may follow the version and may be short, "$Release:"
    // without an ID stands for module 0xFF01, and an EFVN wins over a DFVN, which also settles the
    // delay: 0e followed by 0c gives 0, not 20. A version name without digits counts as version 0,
    // but a reply with no version name fails.
    const Case cases[] = {
        {"\r\nID=0800 DFVN=0E\r\n", true, 0x0800, 14, 20},
        {"\r\nID=0800 DFVN=0F\r\n", true, 0x0800, 15, 0},
        {"ID = 0A00 \x03 EFVN=03\r\n", true, 0x0A00, 3, 0},
        {"$Release: 4.1 build EFVN=2\r\n", true, 0xFF01, 2, 0},
        {"ID=0a0f dfvn=0e EFVN=0c\r\n", true, 0x0A0F, 0x0C, 0},
        {"DFVN=0E ID=08\r\n", true, 0x0800, 14, 20},
        {"ID=0800 DFVN=\r\n", true, 0x0800, 0, 0},
        {"ID=0800\r\n", false, 0, 0xFFFF, 0},
        {"$Release: 4.1\r\n", false, 0, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Assigning a new transport into the same object drops the last row's answers and sent
        // bytes, while the address held by the protocol stays valid.
        line = ScriptedTransport();
        // Values left from the previous row could make a log-on that stores nothing look right.
        // The failing rows expect exactly these starting values, 0 and 0xFFFF.
        qv.talkingModule = 0;
        qv.masterModule = 0;
        qv.moduleVersion = 0xFFFF;
        // Both log-on characters get their echo and then the reply. For other bytes nullopt leaves
        // the answer to the transport's default, which differs from an empty string: that one
        // means silence.
        line.SetResponder([&c](std::uint8_t byte) -> std::optional<std::string> {
            if (byte == 'L' || byte == 'I') {
                return std::string(1, static_cast<char>(byte)) + c.reply;
            }
            return std::nullopt;
        });
        EXPECT_EQ(qv.Logon(), c.ok);
        EXPECT_EQ(qv.GetTalkingModule(), c.module);
        EXPECT_EQ(qv.GetModuleDFVN(), c.version);
        // With no master known beforehand, the first module that logs on becomes the master as
        // well as the talking module.
        EXPECT_EQ(qv.GetMasterModule(), c.ok ? c.module : 0);
        EXPECT_EQ(qv.GetLogInDelay(), c.delay);
        EXPECT_EQ(std::strchr(qv.LogonString(), '\r'), nullptr);
        EXPECT_EQ(std::strchr(qv.LogonString(), '\n'), nullptr);
    }
    // The log writes the module number in decimal: 0x0800 is 2048.
    EXPECT_NE(logs.Comms().find(" Logged on to  '2048'\n"), std::string::npos);
    // The logged text still has its blanks and its 0x03, so it is written before the decoder
    // removes them; only the line ends are gone. The blank after \x03 also ends the escape, since
    // the E that follows would otherwise be read as another hexadecimal digit.
    EXPECT_NE(logs.Comms().find(" Decoding Logon String:  'ID = 0A00 \x03 EFVN=03'\n"),
              std::string::npos);
}

// A foreign device or a noisy cable that echoes the log-on and then sends line ends for ever:
// the log-on reads inside an abort-inhibit scope, so only the read's own bound can end it. It
// fails within the script's receive time-out and leaves nothing logged on.
TEST_F(QVFake, ALineOfSeparatorsEndsTheLogOnWithinItsTimeOut) {
    // The stream starts before the echo is returned. The echo check passes, and the log-on goes on
    // to a reply read that sees nothing but separators.
    line.SetResponder([this](std::uint8_t byte) -> std::optional<std::string> {
        if (byte != 'I') {
            return std::nullopt;
        }
        line.Stream("\r\n");
        return "I";
    });
    // The difference of two unsigned ticks stays right even when the tick counter wraps between
    // them.
    const std::uint32_t start = clock.Clock().Now();
    EXPECT_FALSE(qv.Logon());
    EXPECT_LE(clock.Clock().Now() - start, 300u) << "the script's %300T";
    // At least 290 characters within at most 300 ms show that the read was ended by its time-out
    // while the line was still sending, and not by a pause.
    EXPECT_GE(line.StreamedCount(), 290u) << "the line never fell silent";
    EXPECT_EQ(qv.GetTalkingModule(), 0);
    EXPECT_EQ(qv.GetMasterModule(), 0);
    EXPECT_NE(logs.Comms().find(" RX 'RXNOCHAR'\n"), std::string::npos);
}

// A "*" ends a reply on the line, so the decoder's own clean-up is tried on the text itself.
TEST_F(QVFake, DecoderRemovesBlanksAsterisksAndEndOfText) {
    EXPECT_TRUE(KS_QVProtocolPeer::Decode(qv, "ID = 0A00 * EFVN=03"));
    EXPECT_EQ(qv.talkingModule, 0x0A00);
    EXPECT_EQ(qv.moduleVersion, 3);
    // The asterisk splits the marker word. It is found all the same, so the clean-up has to run
    // before the search for "$Release:".
    EXPECT_TRUE(KS_QVProtocolPeer::Decode(qv, "$Rel*ease: EFVN=2"));
    EXPECT_EQ(qv.talkingModule, 0xFF01);
    EXPECT_EQ(qv.moduleVersion, 2);
    // Order matters here, unlike with ID and DFVN: a version standing ahead of the "$Release:"
    // marker is not accepted.
    EXPECT_FALSE(KS_QVProtocolPeer::Decode(qv, "EFVN=2 $Release:"));
    EXPECT_NE(logs.Comms().find(" Decoding Logon String:  'ID = 0A00 * EFVN=03'\n"),
              std::string::npos);
}

// A QV bus in miniature, answering the sample scripts: the modules present with their
// versions, the module addressed now.
class MiniBus {
public:
    // The responder keeps a pointer to this object, so a MiniBus must not be copied or moved once
    // it is built.
    MiniBus(ScriptedTransport& line, std::map<std::uint16_t, std::uint8_t> present)
        : m_present(std::move(present)) {
        line.SetResponder([this](std::uint8_t byte) { return Answer(static_cast<char>(byte)); });
    }
    // Changes only when a module that is present has been addressed or when 'G' returns to the
    // master. The tests read it to see where the bus really points, apart from what the protocol
    // believes.
    std::uint16_t addressed = 0x0800;

private:
    // A small state machine fed one byte at a time. For "M0100" it echoes M, 0, 1 and 0, then
    // answers the last digit with "0@". The "@" is the only sign that a module took the address;
    // an absent one yields the bare echo, and the sender waits in vain.
    std::optional<std::string> Answer(char byte) {
        const std::string echo(1, byte);
        // Tested ahead of the commands, because the four bytes after an 'M' are digits of a module
        // number and not commands.
        if (m_collecting) {
            m_digits += byte;
            if (m_digits.size() < 4) {
                return echo;
            }
            m_collecting = false;
            // std::stoul throws when the text does not begin with a hexadecimal digit, so a script
            // that sends something else after 'M' ends the test with an exception.
            const auto id = static_cast<std::uint16_t>(std::stoul(m_digits, nullptr, 16));
            // The address is left as it was, so after a failed attempt the module addressed before
            // still answers the log-on.
            if (m_present.count(id) == 0) {
                return echo;
            }
            addressed = id;
            return echo + "@";
        }
        switch (byte) {
        case 'L':
        case 'I': {
            char reply[40];
            // at() throws for a module that is not in the map. The address only takes on numbers
            // found there or 0x0800, so the map must contain 0x0800. The reply is 19 characters
            // long and fits the 40 with its closing zero.
            std::snprintf(reply, sizeof(reply), "\r\nID=%04X DFVN=%02X\r\n", addressed,
                          m_present.at(addressed));
            return echo + reply;
        }
        case 'M':
            m_collecting = true;
            m_digits.clear();
            return echo;
        case 'G':
            addressed = 0x0800;
            return echo + "@";
        // The answer to the busy poll comes without an echo: "?" for ready and two more
        // characters, the same form that BusyModule uses below.
        case '.':
            return std::string("?ok");
        // An empty string keeps the line silent. Returning nullopt would let the transport echo
        // the 'Z', and that echo could be taken for a later answer.
        case 'Z':
            return std::string();
        default:
            return std::nullopt;
        }
    }

    std::map<std::uint16_t, std::uint8_t> m_present;
    bool m_collecting = false;
    std::string m_digits;
};

// The bus is a member, so its responder is in place before the constructor body logs on. Tests
// built on this start with 0x0800 as both master and talking module, and with the log-on's bytes
// already in the sent text.
class QVBus : public QVFake {
protected:
    QVBus() : bus(line, {{0x0800, 0x0E}, {0x0100, 0x0C}, {0x0A00, 0x03}}) {
        EXPECT_TRUE(qv.Logon());
        EXPECT_EQ(qv.GetMasterModule(), 0x0800);
    }
    MiniBus bus;
};

TEST_F(QVBus, TheModuleListIsTheMastersFamily) {
    // Copied into a set, so the check does not depend on the order of the list. 0xA000 belongs to
    // it although it is not on the bus: the list names the modules of the family, not those that
    // were found.
    const std::set<std::uint16_t> family(qv.OtherModules().begin(), qv.OtherModules().end());
    EXPECT_EQ(family, (std::set<std::uint16_t>{0x0100, 0x0800, 0x0A00, 0xA000}));
}

TEST_F(QVBus, AnotherFamilyOrTheCurrentModuleSendsNothing) {
    const std::size_t sent = line.SentBytes().size();
    // Four ways to finish without the line: a module outside the family fails, the current module
    // succeeds, 0 means the master and so is the current module here, and a negative number of
    // tries fails even for a module that is present.
    EXPECT_FALSE(qv.SetTalkingModule(0xFF21, 3));
    EXPECT_TRUE(qv.SetTalkingModule(0x0800, 3));
    EXPECT_TRUE(qv.SetTalkingModule(0, 3));
    EXPECT_FALSE(qv.SetTalkingModule(0x0100, -1));
    EXPECT_EQ(line.SentBytes().size(), sent);
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);
}

TEST_F(QVBus, AModuleOnTheBusIsAddressedAndLoggedOnTo) {
    const std::size_t sent = line.SentBytes().size();
    ASSERT_TRUE(qv.SetTalkingModule(0x0100, 3));
    EXPECT_EQ(qv.GetTalkingModule(), 0x0100);
    EXPECT_EQ(qv.GetModuleDFVN(), 0x0C);
    EXPECT_EQ(qv.GetMasterModule(), 0x0800);
    // The sent text has one character per byte, so a byte count taken earlier serves as the
    // position to search from. Without it the log-on's own bytes would be searched too.
    EXPECT_NE(line.SentText().find("M0100", sent), std::string::npos);
    // Back to the master, then on to another module through it.
    ASSERT_TRUE(qv.SetTalkingModule(0x0A00, 3));
    EXPECT_EQ(bus.addressed, 0x0A00);
    const std::string text = line.SentText();
    const std::size_t master = text.find('G', sent);
    ASSERT_NE(master, std::string::npos) << text;
    EXPECT_NE(text.find("M0A00", master), std::string::npos) << text;
}

// A block read ends when its data is in; the module's closing '*' is still on the line and
// arrives after the purge that opens the addressing script. The addressing waits it out and
// reaches the master at its first try.
TEST_F(QVBus, AddressingAfterABlockReadTakesNoLateEndOfBlockForAnEcho) {
    ASSERT_TRUE(qv.SetTalkingModule(0x0100, 3));
    // The 1 is a delay in milliseconds. A character already waiting would vanish in the script's
    // first purge and would not put the echo check to the test.
    line.Arrive("*", 1);
    const std::size_t sent = line.SentBytes().size();
    ASSERT_TRUE(qv.SetTalkingModule(0, 3));
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);
    EXPECT_EQ(bus.addressed, 0x0800);
    // One "go to master", and no fallback through the other-module command of a failed try.
    const std::string addressing = line.SentText().substr(sent);
    EXPECT_EQ(Occurrences(addressing, "G"), 1) << addressing;
    EXPECT_EQ(addressing.find('M'), std::string::npos) << addressing;
    EXPECT_EQ(line.Waiting(), 0u);
}

TEST_F(QVBus, AModuleOffTheBusFailsAndTheMasterAnswersAgain) {
    // The second argument is the number of tries, which is why "MA000" must appear twice on the
    // line. Afterwards the protocol has to be back on the master, or the next operation would talk
    // to nobody.
    EXPECT_FALSE(qv.SetTalkingModule(0xA000, 2));
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);
    EXPECT_EQ(bus.addressed, 0x0800);
    EXPECT_EQ(Occurrences(line.SentText(), "MA000"), 2);
    EXPECT_TRUE(qv.TestLoggedOn());
}

TEST_F(QVBus, TheBackgroundScanProbesRequestedModulesFirst) {
    KS_CommsContext context;
    QueueMessageTarget status;
    context.SetStatusWindow(status.Handle(), 0xC200);
    context.RestartModuleScan();
    // The contents of the list are copied and not the pointer, because the two lists must grow
    // apart: the scan ends with two connected modules and three in the system.
    qv.AddMasterModule(context.m_connectedModules.get());
    *context.m_systemModules = *context.m_connectedModules;
    context.AddModuleToScan(0x0A00);
    context.AddModuleToScan(0xA000);

    int steps = 0;
    // A call returns true while there is more to scan. The step limit turns a scan that never
    // finishes into a failure instead of a test that hangs.
    while (qv.DoBackgroundWork(&context)) {
        ASSERT_LT(++steps, 10);
        // Two modules were requested, and after the second call the flag must still be down. It
        // belongs to the step that finds no requested module left.
        if (steps == 2) {
            EXPECT_FALSE(context.m_programModulesScanned);
        }
    }
    EXPECT_TRUE(context.m_programModulesScanned);
    EXPECT_TRUE(context.m_scanFinished);

    std::vector<std::pair<std::string, WParam>> posted;
    // With a wait of 0 ms the loop ends as soon as the queue is empty. The message carries a
    // pointer to its text in lParam and the module number in wParam.
    while (const auto message = status.Take(0ms)) {
        posted.emplace_back(reinterpret_cast<const char*>(message->lParam), message->wParam);
    }
    std::vector<std::pair<std::string, WParam>> expected = {
        {KS_StatusText::kTryingProgramModule, 0x0A00},
        {KS_StatusText::kTryingProgramModule, 0xA000}};
    // The family follows in its own order, without the two modules that were already tried as
    // requested ones, so no module is probed twice.
    for (const std::uint16_t id : qv.OtherModules()) {
        if (id != 0x0A00 && id != 0xA000) {
            expected.emplace_back(KS_StatusText::kTryingFamilyModule, id);
        }
    }
    EXPECT_EQ(posted, expected);
    // The connected modules are the master and 0x0A00, the requested one that answered. 0x0100 was
    // only found through the family and enters the system list alone, and 0xA000 enters neither.
    EXPECT_EQ(context.ConnectedModulesSnapshot().size(), 2u);
    MOD_INFO info;
    EXPECT_TRUE(context.FindConnectedModule(0x0A00, info));
    EXPECT_EQ(info.versions[0], 3);
    EXPECT_FALSE(context.FindConnectedModule(0xA000, info));
    std::set<std::uint16_t> system;
    for (const auto& [id, module] : *context.m_systemModules) {
        system.insert(id);
    }
    EXPECT_EQ(system, (std::set<std::uint16_t>{0x0100, 0x0800, 0x0A00}));
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);
    // 2048 is 0x0800: the family pass meets the master, which is already in the list, and logs
    // that instead of adding it again.
    EXPECT_NE(logs.Comms().find("already in this list  '2048'"), std::string::npos);
}

TEST_F(QVFake, AnEmptyScanSetsBothFlags) {
    KS_CommsContext context;
    context.RestartModuleScan();
    // With nothing requested and no log-on, the family is empty too. The first call therefore
    // reports that no work is left and raises both flags itself, so a caller waiting for them is
    // not held up.
    EXPECT_FALSE(qv.DoBackgroundWork(&context));
    EXPECT_TRUE(context.m_programModulesScanned);
    EXPECT_TRUE(context.m_scanFinished);
    EXPECT_TRUE(line.SentBytes().empty());
}

// ---- block reads ----

struct ReadCase {
    const char* name;
    std::uint8_t flags;
    std::uint16_t length;
    const char* reply;
    bool ok;
    std::uint16_t stored;
    const char* logged;
};

TEST_F(QVFake, ReadBlockFramesChecksAndReportsTable) {
    // In the first row the length word 4 counts the data words: 2 + 4 * 2 + 2 = 12 bytes. The data
    // adds up to 0xE258, and 0x1DA8 brings it to 0x0000 in 16 bits. With 0x6F the length word 6
    // counts the whole frame and joins the sum: 0x0006 + 0xE258 + 0x1DA1 = 0xFFFF. The length
    // 0x8000 means 0x10000 bytes, which in 16 bits would shrink to 0 and seem to fit.
    const ReadCase cases[] = {
        {"length word outside the sum", 0x03, 12, "0004 1234 5678 9ABC DEF0 1DA8*", true, 12,
         "Read Successful"},
        {"one flipped digit", 0x03, 12, "0004 1234 5678 9ABC DEF0 1DA9*", false, 12,
         "Invalid Checksum"},
        {"all words sum to 0xFFFF", 0x6F, 12, "0006 1234 5678 9ABC DEF0 1DA1*", true, 12,
         "Read Successful"},
        {"plain data", 0x00, 4, "12 34\r\n56 78*", true, 4, "Read Successful"},
        // The words sum to 0, but the fifth byte lies outside every word.
        {"an odd count under the sum", 0x02, 5, "1234 EDCC 77*", false, 5, "Invalid Checksum"},
        {"short data", 0x00, 10, "12 34 56 78 9A BC*", false, 6, nullptr},
        {"length word 0x8000", 0x01, 12, "8000 1234 5678 9ABC DEF0 1DA8*", false, 2,
         "Data exceeds expected length"},
        {"total one byte over", 0x03, 11, "0004 1234 5678 9ABC DEF0 1DA8*", false, 2,
         "Data exceeds expected length"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        line = ScriptedTransport();
        Expect("Z", "");
        Expect("U05", std::string("+") + c.reply);
        std::uint8_t buffer[16] = {};
        // No row expects 0xEEEE, so a read that never writes its count shows up.
        std::uint16_t stored = 0xEEEE;
        // The log grows over all rows. Only the part added after this point belongs to the current
        // one.
        const std::string before = logs.Comms();
        EXPECT_EQ(qv.ReadBlock(kBlockRead, 5, 0, buffer, c.length, c.flags, &stored), c.ok);
        EXPECT_EQ(stored, c.stored);
        const std::string logged = logs.Comms().substr(before.size());
        if (c.logged != nullptr) {
            EXPECT_NE(logged.find(std::string("QV::ReadBlock '") + c.logged + "'"),
                      std::string::npos)
                << logged;
        }
        const std::vector<std::int64_t> deltas = Progress();
        EXPECT_EQ(Sum(deltas), c.ok ? c.length : 0);
        EXPECT_EQ(qv.OutstandingEcho(), 0u);
        // A std::string must not be built from a null pointer, hence the empty text for rows
        // without a log entry.
        if (std::string(c.logged ? c.logged : "") == "Data exceeds expected length") {
            EXPECT_TRUE(deltas.empty());
            // Nothing past the length word was read.
            EXPECT_GE(line.Waiting(), 20u);
        }
    }
}

TEST_F(QVFake, ReadBlockStoresTheDataBytes) {
    Expect("Z", "");
    Expect("U05", "+0004 1234 5678 9ABC DEF0 1DA8*");
    std::uint8_t buffer[12] = {};
    std::uint16_t stored = 0;
    ASSERT_TRUE(qv.ReadBlock(kBlockRead, 5, 0, buffer, sizeof(buffer), 0x03, &stored));
    // The buffer receives the frame as sent, with the length word 0x0004 in front and the checksum
    // 0x1DA8 behind the eight data bytes.
    const std::uint8_t expected[12] = {0x00, 0x04, 0x12, 0x34, 0x56, 0x78,
                                       0x9A, 0xBC, 0xDE, 0xF0, 0x1D, 0xA8};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof(expected)), 0);
    EXPECT_EQ(line.SentText(), "ZU05");
}

TEST_F(QVFake, AFailedReadTakesBackExactlyWhatItPosted) {
    // Four bytes are posted when they arrive; the short read takes back those four, not six.
    Expect("Z", "");
    Expect("U05", "+12 34 56 78 9A BC*");
    std::uint8_t buffer[10] = {};
    EXPECT_FALSE(qv.ReadBlock(kBlockRead, 5, 0, buffer, 10, 0x00, nullptr));
    EXPECT_EQ(Progress(), (std::vector<std::int64_t>{4, -4}));
}

TEST_F(QVFake, ProgressOverSeveralReadsIsTheSumOfTheGoodOnes) {
    struct Read {
        std::uint8_t flags;
        std::uint16_t length;
        const char* reply;
    };
    // A framed read whose length word leaves room (posted up front), a failed checksum, a
    // plain read.
    const Read reads[] = {{0x03, 16, "0004 1234 5678 9ABC DEF0 1DA8*"},
                          {0x03, 16, "0004 1234 5678 9ABC DEF0 1DA9*"},
                          {0x00, 8, "01 02 03 04 05 06 07 08*"}};
    std::int64_t good = 0;
    for (const Read& read : reads) {
        Expect("Z", "");
        Expect("U05", std::string("+") + read.reply);
        std::uint8_t buffer[16] = {};
        if (qv.ReadBlock(kBlockRead, 5, 0, buffer, read.length, read.flags, nullptr)) {
            good += read.length;
        }
    }
    // Both good reads count with the length asked for: 16 for the frame, although it holds only 12
    // bytes, and 8 for the plain one. The failed checksum adds nothing, because what was posted up
    // front is taken back.
    EXPECT_EQ(good, 24);
    EXPECT_EQ(Sum(Progress()), good);
}

TEST_F(QVFake, LogonStringIsReadWithoutTheLine) {
    line.SetResponder([](std::uint8_t byte) -> std::optional<std::string> {
        if (byte == 'L' || byte == 'I') {
            return std::string(1, static_cast<char>(byte)) + "\r\nID=0800 DFVN=0E\r\n";
        }
        return std::nullopt;
    });
    ASSERT_TRUE(qv.Logon());
    const std::size_t sent = line.SentBytes().size();
    char buffer[32];
    std::memset(buffer, 'x', sizeof(buffer));
    std::uint16_t stored = 0;
    // The name takes the place of a script and is answered from the text kept at log-on. Of the 20
    // bytes asked for, the last is kept for the closing zero, so 19 are reported as stored
    // although the text has 15 characters; progress counts the full 20.
    EXPECT_TRUE(
        qv.ReadBlock("LogonString", 1, 0, reinterpret_cast<std::uint8_t*>(buffer), 20, 0, &stored));
    EXPECT_EQ(stored, 19);
    EXPECT_STREQ(buffer, "ID=0800 DFVN=0E");
    EXPECT_EQ(buffer[20], 'x');
    EXPECT_EQ(line.SentBytes().size(), sent);
    EXPECT_EQ(Progress(), (std::vector<std::int64_t>{20}));
}

TEST_F(QVFake, TidyUpAfterTheBlockRunsAndDecides) {
    for (const bool acknowledged : {true, false}) {
        SCOPED_TRACE(acknowledged);
        line = ScriptedTransport();
        Expect("Z", "");
        // The tidy-up asks for an acknowledgement the module gives or not.
        Expect("U05", acknowledged ? "+12 34*@" : "+12 34*");
        std::uint8_t buffer[2] = {};
        const std::string before = logs.Comms();
        // %B divides the script: what stands before it opens the transfer, and the rest runs once
        // the block is in. There %20W waits 20 ms and %1R@ skips to an "@". If none comes, the
        // read fails even though its two bytes arrived intact.
        EXPECT_EQ(qv.ReadBlock("%300TU%10W%02X%I%B%20W%1R@", 5, 0, buffer, 2, 0, nullptr),
                  acknowledged);
        EXPECT_NE(logs.Comms().find("QV::ReadBlock 'Executing tidy-up'", before.size()),
                  std::string::npos);
    }
}

TEST_F(QVFake, AbortStopsABlockReadAtItsStart) {
    AbortRequested = true;
    std::uint8_t buffer[4] = {};
    // Nothing is queued on the line, and not even the opening "Z" may go out: the request is
    // looked at before the link is touched.
    EXPECT_FALSE(qv.ReadBlock(kBlockRead, 5, 0, buffer, 4, 0, nullptr));
    EXPECT_TRUE(line.SentBytes().empty());
}

// ---- block writes ----

TEST_F(QVFake, WriteBlockSendsHexWordsWithTheModulesBlanks) {
    Expect("Z", "");
    Expect("@05", "+");
    // The data goes out as words of four digits. The module answers a word with a blank when more
    // are to follow and the last one with "@", so four bytes need one blank and one "@".
    Expect("1234", " ");
    Expect("5678", "@");
    const std::uint8_t data[] = {0x12, 0x34, 0x56, 0x78};
    ASSERT_TRUE(qv.WriteBlock(kBlockWrite, 5, 0, data, 4));
    EXPECT_EQ(line.SentText(), "Z@0512345678");
    EXPECT_EQ(Sum(Progress()), 4);
    EXPECT_EQ(qv.OutstandingEcho(), 0u);
}

TEST_F(QVFake, AMissingBlankCostsOneReceiveTimeOut) {
    Expect("Z", "");
    Expect("@05", "+");
    // All eight digits are echoed, but the blank due after the fourth never comes. The writer
    // waits for it, then carries on. The upper limit of two time-outs shows that it gives up only
    // once and does not fail the block.
    Expect("12345678", "@");
    const std::uint8_t data[] = {0x12, 0x34, 0x56, 0x78};
    const std::uint32_t start = clock.Clock().Now();
    ASSERT_TRUE(qv.WriteBlock(kBlockWrite, 5, 0, data, 4));
    const std::uint32_t took = clock.Clock().Now() - start;
    EXPECT_GE(took, qv.receiveTimeout);
    EXPECT_LT(took, 2 * qv.receiveTimeout);
}

TEST_F(QVFake, ARefusedBlockFailsAndTakesItsProgressBack) {
    Expect("Z", "");
    Expect("@05", "+");
    Expect("1234", " ");
    // A "-" in place of the "@" is the module's refusal. The words had been sent and counted by
    // then, so the progress must return to 0.
    Expect("5678", "-");
    const std::uint8_t data[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_FALSE(qv.WriteBlock(kBlockWrite, 5, 0, data, 4));
    EXPECT_EQ(Sum(Progress()), 0);
    // The link is reset after the failure.
    EXPECT_EQ(line.SentText().back(), 'Z');
}

TEST_F(QVFake, AnOddLengthIsRefusedBeforeAnythingIsSent) {
    const std::uint8_t data[] = {0x12, 0x34, 0x56};
    // Data travels in words of two bytes, so three bytes cannot be sent whole. The refusal comes
    // even before the opening "Z" and posts no progress.
    EXPECT_FALSE(qv.WriteBlock(kBlockWrite, 5, 0, data, 3));
    EXPECT_TRUE(line.SentBytes().empty());
    EXPECT_TRUE(Progress().empty());
}

// ---- busy module, drive state ----

class BusyModule {
public:
    // Hands out one queued answer per "." and stays silent once the queue is empty, while still
    // counting the polls. The responder keeps a pointer to the object, so it must stay where it
    // was built.
    explicit BusyModule(ScriptedTransport& line) {
        line.SetResponder([this](std::uint8_t byte) -> std::optional<std::string> {
            if (byte != '.') {
                return std::nullopt;
            }
            ++polls;
            if (answers.empty()) {
                return std::string();
            }
            std::string answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    std::deque<std::string> answers;
    int polls = 0;
};

TEST_F(QVFake, BusyThenReadyPassesAfterOnePause) {
    BusyModule module(line);
    // "!" means busy and "?" ready, each followed by two characters that have to be read too, or
    // they would be taken for the next reply. One busy answer costs one pause of at least 200 ms,
    // and the limit of 400 rules out a second.
    module.answers = {"!ab", "?cd"};
    const std::uint32_t start = clock.Clock().Now();
    EXPECT_TRUE(qv.COMprintf("%1M"));
    EXPECT_GE(clock.Clock().Now() - start, 200u);
    EXPECT_LT(clock.Clock().Now() - start, 400u);
    EXPECT_EQ(module.polls, 2);
    const std::string comms = logs.Comms();
    EXPECT_EQ(Occurrences(comms, "HandlePKE22Busy() Module is busy - "), 1);
    EXPECT_EQ(Occurrences(comms, "HandlePKE22Busy() Module is ready - "), 1);
    EXPECT_EQ(line.Waiting(), 0u);
}

TEST_F(QVFake, TheBusyLineIsWrittenOnce) {
    BusyModule module(line);
    module.answers = {"!ab", "!ab", "!ab", "?cd"};
    EXPECT_TRUE(qv.COMprintf("%1M"));
    EXPECT_EQ(Occurrences(logs.Comms(), "Module is busy"), 1);
}

TEST_F(QVFake, TwentyFiveInvalidAnswersFail) {
    BusyModule module(line);
    // Thirty answers are more than the 25 polls allowed, so the failure comes from the limit and
    // not from the line falling silent. The log gives the character in decimal: "Z" is 90.
    module.answers.assign(30, "Z");
    EXPECT_FALSE(qv.COMprintf("%1M"));
    EXPECT_EQ(module.polls, 25);
    EXPECT_NE(logs.Comms().find(
                  "HandlePKE22Busy() Module responded to '.' with an invalid character -  '90'"),
              std::string::npos);
}

TEST_F(QVFake, SilenceFailsAfterOneHundredMilliseconds) {
    BusyModule module(line);
    const std::uint32_t start = clock.Clock().Now();
    // No answers are queued, so the poll meets silence. The limits show that it waits about 100 ms
    // once and does not go through the 25 tries that wrong characters get.
    EXPECT_FALSE(qv.COMprintf("%1M"));
    const std::uint32_t took = clock.Clock().Now() - start;
    EXPECT_GE(took, 100u);
    EXPECT_LT(took, 150u);
    EXPECT_NE(logs.Comms().find("HandlePKE22Busy() Module did not respond to '.' - "),
              std::string::npos);
}

TEST_F(QVFake, DriveStateFromTheReply) {
    struct Case {
        const char* reply;
        KS_QVProtocol::DriveState state;
    };
    // Four characters make a reply. "ABCDE" is therefore an unknown state in spite of the missing
    // point, while "AB." falls short and counts as no reply.
    const Case cases[] = {
        {"SLEP.", KS_QVProtocol::eSLEP},       {"FLT.", KS_QVProtocol::eFLT},
        {"DRVE.", KS_QVProtocol::eDRVE},       {"SFWT.", KS_QVProtocol::eSFWT},
        {"PRDN.", KS_QVProtocol::ePRDN},       {"ABCD.", KS_QVProtocol::eOtherReply},
        {"ABCDE", KS_QVProtocol::eOtherReply}, {"AB.", KS_QVProtocol::eNoReply},
        {"", KS_QVProtocol::eNoReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        line = ScriptedTransport();
        // The answer to the "m" is the reply itself, with no echo in front of it.
        line.Answer(c.reply);
        EXPECT_EQ(qv.GetPKEDriveState(), c.state);
        EXPECT_EQ(line.SentText(), "m");
    }
}

// ---- program mode ----

TEST_F(QVFake, AFailedEnterLeavesProgramModeUnsetAndIsTriedAgain) {
    line.EchoByDefault(false);
    EXPECT_FALSE(qv.EnterProgramMode());
    // The mode must stay 0 after a failure. If it were set, the second call would take the module
    // to be in program mode already and send nothing.
    EXPECT_EQ(qv.programMode, 0);
    const std::size_t sent = line.SentBytes().size();
    EXPECT_GT(sent, 0u);
    EXPECT_FALSE(qv.EnterProgramMode());
    EXPECT_GT(line.SentBytes().size(), sent);
    // The leave after a failed enter still tries, once.
    const std::size_t beforeLeave = line.SentBytes().size();
    EXPECT_FALSE(qv.LeaveProgramMode());
    const std::string leave = line.SentText().substr(beforeLeave);
    // The third character of the leave script stands for one run of it, so counting it among the
    // bytes sent gives the number of tries.
    EXPECT_EQ(Occurrences(leave, std::string(1, qv.Scripts().LeaveWrite[2])), 1) << leave;
    // Nothing to leave any more.
    const std::size_t after = line.SentBytes().size();
    // The failed leave has cleared what the failed enter left behind, so a second one succeeds
    // without touching the line.
    EXPECT_TRUE(qv.LeaveProgramMode());
    EXPECT_EQ(line.SentBytes().size(), after);
}

// ---- the 19200-baud link ----

class QVSpeed : public QVFake {
protected:
    // These settings are what the change of speed asks for: the QV protocol and a rate below
    // 19200. The test further down shows that without either one nothing is sent.
    QVSpeed() {
        qv.protocolData.Protocol = eProtocolQV;
        qv.protocolData.BaudRate = 9600;
        qv.protocolData.TXSetTopBit = 0;
        qv.protocolData.RXClearTopBit = 0;
    }
};

TEST_F(QVSpeed, AModuleThatStopsAnsweringHasChangedToTheHighSpeed) {
    // With the echo off both probes meet silence, and two silent probes are the sign that the
    // module now listens at the other rate. The line is set to 19200, while the protocol data
    // keeps 9600, the rate to go back to.
    line.EchoByDefault(false);
    EXPECT_TRUE(qv.SwitchToHighSpeedComm());
    ASSERT_EQ(line.Configured().size(), 1u);
    EXPECT_EQ(line.Configured()[0].BaudRate, 19200u);
    EXPECT_EQ(qv.protocolData.BaudRate, 9600u);
    EXPECT_EQ(line.SentText(), "jj");
}

TEST_F(QVSpeed, AModuleThatAnswersStaysAtItsSpeed) {
    for (const char* answer : {"!ok", "?ok"}) {
        SCOPED_TRACE(answer);
        line = ScriptedTransport();
        line.EchoByDefault(false);
        // The first "j" is answered with "!" and the second with "?". For the "?" case the first
        // probe gets an empty answer, so it is the second alone that finds the module still at its
        // old speed.
        if (answer[0] == '?') {
            line.Answer("");
        }
        line.Answer(answer);
        EXPECT_FALSE(qv.SwitchToHighSpeedComm());
        EXPECT_TRUE(line.Configured().empty());
    }
}

// A request to stop (a transfer suspending the thread) must not cut the probe short: the
// silence of an unfinished exchange would pass for the module's change of speed.
TEST_F(QVSpeed, ARequestToStopDoesNotPassForAChangeOfSpeed) {
    AbortFlagsReset flags;
    line.EchoByDefault(false);
    // The first probe stays unanswered and the second gets its "?" with two characters. Both must
    // run to their end, as "jj" shows, to learn that the speed has not changed.
    line.Answer("");
    line.Answer("?ok");
    SetAbortRequest(true);
    EXPECT_FALSE(qv.SwitchToHighSpeedComm());
    EXPECT_TRUE(line.Configured().empty());
    EXPECT_EQ(line.SentText(), "jj");
    EXPECT_TRUE(AbortRequested) << "the request stands for the operation it was meant for";
}

TEST_F(QVSpeed, AlreadyFastOrAnotherFamilySendsNothing) {
    qv.protocolData.BaudRate = 19200;
    EXPECT_FALSE(qv.SwitchToHighSpeedComm());
    qv.ResetHighSpeedComm();
    qv.protocolData.BaudRate = 9600;
    qv.protocolData.Protocol = eProtocolTQ;
    EXPECT_FALSE(qv.SwitchToHighSpeedComm());
    qv.ResetHighSpeedComm();
    EXPECT_TRUE(line.SentBytes().empty());
    EXPECT_TRUE(line.Configured().empty());
}

TEST_F(QVSpeed, ResetSendsLineFeedReturnAndQQQEightyMillisecondsApart) {
    line.EchoByDefault(false);
    qv.ResetHighSpeedComm();
    // The line is set to 19200 before the bytes go out, since the module to be brought back is
    // listening at that rate.
    ASSERT_EQ(line.Configured().size(), 1u);
    EXPECT_EQ(line.Configured()[0].BaudRate, 19200u);
    EXPECT_EQ(line.SentText(), "\n\rQQQ");
    const auto& sent = line.SentBytes();
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].tick - sent[i - 1].tick, 80u) << i;
    }
    // The sequence is sent with a character delay and without echo checks. Both must be put back,
    // or later scripts would run slowly and accept wrong echoes.
    EXPECT_EQ(qv.CharacterDelay(), 0u);
    EXPECT_TRUE(qv.EchoChecking());
}

} // namespace
