// The plug-ins run from the program as a technician runs them: the program started on a test
// profile whose "Plug Ins" folder holds every plug-in built, on the simulated QV system's port;
// Tools > Plugins > a plug-in; its boxes; and the program's link back to the system afterwards.
// Each plug-in adds its test below, in a block of its own.
#include "BuiltPlugins.h"
#include "contract/LoadedPlugin.h"

#include "common/ConnectController.h"
// Leverfix
#include "Leverfix/Calibration.h"

#include "base/VeskUserPrefs.h"
#include "dialogs/SplashDialog.h"
#include "frame/App.h"
#include "frame/GUIManager.h"
#include "frame/VeskStatusBar.h"
#include "ui/CommandIds.h"
#include "views/InfoPane.h"

#include "facade/KI_OrvProg.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/NativeDialogs.h"
#include "support/SimSystem.h"
#include "support/StartedSimulator.h"
#include "support/TempFolder.h"
#include "support/WindowFit.h"

#include <wx/menu.h>
// TPN emulation
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plugins_from_the_program_test {
namespace {

namespace fs = std::filesystem;

App& TheApp() {
    return static_cast<App&>(*wxTheApp);
}

// Accepts the conditions of use at start-up.
class AcceptConditions : public wxExpectModalBase<SplashDialog, AcceptConditions> {
protected:
    int OnInvoked(SplashDialog*) const override { return wxID_OK; }
};

class PluginsFromTheProgram : public testing::Test {
protected:
    // A system of modules the database defines is connected once the program names it; the VJ
    // controller has no definition, and is connected once logged on with the lamp green.
    explicit PluginsFromTheProgram(
        sim_system::SimSystemOptions system = sim_system::SimSystemOptions::Qv(), bool named = true)
        : m_sim(std::move(system)), m_named(named) {}

    // The simulated system first (its sample database is the profile's), then the profile,
    // then the program on the system's port.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakeProfile());
        VeskUserPrefs* prefs = VeskUserPrefs::Instance();
        m_previousShared = prefs->sharedDataDirectory;
        m_previousPort = prefs->comPortCurrent;
        prefs->sharedDataDirectory = m_profile.Path().string();
        prefs->comPortCurrent = "COM" + std::to_string(sim_system::kSerialPort);
        // The chair is switched on once the program's window is up: a system that answers
        // before the window observes the link is not shown connected in a first start.
        m_sim.AddFault("silent");
        bool started = false;
        wxTEST_DIALOG(started = TheApp().App::OnInit(), AcceptConditions());
        ASSERT_TRUE(started);
        m_frame = MainWindow();
        ASSERT_NE(m_frame, nullptr);
        gui_test::ShowAndWait(*m_frame);
        m_sim.Sim().ClearFaults();
        std::string name;
        ASSERT_TRUE(WaitForTheLink())
            << "the program never found the system: " << m_sim.SimStatus() << "connected "
            << TheApp().Facade()->GetConnectedSystemName(name) << ", icon "
            << m_frame->CommsStatusBar()->ShownIconId() << ", status \"" << StatusText()
            << "\", page " << m_frame->InformationPane()->Page();
    }
    void TearDown() override {
        if (GUIManager* frame = MainWindow()) {
            frame->Close();
            EXPECT_TRUE(gui_test::WaitFor([] { return MainWindow() == nullptr; }));
        }
        if (KI_OrvProg* facade = TheApp().Facade()) {
            facade->CloseCommPort();
        }
        VeskUserPrefs* prefs = VeskUserPrefs::Instance();
        prefs->sharedDataDirectory = m_previousShared;
        prefs->comPortCurrent = m_previousPort;
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
    }

    // The data folder of a technician's machine: the sample module database, and every plug-in
    // built in "Plug Ins", as the package installs them. The database holds the module types a
    // pseudo-terminal can serve: the program tries every type until one answers, and a type with
    // parity (the TQ family's) closes the pseudo-terminal for good, which a slow first answer on
    // a loaded machine would otherwise let it reach.
    void MakeProfile() {
        const fs::path mdb = m_profile / "MDB";
        fs::create_directories(mdb);
        const fs::path sample = std::string(KVT_TEST_DATA_DIR) + "/MDB";
        sim_system::PseudoTerminalLogonSource servable;
        for (int index = 0; index < servable.NumModules(); ++index) {
            std::uint16_t moduleId = 0;
            ASSERT_TRUE(servable.GetModuleID(index, moduleId));
            char name[32];
            std::snprintf(name, sizeof(name), "MDF%04x.XMKV", static_cast<unsigned>(moduleId));
            ASSERT_TRUE(fs::exists(sample / name)) << name;
            fs::create_symlink(sample / name, mdb / name);
        }
        const fs::path plugIns = m_profile / "Plug Ins";
        fs::create_directories(plugIns);
        for (const BuiltPlugin& plugin : kBuiltPlugins) {
            const fs::path copy = plugIns / fs::path(plugin.file).filename();
            fs::copy_file(plugin.file, copy);
            fs::permissions(copy, fs::perms(0644));
        }
    }

    static GUIManager* MainWindow() {
        for (wxWindow* window : wxTopLevelWindows) {
            if (auto* frame = dynamic_cast<GUIManager*>(window);
                frame != nullptr && !frame->IsBeingDeleted()) {
                return frame;
            }
        }
        return nullptr;
    }

    // The system answered the program (notification 2) and the status bar shows it connected.
    // The program's search tries every module type in turn, each with its time-outs, which a
    // loaded machine stretches: only a failing test waits the whole minute.
    bool WaitForTheLink() {
        std::string name;
        return gui_test::WaitFor(
            [&] {
                const bool known = m_named
                                       ? TheApp().Facade()->GetConnectedSystemName(name)
                                       : m_sim.SimStatus().find("logged on") != std::string::npos;
                return known &&
                       m_frame->CommsStatusBar()->ShownIconId() == VeskStatusBar::kIconConnected;
            },
            std::chrono::minutes(1));
    }

    // The Tools menu's plug-in sub-menu as (file name's plug-in, label), by command id.
    std::vector<std::pair<std::uint32_t, std::string>> PluginItems() {
        std::vector<std::pair<std::uint32_t, std::string>> items;
        wxMenu* tools = m_frame->GetMenuBar()->GetMenu(1);
        const wxMenuItemList& toolItems = tools->GetMenuItems();
        if (toolItems.empty() || !toolItems.back()->IsSubMenu()) {
            return items;
        }
        for (const wxMenuItem* item : toolItems.back()->GetSubMenu()->GetMenuItems()) {
            items.emplace_back(command_ids::CommandIdOf(item->GetId()).value_or(0),
                               item->GetItemLabelText().utf8_string());
        }
        return items;
    }

    // The command id the program gave the plug-in of the target name: the plug-ins' files in
    // byte order take the ids from 0xB000 up.
    static std::uint32_t CommandIdOf(const std::string& name) {
        std::vector<std::string> files;
        for (const BuiltPlugin& plugin : kBuiltPlugins) {
            files.push_back(fs::path(plugin.file).filename().string());
        }
        std::sort(files.begin(), files.end());
        const auto found = std::find(files.begin(), files.end(), name + ".o6p");
        EXPECT_NE(found, files.end()) << name;
        return 0xB000 + static_cast<std::uint32_t>(found - files.begin());
    }

    // Chooses the plug-in in the menu; a test wraps it in wxTEST_DIALOG with the boxes and
    // dialogs the run shows.
    void Choose(const std::string& name) {
        gui_test::SendMenuCommand(*m_frame, command_ids::WxIdOf(CommandIdOf(name)).value());
    }

    void Screenshot(const std::string& name) {
        gui_test::RepaintAndWait(*m_frame);
        gui_test::SaveScreenshot(*m_frame, name);
    }

    // The bytes the simulator heard from the index on, without the top bit the QV line sets.
    std::string HeardSince(std::size_t from) { return m_sim.ReceivedText(from, true); }
    std::size_t Heard() { return m_sim.Sim().BytesIn().size(); }

    // The status bar's text, as the comms thread last posted it.
    std::string StatusText() { return m_frame->CommsStatusBar()->GetStatusText(1).utf8_string(); }

    sim_system::SimSystem m_sim;
    bool m_named;
    TempFolder m_profile;
    GUIManager* m_frame = nullptr;

private:
    std::string m_previousShared;
    std::string m_previousPort;
};

// ---- The program's plug-in menu --------------------------------------------------------------
TEST_F(PluginsFromTheProgram, ListsEveryPluginOfTheProfileInTheByteOrderOfItsFileName) {
    std::vector<std::pair<std::string, std::string>> byFile; // file name, display name
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        const LoadedPlugin library(plugin.file);
        const PluginRow* row = library.Row();
        ASSERT_NE(row, nullptr) << plugin.name;
        byFile.emplace_back(fs::path(plugin.file).filename().string(),
                            std::string(row->displayName).substr(0, O6P_NAME_BUFFER_SIZE - 1));
    }
    std::sort(byFile.begin(), byFile.end());
    std::vector<std::pair<std::uint32_t, std::string>> expected;
    for (std::size_t i = 0; i < byFile.size(); ++i) {
        expected.emplace_back(0xB000 + static_cast<std::uint32_t>(i), byFile[i].second);
    }
    EXPECT_EQ(PluginItems(), expected);
}

// ---- The test probe: its two builds ----------------------------------------------------------
// The build that wants a module the system lacks stops at the module check; it logs off before
// it lets the port go, so the program finds the system again.
TEST_F(PluginsFromTheProgram, TheProbeForAnotherModuleRefusesTheSystemAndLeavesItLoggedOff) {
    const std::size_t before = Heard();
    wxTEST_DIALOG(Choose("ProbeFF01"), gui_test::ExpectBox(connect_texts::kWrongId, wxID_OK));

    // The probe's log-on, then its log-off, before the program's own log-on.
    const std::string heard = HeardSince(before);
    const std::size_t probeLogon = heard.find('I');
    ASSERT_NE(probeLogon, std::string::npos) << heard;
    const std::size_t logoff = heard.find('O', probeLogon);
    EXPECT_NE(logoff, std::string::npos) << "the probe never logged off: " << heard;
    EXPECT_LT(logoff, heard.find('I', probeLogon + 1)) << heard;

    EXPECT_TRUE(WaitForTheLink()) << "the program did not find the system again: "
                                  << m_sim.SimStatus();
    Screenshot("plugin-probe-refused");
}

TEST_F(PluginsFromTheProgram, TheProbeForTheMasterNamesWhatItFound) {
    wxTEST_DIALOG(Choose("Probe"), gui_test::ExpectBox("Found module 0800, version 15.", wxID_OK));
    EXPECT_TRUE(WaitForTheLink()) << m_sim.SimStatus();
    Screenshot("plugin-probe-found");
}

// ---- Each plug-in's run from the program: one block per plug-in below ------------------------

// ---- Leverfix: joystick calibration ----------------------------------------------------------
// The QV system is no VJ controller: one box, the system logged off, and the program back on it.
TEST_F(PluginsFromTheProgram, LeverfixOnTheQvSystemNamesTheWrongModule) {
    wxTEST_DIALOG(Choose("Leverfix"), gui_test::ExpectBox(connect_texts::kWrongId, wxID_OK));
    EXPECT_NE(m_sim.SimStatus().find("logged off"), std::string::npos) << m_sim.SimStatus();
    EXPECT_TRUE(WaitForTheLink()) << m_sim.SimStatus();
    Screenshot("plugin-leverfix-wrong-module");
}

// The program's port led to a VJ controller while the plug-in runs: the instruction, then the
// success, and the controller holds the new calibration.
TEST_F(PluginsFromTheProgram, LeverfixCalibratesAVjController) {
    kvt_sim::SimOptions options;
    options.mdbFolder = sim_system::SampleDatabaseFolder();
    options.vj = true;
    // Until it goes, the port's variable names the controller instead of the QV system.
    StartedSimulator controller(options,
                                StartedSimulator::Line::PseudoTerminal(sim_system::kSerialPort));

    wxTEST_DIALOG(Choose("Leverfix"), gui_test::ExpectBox(leverfix::kInstruction, wxID_OK),
                  gui_test::ExpectBox(leverfix::kSuccess, wxID_OK));
    Screenshot("plugin-leverfix-calibrated");
    // The program took its port back onto the controller it cannot read; it lets go of it
    // before the controller goes.
    TheApp().Facade()->CloseCommPort();
    const std::vector<std::uint8_t> memory =
        sim_system::HeldFrame(controller.Sim(), 0xFF01, 0x10, 0);
    ASSERT_EQ(memory.size(), 256u);
    EXPECT_EQ(memory[45], 0xBF);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + 101, memory.begin() + 105),
              (std::vector<std::uint8_t>{0x21, 0xDF, 0x1F, 0xE1}));
    EXPECT_EQ(memory[106] & 1, 0);
}

// The program's own port on a VJ controller from the start, as `scripts/run --pty -- --system
// vj` leads it: connected, the calibration run from the menu at several moments of the link's
// life, the port taken back and the controller found again each time. The comms thread's exit
// logs the controller off through the protocol that logged it on, at the line's one speed, so
// the plug-in finds it logged off.
class LeverfixOnAVjSystem : public PluginsFromTheProgram {
protected:
    LeverfixOnAVjSystem() : PluginsFromTheProgram(sim_system::SimSystemOptions::Vj(), false) {}

    void Calibrate(const std::string& moment) {
        SCOPED_TRACE(moment);
        const std::size_t before = Heard();
        wxTEST_DIALOG(Choose("Leverfix"), gui_test::ExpectBox(leverfix::kInstruction, wxID_OK),
                      gui_test::ExpectBox(leverfix::kSuccess, wxID_OK));
        const std::string heard = HeardSince(before);
        // The program's log-off, then the plug-in's own log-on.
        const std::size_t logoff = heard.find('O');
        ASSERT_NE(logoff, std::string::npos) << heard;
        EXPECT_NE(heard.find('I', logoff), std::string::npos) << heard;
        const std::vector<std::uint8_t> memory =
            sim_system::HeldFrame(m_sim.Sim(), 0xFF01, 0x10, 0);
        ASSERT_EQ(memory.size(), 256u);
        EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + 101, memory.begin() + 105),
                  (std::vector<std::uint8_t>{0x21, 0xDF, 0x1F, 0xE1}));
        EXPECT_TRUE(WaitForTheLink())
            << "the program did not find the controller again: " << m_sim.SimStatus()
            << StatusText();
    }
};

TEST_F(LeverfixOnAVjSystem, CalibratesFromTheMenuAndTheProgramFindsTheControllerAgain) {
    // What the technician sees before: connected, in the pane and in the bar alike.
    EXPECT_NE(m_frame->InformationPane()->Page().Find("Controller connected"), wxNOT_FOUND);
    EXPECT_TRUE(gui_test::WaitFor([&] { return StatusText() == "Idle"; })) << StatusText();
    Screenshot("plugin-leverfix-vj-connected");
    Calibrate("right after the connection");
    Calibrate("right after the program found it again");
    // Once the link has settled: the keep-alive polls have run a while.
    const std::size_t settled = Heard() + 20;
    ASSERT_TRUE(gui_test::WaitFor([&] { return Heard() >= settled; })) << m_sim.SimStatus();
    Calibrate("on a settled link");
    Screenshot("plugin-leverfix-vj-back");
}

// ---- TPN emulation ----------------------------------------------------------------------------
// The programmer's window opens on the master's home screen; closed, the plug-in logs off before
// it lets the port go, and the program finds the system again.
TEST_F(PluginsFromTheProgram, TheTPNEmulationShowsTheHomeScreenAndGivesThePortBack) {
    const std::size_t before = Heard();
    std::string shown;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* line1 = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(1009));
        if (line1 == nullptr || line1->GetValue() != "QV PKE MASTER") {
            return;
        }
        closer.Stop();
        shown = line1->GetValue().utf8_string();
        wxWindow* dialog = wxGetTopLevelParent(line1);
        gui_test::RepaintAndWait(*dialog);
        gui_test::SaveScreenshot(*dialog, "plugin-tpn-from-the-program");
        dialog->Close();
    });
    closer.Start(50);
    {
        const gui_test::LetDialogsThrough dialogsShown;
        Choose("TPN");
    }
    closer.Stop();
    EXPECT_EQ(shown, "QV PKE MASTER");

    // The plug-in's log-on and handshake, then its log-off before the program's own log-on.
    const std::string heard = HeardSince(before);
    const std::size_t handshake = heard.find('?', heard.find('I'));
    ASSERT_NE(handshake, std::string::npos) << heard;
    const std::size_t logoff = heard.find('O', handshake);
    EXPECT_NE(logoff, std::string::npos) << "the plug-in never logged off: " << heard;
    EXPECT_LT(logoff, heard.find('I', handshake)) << heard;
    EXPECT_TRUE(WaitForTheLink()) << "the program did not find the system again: "
                                  << m_sim.SimStatus();
}

// ---- Spinwell, Ballastor, Caretrack: the power module addressed around their windows --------
// The window, answered at once with cancel as a close box would; the power module addressed
// before it, the master after it, and the program's link back.
class ExpectPowerModuleWindow : public wxExpectModalBase<wxDialog, ExpectPowerModuleWindow> {
public:
    explicit ExpectPowerModuleWindow(const wxString& title) : m_title(title) {}

protected:
    int OnInvoked(wxDialog* dialog) const override {
        EXPECT_EQ(dialog->GetTitle(), m_title);
        return wxID_CANCEL;
    }
    wxString GetDefaultDescription() const override { return "the window " + m_title; }

private:
    wxString m_title;
};

TEST_F(PluginsFromTheProgram, ThePowerModuleWindowsAddressItAndGoBackToTheMaster) {
    const std::pair<const char*, const char*> windows[] = {
        {"Spinwell", "Gyro Tuning Tool (v0.5)"},
        {"Ballastor", "Load Compensation (v1.0)"},
        {"Caretrack", "PM Service Data Manager - v1.1"}};
    for (const auto& [plugin, title] : windows) {
        SCOPED_TRACE(plugin);
        const std::size_t before = Heard();
        wxTEST_DIALOG(Choose(plugin), ExpectPowerModuleWindow(title));
        const std::string heard = HeardSince(before);
        const std::size_t addressed = heard.find("M0100");
        ASSERT_NE(addressed, std::string::npos) << heard;
        const std::size_t master = heard.find('G', addressed);
        EXPECT_NE(master, std::string::npos) << heard;
        EXPECT_NE(heard.find('O', master), std::string::npos) << heard;
        EXPECT_TRUE(WaitForTheLink()) << m_sim.SimStatus();
    }
    Screenshot("plugin-power-module-back");
}

// ---- QVRemote: the QV remote's configuration -------------------------------------------------
// Its window opens on the master the program found (version 15) in the first GUI mode; closed,
// the plug-in logs off before it lets the port go, and the program finds the system again.
TEST_F(PluginsFromTheProgram, QVRemoteOpensItsWindowAndGivesThePortBack) {
    const std::size_t before = Heard();
    wxTEST_DIALOG(Choose("QVRemote"), ExpectPowerModuleWindow("QV Configuration Utility - v1.2"));
    const std::string heard = HeardSince(before);
    const std::size_t logon = heard.find('I');
    ASSERT_NE(logon, std::string::npos) << heard;
    const std::size_t logoff = heard.find('O', logon);
    EXPECT_NE(logoff, std::string::npos) << "the plug-in never logged off: " << heard;
    EXPECT_LT(logoff, heard.find('I', logon + 1)) << heard;
    EXPECT_TRUE(WaitForTheLink()) << m_sim.SimStatus();
    Screenshot("plugin-qvremote-back");
}

// ---- Each plug-in's own window, drawn and looked at before it is answered -------------------
// The window shown for real over the program once the plug-in has put the system's answers into
// it: a screenshot audit-plugin-<plug-in>.png, every control inside the window and as wide as its
// words; then it is answered with cancel, as its close box would.
class AuditedWindow : public wxExpectModalBase<wxDialog, AuditedWindow> {
public:
    AuditedWindow(std::string plugin, std::function<bool()> filled)
        : m_plugin(std::move(plugin)), m_filled(std::move(filled)) {}

protected:
    int OnInvoked(wxDialog* dialog) const override {
        gui_test::ShowAndWait(*dialog);
        EXPECT_TRUE(gui_test::WaitFor(m_filled))
            << m_plugin << " never showed the system's answers";
        gui_test::RepaintAndWait(*dialog);
        gui_test::SaveScreenshot(*dialog, "audit-plugin-" + m_plugin);
        gui_test::ExpectFitsTheWindowAndItsWords(*dialog, m_plugin);
        dialog->Hide();
        return wxID_CANCEL;
    }
    wxString GetDefaultDescription() const override { return "the window of " + m_plugin; }

private:
    std::string m_plugin;
    std::function<bool()> m_filled;
};

// The text a control of the plug-in's window shows, by its id.
wxString ShownText(int id) {
    wxWindow* control = wxWindow::FindWindowById(id);
    if (auto* text = dynamic_cast<wxTextCtrl*>(control)) {
        return text->GetValue();
    }
    return control != nullptr ? control->GetLabel() : wxString();
}

TEST_F(PluginsFromTheProgram, EachPlugInsWindowIsDrawnAndFitsItsWords) {
    const auto shown = [] { return true; };
    const struct {
        const char* plugin;
        std::function<bool()> filled;
    } windows[] = {
        {"TPN", [] { return ShownText(1009) == "QV PKE MASTER"; }},
        // The simulated system's power module has no gyro: its answer is the error.
        {"Spinwell", [] { return ShownText(1004).Contains("Communication Error"); }},
        {"Ballastor", shown},
        {"Caretrack", [] { return ShownText(1025) == "Data Successfully Received."; }},
        {"QVRemote", shown},
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(window.plugin);
        wxTEST_DIALOG(Choose(window.plugin), AuditedWindow(window.plugin, window.filled));
        EXPECT_TRUE(WaitForTheLink()) << m_sim.SimStatus();
    }
}

// Leverfix's window is its boxes, the toolkit's own: each drawn before it is answered.
TEST_F(LeverfixOnAVjSystem, TheCalibrationsBoxesAreDrawnBeforeTheyAreAnswered) {
    std::vector<std::string> drawn;
    // A box answered stays on the screen a moment, and the next one shows first what the screen
    // held before: each is looked at from its second sighting on.
    void* answered = nullptr;
    void* seen = nullptr;
    wxTimer looker;
    looker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        void* box = gui_test::ShownNativeDialog("GtkMessageDialog");
        if (box == nullptr || box == answered || box != seen) {
            answered = box == answered ? box : nullptr;
            seen = box;
            return;
        }
        const std::string name = "audit-plugin-leverfix-" + std::to_string(drawn.size() + 1);
        if (!gui_test::SaveNativeDialogScreen(box, name)) {
            return;
        }
        drawn.push_back(name);
        answered = box;
        gui_test::AnswerNativeDialog(box, gui_test::kNativeResponseOk);
    });
    looker.Start(100);
    {
        const gui_test::LetDialogsThrough shownForReal;
        Choose("Leverfix");
    }
    looker.Stop();
    EXPECT_EQ(drawn.size(), 2u) << "the instruction and the success";
    EXPECT_TRUE(WaitForTheLink()) << m_sim.SimStatus();
}

} // namespace
} // namespace plugins_from_the_program_test
