// The programmer window end to end: TPN.o6p run through the plug-in driver against the
// simulator's programmer link on a pseudo-terminal. The test watches the window from its own
// event loop, arms the simulator's faults when the window reaches a state, and keeps the texts
// the display lines showed.
#include "BuiltPlugins.h"
#include "Simulator.h"
#include "plugins/support/PluginRun.h"
#include "support/StartedSimulator.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/eventfilter.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tpn_window_test {
namespace {

constexpr int kPort = 7;

std::string PluginFile() {
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        if (plugin.name == "TPN") {
            return plugin.file;
        }
    }
    ADD_FAILURE() << "TPN.o6p is not built";
    return {};
}

wxTextCtrl* Box(int id) {
    return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(id));
}

std::string BoxText(int id) {
    const wxTextCtrl* box = Box(id);
    return box != nullptr ? box->GetValue().utf8_string() : std::string();
}

// Looks at the window before every event it handles (so also just before each poll's timer
// event): the texts display line 2 showed, whether key box 3 was ever highlighted, and which
// key boxes had the focus with a caret drawn in them (a text view shows its cursor).
class WindowWatch : public wxEventFilter {
public:
    WindowWatch() { wxEvtHandler::AddFilter(this); }
    ~WindowWatch() override { wxEvtHandler::RemoveFilter(this); }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    int FilterEvent(wxEvent&) override {
        if (const wxTextCtrl* line2 = Box(1010)) {
            line2Texts.insert(line2->GetValue().utf8_string());
        }
        if (const wxTextCtrl* key3 = Box(1020)) {
            key3Highlighted = key3Highlighted || (key3->GetForegroundColour() == *wxWHITE &&
                                                  key3->GetBackgroundColour() == *wxBLACK);
        }
        for (int id = 1018; id <= 1021; ++id) {
            wxTextCtrl* key = Box(id);
            if (key == nullptr || wxWindow::FindFocus() != key) {
                continue;
            }
            focusedKeys.insert(id);
            if (GtkWidget* text = key->GetConnectWidget();
                GTK_IS_TEXT_VIEW(text) && gtk_text_view_get_cursor_visible(GTK_TEXT_VIEW(text))) {
                keysWithCaret.insert(id);
            }
        }
        return Event_Skip;
    }

    std::set<std::string> line2Texts;
    bool key3Highlighted = false;
    std::set<int> focusedKeys;
    std::set<int> keysWithCaret;
};

// Acts on the simulator from the test's event loop while the plug-in runs: each step waits for
// its condition, then acts once, in order.
class SimScript : public wxTimer {
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    void Then(Condition condition, Action action) {
        m_steps.emplace_back(std::move(condition), std::move(action));
    }
    void Notify() override {
        while (m_next < m_steps.size() && m_steps[m_next].first()) {
            m_steps[m_next].second();
            ++m_next;
        }
    }
    bool AllDone() const { return m_next == m_steps.size(); }

private:
    std::vector<std::pair<Condition, Action>> m_steps;
    std::size_t m_next = 0;
};

std::size_t Count(const std::string& text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

class TPNEmulationWindow : public testing::Test {
protected:
    static kvt_sim::SimOptions Options() {
        kvt_sim::SimOptions options;
        options.mdbFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
        return options;
    }

    PluginRunResult Run(const std::string& steps) {
        script.Start(20);
        PluginRunResult run =
            RunPlugin(PluginFile(), "COM" + std::to_string(kPort), steps, KVT_TEST_SCREENS_DIR);
        script.Stop();
        return run;
    }
    std::string Console(const std::string& line) { return sim.Console(line); }
    void Arm(const std::string& spec) { sim.AddFault(spec); }
    // What the simulator received, without the top bit the QV line sets.
    std::string Received() {
        std::string text;
        for (const std::uint8_t byte : sim.Sim().BytesIn()) {
            text.push_back(static_cast<char>(byte & 0x7F));
        }
        return text;
    }
    bool Reported(const std::string& line) {
        const std::vector<std::string> reports = sim.Reports();
        return std::find(reports.begin(), reports.end(), line) != reports.end();
    }
    std::size_t ReportsStarting(const std::string& start) {
        const std::vector<std::string> reports = sim.Reports();
        return static_cast<std::size_t>(
            std::count_if(reports.begin(), reports.end(),
                          [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
    }

    StartedSimulator sim{Options(), StartedSimulator::Line::PseudoTerminal(kPort)};
    SimScript script;
    WindowWatch watch;
};

const char kCaption[] = "\"TPN Emulation (v1.2)\"";

// The key boxes only show the keys' labels: Tab onto each shows it framed, with no caret.
TEST_F(TPNEmulationWindow, AFocusedKeyShowsNoCaret) {
    const PluginRunResult run = Run(R"(
until 1009 "QV PKE MASTER"
key "\x09"
focus 1018
shot plugin-tpn-key1-focused
key "\x09"
focus 1019
key "\x09"
focus 1020
key "\x09"
focus 1021
close
)");
    EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcript;
    EXPECT_EQ(watch.focusedKeys, (std::set<int>{1018, 1019, 1020, 1021}));
    EXPECT_EQ(watch.keysWithCaret, std::set<int>{});
}

TEST_F(TPNEmulationWindow, ShowsTheScreensAndSendsTheKeys) {
    const PluginRunResult run = Run(R"(
until 1008 "KVT SIM TPN LINK 0800 V15"
until 1009 "QV PKE MASTER"
align 1009
text 1010
align 1010
text 1011
align 1011
text 1018
text 1019
text 1020
text 1021
colours 1018
shot plugin-tpn-home
key "1"
until 1009 "MAX SPEED"
align 1009
text 1010
align 1010
text 1011
align 1011
text 1018
text 1019
text 1021
shot plugin-tpn-speed
key "1"
until 1010 "85 %"
key "4"
until 1009 "QV PKE MASTER"
click 1018
until 1009 "MAX SPEED"
key "4"
until 1009 "QV PKE MASTER"
key "3"
shot plugin-tpn-key3
wait 700
text 1009
colours 1020
help
box OK
text 1018
text 1021
text 1011
shot plugin-tpn-after-help
close
)");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.transcript, std::string("pre-execute 0\n") + "dialog " + kCaption + "\n" +
                                  R"(align 1009 centre
text 1010 "V15"
align 1010 centre
text 1011 "READY"
align 1011 left
text 1018 "MENU"
text 1019 ""
text 1020 ""
text 1021 "INFO"
colours 1018 #000000 #FFFFFF
align 1009 left
text 1010 "80 %"
align 1010 right
text 1011 "STEP 5 %"
align 1011 centre
text 1018 "UP"
text 1019 "DOWN"
text 1021 "BACK"
text 1009 "QV PKE MASTER"
colours 1020 #000000 #FFFFFF
box "TPN Emulation" "Keybords buttons [1][2][3][4] can be use to operate the TPN" none "OK" -> "OK"
text 1018 "MENU"
text 1021 "INFO"
text 1011 "READY"
)" + "ended " + kCaption + " 1\nexecute done\n");
    // Key 3 had no label: highlighted until the next poll, and never sent.
    EXPECT_TRUE(watch.key3Highlighted);
    EXPECT_EQ(Console("tpn"), "tpn screen home speed 85 keys 1 1 4 1 4\n");
    EXPECT_EQ(watch.line2Texts.count("Connecting...."), 1u);
    EXPECT_EQ(watch.line2Texts.count("Disconnecting..."), 1u);
    EXPECT_NE(Console("status").find("logged off"), std::string::npos) << Console("status");
}

TEST_F(TPNEmulationWindow, FaultStopsPollingAndRetryStartsAnew) {
    std::size_t faultShownAt = 0;
    std::size_t tildesAfterNine = 0;
    bool faultBeforeTenth = true;
    // Home shown: the next poll is answered as a fault.
    script.Then([] { return BoxText(1009) == "QV PKE MASTER"; }, [&] { Arm("tpn-fault"); });
    script.Then([] { return BoxText(1010) == "Communications"; },
                [&] { faultShownAt = Received().size(); });
    // After Retry, home again: nine garbled polls, then one answered as usual.
    script.Then([] { return BoxText(1009) == "QV PKE MASTER"; }, [&] { Arm("tpn-garble 9"); });
    script.Then([&] { return Reported("fault tpn-garble: '~' answered 'x', 0 to go"); },
                [&] { tildesAfterNine = Count(Received(), '~'); });
    // Two more polls answered as usual, and still no fault: then ten garbled polls.
    script.Then([&] { return Count(Received(), '~') >= tildesAfterNine + 2; },
                [&] {
                    faultBeforeTenth = BoxText(1010) == "Communications";
                    Arm("tpn-garble 10");
                });
    const PluginRunResult run = Run(R"(
until 1010 "Communications"
text 1009
text 1011
text 1018
state 1013
shot plugin-tpn-fault
wait 1000
text 1010
click 1013
until 1008 "KVT SIM TPN LINK 0800 V15"
until 1010 "Communications" 30
text 1011
close
)");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string dialog = std::string("dialog ") + kCaption + "\n";
    EXPECT_EQ(run.transcript, "pre-execute 0\n" + dialog + R"(text 1009 ""
text 1011 "fault!"
text 1018 ""
state 1013 enabled shown
text 1010 "Communications"
)" + "ended " + kCaption + " 4\n" +
                                  dialog + "text 1011 \"fault!\"\nended " + kCaption +
                                  " 1\nexecute done\n");
    EXPECT_TRUE(script.AllDone());
    EXPECT_FALSE(faultBeforeTenth) << "nine garbled polls in a row are no fault";
    EXPECT_EQ(ReportsStarting("fault tpn-garble"), 19u);
    const std::string received = Received();
    // No poll after the fault: the next thing sent is Retry's log-off.
    ASSERT_GT(faultShownAt, 0u);
    const std::size_t logoff = received.find('O', faultShownAt);
    ASSERT_NE(logoff, std::string::npos);
    EXPECT_EQ(Count(received.substr(faultShownAt, logoff - faultShownAt), '~'), 0u);
    EXPECT_EQ(Count(received, '?'), 2u) << "Retry asks for the identification anew";
    EXPECT_NE(Console("status").find("logged off"), std::string::npos);
}

} // namespace
} // namespace tpn_window_test
