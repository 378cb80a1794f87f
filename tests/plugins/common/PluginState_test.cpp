// What a plug-in keeps between the host's calls, and what it answers them, without a controller:
// PreExecute's checks and their order, the port name field, GetName into the host's buffer,
// Execute's refusal to run unarmed, and the box seam.
#include "common/PluginState.h"

#include "common/PluginBox.h"
#include "common/PluginRow.h"

#include "ControllerLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace plugin_state_test {
namespace {

// Shared by the whole process, so a test that reads the count zeroes it first: a run in an earlier
// test may have raised it.
int s_procedureCalls = 0;
void CountProcedure(PluginContext&) {
    ++s_procedureCalls;
}

// The two rows differ only in their name and the second field. With that field true, PreExecute
// takes mode 0 and refuses modes 1 and 4; with it false, the same calls pass on to the version
// check. Neither row names an accepted id.
const PluginRow kChecksMode{"Mode Checker", true, {}, {}, CountProcedure};
const PluginRow kAnyMode{"Any Mode", false, {}, {}, CountProcedure};

TEST(PluginPreExecute, AnswersByModeThenVersionThenPortAndArmsOnlyOnAcceptance) {
    struct Case {
        const PluginRow* row;
        std::int32_t mode;
        std::int32_t major;
        const char* port;
        int answer;
    };
    // The rows that fail two checks fix the order. Mode 1 with major 5 answers O6P_WRONG_MODE for
    // the row that checks the mode and O6P_WRONG_VERSION for the other; a null port is reported
    // only when mode and version have both passed.
    const Case cases[] = {
        {&kChecksMode, 0, 6, "COM3", O6P_ACCEPTED},
        {&kAnyMode, 0, 6, "COM3", O6P_ACCEPTED},
        {&kChecksMode, 1, 6, "COM3", O6P_WRONG_MODE},
        {&kAnyMode, 1, 6, "COM3", O6P_ACCEPTED},
        {&kChecksMode, 4, 6, "COM3", O6P_WRONG_MODE},
        {&kAnyMode, 5, 6, "COM3", O6P_ACCEPTED},
        {&kChecksMode, 0, 5, "COM3", O6P_WRONG_VERSION},
        {&kAnyMode, 0, 5, "COM3", O6P_WRONG_VERSION},
        {&kAnyMode, 0, 7, "COM3", O6P_WRONG_VERSION},
        {&kChecksMode, 1, 5, "COM3", O6P_WRONG_MODE},
        {&kAnyMode, 1, 5, "COM3", O6P_WRONG_VERSION},
        {&kChecksMode, 0, 6, nullptr, O6P_WRONG_PORT},
        {&kAnyMode, 3, 6, nullptr, O6P_WRONG_PORT},
        {&kChecksMode, 1, 6, nullptr, O6P_WRONG_MODE},
        {&kAnyMode, 0, 5, nullptr, O6P_WRONG_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row->displayName << " mode " << c.mode << " major "
                                        << c.major << " port " << (c.port ? c.port : "null"));
        PluginState state;
        // A previous acceptance is forgotten by every call, accepted or not.
        ASSERT_EQ(state.PreExecute(*c.row, 0, 6, 0, "COM9"), O6P_ACCEPTED);
        EXPECT_EQ(state.PreExecute(*c.row, c.mode, c.major, 0, c.port), c.answer);
        EXPECT_EQ(state.Armed(), c.answer == O6P_ACCEPTED);
        // A refusal disarms but leaves the port name alone, so the name of the earlier acceptance,
        // COM9, is still there. The name therefore says nothing about being armed.
        EXPECT_STREQ(state.PortName(), c.answer == O6P_ACCEPTED ? c.port : "COM9");
    }
}

TEST(PluginPreExecute, KeepsAtMostNineCharactersOfThePortName) {
    struct Case {
        const char* port;
        const char* kept;
    };
    // COM1234567 has ten characters and loses its last, the 7; nine fit whole. An empty name is
    // accepted and kept empty, while a null one is refused as a wrong port.
    const Case cases[] = {
        {"COM12", "COM12"},
        {"COM123456", "COM123456"},
        {"COM1234567", "COM123456"},
        {"ttyUSB0-12345", "ttyUSB0-1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        PluginState state;
        ASSERT_EQ(state.PreExecute(kAnyMode, 0, 6, 0, c.port), O6P_ACCEPTED) << c.port;
        EXPECT_STREQ(state.PortName(), c.kept) << c.port;
        // A shorter name after a longer one leaves nothing of the longer behind.
        ASSERT_EQ(state.PreExecute(kAnyMode, 0, 6, 0, "CO"), O6P_ACCEPTED);
        // The whole field is compared, not the text up to its first zero: a string comparison
        // would stop after CO and miss characters left from COM123456.
        EXPECT_EQ(std::string(state.PortName(), PluginState::kPortNameBytes),
                  std::string("CO") + std::string(PluginState::kPortNameBytes - 2, '\0'));
    }
}

// Execute runs only what the last PreExecute accepted, once.
TEST(PluginExecute, RunsNothingUnlessTheLastPreExecuteAccepted) {
    SampleDatabaseScope database;
    // Replaces the process's tick clock until the test ends, so the pauses of the accepted run
    // below cost no real time.
    plugin_test::PauseClock clock;
    std::vector<std::string> boxes;
    SetPluginBoxHandlerForTest([&](const wxString& text, const wxString&, long) {
        boxes.push_back(text.utf8_string());
        return wxID_OK;
    });
    struct Case {
        const char* what;
        int refusedMajor; // 0: no PreExecute at all
    };
    // The major version also picks the path: 0 skips PreExecute, 5 is refused on a fresh state,
    // and 7 is refused after an acceptance, which shows that the refusal takes the earlier arming
    // back.
    const Case cases[] = {
        {"never armed", 0}, {"refused version", 5}, {"refused, after acceptance", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginState state;
        plugin_test::ControllerLine line;
        if (c.refusedMajor == 7) {
            ASSERT_EQ(state.PreExecute(kAnyMode, 0, 6, 0, "COM3"), O6P_ACCEPTED);
        }
        if (c.refusedMajor != 0) {
            ASSERT_NE(state.PreExecute(kAnyMode, 0, c.refusedMajor, 0, "COM3"), O6P_ACCEPTED);
        }
        state.Execute(kAnyMode, line);
        // An unarmed Execute has to return before it touches the line: even a close without an
        // open would be noted here, and the user is shown no box.
        EXPECT_TRUE(line.opened.empty());
        EXPECT_TRUE(line.closedAfter.empty());
        EXPECT_TRUE(boxes.empty());
    }

    // The run after an acceptance disarms: a second Execute does nothing.
    PluginState state;
    plugin_test::ControllerLine line;
    line.EchoByDefault(false);
    ASSERT_EQ(state.PreExecute(kAnyMode, 0, 6, 0, "COM3"), O6P_ACCEPTED);
    state.Execute(kAnyMode, line);
    // The number comes from the name PreExecute kept: COM3 opens port 3.
    EXPECT_EQ(line.opened, std::vector<std::uint16_t>{3});
    EXPECT_FALSE(state.Armed());
    const std::size_t sent = line.SentBytes().size();
    state.Execute(kAnyMode, line);
    EXPECT_EQ(line.opened.size(), 1U);
    EXPECT_EQ(line.SentBytes().size(), sent);
    // Counted after both runs. The loop above left the list empty, so the single box is the
    // accepted run's and the second Execute showed none.
    EXPECT_EQ(boxes.size(), 1U);
    SetPluginBoxHandlerForTest(nullptr);
}

// Without a running GUI application (a process that loaded the library alone) Execute only
// disarms.
TEST(PluginExecute, WithoutAnApplicationOnlyDisarms) {
    PluginState state;
    s_procedureCalls = 0;
    ASSERT_EQ(state.PreExecute(kAnyMode, 0, 6, 0, "COM3"), O6P_ACCEPTED);
    state.Execute(kAnyMode);
    EXPECT_FALSE(state.Armed());
    EXPECT_EQ(state.Current(), nullptr);
    EXPECT_EQ(s_procedureCalls, 0);
}

TEST(PluginGetName, FillsAtMost39CharactersAndZeroesByte39Only) {
    struct Case {
        const char* name;
        std::size_t copied;
    };
    // The cases keep pointers into these two strings, so the strings have to outlive them.
    const std::string longest(39, 'L');
    const std::string longer(45, 'M');
    const Case cases[] = {
        {"TPN Emulation", 13}, {"", 0}, {longest.c_str(), 39}, {longer.c_str(), 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PluginRow row{c.name, false, {}, {}, nullptr};
        // Longer than the 40 bytes GetName may touch and filled with a marker, so that a write
        // past byte 39 shows up in the last 24 bytes.
        std::array<char, 64> buffer;
        buffer.fill('x');
        EXPECT_EQ(PluginGetName(row, buffer.data()), static_cast<int>(c.copied));
        EXPECT_EQ(std::string(buffer.data(), c.copied), std::string(c.name).substr(0, c.copied));
        // For the 13-character name, byte 13 ends the text, bytes 14 to 38 keep the marker and
        // byte 39 is zero. For 39 characters or more both zeros are the same byte and the loop
        // below has nothing to check. A host's buffer thus needs 40 bytes.
        EXPECT_EQ(buffer[c.copied], '\0');
        EXPECT_EQ(buffer[39], '\0');
        for (std::size_t i = c.copied + 1; i < 39; ++i) {
            EXPECT_EQ(buffer[i], 'x') << "byte " << i;
        }
        EXPECT_EQ(std::string(buffer.data() + 40, 24), std::string(24, 'x'));
    }
}

TEST(PluginBoxes, MakeOneLineBreakOfEachCarriageReturnLineFeed) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // Only the pair is replaced: a lone carriage return or line feed stays as it is. The byte E9
    // is read as Latin-1 and comes out as the two UTF-8 bytes C3 A9.
    const Case cases[] = {
        {"one\r\ntwo", "one\ntwo"},
        {"one\ntwo", "one\ntwo"},
        {"\r\n\r\n", "\n\n"},
        {"a\r\rb", "a\r\rb"},
        {"Caf\xe9", "Caf\xc3\xa9"}, // a Latin-1 text of the controller
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxText(c.text).utf8_string(), c.shown) << c.text;
    }
    EXPECT_TRUE(BoxText(nullptr).empty());
}

TEST(PluginBoxes, AreCaptionedWithTheDisplayNameUnlessGivenAndHaveNoIconUnlessAsked) {
    struct Seen {
        std::string text;
        std::string caption;
        long style;
    };
    std::vector<Seen> seen;
    SetPluginBoxHandlerForTest([&](const wxString& text, const wxString& caption, long style) {
        seen.push_back({text.utf8_string(), caption.utf8_string(), style});
        // Not the answer an OK box would give, so the check below proves that PluginBox hands back
        // what the handler returned.
        return wxID_NO;
    });
    EXPECT_EQ(PluginBox(kAnyMode, "first"), wxID_NO);
    PluginBox(kAnyMode, "second", "Own caption", wxYES_NO | wxICON_WARNING);
    SetPluginBoxHandlerForTest(nullptr);

    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].caption, "Any Mode");
    // wxICON_NONE has to be given outright, since wxWidgets otherwise chooses an icon by itself. A
    // style passed in replaces this default whole, as the second box shows.
    EXPECT_EQ(seen[0].style, wxOK | wxICON_NONE);
    EXPECT_EQ(seen[1].caption, "Own caption");
    EXPECT_EQ(seen[1].style, wxYES_NO | wxICON_WARNING);
}

TEST(PluginBoxes, AskAbortRetryIgnoreOnAYesNoCancelWarningBoxWithEscapeAsIgnore) {
    struct Case {
        int answer;
        AbortRetryIgnore choice;
    };
    // Yes stands for Abort, so a caller must not read it as consent to go on. Escape answers a box
    // that has a Cancel button with wxID_CANCEL, which makes it Ignore.
    const Case cases[] = {{wxID_YES, AbortRetryIgnore::kAbort},
                          {wxID_NO, AbortRetryIgnore::kRetry},
                          {wxID_CANCEL, AbortRetryIgnore::kIgnore}};
    for (const Case& c : cases) {
        long style = 0;
        std::string caption;
        // The handler refers to variables of this pass, so each pass installs its own and the last
        // is removed after the loop.
        SetPluginBoxHandlerForTest([&](const wxString&, const wxString& shownCaption, long shown) {
            style = shown;
            caption = shownCaption.utf8_string();
            return c.answer;
        });
        EXPECT_EQ(AskAbortRetryIgnore(kAnyMode, "Write failed."), c.choice);
        EXPECT_EQ(style, wxYES_NO | wxCANCEL | wxICON_WARNING);
        EXPECT_EQ(caption, "Any Mode");
    }
    SetPluginBoxHandlerForTest(nullptr);
}

} // namespace
} // namespace plugin_state_test
