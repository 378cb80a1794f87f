// The technician's road by keyboard alone, on a desktop with a real window manager (openbox):
// the program in a process of its own in a demonstration profile, against the controller
// simulator on the emulator's port "SIM". The window manager decides which window is in front
// and which gets the keys; the test only types. Conditions answered Yes, Ctrl+R, Ctrl+F and a
// name, a new value and Enter, Ctrl+W, Alt+F then P to the print dialog; kvt-prog then finds
// exactly that parameter changed on the system. Each step is a screenshot
// <build>/screens/walk-*.png. Beside the walk, the program started three times in one profile
// (<build>/screens/place-*.png).
#include "base/WindowPlacement.h"

#include "Simulator.h"
#include "shared/ScreenPixels.h"
#include "support/GuiTest.h"
#include "support/KvtProg.h"
#include "support/OtherWindows.h"
#include "support/ProgramRun.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <wx/uiaction.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace keyboard_walk_test {

namespace fs = std::filesystem;
using gui_test::KvtProg;
using gui_test::LinesOf;
using gui_test::OtherWindow;
using gui_test::Quoted;
using gui_test::ReadWholeFile;
using gui_test::ShowsConnectedLamp;

const std::string kModeName = "KVT Only";
// The joystick's fault delay: found by its name, shown in steps of 10.
const std::string kFoundName = "JoyFaultDelay";
const std::string kNewValue = "550";

bool IsMainWindow(const OtherWindow& window) {
    return window.title.find(kModeName) != std::string::npos;
}

std::optional<OtherWindow> MainWindow() {
    for (const OtherWindow& window : gui_test::StackedWindows()) {
        if (IsMainWindow(window)) {
            return window;
        }
    }
    return std::nullopt;
}

// The program's windows other than the main one, bottom to top.
std::vector<OtherWindow> OtherThanMain() {
    std::vector<OtherWindow> others;
    for (const OtherWindow& window : gui_test::StackedWindows()) {
        if (!IsMainWindow(window) && !window.title.empty()) {
            others.push_back(window);
        }
    }
    return others;
}

// Whether the window is the top of the stack and the one the window manager made active.
bool InFrontAndActive(const OtherWindow& window) {
    const std::vector<OtherWindow> stacked = gui_test::StackedWindows();
    return !stacked.empty() && stacked.back().id == window.id &&
           gui_test::ActiveWindow() == window.id;
}

// What the screen shows, saved for the developer to look at.
void SaveScreen(const std::string& name) {
    const fs::path folder = KVT_TEST_SCREENS_DIR;
    fs::create_directories(folder);
    gui_test::ReadScreen(wxRect(0, 0, wxGetDisplaySize().x, wxGetDisplaySize().y))
        .SaveFile((folder / (name + ".png")).string(), wxBITMAP_TYPE_PNG);
}

// Text typed through the X server into whatever window has the keys.
void Type(const std::string& text) {
    wxUIActionSimulator keyboard;
    keyboard.Text(text.c_str());
}

void Press(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator keyboard;
    keyboard.Char(key, modifiers);
}

class KeyboardWalk : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_windowManager.Running()) << "openbox did not start";
        const std::string made =
            Output(Quoted(fs::path(KVT_TEST_SOURCE_DIR) / "scripts/demo-profile") + " " +
                   Quoted(KVT_TEST_BUILD_DIR) + " " + Quoted(m_profile.Path()));
        ASSERT_EQ(made, "") << "the preparation prints nothing but errors";
        kvt_sim::SimOptions options;
        options.mdbFolder = (DataFolder() / "MDB").string();
        // Short power cycles, so that the write's power cycle passes quickly.
        options.knobs.powerOffTimeMs = 300;
        m_sim = std::make_unique<kvt_sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(m_sim->Load(error)) << error;
        ASSERT_TRUE(m_sim->StartSocket(m_socket, error)) << error;
    }

    void TearDown() override {
        if (m_program != 0) {
            ::kill(m_program, SIGKILL);
            int status = 0;
            ::waitpid(m_program, &status, 0);
        }
        if (m_sim) {
            m_sim->Stop();
        }
        ::unlink(m_socket.c_str());
    }

    fs::path DataFolder() const { return m_profile.Path() / "data/Korvalt/Orvane 6"; }
    fs::path Err() const { return m_profile.Path() / "program.err"; }

    static std::string Output(const std::string& command) {
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
                output.append(buffer, got);
            }
            ::pclose(pipe);
        }
        return output;
    }

    void ReadWithKvtProg(const fs::path& file) {
        const std::string read =
            KvtProg(DataFolder().string(), "read --port SIM " + Quoted(file) + " 2>&1");
        ASSERT_NE(read.find("saved "), std::string::npos) << read;
    }

    // The program as a technician starts it, in the profile's folders, on the simulator.
    void StartProgram() {
        std::vector<std::string> settings;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string setting = *variable;
            if (setting.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
                setting.rfind("XDG_DATA_HOME=", 0) != 0) {
                settings.push_back(setting);
            }
        }
        settings.push_back("XDG_CONFIG_HOME=" + (m_profile.Path() / "config").string());
        settings.push_back("XDG_DATA_HOME=" + (m_profile.Path() / "data").string());
        std::vector<char*> envp;
        for (std::string& setting : settings) {
            envp.push_back(setting.data());
        }
        envp.push_back(nullptr);
        std::string program = KVT_TEST_ORVANE6;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, Err().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const int spawned = posix_spawn(&m_program, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }

    // Waits for one window besides the main one, which the window manager put in front and made
    // active, and (for a picture) for its first paint; the window.
    std::optional<OtherWindow> WaitForWindowInFront(const std::string& what, bool painted = true) {
        std::optional<OtherWindow> shown;
        const bool inFront = gui_test::WaitFor([&] {
            const std::vector<OtherWindow> others = OtherThanMain();
            shown = others.empty() ? std::nullopt : std::optional<OtherWindow>(others.back());
            return shown && MainWindow() && InFrontAndActive(*shown);
        });
        if (!inFront) {
            SaveScreen("walk-failed");
        }
        EXPECT_TRUE(inFront) << what << " is not in front and active: "
                             << (shown ? shown->title : std::string("none")) << "\n"
                             << StackText() << ReadWholeFile(Err());
        // Shown before it is painted: the picture waits a moment for the first paint.
        if (painted) {
            gui_test::WaitFor([&] { return false; }, std::chrono::milliseconds(300));
        }
        return inFront ? shown : std::nullopt;
    }

    // A command's progress window, in front, then gone.
    void WaitForProgress(const std::string& what) {
        ASSERT_TRUE(WaitForWindowInFront(what));
        SaveScreen("walk-progress");
        ASSERT_TRUE(gui_test::WaitFor(OnlyTheMainWindow)) << what << " " << StackText();
        gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(500));
    }

    // Only the main window is up, and the window manager gave it the keys again.
    static bool OnlyTheMainWindow() {
        const std::optional<OtherWindow> main = MainWindow();
        return OtherThanMain().empty() && main && gui_test::ActiveWindow() == main->id;
    }

    static std::string StackText() {
        std::string text = "stack, bottom to top:";
        for (const OtherWindow& window : gui_test::StackedWindows()) {
            text += " [" + window.title + "]";
        }
        return text + " active " + std::to_string(gui_test::ActiveWindow()) + "\n";
    }

    int WaitForProgramEnd() {
        int status = 0;
        const bool ended =
            gui_test::WaitFor([&] { return ::waitpid(m_program, &status, WNOHANG) == m_program; });
        EXPECT_TRUE(ended) << "the program is still running";
        if (!ended) {
            return -1;
        }
        m_program = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The program started, its conditions of use accepted by keys, connected and read by Ctrl+R;
    // the screenshots are named from the prefix.
    void StartConnectAndRead(const std::string& screens) {
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_TRUE(WaitForWindowInFront("the conditions of use"));
        Press(WXK_TAB, wxMOD_SHIFT);
        Press(WXK_SPACE);
        ASSERT_TRUE(gui_test::WaitFor(OnlyTheMainWindow)) << StackText();
        ASSERT_TRUE(gui_test::WaitFor([&] { return ShowsConnectedLamp(*MainWindow()); }))
            << ReadWholeFile(Err());
        Press('r', wxMOD_CONTROL);
        ASSERT_NO_FATAL_FAILURE(WaitForProgress("the read"));
        SaveScreen(screens + "-read");
    }

    // Ctrl+F and the name typed into the find dialog, in front with the keys.
    void TypeIntoFind(const std::string& name, bool painted = true) {
        Press('f', wxMOD_CONTROL);
        ASSERT_TRUE(WaitForWindowInFront("the find dialog", painted));
        Type(name);
    }

    // Ctrl+W, then closed from the window manager's close box without saving; what kvt-prog
    // then reads from the system differs from the read before in these lines.
    std::vector<std::string> WriteCloseAndCompare(const fs::path& before) {
        Press('w', wxMOD_CONTROL);
        WaitForProgress("the write");
        const std::optional<OtherWindow> main = MainWindow();
        EXPECT_TRUE(main);
        if (!main) {
            return {};
        }
        gui_test::AskToClose(*main);
        gui_test::WaitFor([&] {
            if (::waitpid(m_program, nullptr, WNOHANG) == m_program) {
                m_program = 0;
                return true;
            }
            const std::vector<OtherWindow> others = OtherThanMain();
            if (!others.empty() && InFrontAndActive(others.back())) {
                Press('n', wxMOD_ALT);
            }
            return false;
        });
        const fs::path after = m_profile.Path() / "after/system.opr";
        fs::create_directories(after.parent_path());
        ReadWithKvtProg(after);
        return LinesOf(
            KvtProg(DataFolder().string(), "diff " + Quoted(before) + " " + Quoted(after)));
    }

    gui_test::WindowManager m_windowManager;
    TempFolder m_profile;
    // A socket path must be short: not in the test's folder.
    const std::string m_socket =
        testing::TempDir() + "kvt-walk-" + std::to_string(::getpid()) + ".sock";
    // The program and kvt-prog reach the simulator there.
    ScopedEnvironment m_emulator{"ORVANE_EMULATOR_SOCKET", m_socket};
    std::unique_ptr<kvt_sim::Simulator> m_sim;
    pid_t m_program = 0;
};

TEST_F(KeyboardWalk, ReadFindEditWriteAndPrintByKeyboardUnderAWindowManager) {
    fs::create_directories(m_profile.Path() / "before");
    fs::create_directories(m_profile.Path() / "after");
    const fs::path before = m_profile.Path() / "before/system.opr";
    ASSERT_NO_FATAL_FAILURE(ReadWithKvtProg(before));

    // The conditions of use come up in front of the main window, with the keys: Shift+Tab from
    // No to Yes, Space presses it.
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::optional<OtherWindow> conditions = WaitForWindowInFront("the conditions of use");
    ASSERT_TRUE(conditions);
    SaveScreen("walk-1-conditions");
    Press(WXK_TAB, wxMOD_SHIFT);
    Press(WXK_SPACE);
    ASSERT_TRUE(gui_test::WaitFor(OnlyTheMainWindow)) << StackText();
    std::optional<OtherWindow> main = MainWindow();
    ASSERT_TRUE(main);
    EXPECT_TRUE(gui_test::WaitFor([&] { return gui_test::ActiveWindow() == main->id; }));
    ASSERT_TRUE(gui_test::WaitFor([&] { return ShowsConnectedLamp(*MainWindow()); }))
        << ReadWholeFile(Err());
    SaveScreen("walk-2-connected");

    // Ctrl+R: the read's progress window comes and goes; the title then names the program.
    const std::string titleBefore = main->title;
    Press('r', wxMOD_CONTROL);
    ASSERT_NO_FATAL_FAILURE(WaitForProgress("the read"));
    EXPECT_NE(MainWindow()->title, titleBefore);
    SaveScreen("walk-3-read");

    // Ctrl+F, the name, Enter: the find dialog in front with the keys, then gone.
    ASSERT_NO_FATAL_FAILURE(TypeIntoFind(kFoundName));
    SaveScreen("walk-4-find");
    Press(WXK_RETURN);
    ASSERT_TRUE(gui_test::WaitFor(OnlyTheMainWindow)) << StackText();
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(300));
    SaveScreen("walk-5-found");

    // The value typed goes into the found parameter's cell; Enter commits it.
    Type(kNewValue);
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(300));
    SaveScreen("walk-6-typed");
    Press(WXK_RETURN);
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(300));
    SaveScreen("walk-7-edited");

    // Ctrl+W: the write's progress window comes and goes.
    Press('w', wxMOD_CONTROL);
    ASSERT_NO_FATAL_FAILURE(WaitForProgress("the write"));
    SaveScreen("walk-8-written");

    // Alt+F opens the File menu from the view, P its Print item: the print dialog, in front.
    Press('f', wxMOD_ALT);
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(300));
    SaveScreen("walk-9-file-menu");
    Press('p');
    const std::optional<OtherWindow> print = WaitForWindowInFront("the print dialog");
    ASSERT_TRUE(print);
    // GTK's print dialog lists its printers before it is drawn whole.
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(1500));
    SaveScreen("walk-10-print");
    Press(WXK_ESCAPE);
    ASSERT_TRUE(gui_test::WaitFor(OnlyTheMainWindow)) << StackText();

    // Closed from the window manager's close box; the program was written, not saved: No to
    // saving it.
    main = MainWindow();
    ASSERT_TRUE(main);
    gui_test::AskToClose(*main);
    int status = -1;
    const bool ended = gui_test::WaitFor([&] {
        if (::waitpid(m_program, &status, WNOHANG) == m_program) {
            m_program = 0;
            return true;
        }
        const std::vector<OtherWindow> others = OtherThanMain();
        if (!others.empty() && InFrontAndActive(others.back())) {
            SaveScreen("walk-11-save-changes");
            Press('n', wxMOD_ALT);
        }
        return false;
    });
    ASSERT_TRUE(ended) << StackText();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(Err());

    // What the system holds now: the found parameter, and nothing else, changed.
    const fs::path after = m_profile.Path() / "after/system.opr";
    ASSERT_NO_FATAL_FAILURE(ReadWithKvtProg(after));
    const std::string diff =
        KvtProg(DataFolder().string(), "diff " + Quoted(before) + " " + Quoted(after));
    const std::vector<std::string> changes = LinesOf(diff);
    ASSERT_EQ(changes.size(), 1U) << diff;
    EXPECT_EQ(changes.front().rfind("~ 0x0800 ", 0), 0U) << diff;
    EXPECT_NE(diff.find("\"" + kFoundName + "\" \"500\" -> \"" + kNewValue + "\""),
              std::string::npos)
        << diff;
}

// A suite of its own, so a process of its own: the simulator's module database is loaded once
// per process.
class KeyboardWalkAfterFind : public KeyboardWalk {};

// A technician who knows the name types on without waiting for the find dialog to go: the value
// and Enter typed at once after the find's Enter reach the found parameter. A name that is not
// there leaves its box in front with the keys: the digits typed at once after that Enter do not
// reach the cell still chosen in the view.
TEST_F(KeyboardWalkAfterFind, KeysTypedAtOnceReachTheFoundCellOrTheNoParamFoundBox) {
    const fs::path before = m_profile.Path() / "before/system.opr";
    fs::create_directories(before.parent_path());
    ASSERT_NO_FATAL_FAILURE(ReadWithKvtProg(before));
    ASSERT_NO_FATAL_FAILURE(StartConnectAndRead("quick"));

    ASSERT_NO_FATAL_FAILURE(TypeIntoFind(kFoundName));
    ASSERT_TRUE(gui_test::TypeInOneBurst("\r" + kNewValue + "\r"));
    ASSERT_TRUE(gui_test::WaitFor(OnlyTheMainWindow)) << StackText();
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(300));
    SaveScreen("quick-1-found-and-typed");

    // A value the found parameter would take: the box, not the cell, must have the digits.
    ASSERT_NO_FATAL_FAILURE(TypeIntoFind("NoSuchParameter"));
    ASSERT_TRUE(gui_test::TypeInOneBurst("\r1000"));
    const std::optional<OtherWindow> box = WaitForWindowInFront("the \"No Param found\" box");
    ASSERT_TRUE(box);
    SaveScreen("quick-2-not-found");
    // Its Enter answers it; an editor that the digits had opened would be left with them.
    Press(WXK_RETURN);
    ASSERT_TRUE(gui_test::WaitFor(OnlyTheMainWindow)) << StackText();
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(300));
    SaveScreen("quick-3-answered");

    const std::vector<std::string> changes = WriteCloseAndCompare(before);
    ASSERT_EQ(changes.size(), 1U) << ::testing::PrintToString(changes);
    EXPECT_NE(changes.front().find("\"" + kFoundName + "\" \"500\" -> \"" + kNewValue + "\""),
              std::string::npos)
        << changes.front();
}

// ---- Find, then the value at once, on every keyboard ----------------------------------------

// A suite of its own, so a process of its own.
class KeyboardWalkFindBurst : public KeyboardWalk {
protected:
    void TearDown() override {
        SetLayout("us");
        gui_test::LockNumLock(false);
        KeyboardWalk::TearDown();
    }

    // The X server's keyboard layout, as a technician's desktop sets it.
    static void SetLayout(const std::string& layout) {
        const char* display = std::getenv("DISPLAY");
        const std::string set = "setxkbmap -display " + Quoted(display != nullptr ? display : "") +
                                " " + layout + " 2>&1";
        EXPECT_EQ(Output(set), "") << set;
    }
};

// A parameter found by its name, its value on the system and the value typed.
struct FoundValue {
    std::string name;
    std::string was;
    std::string typed;
};

// A keyboard: its layout, whether Num Lock is on, the keys that type a value and Enter; the
// parameters it finds (names without digits, which the layout moves).
struct Keyboard {
    std::string name;
    std::string layout;
    bool numLock;
    std::function<std::vector<gui_test::BurstKey>(const std::string&)> valueAndEnter;
    std::vector<FoundValue> found;
};

std::vector<gui_test::BurstKey> MainRow(const std::string& value) {
    std::vector<gui_test::BurstKey> keys;
    for (const char digit : value) {
        keys.push_back({std::string(1, digit)});
    }
    keys.push_back({"Return"});
    return keys;
}

std::vector<gui_test::BurstKey> NumericPad(const std::string& value) {
    std::vector<gui_test::BurstKey> keys;
    for (const char digit : value) {
        keys.push_back({"KP_" + std::string(1, digit)});
    }
    keys.push_back({"KP_Enter"});
    return keys;
}

// A French keyboard's main row gives the digits with Shift.
std::vector<gui_test::BurstKey> ShiftedMainRow(const std::string& value) {
    std::vector<gui_test::BurstKey> keys;
    for (const char digit : value) {
        keys.push_back({std::string(1, digit), true});
    }
    keys.push_back({"Return"});
    return keys;
}

// Ctrl+F, a name and, in one burst with no wait between the keys, the find dialog's Enter, a
// value and Enter: the value reaches the found parameter, whichever keys typed it. Each keyboard
// finds several parameters, one after another, so that no chance makes it pass; one write then
// puts them all on the system, where kvt-prog finds each changed, and nothing else.
TEST_F(KeyboardWalkFindBurst, AValueTypedAtOnceAfterFindReachesTheFoundParameterOnEveryKeyboard) {
    const std::vector<Keyboard> keyboards = {
        {"main-row",
         "us",
         false,
         MainRow,
         {{"SleepTimer", "30", "20"},
          {"Deadband", "10", "15"},
          {"JoyFilterTime", "100", "150"},
          {"JoyRampDelay", "0", "50"},
          {"JoyFaultDelay", "500", "550"}}},
        {"keypad",
         "us",
         true,
         NumericPad,
         {{"Act1Group", "0", "1"},
          {"Act2Group", "0", "2"},
          {"Act4Group", "0", "3"},
          {"RearLightLevel", "50", "40"},
          {"LowBatteryWarn", "20", "25"}}},
        {"french",
         "fr",
         false,
         ShiftedMainRow,
         {{"CableResistance", "40", "50"},
          {"ScreenTimeout", "30", "20"},
          {"JoyTremorFilter", "0", "5"},
          {"StallCurrent", "90", "80"},
          {"ThermalRollback", "80", "70"}}},
    };
    const fs::path before = m_profile.Path() / "before/system.opr";
    fs::create_directories(before.parent_path());
    ASSERT_NO_FATAL_FAILURE(ReadWithKvtProg(before));
    ASSERT_NO_FATAL_FAILURE(StartConnectAndRead("burst"));

    std::size_t expected = 0;
    for (const Keyboard& keyboard : keyboards) {
        SCOPED_TRACE(keyboard.name);
        SetLayout(keyboard.layout);
        ASSERT_TRUE(gui_test::LockNumLock(keyboard.numLock));
        for (const FoundValue& found : keyboard.found) {
            SCOPED_TRACE(found.name);
            ASSERT_NO_FATAL_FAILURE(TypeIntoFind(found.name, false));
            std::vector<gui_test::BurstKey> keys{{"Return"}};
            for (const gui_test::BurstKey& key : keyboard.valueAndEnter(found.typed)) {
                keys.push_back(key);
            }
            ASSERT_TRUE(gui_test::TypeInOneBurst(keys));
            // An editor left open, or the dialog still up, keeps the keys from the main window.
            // The editor the keys opened and closed may still come and go on the window
            // manager's side: the next Ctrl+F waits for it to settle.
            bool edited = gui_test::WaitFor(OnlyTheMainWindow);
            gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(300));
            edited = edited && gui_test::WaitFor(OnlyTheMainWindow);
            if (!edited || &found == &keyboard.found.front()) {
                SaveScreen("burst-" + keyboard.name + "-" + found.name);
            }
            ASSERT_TRUE(edited) << StackText();
        }
        expected += keyboard.found.size();
    }
    SetLayout("us");
    ASSERT_TRUE(gui_test::LockNumLock(false));

    const std::vector<std::string> changes = WriteCloseAndCompare(before);
    EXPECT_EQ(changes.size(), expected) << ::testing::PrintToString(changes);
    for (const Keyboard& keyboard : keyboards) {
        for (const FoundValue& found : keyboard.found) {
            const std::string change =
                "\"" + found.name + "\" \"" + found.was + "\" -> \"" + found.typed + "\"";
            EXPECT_TRUE(std::any_of(
                changes.begin(), changes.end(),
                [&](const std::string& line) { return line.find(change) != std::string::npos; }))
                << keyboard.name << ": " << change << " not in "
                << ::testing::PrintToString(changes);
        }
    }
}

// ---- The main window's place, start after start ------------------------------------------------

// A suite of its own, so a process of its own. The program started and closed again and again in
// one profile, as a technician does day after day.
class MainWindowStarts : public KeyboardWalk {
protected:
    static constexpr const char* kPlacementKey = "\"WindowPlacement\"=binary:";

    // What one start showed and left behind.
    struct Start {
        wxRect shown; // the main window's client area on the screen
        std::optional<WindowPlacement> saved;
        std::string standardError;
    };

    fs::path UserPrefs() const { return m_profile.Path() / "config/Korvalt/Orvane 6/user.prefs"; }

    // A later line of the preferences wins over an earlier one.
    void StorePlacement(const WindowPlacement& placement) {
        std::ostringstream hex;
        for (const char byte : placement.ToRecord()) {
            hex << std::hex << std::setw(2) << std::setfill('0')
                << static_cast<int>(static_cast<unsigned char>(byte));
        }
        std::ofstream(UserPrefs(), std::ios::app) << kPlacementKey << hex.str() << "\n";
    }

    std::optional<WindowPlacement> StoredPlacement() const {
        const std::string key = kPlacementKey;
        std::optional<WindowPlacement> stored;
        for (const std::string& line : LinesOf(ReadWholeFile(UserPrefs()))) {
            if (line.rfind(key, 0) != 0) {
                continue;
            }
            std::string record;
            for (std::size_t at = key.size(); at + 1 < line.size(); at += 2) {
                record.push_back(static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16)));
            }
            stored = WindowPlacement::FromRecord(record);
        }
        return stored;
    }

    // The program started, its conditions of use accepted and the main window's place taken;
    // then closed from the window manager's close box.
    Start StartAndClose(const std::string& screen) {
        Start start;
        StartProgram();
        if (HasFatalFailure() || !WaitForWindowInFront("the conditions of use")) {
            return start;
        }
        Press(WXK_TAB, wxMOD_SHIFT);
        Press(WXK_SPACE);
        EXPECT_TRUE(gui_test::WaitFor(OnlyTheMainWindow)) << StackText();
        const std::optional<OtherWindow> main = MainWindow();
        if (!main) {
            ADD_FAILURE() << "no main window";
            return start;
        }
        start.shown = main->screenRect;
        // The conditions' window goes before the main window has painted where it was.
        gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(300));
        SaveScreen(screen);
        gui_test::AskToClose(*main);
        EXPECT_EQ(WaitForProgramEnd(), 0);
        start.saved = StoredPlacement();
        start.standardError = ReadWholeFile(Err());
        return start;
    }

    // The toolkit's complaints: criticals and warnings of GLib's log ("Gtk-CRITICAL **: ...").
    static std::vector<std::string> ToolkitComplaints(const std::string& standardError) {
        std::vector<std::string> complaints;
        for (const std::string& line : LinesOf(standardError)) {
            if (line.find("CRITICAL **") != std::string::npos ||
                line.find("WARNING **") != std::string::npos) {
                complaints.push_back(line);
            }
        }
        return complaints;
    }
};

// Each start opens the window where the last one closed it: the placement saved is the one
// restored, whatever decorations the window manager puts around the window. The window manager
// is handed a window laid out at its own size, so the toolkit has nothing to complain of.
TEST_F(MainWindowStarts, OpensWhereItWasClosedAndTheToolkitPrintsNoComplaint) {
    WindowPlacement placed;
    placed.showCommand = WindowPlacement::kShowRestored;
    placed.normalPosition = {200, 100, 900, 700};
    StorePlacement(placed);

    std::vector<Start> starts;
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE("start " + std::to_string(number));
        starts.push_back(StartAndClose("place-" + std::to_string(number)));
        ASSERT_FALSE(HasFatalFailure());
        const Start& start = starts.back();
        ASSERT_TRUE(start.saved.has_value()) << ReadWholeFile(UserPrefs());
        EXPECT_EQ(start.saved->normalPosition, placed.normalPosition)
            << "saved " << start.saved->normalPosition.left << ","
            << start.saved->normalPosition.top << " " << start.saved->normalPosition.right << ","
            << start.saved->normalPosition.bottom;
        EXPECT_EQ(start.saved->showCommand, WindowPlacement::kShowRestored);
        EXPECT_EQ(start.shown, starts.front().shown)
            << "shown at " << start.shown.x << "," << start.shown.y << ", first at "
            << starts.front().shown.x << "," << starts.front().shown.y;
        EXPECT_EQ(ToolkitComplaints(start.standardError), std::vector<std::string>())
            << start.standardError;
    }
}

} // namespace keyboard_walk_test
