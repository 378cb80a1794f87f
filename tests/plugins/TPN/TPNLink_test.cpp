// The programmer link on a scripted line and a manual clock: the handshake, the screen reader
// with its bounds on a babbling or stalling line, keys and polls.
#include "TPN/TPNLink.h"

#include "support/ManualClockScope.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Names the results in failure messages.
void PrintTo(TPNLink::ReadResult result, std::ostream* out) {
    *out << (result == TPNLink::ReadResult::kParsed      ? "parsed"
             : result == TPNLink::ReadResult::kUnchanged ? "unchanged"
                                                         : "gave up");
}

namespace {

// Each line's text after a read of the known first screen below.
const char kFirstScreen[] = "{0first}{1K1}{2K2}{3}{4K4}{5<L5}{6>L6}{7|L7}";

// Gives each test a fresh link on a transport that plays back only what the test scripts, so every
// byte read or sent can be accounted for.
class TPNLinkTest : public testing::Test {
protected:
    // With the echo on, the bytes the link sends would come back to it mixed with the scripted
    // answers.
    TPNLinkTest() { transport.EchoByDefault(false); }
    // Reads the known first screen, then forgets what was sent for it.
    void ReadFirstScreen() {
        // ReadScreen sends nothing for this, but the mark is still taken from the transport, so
        // that SentSinceFirstScreen holds whatever was sent earlier in the test.
        transport.Arrive(kFirstScreen);
        ASSERT_EQ(link.ReadScreen(0), TPNLink::ReadResult::kParsed);
        ASSERT_EQ(link.Line(5), "<L5");
        sentBefore = transport.SentText().size();
    }
    std::string SentSinceFirstScreen() const { return transport.SentText().substr(sentBefore); }
    std::uint32_t Now() { return clock.Clock().Now(); }

    // Members are built in this order: the clock comes first, and the transport before the link,
    // which is constructed on it.
    ManualClockScope clock;
    ScriptedTransport transport;
    TPNLink link{transport};
    std::size_t sentBefore = 0;
};

TEST_F(TPNLinkTest, HandshakeSkipsShortFirstLineThenAsksForTheScreen) {
    // The empty line and the three characters of "KVT" are passed over; the next line becomes the
    // identification, without its line feed.
    transport.Arrive("\r\nKVT\nKVT SIM TPN LINK 0800 V15\n{0x}");
    ASSERT_TRUE(link.Handshake());
    EXPECT_EQ(link.Identification(), "KVT SIM TPN LINK 0800 V15");
    ASSERT_EQ(transport.SentText(), "?~0");
    const auto& sent = transport.SentBytes();
    // Byte 1 is the '~' and byte 2 the '0', so this measures the pause inside the re-poll.
    EXPECT_GE(sent[2].tick - sent[1].tick, TPNLink::kRepollPauseMs);
    EXPECT_EQ(transport.Waiting(), 4u) << "the screen is left for the polls";
}

TEST_F(TPNLinkTest, HandshakeGivesUpOnASilentLine) {
    struct Case {
        const char* name;
        // The second row shows that a line cut off half-way is dropped: the identification stays
        // empty and the wait lasts just as long as on a silent line.
        std::string arriving;
    } cases[] = {{"silent", ""}, {"falls silent in the line", "KVT SIM T"}};
    for (const Case& row : cases) {
        ScriptedTransport line;
        line.EchoByDefault(false);
        line.Arrive(row.arriving);
        TPNLink silent(line);
        const std::uint32_t start = Now();
        EXPECT_FALSE(silent.Handshake()) << row.name;
        EXPECT_EQ(line.SentText(), "?") << row.name;
        // The clock is manual, so the time spent waiting can be compared exactly: three receive
        // time-outs, with the single '?' sent once and not repeated.
        EXPECT_EQ(Now() - start, 3 * TPNLink::kReceiveMs) << row.name;
        EXPECT_EQ(silent.Identification(), "") << row.name;
    }
}

TEST_F(TPNLinkTest, HandshakeGivesUpOnALineThatNeverEndsALine) {
    // The supply is finite but twenty times the bound, so a handshake that ignored the bound would
    // still return and then fail the count below.
    transport.Stream("x", 1, 20 * TPNLink::kMostReceived);
    EXPECT_FALSE(link.Handshake());
    EXPECT_LE(transport.StreamedCount(), TPNLink::kMostReceived + 1);
}

// One read of a screen after the first one: what arrives, what the system answers to a
// re-poll's '0', and what the lines and the line show afterwards.
struct ReadCase {
    const char* name;
    // Handed to ReadScreen as a character already received; 0 means there is none and the whole
    // screen comes from the line.
    char first;
    std::string arriving;
    std::optional<std::string> streamed;     // sent over and over once arrived is read
    std::optional<std::string> repollAnswer; // the answer to a re-poll's '0', ten times
    TPNLink::ReadResult result;
    std::vector<std::pair<int, std::string>> lines; // lines that must read so afterwards
    // Compared with all that the transport sent, which works because reading the first screen
    // sends nothing.
    std::string sent;
};

const std::string k199 = "{5" + std::string(197, 'a');
const std::string kBraceLast = "{5" + std::string(196, 'b') + "{";

const ReadCase kReads[] = {
    {"left and right marks then a pause",
     0,
     "{5<A}{6>B}",
     {},
     {},
     TPNLink::ReadResult::kParsed,
     {{5, "<A"}, {6, ">B"}, {7, "|L7"}, {1, "K1"}},
     ""},
    {"first character given", '{', "5NEW}", {}, {}, TPNLink::ReadResult::kParsed, {{5, "NEW"}}, ""},
    {"line number not a digit",
     0,
     "{xX}",
     {},
     {},
     TPNLink::ReadResult::kParsed,
     {{0, "X"}, {5, "<L5"}},
     ""},
    {"digit 8 is no line", 0, "{8Y}", {}, {}, TPNLink::ReadResult::kParsed, {{0, "Y"}}, ""},
    {"line feeds, returns and tildes skipped",
     0,
     "~{5\r\nA~B}\r\n~",
     {},
     {},
     TPNLink::ReadResult::kParsed,
     {{5, "AB"}},
     ""},
    {"fault mark at the end",
     0,
     "{5NEW}*",
     {},
     {},
     TPNLink::ReadResult::kUnchanged,
     {{5, "<L5"}, {0, "first"}},
     ""},
    {"199 characters parsed",
     0,
     k199 + "}",
     {},
     {},
     TPNLink::ReadResult::kParsed,
     {{5, std::string(197, 'a')}},
     ""},
    {"brace as the 199th character",
     0,
     kBraceLast + "7Z}",
     {},
     {},
     TPNLink::ReadResult::kParsed,
     {{5, std::string(196, 'b')}, {0, ""}, {7, "|L7"}},
     ""},
    {"four empty time-outs", 0, "", {}, {}, TPNLink::ReadResult::kUnchanged, {{5, "<L5"}}, ""},
    {"partial screen then the whole one",
     0,
     "{5PART",
     {},
     "{5WHOLE}",
     TPNLink::ReadResult::kParsed,
     {{5, "WHOLE"}},
     "~0"},
    {"endless tildes", 0, "", "~", {}, TPNLink::ReadResult::kGaveUp, {{5, "<L5"}}, ""},
    {"endless line feeds", 0, "{5A", "\r\n", {}, TPNLink::ReadResult::kGaveUp, {{5, "<L5"}}, ""},
    {"endless fragments",
     0,
     "{5FRAG",
     {},
     "{5FRAG",
     TPNLink::ReadResult::kGaveUp,
     {{5, "<L5"}},
     "~0~0~0"},
};

TEST_F(TPNLinkTest, ReadScreen) {
    for (const ReadCase& row : kReads) {
        SCOPED_TRACE(row.name);
        ScriptedTransport line;
        line.EchoByDefault(false);
        TPNLink reader(line);
        // The known screen goes in first, so that a row expecting "<L5" proves the line was left
        // alone and not merely empty.
        line.Arrive(kFirstScreen);
        ASSERT_EQ(reader.ReadScreen(0), TPNLink::ReadResult::kParsed);
        line.Arrive(row.arriving);
        // Both fall silent in the end, so that a reader without bounds fails rather than hangs.
        if (row.streamed) {
            line.Stream(*row.streamed, 1, 20 * TPNLink::kMostReceived);
        }
        if (row.repollAnswer) {
            // The count drops only on a '0', because the comparison is evaluated first; the '~'
            // before it gets an empty answer and uses up none of the ten.
            line.SetResponder([answer = *row.repollAnswer, left = 10](std::uint8_t byte) mutable {
                return std::optional<std::string>(byte == '0' && left-- > 0 ? answer : "");
            });
        }
        std::size_t received = 0;
        // Set after the first screen, so that only the characters of the read under test count
        // towards the bound.
        reader.SetCharacterCallback([&] { ++received; });
        EXPECT_EQ(reader.ReadScreen(row.first), row.result);
        for (const auto& [number, text] : row.lines) {
            EXPECT_EQ(reader.Line(number), text) << "line " << number;
        }
        EXPECT_EQ(line.SentText(), row.sent);
        EXPECT_LE(received, TPNLink::kMostReceived);
        // Must hold after giving up too, since a link that stayed busy would turn each later poll
        // into one that sends nothing.
        EXPECT_FALSE(reader.Busy());
    }
}

TEST_F(TPNLinkTest, ReadScreenCallsBackOncePerCharacterReceived) {
    std::size_t calls = 0;
    link.SetCharacterCallback([&] { ++calls; });
    // Eight characters in all: the tilde, "{5AB}" with five, the return and the line feed. Skipped
    // ones are reported as well, and the closing brace doesn't end the read.
    transport.Arrive("~{5AB}\r\n");
    EXPECT_EQ(link.ReadScreen(0), TPNLink::ReadResult::kParsed);
    EXPECT_EQ(calls, 8u);
}

TEST_F(TPNLinkTest, ReadScreenOfFull199LeavesTheRestOnTheLine) {
    transport.Arrive(k199 + "}\r\n");
    EXPECT_EQ(link.ReadScreen(0), TPNLink::ReadResult::kParsed);
    // The brace, the return and the line feed remain: the read stops at the 199th character
    // without draining the line.
    EXPECT_EQ(transport.Waiting(), 3u);
}

TEST_F(TPNLinkTest, ReadScreenEndsOnTildesAtTheBound) {
    transport.Stream("~", 1, 20 * TPNLink::kMostReceived);
    EXPECT_EQ(link.ReadScreen(0), TPNLink::ReadResult::kGaveUp);
    // Tildes add nothing to the screen but still use up the bound, one each.
    EXPECT_EQ(transport.StreamedCount(), TPNLink::kMostReceived);
}

TEST_F(TPNLinkTest, SendKeyWithoutLabelSendsNothing) {
    ReadFirstScreen();
    EXPECT_FALSE(link.SendKey(3));
    EXPECT_FALSE(link.SendKey(0));
    EXPECT_FALSE(link.SendKey(5));
    EXPECT_EQ(SentSinceFirstScreen(), "");
    EXPECT_EQ(transport.Purges(), 0);
}

TEST_F(TPNLinkTest, SendKeyReceivesOneCharacterAfterEachSent) {
    ReadFirstScreen();
    transport.Answer("~");
    // SendKey takes just the '~' of this answer; the eight characters of "{0speed}" stay waiting.
    transport.Answer("~{0speed}");
    EXPECT_TRUE(link.SendKey(4));
    EXPECT_EQ(SentSinceFirstScreen(), "~4");
    EXPECT_EQ(transport.Purges(), 1);
    EXPECT_EQ(transport.Waiting(), 8u) << "the screen is left for the poll";
    EXPECT_FALSE(link.Busy());
}

TEST_F(TPNLinkTest, SendKeyRepollsWhileAskedAtMostThreeTimes) {
    struct Case {
        const char* name;
        std::vector<std::string> answers; // to each byte sent, in order
        std::string sent;
    } cases[] = {
        {"asked once", {"~", "?", "~", "~"}, "~1~0"},
        {"asked three times", {"~", "?", "~", "?", "~", "?", "~", "~"}, "~1~0~0~0"},
        {"asked twenty times", {}, "~1~0~0~0"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedTransport line;
        line.EchoByDefault(false);
        TPNLink keys(line);
        line.Arrive(kFirstScreen);
        ASSERT_EQ(keys.ReadScreen(0), TPNLink::ReadResult::kParsed);
        if (row.answers.empty()) {
            line.SetResponder([left = 20](std::uint8_t) mutable {
                return std::optional<std::string>(left-- > 0 ? "?" : "~");
            });
        }
        for (const std::string& answer : row.answers) {
            line.Answer(answer);
        }
        EXPECT_TRUE(keys.SendKey(1));
        EXPECT_EQ(line.SentText(), row.sent);
    }
}

TEST_F(TPNLinkTest, PollAnswers) {
    struct Case {
        const char* name;
        std::string answer; // to the poll's '~'
        int result;
        std::string sent;
        // Left empty for the fault row, which skips the checks of both the line and the count.
        std::optional<std::string> line5;
    } cases[] = {
        {"fault mark", "*", TPNLink::kFault, "~", {}},
        {"refresh asked", "?", TPNLink::kNewScreen, "~~0", "NEW"},
        {"screen begins", "{5NEW}", TPNLink::kNewScreen, "~", "NEW"},
        {"nothing new", "~", TPNLink::kNothingNew, "~", "<L5"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedTransport line;
        line.EchoByDefault(false);
        TPNLink poller(line);
        line.Arrive(kFirstScreen);
        ASSERT_EQ(poller.ReadScreen(0), TPNLink::ReadResult::kParsed);
        line.Answer("x"); // one unexpected reply first, which a good answer forgets
        ASSERT_EQ(poller.Poll(), TPNLink::kNothingNew);
        ASSERT_EQ(poller.UnexpectedReplies(), 1);
        line.Answer(row.answer);
        // The three answers serve the refresh row: '?' to the poll, nothing to the re-poll's '~',
        // and the screen to its '0'. The other rows send one byte and leave the last two unused.
        line.Answer("");
        line.Answer("{5NEW}");
        EXPECT_EQ(poller.Poll(), row.result);
        EXPECT_EQ(line.SentText(), "~" + row.sent);
        if (row.line5) {
            EXPECT_EQ(poller.Line(5), *row.line5);
            EXPECT_EQ(poller.UnexpectedReplies(), 0);
        }
    }
}

TEST_F(TPNLinkTest, PollToleratesNineUnexpectedRepliesInARow) {
    for (int poll = 1; poll <= 9; ++poll) {
        transport.Answer(poll % 2 == 0 ? "" : "x"); // time-outs count as well
        EXPECT_EQ(link.Poll(), TPNLink::kNothingNew) << poll;
    }
    EXPECT_EQ(link.UnexpectedReplies(), 9);
    transport.Answer("x");
    // The tenth in a row turns the result into a fault; none of the nine before, whether wrong
    // character or time-out, had reset the count.
    EXPECT_EQ(link.Poll(), TPNLink::kFault);
}

TEST_F(TPNLinkTest, PollSendsThePendingKeyOnce) {
    ReadFirstScreen();
    link.SetPendingKey(2);
    transport.Answer("~");
    // The '~' answers the key and the rest is read as a screen by the same poll, which is why one
    // call both sends the key and returns the new screen.
    transport.Answer("~{5KEY}");
    EXPECT_EQ(link.Poll(), TPNLink::kNewScreen);
    EXPECT_EQ(link.Line(5), "KEY");
    EXPECT_EQ(link.PendingKey(), 0);
    transport.Answer("~");
    EXPECT_EQ(link.Poll(), TPNLink::kNothingNew);
    EXPECT_EQ(SentSinceFirstScreen(), "~2~");
}

TEST_F(TPNLinkTest, PollWithPendingUnlabelledKeySendsNothing) {
    ReadFirstScreen();
    link.SetPendingKey(3);
    // Key 3 has an empty label, so SendKey refuses it, and the poll doesn't fall back to a plain
    // '~'. It still counts the missing reply.
    EXPECT_EQ(link.Poll(), TPNLink::kNothingNew);
    EXPECT_EQ(SentSinceFirstScreen(), "");
    EXPECT_EQ(link.UnexpectedReplies(), 1) << "nothing came back";
}

TEST_F(TPNLinkTest, PollWhileBusySendsNothing) {
    std::vector<int> results;
    link.SetCharacterCallback([&] { results.push_back(link.Poll()); });
    transport.Answer("{5A}");
    EXPECT_EQ(link.Poll(), TPNLink::kNewScreen);
    // Four characters arrive but the callback runs three times, as the opening brace is the poll's
    // own reply. Each nested poll returns at once without touching the line.
    EXPECT_EQ(results, std::vector<int>(3, TPNLink::kNothingNew));
    EXPECT_EQ(transport.SentText(), "~");
}

TEST_F(TPNLinkTest, PollCountsAScreenThatNeverEndsAsUnexpected) {
    ReadFirstScreen();
    transport.Answer("{5A");
    transport.Stream("~", 1, 20 * TPNLink::kMostReceived);
    EXPECT_EQ(link.Poll(), TPNLink::kNothingNew);
    EXPECT_EQ(link.UnexpectedReplies(), 1);
    EXPECT_EQ(link.Line(5), "<L5");
}

} // namespace
