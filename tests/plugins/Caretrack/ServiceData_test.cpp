// The service data's logic without a window or a line: what a read shows for the simulator's
// blocks and hand-made ones, the bytes a write sends (worked out by hand), the values it refuses,
// the module's answers to the result poll, and the keep-alive with its question.
#include "Caretrack/ServiceData.h"

#include "QvServiceBlocks.h"
#include "ServicePanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace caretrack;
using caretrack_test::FakeView;
using caretrack_test::Hex;
using caretrack_test::Panel;
using caretrack_test::Timer;
using Bytes = std::vector<std::uint8_t>;

// The simulator's service blocks as it starts.
std::map<std::uint16_t, Bytes> SimulatorBlocks() {
    // One module with this id is enough for AddServiceBlocks. The map's keys 14 and 15 are the
    // blocks 0x0E and 0x0F, and its values are copies that a test may change freely.
    std::vector<kvt_sim::SimModule> modules(1);
    modules[0].id = 0x0100;
    kvt_sim::AddServiceBlocks(modules);
    return {{14, modules[0].FindBlock(0x0E)->frames.at(0)},
            {15, modules[0].FindBlock(0x0F)->frames.at(0)}};
}

// A block with a byte changed and its checksum made anew, as a module would hold it.
Bytes With(Bytes block, std::size_t at, std::uint8_t byte) {
    // Without a fresh checksum the changed byte would make the block invalid as well, and a test
    // could not tell which of the two it had met. The block is taken by value, so calls can be
    // nested to change several bytes.
    block[at] = byte;
    kvt_sim::RefreshServiceChecksum(block);
    return block;
}

class FakeLink : public ServiceLink {
public:
    std::map<std::uint16_t, Bytes> blocks = SimulatorBlocks();
    std::set<std::uint16_t> readFails;
    bool serviceReady = true;
    // A number stays in this set until the test removes it, so repeated tries of that block fail
    // as well.
    std::set<std::uint16_t> refused; // blocks whose every write fails
    std::deque<int> pollAnswers;     // -1 (silence) when none is left
    std::deque<bool> keepAlives;     // true when none is left
    bool logOnAgain = true;
    // Each call is logged before its answer is worked out, so failed calls appear too, in the
    // order they were made.
    std::vector<std::string> calls;
    // Refused tries are kept here as well; Written therefore shows what was last sent, not what
    // was accepted.
    std::vector<std::pair<std::uint16_t, Bytes>> written;
    // Lets a test act in the middle of a transfer, as a timer tick does when it arrives while the
    // line is waiting.
    std::function<void()> onTransfer; // runs inside every block read and write

    bool ReadBlock(std::uint16_t number, std::uint8_t* buffer, std::uint16_t length) override {
        calls.push_back("read " + std::to_string(number));
        if (onTransfer)
            onTransfer();
        const Bytes& block = blocks.at(number);
        if (readFails.count(number) != 0) {
            // A read broken off half way leaves what came.
            std::copy(block.begin(), block.begin() + length / 2, buffer);
            return false;
        }
        EXPECT_EQ(block.size(), length);
        std::copy(block.begin(), block.end(), buffer);
        return true;
    }
    bool OpenServiceWrite() override { return Call("open", serviceReady); }
    bool EnterProgramMode() override { return Call("enter", true); }
    bool WriteBlock(std::uint16_t number, const std::uint8_t* data, std::uint16_t length) override {
        calls.push_back("write " + std::to_string(number));
        if (onTransfer)
            onTransfer();
        // Stored before the refusal is decided, so a test can see the bytes of a write that
        // failed.
        written.push_back({number, Bytes(data, data + length)});
        return refused.count(number) == 0;
    }
    bool LeaveProgramMode() override { return Call("leave", true); }
    bool CloseServiceWrite() override { return Call("close", true); }
    int PollResult() override {
        calls.push_back("poll");
        // An empty queue means silence without end, which lets a test run the poll to its limit
        // without queueing answers.
        if (pollAnswers.empty())
            return -1;
        const int answer = pollAnswers.front();
        pollAnswers.pop_front();
        return answer;
    }
    bool KeepAlive() override {
        calls.push_back("keep-alive");
        // A healthy link is the default here, unlike in PollResult; only the failures a test wants
        // need queueing.
        if (keepAlives.empty())
            return true;
        const bool answer = keepAlives.front();
        keepAlives.pop_front();
        return answer;
    }
    bool LogOnAgain() override { return Call("log on again", logOnAgain); }

    // The written block, the last time it was sent.
    Bytes Written(std::uint16_t number) const {
        // Searches from the newest entry back, since a block can be sent several times in a test.
        // A block that was never sent gives an empty vector.
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            if (it->first == number)
                return it->second;
        }
        return {};
    }
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

private:
    bool Call(const std::string& name, bool result) {
        calls.push_back(name);
        return result;
    }
};

class ServiceDataTest : public testing::Test {
protected:
    // Debug mode lives in the static divisors, not in the fixture, so they are reset on both sides
    // of each test to keep the order of tests from mattering.
    ServiceDataTest() { Divisors::ResetForTest(); }
    ~ServiceDataTest() override { Divisors::ResetForTest(); }

    void Read() { data.ReadData(); }
    // A read that went well, then a write that the module answers '3' at once.
    void ReadThenWrite() {
        data.ReadData();
        // A read that fails ends this helper before the write; the calling test carries on and
        // fails at its own checks.
        ASSERT_EQ(view.Status(), texts::kReceived);
        link.pollAnswers = {'3'};
        data.WriteData();
    }
    // Nothing went out since the read: no service write, no block.
    bool NothingSentAfterRead() const {
        // Looks for a log entry that does not begin with "read". Opening the service write,
        // polling or a keep-alive would each make it false, while an empty log gives true.
        for (const std::string& call : link.calls) {
            if (call.rfind("read", 0) != 0)
                return false;
        }
        return true;
    }

    FakeLink link;
    FakeView view;
    Panel panel;
    // Last of the members, as it is built from the three above.
    ServiceData data{link, view, panel.fields};
};

// ---- Read ------------------------------------------------------------------------------------

struct ReadCase {
    // Also becomes part of the test's name, where other characters than letters and digits turn
    // into '_'; two names must still differ after that.
    const char* name;
    std::map<std::uint16_t, Bytes> blocks;
    std::set<std::uint16_t> readFails;
    // Lists only the controls that matter to the row; a control left out is not checked.
    std::vector<std::pair<int, std::string>> shown; // control id, text
    std::string units;
    std::string status;
    bool versionError;
};

// These two must stand above kReads, because globals in one file are initialised from top to
// bottom and the table copies them.
const Bytes kStart14 = SimulatorBlocks().at(14);
const Bytes kStart15 = SimulatorBlocks().at(15);

// The rows change single bytes of the starting blocks: byte 0 is the format, byte 1 the schedule
// type, and bytes 2 to 4 day, month and year. For type 3 the schedule's times lose their divisor,
// so 100.00 becomes 360000, while battery field 1005 stays at 10.00. An unknown type shows an
// empty name and still scales as hours. If block 14 fails nothing is shown; if only block 15
// fails, the fields of block 14 stay visible.
const ReadCase kReads[] = {
    {"the simulator's blocks",
     {{14, kStart14}, {15, kStart15}},
     {},
     {{1002, "500"},   {1003, "100.00"}, {1008, "400.00"}, {1004, "4660"},       {1005, "10.00"},
      {1009, "20.00"}, {1010, "30.00"},  {1011, "40.00"},  {1015, "2.00"},       {1014, "50.00"},
      {1012, "3"},     {1024, "0.50"},   {1022, "200.00"}, {1019, "150"},        {1016, "100.00"},
      {1020, "140"},   {1021, "139"},    {1017, "1234"},   {1029, "Drive Time"}, {1026, "15"},
      {1027, "June"},  {1028, "2024"}},
     "Hours",
     texts::kReceived,
     false},
    {"drive cycles unscaled",
     {{14, With(kStart14, 1, 3)}, {15, kStart15}},
     {},
     {{1029, "Drive Cycles"}, {1003, "360000"}, {1008, "1440000"}, {1005, "10.00"}},
     "Cycles",
     texts::kReceived,
     false},
    {"on time",
     {{14, With(kStart14, 1, 2)}, {15, kStart15}},
     {},
     {{1029, "On Time"}},
     "Hours",
     texts::kReceived,
     false},
    {"off",
     {{14, With(kStart14, 1, 0)}, {15, kStart15}},
     {},
     {{1029, "Off"}, {1003, "100.00"}},
     "",
     texts::kReceived,
     false},
    {"a type this tool does not know",
     {{14, With(kStart14, 1, 5)}, {15, kStart15}},
     {},
     {{1029, ""}, {1003, "100.00"}, {1008, "400.00"}},
     "",
     texts::kReceived,
     false},
    {"a date never set",
     {{14, With(With(With(kStart14, 2, 0), 3, 0), 4, 0)}, {15, kStart15}},
     {},
     {{1026, ""}, {1027, ""}, {1028, ""}},
     "Hours",
     texts::kReceived,
     false},
    {"block 14 of another format",
     {{14, With(kStart14, 0, 2)}, {15, kStart15}},
     {},
     {{1002, "500"}, {1005, "10.00"}},
     "Hours",
     texts::kIncompatible,
     true},
    {"block 15 of another format",
     {{14, kStart14}, {15, With(kStart15, 0, 2)}},
     {},
     {{1002, "500"}, {1005, "10.00"}},
     "Hours",
     texts::kIncompatible,
     true},
    {"block 14 fails",
     {{14, kStart14}, {15, kStart15}},
     {14},
     {{1002, ""}, {1005, ""}},
     "(none)",
     texts::kReadFailed,
     false},
    {"block 15 fails",
     {{14, kStart14}, {15, kStart15}},
     {15},
     {{1002, "500"}, {1005, ""}},
     "Hours",
     texts::kReadFailed,
     false},
};

// Each row of kReads runs with its own link, view and panel, so no row sees what another has read.
class Reads : public ServiceDataTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(Reads, ShowTheFieldsAndOnlyAWholeKnownReadMayBeWritten) {
    const ReadCase& row = GetParam();
    link.blocks = row.blocks;
    link.readFails = row.readFails;
    Read();
    EXPECT_EQ(view.statuses.front(), texts::kReading);
    EXPECT_EQ(view.Status(), row.status);
    for (const auto& [id, text] : row.shown) {
        EXPECT_EQ(panel.Shown(id), text) << id;
        // These four are the lists for type and date; the modified flag belongs to text controls
        // only. For the others, showing a value must not count as an edit.
        if (id != 1029 && id != 1026 && id != 1027 && id != 1028) {
            EXPECT_FALSE(panel.Modified(id)) << id;
        }
    }
    EXPECT_EQ(view.units, row.units);
    // An unknown format raises its box once, with the same text as the status line; the other rows
    // must raise none.
    EXPECT_EQ(view.versionErrors, row.versionError ? std::vector<std::string>{texts::kIncompatible}
                                                   : std::vector<std::string>{});
    EXPECT_FALSE(data.Busy());

    const bool writable = row.status == texts::kReceived;
    // Queued for the refused rows as well: if a write did go out by mistake, it would succeed and
    // the status would give it away.
    link.pollAnswers = {'3'};
    data.WriteData();
    if (writable) {
        EXPECT_EQ(view.Status(), texts::kWritten);
    } else {
        EXPECT_EQ(view.Status(), texts::kNotRead);
        EXPECT_TRUE(NothingSentAfterRead()) << testing::PrintToString(link.calls);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "the simulator's
// blocks" becomes "the_simulator_s_blocks".
INSTANTIATE_TEST_SUITE_P(Blocks, Reads, testing::ValuesIn(kReads),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // The cast keeps a negative char from reaching isalnum, which is
                                 // undefined for such values.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// The first read that failed at block 14 left block 15 without a buffer; a write must not reach
// for it.
TEST_F(ServiceDataTest, AWriteBeforeAnyWholeReadSendsNothing) {
    data.WriteData();
    EXPECT_EQ(view.Status(), texts::kNotRead);
    // Block 14 failing ends the read before block 15 is asked for, which is why Block(1), the
    // second of the two, is still empty at the end.
    link.readFails = {14};
    Read();
    data.WriteData();
    EXPECT_EQ(view.Status(), texts::kNotRead);
    EXPECT_TRUE(NothingSentAfterRead());
    EXPECT_TRUE(data.Block(1).empty());
}

// A good read, then a failed one: the bytes held are half old, half new.
TEST_F(ServiceDataTest, AFailedReadAfterAGoodOneRefusesTheWrite) {
    Read();
    // Byte 1 lies in the first half, the part that still arrives when the read breaks off, so the
    // changed counter sits beside older bytes. The earlier good read must not keep the write
    // allowed.
    link.blocks[15] = With(kStart15, 1, 0x7F);
    link.readFails = {15};
    Read();
    data.WriteData();
    EXPECT_EQ(view.Status(), texts::kNotRead);
    EXPECT_TRUE(NothingSentAfterRead());
}

// ---- Write -----------------------------------------------------------------------------------

TEST_F(ServiceDataTest, EditedFieldsAreWrittenAsWorkedOutByHand) {
    Read();
    panel.Type(1005, "6.5");
    panel.Type(1002, "600");
    // Typing alone leaves field 1008 as it was; this call works it out again as 600 hours due less
    // 100 driven.
    data.UpdateTimeToService();
    EXPECT_EQ(panel.Shown(1008), "500.00");
    link.pollAnswers = {'3'};
    data.WriteData();
    EXPECT_EQ(view.Status(), texts::kWritten);
    EXPECT_EQ(link.Written(14), Hex("01 01 0F 06 18 12 34 02 58 00 05 7E 40 00 1B 77 40 00 AA EF"));
    // Block 15 is a format byte, fourteen counters of four bytes with the high byte first, one
    // more byte and two of checksum: 1 + 56 + 1 + 2 = 60.
    const Bytes block15 = link.Written(15);
    ASSERT_EQ(block15.size(), 60u);
    EXPECT_EQ(Bytes(block15.begin(), block15.begin() + 5), Hex("01 00 00 5B 68"));
    EXPECT_EQ(Bytes(block15.end() - 5, block15.end()), Hex("04 D2 00 54 54"));
    // The blocks go out between entering and leaving program mode, 14 before 15, and the result is
    // asked for only after the service write is closed.
    EXPECT_EQ(link.calls,
              (std::vector<std::string>{"read 14", "read 15", "open", "enter", "write 14",
                                        "write 15", "leave", "close", "poll"}));
}

TEST_F(ServiceDataTest, NoFieldEditedWritesBothBlocksAsRead) {
    ReadThenWrite();
    EXPECT_EQ(view.Status(), texts::kWritten);
    // The whole block is compared, checksum included, so writing without an edit must not change a
    // single byte.
    EXPECT_EQ(link.Written(14), kStart14);
    EXPECT_EQ(link.Written(15), kStart15);
}

// The lists write back what they could not show, and the hidden word is given back as read.
TEST_F(ServiceDataTest, ValuesNoControlShowsAreWrittenBackAsRead) {
    Bytes unknown = With(With(With(With(kStart14, 1, 5), 2, 0), 3, 0), 4, 0);
    // Byte 5 is the high byte of the word shown in control 1004, which changes from 0x1234 to
    // 0xBE34. Type 5 and the zero date have no entry in their lists, so an empty selection must
    // not overwrite them.
    unknown = With(unknown, 5, 0xBE);
    link.blocks[14] = unknown;
    ReadThenWrite();
    EXPECT_EQ(link.Written(14), unknown);
}

TEST_F(ServiceDataTest, ClearAllSetsItsGroupToZero) {
    Read();
    data.ClearChairData();
    for (const int id : {1022, 1019, 1016, 1020, 1021, 1017}) {
        // Counts show "0" and scaled times "0.00". The modified flag has to be set as well, as
        // after typing.
        EXPECT_TRUE(panel.Shown(id) == "0" || panel.Shown(id) == "0.00") << id;
        EXPECT_TRUE(panel.Modified(id)) << id;
    }
    EXPECT_EQ(panel.Shown(1005), "10.00");
    link.pollAnswers = {'3'};
    data.WriteData();
    const Bytes chair = link.Written(15);
    // Six chair counters of four bytes fill bytes 33 to 56. The eight battery counters in bytes 1
    // to 32 must still be as read.
    EXPECT_EQ(Bytes(chair.begin() + 33, chair.begin() + 57), Bytes(24, 0));
    EXPECT_EQ(Bytes(chair.begin() + 1, chair.begin() + 33),
              Bytes(kStart15.begin() + 1, kStart15.begin() + 33));
    EXPECT_TRUE(kvt_sim::ServiceChecksumMatches(chair));
    // Nothing driven: the whole interval is left.
    EXPECT_EQ(panel.Shown(1008), "500.00");

    data.ClearBatteryData();
    link.pollAnswers = {'3'};
    data.WriteData();
    const Bytes battery = link.Written(15);
    // There was no read in between, so the chair's zeros are still held. With the battery group
    // cleared too, all fourteen counters are zero.
    EXPECT_EQ(Bytes(battery.begin() + 1, battery.begin() + 57), Bytes(56, 0));
    EXPECT_TRUE(kvt_sim::ServiceChecksumMatches(battery));
}

// Past its service the chair has no time to go, not 136 years.
TEST_F(ServiceDataTest, DrivenPastTheDueValueLeavesNoTimeToService) {
    Read();
    // 500 hours due less 600 driven is -360000 s, which as an unsigned 32-bit number would be
    // 4294607296. The result is held at zero instead, on screen and in bytes 13 to 16 of the
    // block.
    panel.Type(1016, "600");
    data.UpdateTimeToService();
    EXPECT_EQ(panel.Shown(1008), "0.00");
    link.pollAnswers = {'3'};
    data.WriteData();
    const Bytes schedule = link.Written(14);
    EXPECT_EQ(Bytes(schedule.begin() + 13, schedule.begin() + 17), Bytes(4, 0));
}

struct TypeCase {
    // The list has the same numbering as byte 1 of block 14: 0 Off, 1 Drive Time, 2 On Time, 3
    // Drive Cycles.
    int index;
    std::string units;
    std::string since;
    std::string toService;
};

TEST_F(ServiceDataTest, AScheduleTypeChosenScalesAsARead) {
    Read();
    // The rows build on one another. Off leaves the 300.00 that the On Time row worked out, so
    // moving a row changes what is expected. For cycles, 500 due less 1234 driven is below zero
    // and gives 0.
    const TypeCase cases[] = {
        {3, "Cycles", "360000", "0"},     // 500 cycles due, 1234 driven
        {2, "Hours", "100.00", "300.00"}, // 500 h due, 200 h on
        {0, "", "100.00", "300.00"},      // Off moves nothing
        {1, "Hours", "100.00", "400.00"},
    };
    for (const TypeCase& row : cases) {
        panel.Pick(1029, row.index);
        data.ScheduleTypeChanged();
        EXPECT_EQ(view.units, row.units) << row.index;
        EXPECT_EQ(panel.Shown(1003), row.since) << row.index;
        EXPECT_EQ(panel.Shown(1008), row.toService) << row.index;
    }
    link.pollAnswers = {'3'};
    data.WriteData();
    // The last row returns to Drive Time with 400.00 to go, so the block must match the start
    // again and no scaling on the way may leave a trace.
    EXPECT_EQ(link.Written(14), kStart14);
}

struct RefusedCase {
    int controlId;
    const char* typed;
    const char* label;
};

TEST_F(ServiceDataTest, AValueItsFieldCannotHoldIsNamedAndNothingWritten) {
    // The limits are those of the stored width after scaling. 5000000 h would be 18000000000 s,
    // beyond the 4294967295 of four bytes; the due value has two bytes and ends at 65535.
    const RefusedCase cases[] = {
        {1005, "-1", "Battery Time 0-25% Capacity"},
        {1005, "abc", "Battery Time 0-25% Capacity"},
        {1005, "5000000", "Battery Time 0-25% Capacity"},
        {1002, "65536", "Service schedule Due At"},
        {1012, "4294967296", "Overcharge Cycles"},
    };
    for (const RefusedCase& row : cases) {
        // Reading again replaces the bad value of the row before, so the label in the status can
        // only come from this row's field.
        Read();
        link.calls.clear();
        panel.Type(row.controlId, row.typed);
        data.WriteData();
        EXPECT_EQ(view.Status(), std::string(texts::kOutOfRange) + row.label) << row.typed;
        // Not even "open" may be logged: the fields are checked before the module hears of a
        // write.
        EXPECT_TRUE(link.calls.empty()) << row.typed;
    }
    // The largest values that fit are written.
    Read();
    panel.Type(1002, "65535");
    panel.Type(1012, "4294967295");
    // A hundredth of an hour is 36 s, so this is the last value with two decimals that fits:
    // 1193046.48 would be 4294967328 s, more than four bytes can hold.
    panel.Type(1005, "1193046.47"); // 4294967292 s
    link.pollAnswers = {'3'};
    data.WriteData();
    EXPECT_EQ(view.Status(), texts::kWritten);
    const Bytes schedule = link.Written(14);
    const Bytes counters = link.Written(15);
    EXPECT_EQ(Bytes(schedule.begin() + 7, schedule.begin() + 9), Hex("FF FF"));
    EXPECT_EQ(Bytes(counters.begin() + 1, counters.begin() + 5), Hex("FF FF FF FC"));
    // Overcharge Cycles is the seventh counter, hence 1 + 6 * 4 = 25.
    EXPECT_EQ(Bytes(counters.begin() + 25, counters.begin() + 29), Hex("FF FF FF FF"));
}

TEST_F(ServiceDataTest, DebugModeShowsSecondsForAsLongAsTheLibraryLives) {
    // Saying no must leave the mode off and read nothing. The check of link.calls below covers
    // this too, as the log is not cleared in between.
    view.confirmDebug = false;
    data.EnterDebugMode();
    EXPECT_EQ(view.debugQuestions, 1);
    EXPECT_FALSE(Divisors::InDebugMode());

    view.confirmDebug = true;
    data.EnterDebugMode();
    // Saying yes reads both blocks again, so fields already shown in hours are replaced by
    // seconds.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"read 14", "read 15"}));
    EXPECT_EQ(panel.Shown(1005), "36000");
    EXPECT_EQ(panel.Shown(1003), "360000");
    EXPECT_EQ(panel.Shown(1008), "1440000");
    // The units text follows the schedule type and not the divisor, so it still says "Hours".
    EXPECT_EQ(view.units, "Hours");

    // The next window of the same library still shows seconds.
    FakeView nextView;
    Panel nextPanel;
    // Shares only the link with the first ServiceData; the seconds it shows come from the static
    // divisors.
    ServiceData next(link, nextView, nextPanel.fields);
    next.ReadData();
    EXPECT_EQ(nextPanel.Shown(1005), "36000");
    EXPECT_EQ(nextPanel.Shown(1016), "360000");
    // With a divisor of 1 the typed number is stored as it stands, 7 s and not 7 * 3600.
    nextPanel.Type(1005, "7");
    link.pollAnswers = {'3'};
    next.WriteData();
    const Bytes counters = link.Written(15);
    EXPECT_EQ(Bytes(counters.begin() + 1, counters.begin() + 5), Hex("00 00 00 07"));
    for (int f = 0; f < kFieldCount; ++f) {
        EXPECT_EQ(Divisors::Of(f), 1u) << f;
    }
}

// ---- The result poll -------------------------------------------------------------------------

struct PollCase {
    const char* name;
    std::vector<int> answers;
    const char* status;
    int polls;
};

// The tail comes after the repeated answers, so a case can place a '3' just inside the limit on
// polls or just beyond it.
std::vector<int> Repeated(int answer, int count, std::vector<int> then = {}) {
    std::vector<int> answers(static_cast<std::size_t>(count), answer);
    answers.insert(answers.end(), then.begin(), then.end());
    return answers;
}

TEST_F(ServiceDataTest, ResultPollAnswers) {
    // Polling ends with success at '3', with failure at '&', and with failure after 51 answers of
    // another kind. With fifty '?' the '3' is the 51st and still counts; with 51 it would be the
    // 52nd and is not asked for. Silence and stray characters use up polls just as '?' does.
    const PollCase cases[] = {
        {"ready after two", {'?', '?', '3'}, texts::kWritten, 3},
        {"failed", {'&'}, texts::kWriteFailed, 1},
        {"failed after waiting", {'?', '&', '3'}, texts::kWriteFailed, 2},
        {"the 51st answer decides", Repeated('?', 50, {'3'}), texts::kWritten, 51},
        {"51 not yet", Repeated('?', 51, {'3'}), texts::kWriteFailed, 51},
        {"silence", {}, texts::kWriteFailed, 51},
        {"other characters", Repeated('x', 60, {'3'}), texts::kWriteFailed, 51},
        {"other characters, then done", {'x', '#', '\r', '3'}, texts::kWritten, 4},
    };
    for (const PollCase& row : cases) {
        Read();
        link.calls.clear();
        // Replaces the whole queue, since a row may leave answers unread, as "failed after
        // waiting" does with its '3'.
        link.pollAnswers.assign(row.answers.begin(), row.answers.end());
        data.WriteData();
        EXPECT_EQ(view.Status(), row.status) << row.name;
        EXPECT_EQ(link.Count("poll"), row.polls) << row.name;
        EXPECT_FALSE(data.Busy()) << row.name;
    }
}

TEST_F(ServiceDataTest, AModuleNotReadyForTheServiceWriteGetsNothing) {
    Read();
    link.calls.clear();
    link.serviceReady = false;
    data.WriteData();
    EXPECT_EQ(view.Status(), texts::kNotReady);
    // Nothing was opened, so there is no program mode to leave, nothing to close and no result to
    // ask for.
    EXPECT_EQ(link.calls, std::vector<std::string>{"open"});
    EXPECT_FALSE(data.Busy());
}

TEST_F(ServiceDataTest, ARefusedBlockIsTriedThreeTimesAndTheNextNotSent) {
    Read();
    link.calls.clear();
    link.refused = {14};
    link.pollAnswers = {'3'};
    data.WriteData();
    EXPECT_EQ(view.Status(), texts::kWriteFailed);
    // After the third refusal block 15 is skipped, but the way out still runs, so the module is
    // not left in program mode. The '3' that the poll then receives does not turn the failed write
    // into a success.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"open", "enter", "write 14", "write 14",
                                                    "write 14", "leave", "close", "poll"}));

    // The second block refused once only is written on its second try.
    link.calls.clear();
    link.refused = {};
    link.pollAnswers = {'3'};
    data.WriteData();
    EXPECT_EQ(view.Status(), texts::kWritten);
}

// ---- Keep-alive ------------------------------------------------------------------------------

TEST_F(ServiceDataTest, TheFirstTickReadsThenEveryTickKeepsTheLinkAlive) {
    // Open only starts a short timer; the blocks are read when it first fires.
    data.Open();
    EXPECT_EQ(view.timer, (Timer{ServiceData::kFirstTimer, 10}));
    data.Tick(ServiceData::kFirstTimer);
    // The first tick also sends a keep-alive after its read, then hands over to the slower timer,
    // whose ticks do not read again.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"read 14", "read 15", "keep-alive"}));
    EXPECT_EQ(view.timer, (Timer{ServiceData::kKeepAliveTimer, 1000}));
    data.Tick(ServiceData::kKeepAliveTimer);
    EXPECT_EQ(link.Count("keep-alive"), 2);
    EXPECT_EQ(link.Count("read 14"), 1);
}

TEST_F(ServiceDataTest, TheSixthFailedKeepAliveAsks) {
    // Five failures are only counted, with no status and no question. The queue is then empty, so
    // the next tick succeeds and sets the count back to 0.
    link.keepAlives = {false, false, false, false, false};
    for (int i = 0; i < 5; ++i) {
        data.Tick(ServiceData::kKeepAliveTimer);
    }
    EXPECT_EQ(view.lostQuestions, 0);
    EXPECT_TRUE(view.statuses.empty());
    EXPECT_EQ(data.FailedKeepAlives(), 5);
    // A keep-alive that went starts the count again.
    data.Tick(ServiceData::kKeepAliveTimer);
    EXPECT_EQ(data.FailedKeepAlives(), 0);

    // Six failures in a row are needed; the five before do not add up with these, because a
    // success lay between them.
    link.keepAlives = {false, false, false, false, false, false};
    for (int i = 0; i < 6; ++i) {
        data.Tick(ServiceData::kKeepAliveTimer);
    }
    EXPECT_EQ(view.lostQuestions, 1);
    EXPECT_EQ(view.statuses, std::vector<std::string>{texts::kConnectionLost});
    EXPECT_EQ(data.FailedKeepAlives(), 0); // Ignore
    EXPECT_EQ(view.timer, (Timer{ServiceData::kKeepAliveTimer, 1000}));
}

struct LostCase {
    const char* name;
    AbortRetryIgnore answer;
    bool logOnAgain;
    std::vector<std::string> statuses;
    // A count left at 6 means that the very next failure asks again; 0 allows five more silent
    // failures first.
    int failuresAfter;
    bool closed;
};

TEST_F(ServiceDataTest, TheAnswersToTheLostConnection) {
    // Only a retry that works and an ignore clear the count. Abort closes the window and stops the
    // timer, while the other answers leave it running.
    const LostCase cases[] = {
        {"retry, back",
         AbortRetryIgnore::kRetry,
         true,
         {texts::kConnectionLost, texts::kReconnecting, texts::kConnected},
         0,
         false},
        {"retry, still silent",
         AbortRetryIgnore::kRetry,
         false,
         {texts::kConnectionLost, texts::kReconnecting, texts::kConnectionLost},
         6,
         false},
        {"ignore", AbortRetryIgnore::kIgnore, true, {texts::kConnectionLost}, 0, false},
        {"abort", AbortRetryIgnore::kAbort, true, {texts::kConnectionLost}, 6, true},
    };
    for (const LostCase& row : cases) {
        // Fresh objects for each row, because the failure count and the list of statuses would
        // otherwise carry over.
        FakeLink lostLink;
        FakeView lostView;
        Panel lostPanel;
        ServiceData lost(lostLink, lostView, lostPanel.fields);
        lostLink.keepAlives.assign(6, false);
        lostLink.logOnAgain = row.logOnAgain;
        lostView.lostAnswers = {row.answer};
        for (int i = 0; i < 6; ++i) {
            lost.Tick(ServiceData::kKeepAliveTimer);
        }
        EXPECT_EQ(lostView.statuses, row.statuses) << row.name;
        EXPECT_EQ(lost.FailedKeepAlives(), row.failuresAfter) << row.name;
        EXPECT_EQ(lostView.closed, row.closed) << row.name;
        EXPECT_EQ(lostView.timer.has_value(), !row.closed) << row.name;
        // Only Retry may use the line to log on, and only once for each question.
        EXPECT_EQ(lostLink.Count("log on again"), row.answer == AbortRetryIgnore::kRetry ? 1 : 0)
            << row.name;
    }
}

// A reconnection that failed leaves the count where it was: the next failure asks again.
TEST_F(ServiceDataTest, AFailedReconnectionAsksAgainAtTheNextFailure) {
    // The sixth failure asks and the retry fails, which leaves the count at 6. The seventh asks at
    // once, so seven ticks give two questions.
    link.keepAlives.assign(7, false);
    link.logOnAgain = false;
    view.lostAnswers = {AbortRetryIgnore::kRetry, AbortRetryIgnore::kIgnore};
    for (int i = 0; i < 7; ++i) {
        data.Tick(ServiceData::kKeepAliveTimer);
    }
    EXPECT_EQ(view.lostQuestions, 2);
}

// The timer's ticks that come while a read or write waits for the module (in a box's event loop
// or the line's) pass without touching the line.
TEST_F(ServiceDataTest, NoKeepAliveWhileAReadOrWriteRuns) {
    int ticks = 0;
    // Calls Tick from inside the transfer, while ServiceData is busy; the counter shows that the
    // hook really ran.
    link.onTransfer = [&] {
        ++ticks;
        data.Tick(ServiceData::kKeepAliveTimer);
    };
    // The box opens before the read has finished, so a tick that comes while it waits must be
    // dropped as well.
    view.onBox = [&] { data.Tick(ServiceData::kKeepAliveTimer); };
    link.blocks[15] = With(kStart15, 0, 2); // the version box opens during the read
    Read();
    EXPECT_EQ(view.versionErrors.size(), 1u);
    // Block 15 is put back and read again, because after the version error a write would be
    // refused and never reach the transfers.
    link.blocks[15] = kStart15;
    Read();
    link.pollAnswers = {'3'};
    data.WriteData();
    // Two reads and one write of two blocks each make six transfers. The tick from the box is not
    // in this count.
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(link.Count("keep-alive"), 0);
    EXPECT_FALSE(data.Busy());
    // Once the work is over the same tick gets through, so ticks are held off only while a
    // transfer runs.
    data.Tick(ServiceData::kKeepAliveTimer);
    EXPECT_EQ(link.Count("keep-alive"), 1);
}

} // namespace
