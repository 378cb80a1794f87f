// The remote's configuration without a window: the bar's range, block 7's patch worked out by
// hand, the words of block 9, the echoed characters and the display's read-back on a scripted
// line; then whole runs against the simulated master and display on a manual clock, and every
// failure with its one box.
#include "QVRemote/RemoteConfiguration.h"

#include "QVRemote/RemoteSystem.h"

#include "common/ConnectController.h"
#include "common/PluginBox.h"
#include "common/PluginRow.h"
#include "common/PluginState.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "support/SampleDatabaseScope.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv_remote_test {
namespace {

using namespace qv_remote;
using plugin_test::ControllerLine;
using plugin_test::PauseClock;

const PluginRow kRow{kDisplayName, true, {0x0800, 0x0900}, {14, 3, 15}, nullptr};

// The same 22 bytes the simulated master starts with in kStartFieldsLine. The last two are the
// checksum: 000B + FF00 + 00FF + 0064 wraps to 006E, and FFFF - 006E = FF91.
const FieldsBlock kStartBlock{0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
                              0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0xFF, 0x91};

// Rows count from 1 to 16. ModelOfRow gives null outside that range and the result is dereferenced
// unchecked, so tests must pass a row that exists.
const RemoteModel& Model(int row) {
    return *ModelOfRow(row);
}

// Collects the boxes in place of the dialogs.
class BoxCollector {
public:
    struct Box {
        std::string text;
        std::string caption;
        long style;
    };
    // The handler captures this object, which is why the class can't be copied and why the
    // destructor must take the handler out before the object goes.
    BoxCollector() {
        SetPluginBoxHandlerForTest(
            [this](const wxString& text, const wxString& caption, long style) {
                boxes.push_back({text.utf8_string(), caption.utf8_string(), style});
                // Answers at once as if OK had been pressed, so a run never waits for a dialog.
                return wxID_OK;
            });
    }
    ~BoxCollector() { SetPluginBoxHandlerForTest(nullptr); }
    BoxCollector(const BoxCollector&) = delete;
    BoxCollector& operator=(const BoxCollector&) = delete;

    // Returns the texts as a list, so that one comparison checks both the wording and how many
    // boxes came.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Box& box : boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }

    std::vector<Box> boxes;
};

// What the window would show, and how many bytes had been sent at each step of the bar.
class RecordingView : public ConfigureView {
public:
    // Keeps a reference, so the line must be declared before the view wherever both are members,
    // as in DisplayExchange and Runner.
    explicit RecordingView(const ScriptedTransport& line) : m_line(line) {}

    void SetProgressRange(int value) override { range = value; }
    // Sets the position without recording a step. A bar filled by a jump therefore shows up as
    // fewer entries in stepsAfter than the position.
    void SetProgress(int value) override { position = value; }
    void StepProgress() override {
        ++position;
        // The number of bytes sent so far is also the index of the next one: a step taken after 30
        // bytes records 30, and the byte that follows it is SentBytes()[30].
        stepsAfter.push_back(m_line.SentBytes().size());
    }
    void ShowStatus(const char* text) override { statuses.emplace_back(text); }
    void EnableButtons(bool enable) override { enabled.push_back(enable); }

    // Starts at 100, which is no model's range, so a run that doesn't set the range can't pass by
    // chance.
    int range = 100;
    int position = 0;
    std::vector<std::size_t> stepsAfter;
    std::vector<std::string> statuses;
    std::vector<bool> enabled;

private:
    const ScriptedTransport& m_line;
};

// ---- The model table's arithmetic --------------------------------------------------------------

TEST(RemoteModels, ProgressRangeByRow) {
    // The groups cover all sixteen rows. The numbers fit 3 for block 7, 3 more for block 9, and
    // the code's length plus 3 for a display: row 4 has 16 characters, 3 + 16 + 3 = 22, and row 16
    // has 24 and block 9, 3 + 3 + 24 + 3 = 33.
    const std::vector<std::pair<std::vector<int>, int>> cases = {
        {{6, 7, 9, 10, 11, 12, 13, 14}, 3}, {{8}, 6}, {{1, 2, 3, 4, 5}, 22}, {{15, 16}, 33}};
    for (const auto& [rows, range] : cases) {
        for (const int row : rows) {
            EXPECT_EQ(ProgressRange(Model(row)), range) << "row " << row;
        }
    }
}

TEST(RemoteModels, TheTableIsSixteenModelsWithTheirBanners) {
    int displays = 0;
    for (const RemoteModel& model : kRemoteModels) {
        EXPECT_LE(std::strlen(model.name), 40u) << model.name;
        // A code and a banner come together or not at all: a model with one of them alone would
        // have a display step that is only half described.
        EXPECT_EQ(model.displayCode == nullptr, model.banner == nullptr) << model.name;
        displays += model.displayCode != nullptr ? 1 : 0;
    }
    EXPECT_EQ(displays, 7);
    for (const char* banner : {kBanner1, kBanner2, kBanner3}) {
        EXPECT_LE(std::strlen(banner), 52u) << banner;
    }
    // The rows next to both ends of the table give null instead of a neighbouring model.
    EXPECT_EQ(ModelOfRow(0), nullptr);
    EXPECT_EQ(ModelOfRow(17), nullptr);
}

// The expected bytes were worked out by hand: the fields into bytes 10 and 13, 200 into byte 19,
// and 0xFFFF less the words of bytes 0 to 19 into bytes 20 and 21.
TEST(RemoteModels, PatchOfTheStartingBlock) {
    // In byte 10 the two low bits change and in byte 13 the three high ones, the rest staying set
    // as in the starting block. Row 12 turns FF into FD (low bits 01) and FF into BF (high bits
    // 101).
    struct Case {
        int row;
        std::uint8_t byte10, byte13, byte19, byte20, byte21;
    } cases[] = {
        {1, 0xFE, 0x1F, 0xC8, 0x01, 0x0D},  {4, 0xFE, 0x1F, 0xC8, 0x01, 0x0D},
        {9, 0xFD, 0x3F, 0xC8, 0x01, 0xED},  {11, 0xFD, 0x7F, 0xC8, 0x01, 0xAD},
        {12, 0xFD, 0xBF, 0xC8, 0x01, 0x6D},
    };
    for (const Case& row : cases) {
        FieldsBlock block = kStartBlock;
        PatchFieldsBlock(block, Model(row.row));
        // Expected starts from the same block, so the comparison also proves that the bytes not
        // named in the row were left alone. For row 12 the checksum is FFFF - (000B + FD00 + 00BF
        // + 00C8) = FFFF - FE92 = 016D.
        FieldsBlock expected = kStartBlock;
        expected[10] = row.byte10;
        expected[13] = row.byte13;
        expected[19] = row.byte19;
        expected[20] = row.byte20;
        expected[21] = row.byte21;
        EXPECT_EQ(block, expected) << "row " << row.row;
    }
}

TEST(RemoteModels, ABlockWithoutBitsInBytes10And13TakesTheFieldsAlone) {
    // With nothing set beforehand, the bits that row 12 leaves at one in the starting block must
    // stay zero here, so a patch that sets surrounding bits would show.
    FieldsBlock block{};
    PatchFieldsBlock(block, Model(12));
    EXPECT_EQ(block[10], 0x01);
    EXPECT_EQ(block[13], 0xA0);
    EXPECT_EQ(block[19], 200);
    // Adds the words as the checksum does, wrapping at 16 bits. Here the fields give 0100 + 00A0 +
    // 00C8 = 0268, the checksum is FFFF - 0268 = FD97, and the two together make FFFF.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < block.size(); i += 2) {
        sum = static_cast<std::uint16_t>(sum + (block[i] << 8) + block[i + 1]);
    }
    EXPECT_EQ(sum, 0xFFFF) << "the words and the checksum add up to the start value";
}

// The 32 bytes of a block 9 word list: the given ones, then the fill.
std::vector<std::uint8_t> Padded(std::initializer_list<std::uint8_t> start, std::uint8_t fill) {
    // The fill goes in first and the given bytes over its start, so the list must not be longer
    // than 32 bytes.
    std::vector<std::uint8_t> bytes(32, fill);
    std::copy(start.begin(), start.end(), bytes.begin());
    return bytes;
}

TEST(RemoteModels, TheWordsOfBlock9) {
    const std::vector<std::uint8_t> w1 = Padded({0x00, 0x11, 0x00, 0x05, 0x06, 0xFF}, 0xFF);
    const std::vector<std::uint8_t> w2 =
        Padded({0x00, 0x11, 0x00, 0x01, 0x02, 0x07, 0x08, 0x00}, 0x00);
    EXPECT_EQ(BytesOfWords(kWordsW1), w1);
    EXPECT_EQ(BytesOfWords(kWordsW2), w2);
    // Checks that the table hands the right word list to rows 8 and 16, not just that the lists
    // themselves convert correctly.
    EXPECT_EQ(BytesOfWords(Model(8).extraWords), w1);
    EXPECT_EQ(BytesOfWords(Model(16).extraWords), w2);
}

// ---- The display's exchanges on a scripted line ------------------------------------------------

class DisplayExchange : public testing::Test {
protected:
    // Without the default echo the line answers only what a test scripts, so silence can be tested
    // too.
    DisplayExchange() { line.EchoByDefault(false); }

    PauseClock clock;
    ScriptedTransport line;
    KS_QVProtocol protocol;
    RecordingView view{line};
    // Declared last because members are built in order of declaration and this one takes the three
    // before it.
    RemoteConfiguration configuration{kRow, protocol, line, view};
};

// A character counts as sent once it is echoed, and it is tried at most three times. The number of
// copies on the line shows how many tries were made.
TEST_F(DisplayExchange, SendEchoedTriesThreeTimes) {
    struct Case {
        const char* name;
        int silentTries; // tries answered by nothing before the echo
        bool result;
        std::string sent;
    } cases[] = {{"echo at once", 0, true, "("},
                 {"echo at the third", 2, true, "((("},
                 {"never", 3, false, "((("}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedTransport echoing;
        for (int i = 0; i < row.silentTries; ++i) {
            // An empty answer uses up one try, so the default echo set below takes over only after
            // the silent ones.
            echoing.Answer("");
        }
        // With three silent tries the echo stays off as well; a fourth try would then show as a
        // fourth character in the sent text.
        echoing.EchoByDefault(row.silentTries < 3);
        // The fixture's own configuration is tied to the fixture's line, so each case builds one
        // on its own transport.
        RemoteConfiguration sender(kRow, protocol, echoing, view);
        EXPECT_EQ(sender.SendEchoed('('), row.result);
        EXPECT_EQ(echoing.SentText(), row.sent);
        const auto& sent = echoing.SentBytes();
        for (std::size_t i = 1; i < sent.size(); ++i) {
            // The distance holds two pauses: the one after sending and the one spent waiting for
            // the echo. Row "echo at once" sends a single character and has no distance to check.
            EXPECT_EQ(sent[i].tick - sent[i - 1].tick, 2 * kCharacterMs)
                << "a wait, then a wait for the echo, before each next try";
        }
    }
}

TEST_F(DisplayExchange, VerifyDisplayCode) {
    // The blank after four characters is dropped before comparing, so "0004 000C 30C3 CF2C"
    // matches. "00 04 000C 30C3 CF2C" has the same digits but fails, which shows that blanks
    // aren't simply stripped everywhere. Letters must match in case.
    struct Case {
        const char* name;
        std::string readBack;             // after 'U', CR and LF
        std::optional<std::string> later; // arriving a second later
        const char* code;
        bool result;
    } cases[] = {
        {"groups of four", "0004 000C 30C3 CF2C\r\n", {}, "0004000C30C3CF2C", true},
        {"no blanks", "0004000C30C3CF2C\r\n", {}, "0004000C30C3CF2C", true},
        {"a blank inside a group", "00 04 000C 30C3 CF2C\r\n", {}, "0004000C30C3CF2C", false},
        {"another code", "0004 010C 4104 BDEB\r\n", {}, "0004000C30C3CF2C", false},
        {"a shorter one", "0004 000C 30C3\r\n", {}, "0004000C30C3CF2C", false},
        {"a time-out inside", "0004 000C", " 30C3 CF2C\r\n", "0004000C30C3CF2C", false},
        {"lower case as sent", "0004 0008 2082 df71\r\n", {}, Model(1).displayCode, true},
        {"lower case is not upper case",
         "0004 0008 2082 DF71\r\n",
         {},
         Model(1).displayCode,
         false},
        {"twenty-four characters",
         "0006 03ED 8000 0708 0102 7402\r\n",
         {},
         Model(16).displayCode,
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedTransport display;
        display.EchoByDefault(false);
        // The display first echoes the U and ends that line; the read-back starts after it and
        // must not be mixed up with the echo.
        display.Answer("U\r\n" + row.readBack);
        if (row.later) {
            // The rest comes too late: the read has timed out by then, and half a code must count
            // as a failure even though the remaining characters would have matched.
            display.Arrive(*row.later, 1000);
        }
        RemoteConfiguration verifier(kRow, protocol, display, view);
        EXPECT_EQ(verifier.VerifyDisplayCode(row.code), row.result);
        EXPECT_EQ(display.SentText(), "U");
        // One purge and a single U, in the failing rows as well: a read-back that doesn't match
        // isn't asked for again.
        EXPECT_EQ(display.Purges(), 1);
    }
}

TEST(RemoteLine, ConfiguredWithoutTheTopBitAndOtherwiseAsLoaded) {
    // Has to be in place before LoadProtocol, which finds the master's settings in the sample
    // database.
    SampleDatabaseScope database;
    KS_QVProtocol protocol;
    ASSERT_TRUE(protocol.LoadProtocol(0x0800));
    ASSERT_EQ(protocol.GetProtocolData()->TXSetTopBit, 1) << "the sample master sets it";
    ScriptedTransport line;
    // Set to one by hand so that the zero found afterwards can only come from the call.
    line.TXSetTopBit = 1;
    ConfigureLineForDisplay(line, protocol);
    // Fatal, since front() below needs an element.
    ASSERT_EQ(line.Configured().size(), 1u);
    // A copy, so clearing the bit here leaves the protocol's own data as they are. Comparing the
    // whole structure then shows that this field alone differs.
    COMMS_PROTOCOL_DATA expected = *protocol.GetProtocolData();
    expected.TXSetTopBit = 0;
    EXPECT_EQ(std::memcmp(&line.Configured().front(), &expected, sizeof expected), 0);
    EXPECT_EQ(line.TXSetTopBit, 0);
    EXPECT_EQ(protocol.GetProtocolData()->TXSetTopBit, 1) << "the protocol's own stay";
}

TEST(RemoteLine, AnExceptionWhileTheDialogStartsIsShownInABox) {
    BoxCollector collector;
    // The exception must not leave LaunchDialog. The box has a fixed text, and the exception's own
    // words don't appear in it.
    LaunchDialog(kRow, [] { throw std::runtime_error("no window"); });
    ASSERT_EQ(collector.boxes.size(), 1u);
    EXPECT_EQ(collector.boxes[0].text,
              "An exception has occurred in launching the plugin dialog.\nTry running the plugin "
              "once the Orvane is connected.");
    EXPECT_EQ(collector.boxes[0].caption, kDisplayName);
    EXPECT_EQ(collector.boxes[0].style, wxOK | wxICON_NONE);

    bool shown = false;
    // The same call without an exception runs the function and adds no box, so the count stays at
    // one.
    LaunchDialog(kRow, [&shown] { shown = true; });
    EXPECT_TRUE(shown);
    EXPECT_EQ(collector.boxes.size(), 1u);
}

// ---- Whole runs against the simulated master and display ---------------------------------------

// Refuses what a test asks of the logged-on QV object it copies.
class RefusingProtocol : public KS_QVProtocol {
public:
    // Copying the logged-on object takes over its state, so the copy can go on talking to the
    // master without logging on again.
    explicit RefusingProtocol(const KS_QVProtocol& loggedOn) : KS_QVProtocol(loggedOn) {}

    bool ReadBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                   std::uint8_t* buffer, std::uint16_t length, std::uint8_t formatFlags,
                   std::uint16_t* bytesStored) override {
        // A refusal stops before the base class is called, so nothing goes out on the line for it.
        // With the flags at their defaults the object behaves as its base does.
        return !refuseRead && KS_QVProtocol::ReadBlock(script, block, subBlock, buffer, length,
                                                       formatFlags, bytesStored);
    }
    bool EnterProgramMode() override {
        return !refuseProgramMode && KS_QVProtocol::EnterProgramMode();
    }
    bool WriteBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                    const std::uint8_t* data, std::uint16_t length) override {
        // The block number is widened to int for the comparison, so the default of -1 matches no
        // block and nothing is refused.
        return block != refuseWriteOf &&
               KS_QVProtocol::WriteBlock(script, block, subBlock, data, length);
    }

    bool refuseRead = false;
    bool refuseProgramMode = false;
    int refuseWriteOf = -1;
};

const std::string kStartFieldsLine =
    "remote block 7: 00 0B 00 00 00 00 00 00 00 00 FF 00 00 FF 00 00 00 00 00 64 FF 91";
// The lead holds the first byte and the loop adds 31 more, 32 in all. The lambda runs once, when
// the constant is initialised.
const std::string kZeroExtraLine = [] {
    std::string line = "remote block 9 sub-block 4F: 00";
    for (int i = 1; i < 32; ++i)
        line += " 00";
    return line;
}();
const std::string kStartCodeLine = "display type 0000000000000000";

// Writes the bytes in the simulator's console format, so an expected line can be built from the
// same word list the model carries.
std::string BytesLine(const std::string& lead, const std::vector<std::uint8_t>& bytes) {
    std::string line = lead;
    // Room for a blank, two digits and the closing zero, the longest piece the loop formats.
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The first byte has no blank of its own because the lead ends with one.
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        line += digits;
    }
    return line;
}

// One run: the sample master and the display of a model behind a scripted line, logged on
// through the plug-in's connection, the line then set up for the display.
class Runner {
public:
    // The order is fixed: the master must be on the line before the connection is tried, and the
    // line is set up for the display only after the log-on. An expectation in a constructor
    // doesn't stop it, so connected tells the destructor what happened.
    explicit Runner(int displayModel) : system(displayModel) {
        system.Attach(line);
        EXPECT_EQ(state.PreExecute(kRow, 0, 6, 0, "COM7"), O6P_ACCEPTED);
        connected = ConnectController(line, kRow, state);
        EXPECT_TRUE(connected);
        ConfigureLineForDisplay(line, state.QV());
        // Marks the end of the log-on traffic, so that Sent and TickAt see the configuration
        // alone.
        sentBefore = line.SentBytes().size();
    }
    ~Runner() {
        // The body runs before the members are destroyed, so the line and the simulated master are
        // still there for the log-off. The state is reset even when the connection failed, so
        // nothing of it reaches the next run.
        if (connected) {
            state.QV().Logoff();
        }
        state.ResetForTest();
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    void Configure(int row) { Configure(row, state.QV()); }
    // Takes the protocol separately so that a RefusingProtocol can stand in for the run, while the
    // log-off still goes through the object in state.
    void Configure(int row, KS_QVProtocol& protocol) {
        RemoteConfiguration configuration(kRow, protocol, line, view);
        configuration.Configure(Model(row));
    }
    // What this run sent, without the top bit.
    std::string Sent() const { return line.SentFrom(sentBefore); }
    // The tick of the character at the index of Sent().
    std::uint32_t TickAt(std::size_t index) const {
        // The index counts from the start of Sent(), so a position found in that text can be used
        // here directly. An index past the end throws.
        return line.SentBytes().at(sentBefore + index).tick;
    }
    std::size_t LogOnAt() const {
        const std::size_t at = Sent().find(kDisplayLogon);
        EXPECT_NE(at, std::string::npos) << Sent();
        // A missing log-on is reported by the expectation; returning 0 then keeps the callers'
        // index arithmetic from starting at npos.
        return at == std::string::npos ? 0 : at;
    }

    // Declared first, so the handler is in place before the connection can show a box and is
    // removed after the other members are gone.
    BoxCollector collector;
    ControllerLine line;
    RemoteSystem system;
    PluginState state;
    RecordingView view{line};
    bool connected = false;
    std::size_t sentBefore = 0;
};

// The database and the clock belong to the fixture, so they outlive the Runner that a test creates
// in its body, including its log-off.
class RemoteRun : public testing::Test {
protected:
    SampleDatabaseScope database;
    PauseClock clock;
};

// Rows 4, 8 and 16 end with this same block 7: they differ in the display code and block 9, not in
// these fields.
const std::string kPatched4 =
    "remote block 7: 00 0B 00 00 00 00 00 00 00 00 FE 00 00 1F 00 00 00 00 00 C8 01 0D";
const std::string kPatched9 =
    "remote block 7: 00 0B 00 00 00 00 00 00 00 00 FD 00 00 3F 00 00 00 00 00 C8 01 ED";

TEST_F(RemoteRun, Row4PatchesTheBlockAndGivesTheDisplayItsCode) {
    Runner run(4);
    run.Configure(4);
    const RecordingView& view = run.view;
    EXPECT_TRUE(run.collector.boxes.empty());
    EXPECT_EQ(view.statuses, (std::vector<std::string>{kConfiguringPke, kLoggingOn,
                                                       kConfiguringDisplay, kComplete}));
    EXPECT_EQ(view.range, 22);
    EXPECT_EQ(view.position, 22);
    // The position alone could also come from a jump to the end; 22 recorded steps rule that out.
    EXPECT_EQ(view.stepsAfter.size(), 22u) << "the bar full by its steps alone";
    EXPECT_EQ(view.enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(run.system.Remote(), (std::vector<std::string>{kPatched4, kZeroExtraLine,
                                                             "display type 0004000C30C3CF2C"}));
    EXPECT_FALSE(run.system.InProgramMode());

    // The display's part: the log-on, the code between "(@" and "K)", the read-back, the line end.
    const std::size_t logOn = run.LogOnAt();
    // Compares everything from the log-on to the end of the run, so an extra character or a
    // repeated try would show as well.
    EXPECT_EQ(run.Sent().substr(logOn), std::string(kDisplayLogon) + "(@0004000C30C3CF2CK)U\r\n");
    // The log-on has eight characters, which makes seven distances of one pause each.
    for (std::size_t i = 1; i < 8; ++i) {
        EXPECT_EQ(run.TickAt(logOn + i) - run.TickAt(logOn + i - 1), kCharacterMs)
            << "log-on character " << i;
    }
    // The last two characters are the carriage return and the line feed, and the longer pause lies
    // between them.
    const std::size_t lineEnd = run.Sent().size() - 2;
    EXPECT_EQ(run.TickAt(lineEnd + 1) - run.TickAt(lineEnd), kLineEndMs);
    // A step of the bar before each character of the code.
    const std::size_t code = run.sentBefore + logOn + 10;
    // stepsAfter counts from the first byte on the line, so the code starts at sentBefore plus the
    // log-on's position plus 10: eight characters of log-on and two for "(@". A step recorded with
    // exactly that count came just before the character.
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_NE(std::find(view.stepsAfter.begin(), view.stepsAfter.end(), code + i),
                  view.stepsAfter.end())
            << "no step before code character " << i;
    }
}

TEST_F(RemoteRun, RowsWithoutADisplayStep) {
    struct Case {
        int row;
        int range;
        std::vector<std::string> remote;
    } cases[] = {
        {9, 3, {kPatched9, kZeroExtraLine, kStartCodeLine}},
        {8,
         6,
         {kPatched4, BytesLine("remote block 9 sub-block 4F: ", BytesOfWords(kWordsW1)),
          kStartCodeLine}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.row);
        // The display attached is that of model 1 while rows 9 and 8 are configured; its unchanged
        // type code shows that the run left it alone.
        Runner run(1);
        run.Configure(row.row);
        EXPECT_TRUE(run.collector.boxes.empty());
        EXPECT_EQ(run.view.statuses, (std::vector<std::string>{kConfiguringPke, kComplete}));
        EXPECT_EQ(run.view.range, row.range);
        EXPECT_EQ(run.view.position, row.range);
        EXPECT_EQ(run.system.Remote(), row.remote);
        // The character stands for the display's log-on in the sent text, so its absence means
        // that the step was skipped and not that it failed quietly.
        EXPECT_EQ(run.Sent().find(']'), std::string::npos) << "no display step";
        EXPECT_FALSE(run.system.InProgramMode());
    }
}

// The one run here that goes through all the stages: block 7, a code of 24 characters and block 9,
// which together fill the longest range.
TEST_F(RemoteRun, Row16GivesTheDisplayItsCodeAndWritesBlock9) {
    Runner run(16);
    run.Configure(16);
    EXPECT_TRUE(run.collector.boxes.empty());
    EXPECT_EQ(run.view.statuses.back(), kComplete);
    EXPECT_EQ(run.view.range, 33);
    EXPECT_EQ(run.view.position, 33);
    EXPECT_EQ(run.system.Remote(),
              (std::vector<std::string>{
                  kPatched4, BytesLine("remote block 9 sub-block 4F: ", BytesOfWords(kWordsW2)),
                  "display type 000603ED8000070801027402"}));
    EXPECT_FALSE(run.system.InProgramMode());
}

// A display that sends no banner costs at most a wait a character of the banner expected.
TEST_F(RemoteRun, AMissingBannerCostsAtMostAWaitACharacter) {
    // The display of model 6 is attached while row 4 is configured, so the banner that row expects
    // doesn't come and the run must still succeed.
    Runner run(6);
    run.Configure(4);
    EXPECT_EQ(run.view.statuses.back(), kComplete);
    const std::size_t logOn = run.LogOnAt();
    // The eighth character ends the log-on and the next one opens the code, so the time between
    // them is what the wait for the banner cost.
    const std::uint32_t logOnEnd = run.TickAt(logOn + 7);
    const std::uint32_t codeStart = run.TickAt(logOn + 8);
    // One pause more than the banner's length is allowed, for the last log-on character itself.
    // The lower bound shows that the wait really ran through the whole banner.
    EXPECT_LE(codeStart - logOnEnd, kCharacterMs * (1 + std::strlen(kBanner2)));
    EXPECT_GE(codeStart - logOnEnd, kCharacterMs * std::strlen(kBanner2));
}

TEST_F(RemoteRun, ASilentDisplayEndsInItsBoxAndFails) {
    Runner run(4);
    // Armed after the Runner has logged on, so the fault meets the display step and not the
    // connection.
    run.system.Arm("display-silent");
    run.Configure(4);
    const auto& boxes = run.collector.boxes;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kDisplayFailure);
    EXPECT_EQ(boxes[0].caption, "QV Configuration Utility");
    EXPECT_EQ(run.view.statuses.back(), kFail);
    // The bar is filled on failure too, so it ends at its range whichever way the run goes.
    EXPECT_EQ(run.view.position, run.view.range);
    // Block 7 was written before the display was tried and isn't put back, so the patch remains
    // while the type code is still at its start.
    EXPECT_EQ(run.system.Remote(),
              (std::vector<std::string>{kPatched4, kZeroExtraLine, kStartCodeLine}));
    // The line's end is sent after the display step all the same.
    const std::string sent = run.Sent();
    EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n");
}

// The line fell silent while the display was logged on, and its line end was lost: the open
// display takes every character until the run's end closes its link.
TEST_F(RemoteRun, TheDisplayLinkALostLineEndLeftOpenIsClosed) {
    Runner run(4);
    // Sends the log-on by hand and leaves out the line end, which puts the display in the state a
    // lost line end would.
    for (const char c : std::string(kDisplayLogon)) {
        run.line.TXchar(static_cast<std::uint8_t>(c));
    }
    // Fatal, because without an open display the last check would succeed whether or not
    // CloseDisplayLink did something.
    ASSERT_FALSE(run.state.QV().TestLoggedOn()) << "the open display takes the poll";
    CloseDisplayLink(run.line);
    EXPECT_TRUE(run.state.QV().TestLoggedOn()) << run.Sent();
}

// Each of these used to end "Configuration complete" with block 7 unchanged: the write's
// result was not used, and leaving a program mode never entered succeeds.
TEST_F(RemoteRun, ARefusedPatchOfBlock7EndsInThePkeBox) {
    // The first two refusals come from the protocol object and the third from the simulated
    // master, so all three places where the patch can stop are covered.
    struct Case {
        const char* name;
        bool refuseRead;
        bool refuseProgramMode;
        const char* fault;
    } cases[] = {
        {"read refused", true, false, nullptr},
        {"program mode refused", false, true, nullptr},
        {"write refused", false, false, "refuse-write"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Runner run(1);
        if (row.fault != nullptr) {
            run.system.Arm(row.fault);
        }
        // Copied after the Runner's log-on, whose state it needs.
        RefusingProtocol protocol(run.state.QV());
        protocol.refuseRead = row.refuseRead;
        protocol.refuseProgramMode = row.refuseProgramMode;
        run.Configure(9, protocol);
        // Comparing the list proves that there is exactly one box, even though a refused step
        // could make later ones fail as well.
        EXPECT_EQ(run.collector.Texts(), std::vector<std::string>{kPkeFailure});
        for (const BoxCollector::Box& box : run.collector.boxes) {
            EXPECT_EQ(box.caption, kDisplayName);
            EXPECT_EQ(box.style, wxOK | wxICON_NONE);
        }
        EXPECT_EQ(run.view.statuses, (std::vector<std::string>{kConfiguringPke, kFail}));
        // Row 9 has a range of 3, so the bar is full although nothing was written.
        EXPECT_EQ(run.view.position, 3);
        EXPECT_EQ(run.system.Remote(),
                  (std::vector<std::string>{kStartFieldsLine, kZeroExtraLine, kStartCodeLine}));
        EXPECT_FALSE(run.system.InProgramMode());
    }
}

// It used to end at the refused write, silently, the master left in program mode.
TEST_F(RemoteRun, ARefusedWriteOfBlock9LeavesProgramModeAndEndsInThePkeBox) {
    Runner run(1);
    RefusingProtocol protocol(run.state.QV());
    // Block 7 is let through and block 9 alone is refused, which puts the failure between two
    // writes while the master is in program mode.
    protocol.refuseWriteOf = kExtraBlock;
    run.Configure(8, protocol);
    // Leaving program mode must happen on the failing path too; otherwise the master would stay in
    // it after the run.
    EXPECT_FALSE(run.system.InProgramMode());
    EXPECT_EQ(run.collector.Texts(), std::vector<std::string>{kPkeFailure});
    EXPECT_EQ(run.view.statuses.back(), kFail);
    EXPECT_EQ(run.view.position, 6);
    // The first write stays in force: block 7 holds its patch while block 9 still has its zeros.
    EXPECT_EQ(run.system.Remote(),
              (std::vector<std::string>{kPatched4, kZeroExtraLine, kStartCodeLine}));
}

} // namespace
} // namespace qv_remote_test
