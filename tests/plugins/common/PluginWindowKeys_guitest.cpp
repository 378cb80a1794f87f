// Every plug-in window by keyboard alone, against the simulated system, under a real window
// manager: Tab walks the window's focus stops (each one drawn, see the pictures) and sends
// nothing to the controller; an action started by the keyboard, then Escape closes the window as
// its own Close or Exit does; Enter presses the button drawn as the default, and it, a click or a
// double click is dropped while the action it started runs.
#include "common/RemoteModels.h"
#include "plugins/support/PowerModuleSystem.h"

#include "shared/ScreenPixels.h"
#include "support/OtherWindows.h"
#include "support/PatientClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using plugin_test::LinesOf;
using plugin_test::PowerModuleSystem;
using testing::HasSubstr;
using testing::Not;

struct PluginWindow {
    const char* plugin;
    const char* caption;
    // A step that waits until the window has read what it shows first.
    const char* ready;
    // Where the focus is when the window opens, then after each Tab, round to the first again.
    std::vector<int> stops;
    // The control the action is started on by Space, and a step that waits for its effect.
    int actionControl;
    const char* actionDone;
    // What the action sends to the controller (nothing for an action of the window alone).
    const char* actionSends;
    // How Escape ends the window: as its Close or Exit button does.
    const char* escapeEnds;
};

const PluginWindow kWindows[] = {
    {"TPN",
     "TPN Emulation (v1.2)",
     "until 1009 \"QV PKE MASTER\"",
     {1012, 1018, 1019, 1020, 1021, 1012},
     1018,
     "until 1009 \"MAX SPEED\"",
     "~1",
     "1"},
    {"Spinwell",
     "Gyro Tuning Tool (v0.5)",
     "until 1004 \"To begin tuning press start\"",
     {1003, 8, 1003},
     1003,
     "until 1004 \"Drive in Circles\"",
     "G1",
     "cancel"},
    {"QVRemote",
     "QV Configuration Utility - v1.2",
     "until 1004 \"Ready\"",
     {1000, 1003, 2, 1000},
     1003,
     "until 1004 \"Configuration complete\" 60",
     "U7",
     "2"},
    {"Ballastor",
     "Load Compensation (v1.0)",
     "until 1009 \"0.062\"",
     {1024, 1013, 8, 1024},
     1013,
     "until 1017 \"1000\"",
     "",
     "cancel"},
    {"Caretrack",
     "PM Service Data Manager - v1.1",
     "until 1002 \"500\"",
     {1029, 1026, 1027, 1028, 1002, 1003, 1022, 1019, 1016, 1020, 1021, 1017, 1030,
      1005, 1009, 1010, 1011, 1015, 1014, 1012, 1024, 1023, 1018, 1006, 1007, 1029},
     1006,
     "until 1025 \"Data Successfully Written.\"",
     "@",
     "cancel"},
};

// A failing row named by its plug-in, not by its bytes.
void PrintTo(const PluginWindow& window, std::ostream* out) {
    *out << window.plugin;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Tabs(std::size_t count) {
    return "key \"" + std::string(count, '\t') + "\"\n";
}

// The ready window walked by Tab once round, a picture at each stop. GTK draws the focus only
// once a key was pressed: the first stop is seen again at the end of the round.
std::string TabWalk(const PluginWindow& window) {
    std::string steps = std::string(window.ready) + "\n";
    for (std::size_t i = 0; i < window.stops.size(); ++i) {
        const std::string stop = std::to_string(window.stops[i]);
        steps += (i == 0 ? "" : Tabs(1)) + "focus " + stop + "\nshot plugin-keys-" +
                 std::string(window.plugin) + "-" + std::to_string(i) + "-" + stop + "\n";
    }
    return steps;
}

// Tab to the action's control, Space, its effect, then Escape.
std::string ActionThenEscape(const PluginWindow& window) {
    const auto at = std::find(window.stops.begin(), window.stops.end(), window.actionControl);
    EXPECT_NE(at, window.stops.end()) << window.plugin;
    const std::string control = std::to_string(window.actionControl);
    const auto tabs = static_cast<std::size_t>(at - window.stops.begin());
    return std::string(window.ready) + "\n" + Tabs(tabs) + "focus " + control + "\nkey \" \"\n" +
           window.actionDone + "\nshot plugin-keys-" + window.plugin + "-acted\nkey \"\\x1B\"\n";
}

class PluginWindowKeys : public testing::TestWithParam<PluginWindow> {
protected:
    void SetUp() override { ASSERT_TRUE(m_windowManager.Running()) << "openbox did not start"; }

    // What the controller received, without the top bit the QV line sets.
    std::string Received() {
        std::string text;
        for (const std::uint8_t byte : system.Sim().BytesIn()) {
            text.push_back(static_cast<char>(byte & 0x7F));
        }
        return text;
    }
    std::string Ended(const char* result) const {
        return "ended " + Quoted(GetParam().caption) + " " + result + "\n";
    }

    gui_test::WindowManager m_windowManager;
    PatientClockScope m_patience;
    PowerModuleSystem system{{true}};
};

TEST_P(PluginWindowKeys, TabWalksTheDrawnStopsAndSendsNothing) {
    const PluginWindow& window = GetParam();
    const PluginRunResult run = system.Run(window.plugin, TabWalk(window) + "close\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcript;
    if (*window.actionSends != '\0') {
        EXPECT_THAT(Received(), Not(HasSubstr(window.actionSends)));
    }
}

TEST_P(PluginWindowKeys, EscapeAfterAnActionStartedByKeyboardClosesAsItsOwnButton) {
    const PluginWindow& window = GetParam();
    const PluginRunResult run = system.Run(window.plugin, ActionThenEscape(window));
    EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcript;
    EXPECT_THAT(run.transcript, HasSubstr(Ended(window.escapeEnds) + "execute done\n"));
    EXPECT_THAT(Received(), HasSubstr(window.actionSends));
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, PluginWindowKeys, testing::ValuesIn(kWindows),
                         [](const testing::TestParamInfo<PluginWindow>& info) {
                             return std::string(info.param.plugin);
                         });

} // namespace

// How many times the controller received the text, without the top bit the QV line sets, from
// the byte at `from` on.
std::size_t TimesReceived(PowerModuleSystem& system, const std::string& text, std::size_t from) {
    std::string received;
    const std::vector<std::uint8_t> bytes = system.Sim().BytesIn();
    for (std::size_t i = from; i < bytes.size(); ++i) {
        received.push_back(static_cast<char>(bytes[i] & 0x7F));
    }
    std::size_t times = 0;
    for (std::size_t at = received.find(text); at != std::string::npos;
         at = received.find(text, at + text.size())) {
        ++times;
    }
    return times;
}

// Configure is drawn as the default button: Enter presses it from the list of models and from
// Configure itself, and the window stays open (on Close, Enter presses Close). Enter in the list,
// which the list also takes as a double click, and a double click configure once: block 7 is read
// and written once.
TEST(PluginWindowEnter, PressesConfigureTheDrawnDefault) {
    const gui_test::WindowManager windowManager;
    ASSERT_TRUE(windowManager.Running()) << "openbox did not start";
    const PatientClockScope patience;
    PowerModuleSystem system({});
    struct Case {
        const char* name;
        std::string act;
    } cases[] = {
        {"Enter in the list",
         "focus 1000\nshot plugin-keys-QVRemote-default-1000\nkey \"\\x0D\"\n"},
        {"Enter on Configure",
         Tabs(1) + "focus 1003\nshot plugin-keys-QVRemote-default-1003\nkey \"\\x0D\"\n"},
        {"a double click in the list", "dclick 1000\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::size_t before = system.Sim().BytesIn().size();
        // A second configuration would follow the first before any step after it.
        const PluginRunResult run = system.Run(
            "QVRemote", "until 1004 \"Ready\"\n" + row.act +
                            "until 1004 \"Configuration complete\" 60\nwait 500\nclick 2\n");
        EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcript;
        EXPECT_THAT(run.transcript, HasSubstr("ended \"QV Configuration Utility - v1.2\" 2\n"));
        EXPECT_EQ(TimesReceived(system, "U7", before), 1u);
        EXPECT_EQ(TimesReceived(system, "@7", before), 1u);
    }
}

namespace {

// What the X server shows of the window with the title now, read through a connection of its
// own, so from any thread; an invalid image when no such window is shown.
wxImage ShownWindowPicture(const std::string& title) {
    for (const gui_test::OtherWindow& window : gui_test::StackedWindows()) {
        if (window.title == title) {
            return gui_test::ReadScreen(window.screenRect);
        }
    }
    return wxImage();
}

} // namespace

// Where a control is on the screen, as its window last showed it before the window's thread got
// busy; read from any thread.
class ShownPlace : public wxEventFilter {
public:
    explicit ShownPlace(int control) : m_control(control) { wxEvtHandler::AddFilter(this); }
    ~ShownPlace() override { wxEvtHandler::RemoveFilter(this); }
    ShownPlace(const ShownPlace&) = delete;
    ShownPlace& operator=(const ShownPlace&) = delete;

    int FilterEvent(wxEvent&) override {
        const wxWindow* control = wxWindow::FindWindowById(m_control);
        if (control != nullptr && control->IsShownOnScreen()) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_rect = control->GetScreenRect();
        }
        return Event_Skip;
    }

    wxRect Rect() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_rect;
    }

private:
    const int m_control;
    mutable std::mutex m_mutex;
    wxRect m_rect;
};

// A configuration runs on the window's own thread with Configure and Close disabled: what the
// technician types or clicks meanwhile is dropped, not handed to Configure once it is enabled
// again. The input is made by a thread of the test once the display is being logged on to, some
// seconds before the configuration ends, through the X server as a technician makes it while the
// window is busy. Exactly one configuration: block 7 read and written once, one log-on.
TEST(PluginWindowBusy, InputWhileAConfigurationRunsIsDropped) {
    const gui_test::WindowManager windowManager;
    ASSERT_TRUE(windowManager.Running()) << "openbox did not start";
    const PatientClockScope patience;
    PowerModuleSystem system({});
    const std::string caption = "QV Configuration Utility - v1.2";
    struct Case {
        const char* name;
        const char* shot;
        // The control the input is made on, and how, given where the control is on the screen.
        int control;
        std::function<bool(const wxRect& shown)> make;
    } cases[] = {
        {"an Enter", "plugin-keys-QVRemote-typed-during", 1000,
         [](const wxRect&) { return gui_test::TypeInOneBurst("\r"); }},
        {"a click on Configure", "plugin-keys-QVRemote-clicked-during", 1003,
         [](const wxRect& shown) {
             return !shown.IsEmpty() &&
                    gui_test::ClickInOneBurst(shown.GetPosition() + shown.GetSize() / 2);
         }},
        // The model chosen is the list's first row.
        {"a double click on the chosen model", "plugin-keys-QVRemote-double-clicked-during", 1000,
         [](const wxRect& shown) {
             return !shown.IsEmpty() && gui_test::ClickInOneBurst(
                                            shown.GetPosition() + wxPoint(shown.width / 2, 10), 2);
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::size_t before = system.Sim().BytesIn().size();
        const gui_test::PointerPutBack pointerBack;
        const ShownPlace place(row.control);
        std::atomic<bool> ended{false};
        bool made = false;
        wxImage during;
        std::thread technician([&] {
            while (!ended && TimesReceived(system, qv_remote::kDisplayLogon, before) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            made = !ended && row.make(place.Rect());
            during = ShownWindowPicture(caption);
        });
        const PluginRunResult run =
            system.Run("QVRemote", "until 1004 \"Ready\"\nfocus 1000\nkey \"\\x0D\"\n"
                                   "until 1004 \"Configuration complete\" 60\nwait 1000\nshot " +
                                       std::string(row.shot) + "-after\nclick 2\n");
        ended = true;
        technician.join();
        EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcript;
        EXPECT_THAT(run.transcript, HasSubstr("ended \"" + caption + "\" 2\n"));
        EXPECT_TRUE(made) << "the input was not made during the configuration";
        EXPECT_TRUE(during.IsOk() && during.SaveFile((std::filesystem::path(KVT_TEST_SCREENS_DIR) /
                                                      (std::string(row.shot) + ".png"))
                                                         .string(),
                                                     wxBITMAP_TYPE_PNG));
        EXPECT_EQ(TimesReceived(system, "U7", before), 1u);
        EXPECT_EQ(TimesReceived(system, "@7", before), 1u);
        EXPECT_EQ(TimesReceived(system, qv_remote::kDisplayLogon, before), 1u);
    }
}
