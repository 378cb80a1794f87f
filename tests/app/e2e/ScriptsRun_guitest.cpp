// scripts/run as a user runs it, on the window tests' X server: the program in a process of its
// own in a demonstration profile, connected to the simulator the script started. However the
// program ends (closed, killed, or the script stopped), neither the simulator nor its socket is
// left behind, and the user's own configuration and data folders are never touched.
#include "shared/ScreenPixels.h"
#include "support/GuiTest.h"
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace scripts_run_test {

namespace fs = std::filesystem;
using gui_test::ReadWholeFile;
using gui_test::ShowsConnectedLamp;

const std::string kModeName = "KVT Only";

// Every file below the folder, with its content and its time, to compare before and after.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_regular_file()) {
            files[name] = std::to_string(entry.last_write_time().time_since_epoch().count()) + " " +
                          ReadWholeFile(entry.path());
        } else {
            files[name] = "folder";
        }
    }
    return files;
}

// The processes whose command line holds the text, or whose environment does.
std::vector<pid_t> ProcessesWith(const std::string& text, bool inEnvironment) {
    std::vector<pid_t> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        const pid_t pid = std::stoi(name);
        if (pid == ::getpid()) {
            continue;
        }
        const std::string words =
            ReadWholeFile(entry.path() / (inEnvironment ? "environ" : "cmdline"));
        if (words.find(text) != std::string::npos) {
            found.push_back(pid);
        }
    }
    return found;
}

// The simulator a run started: its command line names the run's profile.
bool SimulatorRunsFor(const fs::path& profile) {
    for (const pid_t pid : ProcessesWith(profile.string(), false)) {
        const std::string words =
            ReadWholeFile(fs::path("/proc") / std::to_string(pid) / "cmdline");
        if (words.find("kvt-sim") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The program a run started: the build's Orvane6 with the run's profile as its folders.
std::optional<pid_t> ProgramOf(const fs::path& profile) {
    for (const pid_t pid :
         ProcessesWith("XDG_CONFIG_HOME=" + (profile / "config").string(), true)) {
        std::error_code unreadable;
        const fs::path program =
            fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", unreadable);
        if (program.filename() == "Orvane6") {
            return pid;
        }
    }
    return std::nullopt;
}

std::optional<gui_test::OtherWindow>
ShownWindow(const std::function<bool(const std::string&)>& title) {
    for (const gui_test::OtherWindow& window : gui_test::ShownTopLevelWindows()) {
        if (title(window.title)) {
            return window;
        }
    }
    return std::nullopt;
}

bool IsMainWindowTitle(const std::string& title) {
    return title.find(kModeName) != std::string::npos;
}

bool IsBlack(const wxImage& picture) {
    if (!picture.IsOk()) {
        return true;
    }
    const unsigned char* rgb = picture.GetData();
    return std::all_of(rgb, rgb + 3 * picture.GetWidth() * picture.GetHeight(),
                       [](unsigned char channel) { return channel == 0; });
}

void SaveScreen(const gui_test::OtherWindow& window, const std::string& name) {
    const fs::path folder = KVT_TEST_SCREENS_DIR;
    fs::create_directories(folder);
    gui_test::ReadScreen(window.screenRect)
        .SaveFile((folder / (name + ".png")).string(), wxBITMAP_TYPE_PNG);
}

// One run of scripts/run with a home folder of its own, whose configuration and data folders
// hold settings of the user's.
class ScriptsRun : public testing::Test {
public:
    void SetUp() override {
        const fs::path config = m_home.Path() / ".config/Korvalt/Orvane 6";
        const fs::path data = m_home.Path() / ".local/share/Korvalt/Orvane 6";
        fs::create_directories(config);
        fs::create_directories(data / "MDB");
        std::ofstream(config / "user.prefs") << "\"ComPortCurrent\"=sz:\"COM9\\0\"\n"
                                                "\"UserModeCurrent\"=dword:00000003\n";
        std::ofstream(data / "MDB" / "README") << "the user's own module database\n";
        m_userFoldersBefore = UserFolders();
    }

    std::map<std::string, std::string> UserFolders() const {
        std::map<std::string, std::string> both;
        for (const char* folder : {".config", ".local/share"}) {
            for (const auto& [name, state] : Snapshot(m_home.Path() / folder)) {
                both[std::string(folder) + "/" + name] = state;
            }
        }
        return both;
    }

    // Starts the script with the arguments, in the user's home, on this test's X server.
    void StartScript(const std::vector<std::string>& arguments) {
        std::vector<std::string> words{(fs::path(KVT_TEST_SOURCE_DIR) / "scripts/run").string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, Out().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, Err().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const int spawned =
            posix_spawn(&m_script, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }

    // Answers the conditions of use Yes from the keyboard, as a user does: No has the focus,
    // Shift+Tab reaches Yes and Space presses it. The main window is left.
    gui_test::OtherWindow AcceptConditions() {
        std::optional<gui_test::OtherWindow> conditions;
        EXPECT_TRUE(gui_test::WaitFor([&] {
            conditions =
                ShownWindow([](const std::string& title) { return !IsMainWindowTitle(title); });
            return conditions.has_value() && ShownWindow(IsMainWindowTitle).has_value();
        })) << ReadWholeFile(Out())
            << ReadWholeFile(Err());
        if (!conditions) {
            return {};
        }
        // Shown before it is painted: the picture waits for the first paint.
        EXPECT_TRUE(gui_test::WaitFor(
            [&] { return !IsBlack(gui_test::ReadScreen(conditions->screenRect)); }));
        SaveScreen(*conditions, "run-conditions");
        gui_test::GiveFocus(*conditions);
        wxUIActionSimulator keyboard;
        keyboard.Char(WXK_TAB, wxMOD_SHIFT);
        keyboard.Char(WXK_SPACE);
        EXPECT_TRUE(gui_test::WaitFor([&] {
            return !ShownWindow([](const std::string& title) { return !IsMainWindowTitle(title); });
        })) << "the conditions are still shown";
        std::optional<gui_test::OtherWindow> main = ShownWindow(IsMainWindowTitle);
        EXPECT_TRUE(main.has_value());
        return main.value_or(gui_test::OtherWindow{});
    }

    // The main window, once its status bar shows the connected lamp.
    gui_test::OtherWindow WaitUntilConnected(const std::string& screenshot) {
        const gui_test::OtherWindow main = AcceptConditions();
        EXPECT_TRUE(gui_test::WaitFor([&] { return ShowsConnectedLamp(main); }))
            << ReadWholeFile(Err());
        SaveScreen(main, screenshot);
        return main;
    }

    // The script's exit status, or 128 and the signal that ended it; a script that does not end
    // fails the test and is killed.
    int WaitForScript() {
        int status = 0;
        const bool ended =
            gui_test::WaitFor([&] { return ::waitpid(m_script, &status, WNOHANG) == m_script; });
        EXPECT_TRUE(ended) << "the script is still running";
        if (!ended) {
            ::kill(m_script, SIGKILL);
            ::waitpid(m_script, &status, 0);
        }
        m_script = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Nothing the run started is left: no program, no simulator, no socket, no runtime folder;
    // and the user's own folders are as they were.
    void ExpectNothingLeft() {
        EXPECT_FALSE(ProgramOf(Profile()).has_value());
        EXPECT_FALSE(SimulatorRunsFor(Profile()));
        const std::string where = SimulatorPlace();
        EXPECT_FALSE(where.empty()) << ReadWholeFile(Out());
        EXPECT_FALSE(fs::exists(where)) << where;
        EXPECT_FALSE(fs::exists(fs::path(where).parent_path())) << where;
        EXPECT_EQ(UserFolders(), m_userFoldersBefore);
    }

    // Where the script said the simulator listens, when on a socket.
    std::string SimulatorPlace() const {
        const std::string out = ReadWholeFile(Out());
        const std::string marker = " system is on ";
        const std::size_t at = out.find(marker);
        if (at == std::string::npos) {
            return {};
        }
        std::istringstream words(out.substr(at + marker.size()));
        std::string kind;
        std::string place;
        words >> kind >> place;
        if (!place.empty() && place.back() == ';') {
            place.pop_back();
        }
        return kind == "socket" ? place : std::string();
    }

    void TearDown() override {
        if (m_script != 0) {
            ::kill(m_script, SIGTERM);
            WaitForScript();
        }
    }

    fs::path Profile() const { return m_work.Path() / "profile"; }
    fs::path Out() const { return m_work.Path() / "out"; }
    fs::path Err() const { return m_work.Path() / "err"; }

    TempFolder m_home;
    TempFolder m_work;
    ScopedEnvironment m_homeVariable{"HOME", m_home.Path().string()};
    ScopedEnvironment m_noConfig{"XDG_CONFIG_HOME", nullptr};
    ScopedEnvironment m_noData{"XDG_DATA_HOME", nullptr};
    ScopedEnvironment m_build{"ORVANE_BUILD_DIR", KVT_TEST_BUILD_DIR};
    ScopedEnvironment m_profile{"ORVANE_DEMO_PROFILE", Profile().string()};
    std::map<std::string, std::string> m_userFoldersBefore;
    pid_t m_script = 0;
};

// The demo in mode "KVT Only", ended three ways: nothing it started is left behind, and the
// user's own folders are untouched.
TEST_F(ScriptsRun, TheDemoLeavesNothingBehindHoweverItEnds) {
    const struct {
        const char* name;
        std::function<void(ScriptsRun&, const gui_test::OtherWindow&)> end;
        int status;
    } endings[] = {
        {"closed",
         [](ScriptsRun&, const gui_test::OtherWindow& main) { gui_test::AskToClose(main); }, 0},
        {"terminated",
         [](ScriptsRun& test, const gui_test::OtherWindow&) { ::kill(test.m_script, SIGTERM); },
         128 + SIGTERM},
        {"killed",
         [](ScriptsRun& test, const gui_test::OtherWindow&) {
             const std::optional<pid_t> program = ProgramOf(test.Profile());
             ASSERT_TRUE(program.has_value());
             ::kill(*program, SIGKILL);
         },
         128 + SIGKILL},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        ASSERT_NO_FATAL_FAILURE(StartScript({}));
        const gui_test::OtherWindow main = AcceptConditions();
        SaveScreen(main, std::string("run-started-before-") + ending.name);
        EXPECT_NE(main.title.find(kModeName), std::string::npos) << main.title;
        EXPECT_TRUE(ProgramOf(Profile()).has_value());
        EXPECT_TRUE(SimulatorRunsFor(Profile()));
        EXPECT_TRUE(fs::exists(SimulatorPlace())) << ReadWholeFile(Out());

        ending.end(*this, main);
        EXPECT_EQ(WaitForScript(), ending.status) << ReadWholeFile(Err());
        ExpectNothingLeft();
    }
}

// The demo connected on its roads: the emulator's port, a pseudo-terminal as COM1 after the
// simulator's silence, and the VJ controller on one; the script names the system it started.
TEST_F(ScriptsRun, TheDemoConnectsOnEveryRoad) {
    const struct {
        std::vector<std::string> arguments;
        const char* port;
        const char* screenshot;
        const char* system;
    } roads[] = {
        {{}, "SIM", "run-connected-sim", "QV"},
        {{"--pty", "--", "--fault", "silent 3000"}, "COM1", "run-connected-pty", "QV"},
        {{"--pty", "--", "--system", "vj"}, "COM1", "run-connected-vj", "VJ"},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.screenshot);
        ASSERT_NO_FATAL_FAILURE(StartScript(road.arguments));
        const gui_test::OtherWindow main = WaitUntilConnected(road.screenshot);
        EXPECT_NE(ReadWholeFile(Out()).find(std::string("the simulated ") + road.system +
                                            " system is on"),
                  std::string::npos)
            << ReadWholeFile(Out());
        gui_test::AskToClose(main);
        EXPECT_EQ(WaitForScript(), 0) << ReadWholeFile(Err());
        EXPECT_FALSE(ProgramOf(Profile()).has_value());
        EXPECT_FALSE(SimulatorRunsFor(Profile()));
        // The port the program used, as it saved it at its exit.
        const std::string prefs = ReadWholeFile(Profile() / "config/Korvalt/Orvane 6/user.prefs");
        EXPECT_NE(prefs.find("\"ComPortCurrent\"=sz:\"" + std::string(road.port) + "\\0\""),
                  std::string::npos)
            << prefs;
        EXPECT_EQ(UserFolders(), m_userFoldersBefore);
    }
}

} // namespace scripts_run_test
