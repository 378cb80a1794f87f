// The TQ system over the pseudo-terminal: frames byte-exact, heartbeats only between replies,
// rejections and the restart silence.
#include "tools/kvt-sim/SimClient.h"

namespace tq_test {

using Frame = std::vector<std::uint8_t>;

// Builds the 8-byte frame: start byte 0x02, command, four data bytes, 0x03 and a check byte. The
// check byte is the XOR of the command and the data, without the two framing bytes: for 0x41 with
// 1, 2, 3, 4 the data gives 0x04, so it is 0x45. Replies have the same layout, so expected replies
// are built with it too.
Frame Request(std::uint8_t command, std::uint8_t d0 = 0, std::uint8_t d1 = 0, std::uint8_t d2 = 0,
              std::uint8_t d3 = 0) {
    // The XOR is computed as int, and a braced list refuses the narrowing without the cast.
    return {0x02, command, d0,   d1,
            d2,   d3,      0x03, static_cast<std::uint8_t>(command ^ d0 ^ d1 ^ d2 ^ d3)};
}

// What a new TQ controller of the sample (type 1) holds: the speed block (read 0x21, version 4)
// and the configuration block (read 0x22, the same in versions 3 and 4), with their defaults.
const Frame kSpeedDefaults = Request(0x21, 0x46, 0x28, 0x32, 0x28);
// kTq copies both default frames at start-up, and objects of one file are initialised from top to
// bottom, so they have to stay above it.
const Frame kConfigDefaults = Request(0x22, 0x00, 0x0A, 0x64, 0x01);

// The next response frame: heartbeats before it are skipped; the 7 bytes after the start byte
// are taken as they come, so a heartbeat inside would show.
Frame Response(SimClient& client) {
    // The limit ends the search when heartbeats go on but no frame comes; the caller then gets an
    // empty frame, which equals no expected one.
    for (int skipped = 0; skipped < 2000; ++skipped) {
        const std::string first = client.Read(1);
        if (first.empty())
            return {};
        if (static_cast<std::uint8_t>(first[0]) == 0x02) {
            // A reply that breaks off gives a frame shorter than 8 bytes, which the size checks
            // and comparisons catch.
            const std::string rest = client.Read(7);
            Frame frame = {0x02};
            frame.insert(frame.end(), rest.begin(), rest.end());
            return frame;
        }
        // Any other byte fails the test, but the search goes on to the next start byte.
        EXPECT_EQ(static_cast<std::uint8_t>(first[0]), 0xFF);
    }
    return {};
}

// A running TQ system with a client on its pseudo-terminal. The options are built in a lambda
// because the simulator needs them complete when it is constructed.
struct TqRig {
    explicit TqRig(std::uint16_t version = 4)
        : running([version] {
              auto options = SampleOptions(true);
              // The sample already has version 4, so only another version needs a change entry.
              if (version != 4)
                  options.changes.push_back({0xFF21, version, 1, false});
              return options;
          }()),
          client(running.sim.SlavePath(), B38400) {}
    // Returns the next frame on the line, so every earlier request must have had its reply read,
    // or this one would be paired with the wrong answer.
    Frame Ask(const Frame& request) {
        client.SendBytes(request);
        return Response(client);
    }
    // Must come before client, which opens the path this simulator provides.
    RunningSim running;
    SimClient client;
};

struct TqCase {
    const char* name;
    std::uint16_t version;
    std::vector<Frame> before; // answered requests that bring the system into its state
    Frame request;
    Frame response;
};

// Command and data are all zero, so the check byte is zero as well, and the system answers with
// the same frame.
const Frame kEnter = Request(0x00);

// A refusal is a full frame with zero data whose command tells the reason: 0x97 when program mode
// is needed, 0x96 for an unknown command, 0x98 for a wrong check byte. The last row sends 0x19
// where 0x18 would be right. Version 3 wants program mode even for reads and does not know the
// erase command 0x59.
const TqCase kTq[] = {
    {"logon_v3", 3, {}, Request(0x18), {0x02, 0x18, 0x02, 0x4F, 0x00, 0x00, 0x03, 0x55}},
    {"logon_v4", 4, {}, Request(0x18), {0x02, 0x18, 0x02, 0x51, 0x00, 0x00, 0x03, 0x4B}},
    {"version_v4", 4, {}, Request(0xB8), {0x02, 0xB8, 0x04, 0x00, 0x00, 0x00, 0x03, 0xBC}},
    {"enter_program_mode", 4, {}, kEnter, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00}},
    {"read_v4", 4, {}, Request(0x21), kSpeedDefaults},
    {"read_v3_needs_program_mode", 3, {}, Request(0x21), {0x02, 0x97, 0, 0, 0, 0, 0x03, 0x97}},
    {"read_v3_in_program_mode", 3, {kEnter}, Request(0x22), kConfigDefaults},
    {"write_needs_program_mode",
     4,
     {},
     Request(0x41, 1, 2, 3, 4),
     {0x02, 0x97, 0, 0, 0, 0, 0x03, 0x97}},
    {"write_in_program_mode", 4, {kEnter}, Request(0x41, 1, 2, 3, 4), Request(0x41, 1, 2, 3, 4)},
    {"read_back_after_write",
     4,
     {kEnter, Request(0x41, 1, 2, 3, 4)},
     Request(0x21),
     Request(0x21, 1, 2, 3, 4)},
    {"run_time_log_read", 4, {}, Request(0x28), {0x02, 0x28, 0, 0, 0, 0, 0x03, 0x28}},
    {"erase_outside_program_mode", 4, {}, Request(0x59), {0x02, 0x97, 0, 0, 0, 0, 0x03, 0x97}},
    {"erase_in_program_mode", 4, {kEnter}, Request(0x59), {0x02, 0x59, 0, 0, 0, 0, 0x03, 0x59}},
    {"erase_unknown_in_v3", 3, {kEnter}, Request(0x59), {0x02, 0x96, 0, 0, 0, 0, 0x03, 0x96}},
    {"unknown_command", 4, {}, Request(0x77), {0x02, 0x96, 0, 0, 0, 0, 0x03, 0x96}},
    {"bad_check_byte_from_the_tool",
     4,
     {},
     {0x02, 0x18, 0, 0, 0, 0, 0x03, 0x19},
     {0x02, 0x98, 0, 0, 0, 0, 0x03, 0x98}},
};

class TqFrames : public testing::TestWithParam<TqCase> {};

TEST_P(TqFrames, AnswerByteExact) {
    const TqCase& row = GetParam();
    // Each row gets a new system, so a write or a mode of one row cannot reach the next.
    TqRig rig(row.version);
    for (const auto& request : row.before) {
        ASSERT_EQ(rig.Ask(request).size(), 8u);
    }
    EXPECT_EQ(rig.Ask(row.request), row.response);
}

INSTANTIATE_TEST_SUITE_P(Rows, TqFrames, testing::ValuesIn(kTq),
                         [](const testing::TestParamInfo<TqCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(TqLink, TheToolsTrailingHeartbeatsAreIgnored) {
    TqRig rig;
    Frame request = Request(0x21);
    for (int i = 0; i < 5; ++i)
        request.push_back(0xFF);
    rig.client.SendBytes(request);
    EXPECT_EQ(Response(rig.client), kSpeedDefaults);
    // A second request shows that the five extra bytes were not taken for the start of the next
    // frame.
    EXPECT_EQ(rig.Ask(Request(0xB8)), (Frame{0x02, 0xB8, 0x04, 0x00, 0x00, 0x00, 0x03, 0xBC}));
}

TEST(TqLink, IdleHeartbeatsAndNoneInsideAThousandReplies) {
    TqRig rig;
    const std::string idle = rig.client.Read(20, 3000);
    EXPECT_EQ(idle, std::string(20, '\xFF'));
    for (int i = 0; i < 1000; ++i) {
        // The expected frame holds no 0xFF, so a heartbeat that slipped in would change the
        // comparison. Many rounds give the heartbeat timer many chances to fall into a reply.
        const Frame response = rig.Ask(Request(0x22));
        ASSERT_EQ(response, kConfigDefaults) << "reply " << i;
    }
}

TEST(TqLink, LeavingProgramModeRestartsSilentlyThenHeartbeatsAgain) {
    TqRig rig;
    ASSERT_EQ(rig.Ask(kEnter).size(), 8u);
    // Sent without Ask, because no reply frame is expected: the loop below accepts nothing but
    // 0xFF.
    rig.client.SendBytes(Request(0x58));
    // The heartbeats stop for the 300 ms restart, then come again: a gap of at least 250 ms
    // between two bytes, and bytes after it.
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longestGap{};
    bool beatAfterGap = false;
    const auto end = last + std::chrono::seconds(5);
    while (!beatAfterGap && std::chrono::steady_clock::now() < end) {
        const std::string byte = rig.client.Read(1, 1000);
        const auto now = std::chrono::steady_clock::now();
        // An empty read leaves last alone, so a gap keeps growing over several reads.
        if (byte.empty())
            continue;
        EXPECT_EQ(byte, "\xFF");
        // Tested before the new gap is counted, so two bytes are needed after the silence: with a
        // gap of 300 ms the first byte raises longestGap to 300, and the second finds it above 250
        // and ends the loop.
        if (longestGap >= std::chrono::milliseconds(250))
            beatAfterGap = true;
        longestGap = std::max(longestGap, now - last);
        last = now;
    }
    EXPECT_TRUE(beatAfterGap);
    // Program mode ended with the restart.
    EXPECT_EQ(rig.Ask(Request(0x41, 1, 2, 3, 4)), (Frame{0x02, 0x97, 0, 0, 0, 0, 0x03, 0x97}));
}

TEST(TqLink, FramesAtTheWrongSpeedAreDropped) {
    TqRig rig;
    // A pseudo-terminal passes bytes on whatever the speed, so the simulator itself has to compare
    // the speeds and drop the frame.
    rig.client.SetSpeed(B9600);
    rig.client.SendBytes(Request(0x18));
    // Heartbeats may still arrive, so only a start byte counts as an answer.
    EXPECT_EQ(rig.client.ReadUntilQuiet(300).find('\x02'), std::string::npos);
    rig.client.SetSpeed(B38400);
    EXPECT_EQ(rig.Ask(Request(0x18)).size(), 8u);
}

} // namespace tq_test
