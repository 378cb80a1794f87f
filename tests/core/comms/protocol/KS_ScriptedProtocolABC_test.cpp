/*
 * Runs the script interpreter, COMprintf, and the reply reader, COMscanf, against a scripted line
 * on a manual clock, so that results, bytes sent and times can be checked exactly. A test first
 * sets up what the line will answer, then runs a script; the protocol sends its characters, queues
 * the echoes it expects and compares them with what arrives. The larger tables give each case its
 * own transport and protocol, so that nothing carries over between rows. Tests about settings that
 * last from one script to the next, such as the echo window or the time-out, use one protocol
 * throughout.
 */
#include "comms/protocol/KS_ScriptedProtocolABC.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "support/CommsLogCapture.h"
#include "support/ManualClockScope.h"
#include "support/ScriptedTransport.h"

#include "support/AbortFlagsReset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A scripted protocol whose macros answer as the test says.
class TestProtocol : public KS_ScriptedProtocolABC {
public:
    // Answers true unless a test replaces it, so a script with a macro passes by default.
    std::function<bool(std::uint32_t)> macro = [](std::uint32_t) { return true; };
    std::vector<std::uint32_t> macrosRun;

private:
    // The number is noted before the answer is asked for, so a macro that fails is listed as well.
    bool ExecuteCOMprintfMacro(std::uint32_t number) override {
        macrosRun.push_back(number);
        return macro(number);
    }
};

// The transport is declared ahead of the protocol that is given its address, and so it is
// destroyed after it.
class ScriptTest : public testing::Test {
protected:
    ScriptTest() { protocol.SetCommsInterface(&line); }

    ManualClockScope clock;
    ScriptedTransport line;
    TestProtocol protocol;
};

// One worked script: how the line answers, what the script sends and leaves behind.
struct ScriptCase {
    const char* name;
    const char* script;
    // When empty, the fresh transport keeps its default and echoes what is sent.
    std::function<void(ScriptedTransport&)> lineSetUp;
    // Needed for scripts that take arguments. When it is set, it passes its own copy of the script
    // and the script field above is not run, so the two have to be kept alike.
    std::function<bool(TestProtocol&)> run;
    bool result;
    std::string sent;
    int purges;
    std::size_t echoLeft;
};

TEST_F(ScriptTest, WorkedScripts) {
    const auto silent = [](ScriptedTransport& t) { t.EchoByDefault(false); };
    // %E!j sends j and expects "!" as its echo, and %2I takes two characters of whatever value.
    // %0R@ wants "@" as the very next character, so "zz@" fails, while %1R@ skips to it. Numbers
    // keep their low digits: %4X of 0x12345678 sends "5678", and %0C of 0x141 sends its low byte
    // 0x41, "A". On a silent line %02X of 0x3C stops after the "3", because the "C" has to wait
    // for that echo.
    const ScriptCase cases[] = {
        {"purge and send unechoed", "%P%Nm", silent, nullptr, true, "m", 1, 0},
        {"wait then purge", "%20W%P", silent, nullptr, true, "", 1, 0},
        {"two of any at the end", "%2I", [](ScriptedTransport& t) { t.Arrive("ab"); }, nullptr,
         true, "", 0, 0},
        {"two of any that never come", "%2I", silent, nullptr, false, "", 0, 0},
        {"echo e for c, then two of any", "%P%E!j%2I",
         [](ScriptedTransport& t) { t.Answer("!xy"); }, nullptr, true, "j", 1, 0},
        {"the wrong answer to c", "%P%E!j%2I", [](ScriptedTransport& t) { t.Answer("?xy"); },
         nullptr, false, "j", 1, 0},
        {"wait, purge, echo ? for j", "%10W%P%E?j%2I",
         [](ScriptedTransport& t) { t.Answer("?12"); }, nullptr, true, "j", 1, 0},
        {"hex of a byte, echoed", "%02X", nullptr,
         [](TestProtocol& p) { return p.COMprintf("%02X", 0x3C); }, true, "3C", 0, 0},
        {"hex without echo", "%02X", silent,
         [](TestProtocol& p) { return p.COMprintf("%02X", 0x3C); }, false, "3", 0, 0},
        {"four digits take the low word", "%4X", nullptr,
         [](TestProtocol& p) { return p.COMprintf("%4X", 0x12345678); }, true, "5678", 0, 0},
        {"no count: two digits", "%0X", nullptr,
         [](TestProtocol& p) { return p.COMprintf("%0X", 0x1FF); }, true, "FF", 0, 0},
        {"eight digits", "%8X", nullptr, [](TestProtocol& p) { return p.COMprintf("%8X", 0xBEEF); },
         true, "0000BEEF", 0, 0},
        {"%0R@ wants @ as the next echo", "%0R@", [](ScriptedTransport& t) { t.Arrive("zz@"); },
         nullptr, false, "", 0, 0},
        {"%1R@ skips to the @", "%1R@", [](ScriptedTransport& t) { t.Arrive("zz@"); }, nullptr,
         true, "", 0, 0},
        {"%1R@ without @", "%1R@", [](ScriptedTransport& t) { t.Arrive("zz"); }, nullptr, false, "",
         0, 0},
        {"a leading C sends 0x01", "%C", nullptr, nullptr, true, "\x01", 0, 0},
        {"C with count 0 takes an argument", "%0C", nullptr,
         [](TestProtocol& p) { return p.COMprintf("%0C", 0x141); }, true, "A", 0, 0},
        {"C with count 0 and no argument", "%0C", nullptr, nullptr, false, "", 0, 0},
        {"C of a zero expects no echo", "%0C", silent,
         [](TestProtocol& p) { return p.COMprintf("%0C", 0); }, true, std::string(1, '\0'), 0, 0},
        {"%% is sent echoed", "a%%b", nullptr, nullptr, true, "a%b", 0, 0},
        {"a text argument, echoed", "%S.", nullptr,
         [](TestProtocol& p) { return p.COMprintf("%S.", "AB"); }, true, "AB.", 0, 0},
        {"a text where a number is given", "%S", nullptr,
         [](TestProtocol& p) { return p.COMprintf("%S", 7); }, false, "", 0, 0},
        {"a number where a text is given", "%2X", nullptr,
         [](TestProtocol& p) { return p.COMprintf("%2X", "AB"); }, false, "", 0, 0},
        {"0xFF in a script matches any byte", "\xFF", [](ScriptedTransport& t) { t.Answer("Z"); },
         nullptr, true, "\xFF", 0, 0},
        {"B ends the script", "Q%BQQ", nullptr, nullptr, true, "Q", 0, 0},
        {"B fails on missing echo", "%K0Q%K1%0R@%BQ", silent, nullptr, false, "Q", 0, 0},
        {"E with a wrong echo", "%E!j", [](ScriptedTransport& t) { t.Answer("?"); }, nullptr, false,
         "j", 0, 0},
        {"an empty script", "", nullptr, nullptr, true, "", 0, 0},
        {"a wrong echo", "AB", [](ScriptedTransport& t) { t.Answer("X"); }, nullptr, false, "A", 0,
         0},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Echoes, purges and settings left by one row would change the counts of the next, so each
        // row gets a new line and protocol.
        ScriptedTransport fresh;
        TestProtocol run;
        run.SetCommsInterface(&fresh);
        if (c.lineSetUp) {
            c.lineSetUp(fresh);
        }
        const bool result = c.run ? c.run(run) : run.COMprintf(c.script);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fresh.SentText(), c.sent);
        EXPECT_EQ(fresh.Purges(), c.purges);
        EXPECT_EQ(run.OutstandingEcho(), c.echoLeft);
    }
}

TEST_F(ScriptTest, LineFeedCarriageReturnAndUncheckedCharactersEightyMillisecondsApart) {
    line.EchoByDefault(false);
    // %K0 turns the echo checks off and %80D sets the delay between characters. The arguments 10
    // and 13 are the line feed and carriage return, and %P purges what came in meanwhile. %D and
    // %K1 then restore no delay and checked echoes.
    ASSERT_TRUE(protocol.COMprintf("%K0%80D%c%cQQQ%P%D%K1", 10, 13));
    ASSERT_EQ(line.SentText(), "\n\rQQQ");
    const auto& sent = line.SentBytes();
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].tick - sent[i - 1].tick, 80u) << "byte " << i;
    }
    EXPECT_EQ(line.Purges(), 1);
    EXPECT_TRUE(protocol.EchoChecking());
    EXPECT_EQ(protocol.CharacterDelay(), 0u);
}

// A script starts with the count 1, and a directive leaves 0 behind. The same letter without a
// number thus means different things: a leading %T sets 1 ms, but in "%5T%T" the second one sees 0
// and falls back to 300.
TEST_F(ScriptTest, TheCountStartsAtOneAndLaterDirectivesSeeZero) {
    ASSERT_TRUE(protocol.COMprintf("%T"));
    EXPECT_EQ(protocol.receiveTimeout, 1u) << "a leading T sees the count 1";
    ASSERT_TRUE(protocol.COMprintf("%5T"));
    EXPECT_EQ(protocol.receiveTimeout, 5u);
    ASSERT_TRUE(protocol.COMprintf("%5T%T"));
    EXPECT_EQ(protocol.receiveTimeout, 300u) << "a later T without count restores 300";
    ASSERT_TRUE(protocol.COMprintf("%3Q"));
    EXPECT_EQ(protocol.EchoWindow(), 3u);
    ASSERT_TRUE(protocol.COMprintf("%3Q%Q"));
    EXPECT_EQ(protocol.EchoWindow(), 1u);
    const std::uint32_t before = GetTickCount();
    ASSERT_TRUE(protocol.COMprintf("%W"));
    EXPECT_EQ(GetTickCount() - before, 1u);
    ASSERT_TRUE(protocol.COMprintf("%2W%W"));
    // One millisecond for the leading %W, then 2 for %2W and 5 for the %W that sees the count 0: 8
    // in all since the first reading.
    EXPECT_EQ(GetTickCount() - before, 1u + 2u + 5u) << "W without count waits 5 ms";
}

TEST_F(ScriptTest, LenientSeparatorsSkipBlanksAndLineEndsOnlyWhenSwitchedOn) {
    line.EchoByDefault(false);
    line.Arrive(" \r\n5");
    // %A1 lets the blank, carriage return and line feed be passed over until the "5" arrives. With
    // %A0 below, the blank is compared with the "5" and the script fails, leaving no echo queued.
    EXPECT_TRUE(protocol.COMprintf("%A1%0R5"));
    EXPECT_TRUE(protocol.LenientSeparators());

    ScriptedTransport strict;
    strict.EchoByDefault(false);
    TestProtocol other;
    other.SetCommsInterface(&strict);
    strict.Arrive(" \r\n5");
    EXPECT_FALSE(other.COMprintf("%A0%0R5"));
    EXPECT_EQ(other.OutstandingEcho(), 0u);
}

TEST_F(ScriptTest, ALenientSeparatorIsStillMatchedWhenItIsTheExpectedEcho) {
    // The expected echo is compared before separators are skipped. Otherwise the blank would be
    // dropped and the script would wait for one that never comes.
    line.Answer(" ");
    EXPECT_TRUE(protocol.COMprintf("%A1 "));
}

TEST_F(ScriptTest, EchoLeftOutstandingIsCheckedByTheNextScript) {
    line.EchoByDefault(false);
    // Without the wait at the end, a script may finish while echo is still due. It then stays
    // queued for the next script or for the wait that switches this back on.
    protocol.DisableCOMprintfWaitForEcho();
    ASSERT_TRUE(protocol.COMprintf("%2Q%0R@")) << "with the window not full the echo may wait";
    EXPECT_EQ(protocol.OutstandingEcho(), 1u);
    line.Arrive("@", 10);
    EXPECT_TRUE(protocol.EnableCOMprintfWaitForEchoAndWait());
    EXPECT_EQ(protocol.OutstandingEcho(), 0u);

    protocol.DisableCOMprintfWaitForEcho();
    // This script sets no window and relies on the two places that %2Q gave above. With a window
    // of 1 the missing "@" would fail it at once.
    ASSERT_TRUE(protocol.COMprintf("%0R@"));
    EXPECT_FALSE(protocol.EnableCOMprintfWaitForEchoAndWait()) << "no @ ever comes";
    EXPECT_EQ(protocol.OutstandingEcho(), 0u) << "a failed wait empties the queue";
    line.Arrive("#");
    ASSERT_TRUE(protocol.COMprintf("%0R#"));
    EXPECT_TRUE(protocol.COMprintf("")) << "an empty script only checks and waits";
}

TEST_F(ScriptTest, TheEchoWindowLetsEchoLagBehind) {
    line.EchoByDefault(false);
    // Three characters in flight are tolerated; the echo of all three comes late.
    line.Answer("");
    line.Answer("");
    line.Answer("ABC", 50);
    // A window of 4 is not filled by three characters, so all of them go out before an echo has
    // come. The wait at the end then finds the three echoes that arrive 50 ms later.
    EXPECT_TRUE(protocol.COMprintf("%4QABC"));
    EXPECT_EQ(line.SentText(), "ABC");

    ScriptedTransport lagging;
    lagging.EchoByDefault(false);
    // The "A" gets no echo, and with one place in the window that ends the script. "B" is never
    // sent, so the late "AB" is never given out.
    lagging.Answer("");
    lagging.Answer("AB", 50);
    TestProtocol narrow;
    narrow.SetCommsInterface(&lagging);
    EXPECT_FALSE(narrow.COMprintf("ABC")) << "with window 1 a missing echo fails at once";
    EXPECT_EQ(lagging.SentText(), "A");
}

TEST_F(ScriptTest, WaitForWindowWaitsForEverythingOnceTheWindowIsFull) {
    line.EchoByDefault(false);
    line.Arrive("xyz", 40);
    // %Z1 makes a full window wait for everything in it. %3Q gives it three places and %3I fills
    // them, so the script waits for "xyz" at 40 ms. %Z0 and %Q put both settings back.
    EXPECT_TRUE(protocol.COMprintf("%Z1%3Q%3I%Z0%Q"));
    EXPECT_FALSE(protocol.WaitForWindow());
    EXPECT_EQ(protocol.OutstandingEcho(), 0u);
}

TEST_F(ScriptTest, MacrosMarkersAndReplies) {
    CommsLogCapture logs;
    protocol.macro = [](std::uint32_t number) { return number != 2; };
    // The second %M has no number and is not the first directive, so it runs macro 0.
    EXPECT_TRUE(protocol.COMprintf("%1M%M"));
    EXPECT_FALSE(protocol.COMprintf("%2M"));
    EXPECT_EQ(protocol.macrosRun, (std::vector<std::uint32_t>{1, 0, 2}));

    // Sets the clock to tick 52000, because the log lines begin with the tick. It must not have
    // passed that value before.
    clock.Clock().Advance(52000 - GetTickCount());
    ASSERT_TRUE(protocol.COMprintf("%7H"));
    EXPECT_NE(logs.Comms().find("52000 COMprintf '%7H'\n52000 Marker  '7'\n"), std::string::npos)
        << logs.Comms();

    line.Answer("L\r\nID=0800 DFVN=0E\r\n");
    char reply[40];
    std::memset(reply, '#', sizeof(reply));
    // The "L" is taken as the echo, and the line end ahead of the text is skipped. The reply is
    // read up to the line feed, which is kept together with the carriage return before it.
    ASSERT_TRUE(protocol.COMprintf("L%G", ScriptBuffer(reply), "\n"));
    EXPECT_STREQ(reply, "ID=0800 DFVN=0E\r\n");

    line.Answer("L");
    EXPECT_FALSE(protocol.COMprintf("L%G", ScriptBuffer(reply), "\n")) << "no reply at all";
    // Arguments carry their kind. With the two swapped the script fails and logs it, instead of
    // writing into the terminator.
    EXPECT_FALSE(protocol.COMprintf("%G", "\n", ScriptBuffer(reply))) << "arguments swapped";
    EXPECT_NE(logs.Comms().find("COMprintf argument of another kind '%G'"), std::string::npos);
}

TEST_F(ScriptTest, MalformedScriptsEndCleanly) {
    CommsLogCapture logs;
    // Scripts that break off in the middle of a directive, an unknown letter, too many digits and
    // a count that does not fit 32 bits. Each must fail and leave no echo queued, which would
    // spoil the script after it.
    const char* const malformed[] = {"%",  "AB%", "%5", "%A",   "%E!",           "%E", "%K",
                                     "%Z", "%1R", "%Y", "%20X", "%99999999999T", "%N", "%0R"};
    for (const char* script : malformed) {
        ScriptedTransport fresh;
        TestProtocol run;
        run.SetCommsInterface(&fresh);
        EXPECT_FALSE(run.COMprintf(script, 1)) << script;
        EXPECT_EQ(run.OutstandingEcho(), 0u) << script;
    }
    EXPECT_NE(logs.Comms().find("COMprintf malformed script, too many hexadecimal digits '%20X'"),
              std::string::npos);
    ScriptedTransport fresh;
    TestProtocol run;
    run.SetCommsInterface(&fresh);
    // Numbers wider than the value are filled with zeros on the left: 11 zeros and the 8 digits
    // make 19.
    EXPECT_TRUE(run.COMprintf("%19X", 0xABCDEF12)) << "19 digits are the most";
    EXPECT_EQ(fresh.SentText(), "00000000000ABCDEF12");
}

TEST_F(ScriptTest, WithoutATransportNothingRuns) {
    // A protocol that was never given a transport must fail the script and read 0 characters, even
    // with a null buffer.
    TestProtocol bare;
    EXPECT_FALSE(bare.COMprintf("A"));
    EXPECT_EQ(bare.COMscanf(nullptr, 4, "\n", false), 0);
}

TEST_F(ScriptTest, TopBitsFollowTheTransportSwitches) {
    line.TXSetTopBit = 1;
    line.RXClearTopBit = 1;
    // "A" is 0x41 and goes out as 0xC1 with its top bit set. The echo 0xC1 loses that bit again on
    // the way in, and so matches the "A".
    line.Answer("\xC1");
    EXPECT_TRUE(protocol.COMprintf("A"));
    EXPECT_EQ(line.SentBytes().at(0).byte, 0xC1);
}

TEST_F(ScriptTest, ResetPutsEverySwitchBack) {
    line.EchoByDefault(false);
    protocol.DisableCOMprintfWaitForEcho();
    // Moves each switch away from its start value, so a reset that forgets one is noticed. The
    // wait at the end was turned off by the call above.
    ASSERT_TRUE(protocol.COMprintf("%A1%K0%Z1%4Q%9D"));
    protocol.ClearProtocol();
    EXPECT_EQ(protocol.transport, nullptr);
    EXPECT_FALSE(protocol.LenientSeparators());
    EXPECT_TRUE(protocol.EchoChecking());
    EXPECT_FALSE(protocol.WaitForWindow());
    EXPECT_TRUE(protocol.WaitAtEnd());
    EXPECT_EQ(protocol.EchoWindow(), 1u);
    EXPECT_EQ(protocol.CharacterDelay(), 0u);
}

struct ScanCase {
    const char* name;
    std::string reply;
    std::uint16_t size;
    // Matched as a whole, not as a set of characters: with "OK" the read goes on past the "O" and
    // ends after the "K".
    const char* terminator;
    bool firstMustBeSeparator;
    int result;
    std::string stored;
};

TEST_F(ScriptTest, ReadingReplies) {
    // The count includes the terminator but neither the separators ahead of the reply nor a
    // closing star: 15 characters and the line feed make 16. In "xx12OK34" the x's are skipped
    // like blanks and the "34" is left unread. If the first character must be a separator, "AB" is
    // refused with 0.
    const ScanCase cases[] = {
        {"line ends skipped, terminator kept", "\r\nID=0800 DFVN=0E\n", 40, "\n", false, 16,
         "ID=0800 DFVN=0E\n"},
        {"a star stops, unstored", "AB*CD", 40, "\n", false, 2, "AB"},
        {"the first must be a separator", "AB", 40, "\n", true, 0, ""},
        {"the first is a separator", "\rAB", 40, "\n", true, 2, "AB"},
        {"a time-out ends it", "ABC", 40, "\n", false, 3, "ABC"},
        {"a terminator of several", "xx12OK34", 40, "OK", false, 4, "12OK"},
        {"no terminator", "ABC", 40, nullptr, false, 3, "ABC"},
        {"separators inside are kept", " A B\n", 40, "\n", false, 4, "A B\n"},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTransport fresh;
        TestProtocol run;
        run.SetCommsInterface(&fresh);
        fresh.Arrive(c.reply);
        char buffer[41];
        // Filled with "#" so that three things can be told apart: the text, the zeros up to the
        // size, and the bytes beyond it that must stay untouched. The buffer is one longer than
        // the largest size for that reason.
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(run.COMscanf(buffer, c.size, c.terminator, c.firstMustBeSeparator), c.result);
        EXPECT_EQ(std::string(buffer, c.stored.size()), c.stored);
        EXPECT_EQ(buffer[c.stored.size()], '\0') << "the rest is zeroed";
        EXPECT_EQ(buffer[c.size - 1], '\0');
        EXPECT_EQ(buffer[c.size], '#') << "nothing beyond size is written";
    }
}

// Separators ahead of a reply are skipped, but they do not hold the read open: the first
// character to store must come within the receive time-out, however many separators came
// before it. Where separators keep coming, the read itself ends at the time-out and logs it as
// the line logs a receive time-out; where they pause, the line's own time-out ends it. The echo
// checks of a script with lenient separators (%A1) are held to the same bound: each echo within
// the time-out of the one before.
struct BoundedScanCase {
    const char* name;
    std::function<void(ScriptedTransport&)> lineSetUp;
    std::uint16_t size;
    int result;           // COMscanf's count, or COMprintf's outcome as 1 or 0
    std::uint32_t mostMs; // the longest the read may take
    // Also the sign for the log: the RXNOCHAR line must appear when this is true and must be
    // absent when it is false.
    bool endedAmidSeparators;
    const char* script = nullptr; // run with COMprintf in place of COMscanf, unechoed
};

TEST_F(ScriptTest, SeparatorsCountAgainstTheReceiveTimeOut) {
    // Sends a line end every 10 ms and then the reply. For 290 the last pair comes at 280 and the
    // reply is in time; for 310 the reply is 10 ms too late. The inner function copies both
    // values, because it is used after the outer one has returned.
    const auto separatorsThen = [](std::uint32_t replyAtMs, const char* reply = "OK\n") {
        return [replyAtMs, reply](ScriptedTransport& t) {
            for (std::uint32_t at = 0; at < replyAtMs; at += 10) {
                t.Arrive("\r\n", at);
            }
            t.Arrive(reply, replyAtMs);
        };
    };
    const auto separatorsOnly = [](ScriptedTransport& t) { t.Stream("\r\n", 1, 5000); };
    const BoundedScanCase cases[] = {
        {"a line of nothing but separators", [](ScriptedTransport& t) { t.Stream("\r\n"); }, 127, 0,
         300, true},
        {"blanks and x as well", [](ScriptedTransport& t) { t.Stream(" x\r"); }, 2, 0, 300, true},
        {"separators, then the reply in time", separatorsThen(290), 40, 3, 290, false},
        {"separators, then the reply too late", separatorsThen(310), 40, 0, 300, false},
        // Every character stored restarts the time-out, as it always did: a slow reply is
        // read whole, and no read outlasts the time-out for each character it may store.
        {"one character every 299 ms",
         [](ScriptedTransport& t) {
             // Each "A" comes 1 ms before the time-out that the one before it restarted. Four of
             // them fill the size at 1196 ms, and the fifth is not waited for.
             for (std::uint32_t i = 1; i <= 5; ++i) {
                 t.Arrive("A", 299 * i);
             }
         },
         4, 4, 4 * 299, false},
        {"an echo awaited amid nothing but separators", separatorsOnly, 0, 0, 300, true, "%A1Z"},
        // Echo the window lets lag behind is looked for amid separators no longer than it
        // would be waited for: the look after each of the two characters, the one at the end of
        // the script and the wait for all of it.
        {"echo lagging in a window, then waited for at the end", separatorsOnly, 0, 0, 4 * 300,
         true, "%A1%4QZY"},
        {"separators, then the echo in time", separatorsThen(290, "Z"), 0, 1, 290, false, "%A1Z"},
        {"separators, then the echo too late", separatorsThen(310, "Z"), 0, 0, 300, false, "%A1Z"},
        {"one echo every 299 ms, separators between",
         [](ScriptedTransport& t) {
             // Separators come 100 and 200 ms after each echo and must not restart its time-out.
             // The next echo follows 299 ms after the last, so all four are just in time.
             for (std::uint32_t i = 1; i <= 4; ++i) {
                 t.Arrive("\r\n", 299 * (i - 1) + 100);
                 t.Arrive(" x", 299 * (i - 1) + 200);
                 t.Arrive(std::string(1, "ABCD"[i - 1]), 299 * i);
             }
         },
         0, 1, 4 * 299, false, "%A1%4QABCD"},
    };
    for (const BoundedScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommsLogCapture logs;
        ScriptedTransport fresh;
        TestProtocol run;
        run.SetCommsInterface(&fresh);
        fresh.EchoByDefault(false);
        c.lineSetUp(fresh);
        const std::uint32_t start = clock.Clock().Now();
        char buffer[128];
        // A script's success is turned into 1 or 0, so that both kinds of row can use the same
        // result field.
        EXPECT_EQ(c.script != nullptr ? (run.COMprintf(c.script) ? 1 : 0)
                                      : run.COMscanf(buffer, c.size, "\n", false),
                  c.result);
        EXPECT_LE(clock.Clock().Now() - start, c.mostMs);
        EXPECT_EQ(logs.Comms().find(" RX 'RXNOCHAR'\n") != std::string::npos, c.endedAmidSeparators)
            << logs.Comms();
    }
}

TEST_F(ScriptTest, AFullReplyBufferHasNoTerminatingZero) {
    line.Arrive("ABCDEF");
    char buffer[6] = {'#', '#', '#', '#', '#', '#'};
    // Four characters fill the size given, so there is no room for a closing zero and the caller
    // has to go by the count. The next read continues with the "E".
    EXPECT_EQ(protocol.COMscanf(buffer, 4, "\n", false), 4);
    EXPECT_EQ(std::string(buffer, 6), "ABCD##");
    EXPECT_EQ(line.Waiting(), 2u) << "nothing read beyond the size";
    EXPECT_EQ(protocol.COMscanf(nullptr, 8, "\n", false), 2) << "a null buffer reads and drops";
}

TEST_F(ScriptTest, AnAbortedReadStoresNothingAndAnswersZero) {
    AbortFlagsReset reset;
    line.Arrive("ABC");
    SetAbortRequest(true);
    char buffer[8];
    // The request is seen before a character is taken, so the three stay on the line. The same
    // read gets them all once the request is withdrawn.
    EXPECT_EQ(protocol.COMscanf(buffer, 7, "\n", false), 0);
    EXPECT_EQ(line.Waiting(), 3u);
    SetAbortRequest(false);
    EXPECT_EQ(protocol.COMscanf(buffer, 7, "\n", false), 3);
}

} // namespace
