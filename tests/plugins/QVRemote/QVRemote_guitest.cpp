// QVRemote end to end: the plug-in run by the driver against the simulated master and the
// remote's display on a pseudo-terminal; each run configures one model and the simulator's
// console shows what the master and the display hold afterwards.
#include "plugins/support/PowerModuleSystem.h"

#include "Simulator.h"
#include "shared/ScreenPixels.h"
#include "support/PatientClock.h"
#include "support/StartedSimulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/event.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using plugin_test::LinesOf;
using testing::HasSubstr;

const std::string kDialog = "dialog \"QV Configuration Utility - v1.2\"";
// Escape presses Close (id 2).
const std::string kEnded = "ended \"QV Configuration Utility - v1.2\" 2";
// The last two bytes are a checksum: 0xFFFF less the sum of the big-endian words before them. Here
// 000B + FF00 + 00FF + 0064 wraps to 006E in 16 bits, and FFFF - 006E = FF91.
const std::string kStartFields =
    "remote block 7: 00 0B 00 00 00 00 00 00 00 00 FF 00 00 FF 00 00 00 00 00 64 FF 91";
// Against the starting block, bytes 10, 13 and 19 change and the checksum follows: 000B + FE00 +
// 001F + 00C8 = FEF2, and FFFF - FEF2 = 010D. Rows 4, 8 and 16 share this result.
const std::string kPatchedFields =
    "remote block 7: 00 0B 00 00 00 00 00 00 00 00 FE 00 00 1F 00 00 00 00 00 C8 01 0D";
const std::string kZeroExtra =
    "remote block 9 sub-block 4F: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00";
const std::string kStartCode = "display type 0000000000000000";

// The simulated QV system with the display of a model, on the pseudo-terminal port COM7 names.
class RemoteWindowSystem {
public:
    // The default version is one the plug-in accepts; the refusal test passes 13 instead. The
    // terminal's number has to match the COM7 that Run names.
    explicit RemoteWindowSystem(int displayModel, std::uint16_t masterVersion = 15)
        : m_sim(OptionsOf(displayModel, masterVersion), StartedSimulator::Line::PseudoTerminal(7)) {
    }
    RemoteWindowSystem(const RemoteWindowSystem&) = delete;
    RemoteWindowSystem& operator=(const RemoteWindowSystem&) = delete;

    std::string Console(const std::string& line) { return m_sim.Console(line); }
    // The console's "remote" lines: block 7, block 9, the display's type code.
    std::vector<std::string> Remote() { return LinesOf(Console("remote")); }
    PluginRunResult Run(const std::string& steps) {
        return RunPlugin(plugin_test::BuiltPluginFile("QVRemote"), "COM7", steps,
                         KVT_TEST_SCREENS_DIR);
    }

private:
    // Static, because it runs in the initialiser list before m_sim exists.
    static kvt_sim::SimOptions OptionsOf(int displayModel, std::uint16_t masterVersion) {
        kvt_sim::SimOptions options;
        options.mdbFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
        options.knobs.remoteModel = displayModel;
        options.changes.push_back({0x0800, masterVersion, 1, false});
        return options;
    }

    // Set before the simulator starts and put back after it stops.
    PatientClockScope m_patience;
    StartedSimulator m_sim;
};

// Looks at the progress bar on the screen: its right end while the window is ready (the bar
// empty), then once the status line has shown an end for a while (the frames that follow it
// painted, no picture asked for). The bar is drawn full when its right end then shows the fill,
// not what it showed empty.
class BarWatch : public wxEventFilter {
public:
    // wxWidgets keeps a plain pointer to the filter, so the destructor has to take it out again
    // and the object can't be copied.
    BarWatch() { wxEvtHandler::AddFilter(this); }
    ~BarWatch() override { wxEvtHandler::RemoveFilter(this); }
    BarWatch(const BarWatch&) = delete;
    BarWatch& operator=(const BarWatch&) = delete;

    // Event_Skip is returned on each path, so the watch looks at events without swallowing one and
    // the dialog behaves as it does without it.
    int FilterEvent(wxEvent&) override {
        // Both lookups give null while the dialog isn't open, which the test below turns into
        // doing nothing.
        const auto* status = dynamic_cast<wxStaticText*>(wxWindow::FindWindowById(1004));
        auto* bar = dynamic_cast<wxGauge*>(wxWindow::FindWindowById(1007));
        // The test is whether drawnFull holds a value, not whether it is true, so the first
        // verdict is final, a false one too.
        if (drawnFull || status == nullptr || bar == nullptr || !bar->IsShownOnScreen()) {
            return Event_Skip;
        }
        const wxString shown = status->GetLabel();
        // Taken again at each event while the window is ready, so the picture kept is the last one
        // before Configure was pressed.
        if (shown == "Ready") {
            m_emptyEnd = RightEnd(*bar);
            return Event_Skip;
        }
        if (shown != "Configuration complete" && shown != "Configuration fail") {
            return Event_Skip;
        }
        const auto now = std::chrono::steady_clock::now();
        // The first event after the end only notes the time. The verdict needs another event more
        // than 300 ms later, and the pause in ConfigureSteps after the status keeps the window
        // open for that.
        if (!m_endSeen) {
            m_endSeen = now;
        } else if (now - *m_endSeen > std::chrono::milliseconds(300)) {
            const std::vector<unsigned char> end = RightEnd(*bar);
            // A screen that couldn't be read gives an empty column and so a verdict of false,
            // never a full bar by accident.
            drawnFull = !end.empty() && !m_emptyEnd.empty() && end != m_emptyEnd;
        }
        return Event_Skip;
    }

    // No value means the end was not watched for long enough. The tests compare with true, so that
    // fails them just as a false does.
    std::optional<bool> drawnFull;

private:
    // The bar's last column but two on the screen, top to bottom, as red, green, blue.
    static std::vector<unsigned char> RightEnd(const wxGauge& bar) {
        // GetRight is the last column inside the rectangle: a bar at x 10 and 100 wide ends at
        // 109, and column 107 is read. Staying two columns in keeps clear of the very edge.
        const wxRect area = bar.GetScreenRect();
        const wxImage shown =
            gui_test::ReadScreen(wxRect(area.GetRight() - 2, area.GetTop(), 1, area.GetHeight()));
        if (!shown.IsOk()) {
            return {};
        }
        // The image owns these bytes, three for a pixel and one pixel to a row, so they are copied
        // out before it goes: a height of 20 gives 60 bytes.
        const unsigned char* pixels = shown.GetData();
        return {pixels, pixels + 3 * shown.GetHeight()};
    }

    std::vector<unsigned char> m_emptyEnd;
    std::optional<std::chrono::steady_clock::time_point> m_endSeen;
};

// The steps of one configuration: the model chosen, Configure, the status it ends in, the bar,
// a picture before and after, and Escape to close.
std::string ConfigureSteps(int index, const std::string& status, const std::string& shot) {
    // The index counts from zero while the tests number the models from one, so callers pass the
    // row less one.
    const std::string row = std::to_string(index);
    // The order matters: the gauge and the buttons are read after the status has shown its end and
    // the pause has passed, when the buttons are enabled again. A wrong status never satisfies the
    // until step, so the expected end is part of the script.
    return "select 1000 " + row +
           "\n"
           "shot " +
           shot +
           "-before\n"
           "click 1003\n"
           "until 1004 \"" +
           status +
           "\" 60\n"
           "wait 500\n"
           "gauge 1007\n"
           "state 1003\n"
           "state 2\n"
           "shot " +
           shot +
           "-after\n"
           "key \"\\x1B\"\n";
}

TEST(QVRemoteWindow, TheDialogAsItOpens) {
    RemoteWindowSystem system(1);
    const PluginRunResult run = system.Run("text 1004\n"
                                           "text 1001\n"
                                           "text 1000\n"
                                           "items 1000\n"
                                           "gauge 1007\n"
                                           "shot plugin-qvremote-opened\n"
                                           "click 2\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::string> lines = LinesOf(run.transcript);
    // Fatal, because the lines below are read by index and a short transcript would run past the
    // end.
    ASSERT_GE(lines.size(), 8u) << run.transcript;
    EXPECT_EQ(lines[0], "pre-execute 0");
    EXPECT_EQ(lines[1], kDialog);
    EXPECT_EQ(lines[2], "text 1004 \"Ready\"");
    EXPECT_EQ(lines[3], "text 1001 \"Select from the list the remote to configure, then press "
                        "the 'Configure' button.\"");
    EXPECT_EQ(lines[4], "text 1000 \"QVR-10 Compact LCD\"");
    EXPECT_EQ(lines[5], "items 1000 16");
    EXPECT_EQ(lines[6], "  \"QVR-10 Compact LCD\"");
    // The last model stands directly before the gauge line, which fixes the end of the list
    // without spelling out all sixteen names.
    EXPECT_THAT(run.transcript, HasSubstr("  \"QVR-71 Colour Display Seat\"\ngauge 1007 0 0-100 "));
    EXPECT_THAT(run.transcript, HasSubstr("ended \"QV Configuration Utility - v1.2\" 2\n"
                                          "execute done\n"));
    // Opening and closing the dialog without Configure must leave the master and the display as
    // they started.
    EXPECT_EQ(system.Remote(), (std::vector<std::string>{kStartFields, kZeroExtra, kStartCode}));
}

TEST(QVRemoteWindow, EachModelConfigured) {
    // One row for each progress range: 22 with a display code, 3 with block 7 alone, 6 with block
    // 9 as well, 33 with all of them. The range is text because it is pasted into the expected
    // gauge line.
    struct Case {
        int row;
        const char* range;
        std::vector<std::string> remote;
    } cases[] = {
        {4, "22", {kPatchedFields, kZeroExtra, "display type 0004000C30C3CF2C"}},
        {9,
         "3",
         {"remote block 7: 00 0B 00 00 00 00 00 00 00 00 FD 00 00 3F 00 00 00 00 00 C8 01 ED",
          kZeroExtra, kStartCode}},
        {8,
         "6",
         {kPatchedFields,
          "remote block 9 sub-block 4F: 00 11 00 05 06 FF FF FF FF FF FF FF FF FF FF FF FF FF FF "
          "FF FF FF FF FF FF FF FF FF FF FF FF FF",
          kStartCode}},
        {16,
         "33",
         {kPatchedFields,
          "remote block 9 sub-block 4F: 00 11 00 01 02 07 08 00 00 00 00 00 00 00 00 00 00 00 00 "
          "00 00 00 00 00 00 00 00 00 00 00 00 00",
          "display type 000603ED8000070801027402"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.row);
        // A fresh system for each row, since the patched block of one run would otherwise be the
        // starting block of the next.
        RemoteWindowSystem system(row.row);
        // Has to exist before the run: it needs the empty bar of the ready window to compare with.
        const BarWatch bar;
        const PluginRunResult run =
            system.Run(ConfigureSteps(row.row - 1, "Configuration complete",
                                      "plugin-qvremote-row" + std::to_string(row.row)));
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(bar.drawnFull, true);
        // The bar full; its colour is the desktop's.
        const std::string range = row.range;
        std::vector<std::string> lines = LinesOf(run.transcript);
        // The select, shot, click, until, wait and key steps add no line of their own, which
        // leaves seven.
        ASSERT_EQ(lines.size(), 7u) << run.transcript;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test; row 4 expects "gauge 1007 22 0-22 #" and leaves the colour after it open.
        EXPECT_EQ(lines[2].rfind("gauge 1007 " + range + " 0-" + range + " #", 0), 0u) << lines[2];
        // With the varying colour replaced by a fixed word the whole transcript can be compared in
        // one go.
        lines[2] = "gauge";
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "pre-execute 0", kDialog, "gauge", "state 1003 enabled shown",
                             "state 2 enabled shown", kEnded, "execute done"}));
        EXPECT_EQ(system.Remote(), row.remote);
        EXPECT_THAT(system.Console("status"), HasSubstr("logged off"));
    }
}

TEST(QVRemoteWindow, FailuresEndInTheirBox) {
    // The two rows fail at different stages. A silent display is met after block 7 was written, so
    // the patch stays; a refused write changes nothing, and row 9 has no display step that could
    // fail instead.
    struct Case {
        const char* name;
        int row;
        const char* fault;
        const char* box;
        std::vector<std::string> remote;
    } cases[] = {
        {"silent display",
         4,
         "display-silent",
         "box \"QV Configuration Utility\" \"The display type calibration was unsuccessful, due "
         "to an error\" none \"OK\" -> \"OK\" (default)",
         {kPatchedFields, kZeroExtra, kStartCode}},
        {"write refused",
         9,
         "refuse-write",
         "box \"QV Configuration Utility\" \"The PKE calibration was unsuccessful, due to an "
         "error\" none \"OK\" -> \"OK\" (default)",
         {kStartFields, kZeroExtra, kStartCode}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RemoteWindowSystem system(row.row);
        system.Console(std::string("fault ") + row.fault);
        const BarWatch bar;
        const PluginRunResult run = system.Run(ConfigureSteps(
            row.row - 1, "Configuration fail", std::string("plugin-qvremote-") + row.fault));
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(bar.drawnFull, true);
        // The script holds no box step, so the driver gives its default answer. The gauge line
        // directly after the box shows that one box came and no second followed.
        EXPECT_THAT(run.transcript, HasSubstr(std::string(row.box) + "\ngauge 1007 "));
        EXPECT_THAT(run.transcript, HasSubstr(kEnded + "\nexecute done\n"));
        EXPECT_EQ(system.Remote(), row.remote);
    }
}

TEST(QVRemoteWindow, AMasterOfVersion13IsRefused) {
    RemoteWindowSystem system(1, 13);
    // No steps are needed, as the refusal comes before a dialog opens: the transcript has the box
    // but no dialog line.
    const PluginRunResult run = system.Run("");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.transcript,
              "pre-execute 0\n"
              "box \"QV Configuration Utility\" \"Plug-in Error: Connected system is not "
              "compatible/usable with plug-in. Wrong module version.\" none \"OK\" -> \"OK\" "
              "(default)\n"
              "execute done\n");
}

} // namespace
