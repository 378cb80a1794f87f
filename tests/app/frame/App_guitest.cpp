#include "frame/App.h"

#include "base/VeskUserPrefs.h"
#include "dialogs/SplashDialog.h"
#include "frame/GUIManager.h"
#include "frame/VeskStatusBar.h"
#include "ui/LangString.h"

#include "comms/thread/KS_CommsThread.h"
#include "facade/KI_OrvProg.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"
#include "services/files/KS_FileCipher.h"
#include "shared/ScreenPixels.h"
#include "support/GuiTest.h"
#include "support/KS_FileInfoPeer.h"
#include "support/LogCapture.h"
#include "support/NativeDialogs.h"
#include "support/OtherWindows.h"
#include "support/ProgramWindow.h"
#include "support/ScopedEnvironment.h"
#include "support/SimSystem.h"
#include "support/TempFolder.h"

#include "version/CVersionString.h"

#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace app_start_up_test {

namespace fs = std::filesystem;

constexpr std::uint16_t kQvMaster = 0x0800;
const char* const kMissingPortBox = "COM200_Port not available";

using gui_test::AnswerConditions;
using gui_test::TheApp;

// The comms thread the program's facade runs, to see it log on on its own.
KS_CommsThread& CommsThreadOf(KI_OrvProg& facade) {
    struct Reach : KI_OrvProg {
        using KP_CommsManager::CommsThread;
    };
    return (facade.*&Reach::CommsThread)();
}

// Answers the conditions of use only once the given condition holds, handling events meanwhile
// as the dialog's own loop does: the technician who reads the conditions slowly.
class AnswerConditionsWhen : public wxExpectModalBase<SplashDialog, AnswerConditionsWhen> {
public:
    explicit AnswerConditionsWhen(std::function<bool()> condition)
        : m_condition(std::move(condition)) {}

protected:
    int OnInvoked(SplashDialog*) const override {
        EXPECT_TRUE(gui_test::WaitFor(m_condition));
        return wxID_OK;
    }

private:
    std::function<bool()> m_condition;
};

// Answers a box and notes whether it came on the GUI thread.
class ExpectBoxOnGuiThread : public wxExpectModalBase<wxMessageDialog, ExpectBoxOnGuiThread> {
public:
    ExpectBoxOnGuiThread(std::string& text, bool& onGuiThread)
        : m_text(text), m_onGuiThread(onGuiThread) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override {
        m_text = box->GetMessage().utf8_string();
        m_onGuiThread = wxIsMainThread();
        return wxID_OK;
    }

private:
    std::string& m_text;
    bool& m_onGuiThread;
};

// The dialog shown for real now, while dialogs are let through: a timer answers it as a
// technician would.
class ShownDialogs : public wxModalDialogHook {
public:
    ShownDialogs() { Register(); }
    ~ShownDialogs() override { Unregister(); }
    wxDialog* Current() const { return m_current; }

protected:
    int Enter(wxDialog* dialog) override {
        m_current = dialog;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { m_current = nullptr; }

private:
    wxDialog* m_current = nullptr;
};

// The program's own start-up, in this test's own folders: it makes the facade, chooses the
// preferred port and shows the main window. Closing the window ends the test as it ends the
// program.
class AppStartUp : public testing::Test {
protected:
    void TearDown() override {
        CloseProgram();
        fs::current_path(m_workingFolder);
    }

    static void CloseProgram() { gui_test::CloseProgram(); }
    static GUIManager* MainWindow() { return gui_test::MainWindow(); }

    // Waits for the window to know the system on its port and to show it connected.
    static void ExpectTheSystemShownConnected(GUIManager& frame) {
        std::string name;
        EXPECT_TRUE(
            gui_test::WaitFor([&] { return TheApp().Facade()->GetConnectedSystemName(name); }));
        EXPECT_TRUE(gui_test::WaitFor([&] {
            return frame.CommsStatusBar()->ShownIconId() == VeskStatusBar::kIconConnected;
        }));
    }

    // Start-up with a port no machine has, the conditions answered.
    static bool StartWithMissingPort(const std::vector<std::string>& words, int conditionsAnswer,
                                     const char* box = kMissingPortBox) {
        VeskUserPrefs::Instance()->comPortCurrent = "COM200";
        bool started = false;
        wxTEST_DIALOG(started = TheApp().StartUp(words), gui_test::ExpectBox(box, wxID_OK),
                      AnswerConditions(conditionsAnswer));
        return started;
    }

    // The GUI log's messages so far, without their tick counts; the log ends here.
    static std::vector<std::string> GuiLogTexts(const std::string& logsFolder,
                                                std::vector<std::string>* rawLines = nullptr) {
        CSingleton<KS_GUILog>::Instance()->CloseLogFile();
        std::string plain;
        EXPECT_TRUE(KS_FileCipher::DecipherFile(logsFolder + "/GUI.xml", plain));
        std::vector<std::string> texts;
        for (const std::string& line : LogCapture::MessageLines(plain)) {
            if (rawLines != nullptr) {
                rawLines->push_back(line);
            }
            const std::size_t separator = line.find(" : ");
            texts.push_back(separator == std::string::npos ? line : line.substr(separator + 3));
        }
        return texts;
    }

    static fs::path WriteProgram(const fs::path& path) {
        KI_OrvProg writer;
        writer.ResetProgram();
        EXPECT_TRUE(writer.AddModule(kQvMaster, 15));
        EXPECT_TRUE(writer.Save(path.c_str()));
        return path;
    }

    // Runs Orvane6 in the folder with one argument until it ends; its exit status.
    static int StartSecondProgram(const fs::path& folder, std::string argument) {
        std::string program = KVT_TEST_ORVANE6;
        char* argv[] = {program.data(), argument.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_workingFolder = fs::current_path();
};

TEST_F(AppStartUp, ShowsTheMainWindowAfterReportingAPortThatIsNotThere) {
    VeskUserPrefs::Instance()->comPortCurrent = "COM200";
    bool started = false;
    wxTEST_DIALOG(started = TheApp().App::OnInit(), gui_test::ExpectBox(kMissingPortBox, wxID_OK),
                  AnswerConditions(wxID_OK));
    EXPECT_TRUE(started);
    ASSERT_NE(TheApp().Facade(), nullptr);
    GUIManager* frame = MainWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(TheApp().GetTopWindow(), frame);
    gui_test::ShowAndWait(*frame);
    EXPECT_EQ(frame->GetTitle(), "_Orvane Enhanced Dealer (Std)");
    gui_test::SaveScreenshot(*frame, "Orvane6-started");
}

// What a user does to see the window follow a controller system: the data folder holding the
// module database, and the simulator's port as the preferred one.
TEST_F(AppStartUp, FindsTheSystemOnThePreferredPortWithTheModuleDatabaseOfTheDataFolder) {
    sim_system::SimSystem sim(sim_system::SimSystemOptions::Tq());
    // The emulator's port is offered in the engineering mode only.
    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    const std::string shared = prefs->sharedDataDirectory;
    prefs->userModeCurrent = UIMODE_ENGINEERING;
    prefs->sharedDataDirectory = KVT_TEST_DATA_DIR;
    prefs->comPortCurrent = KP_CommsManager::kEmulatorPortName;
    bool started = false;
    wxTEST_DIALOG(started = TheApp().App::OnInit(), AnswerConditions(wxID_OK));
    ASSERT_TRUE(started);
    GUIManager* frame = MainWindow();
    ASSERT_NE(frame, nullptr);
    ExpectTheSystemShownConnected(*frame);
    gui_test::RepaintAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "Orvane6-on-the-simulator");
    // Before the simulator's sample database is taken out of the module database again.
    CloseProgram();
    prefs->userModeCurrent = UIMODE_STANDARD;
    prefs->sharedDataDirectory = shared;
}

// The system logs on whenever it answers: before the main window watches the link, or while
// the conditions of use are still open. Either way the window reads it and shows it connected.
TEST_F(AppStartUp, ShowsTheSystemConnectedWhateverItLogsOnDuringStartUp) {
    struct Case {
        const char* name;
        bool socket;
        bool answerAfterLogon;
    };
    const Case cases[] = {
        {"pseudo-terminal, conditions answered at once", false, false},
        {"pseudo-terminal, conditions answered after the log-on", false, true},
        {"emulator port, conditions answered after the log-on", true, true},
    };
    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    const std::string shared = prefs->sharedDataDirectory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_system::SimSystem sim(c.socket ? sim_system::SimSystemOptions::Tq()
                                           : sim_system::SimSystemOptions::Qv());
        prefs->userModeCurrent = UIMODE_ENGINEERING;
        prefs->sharedDataDirectory = KVT_TEST_DATA_DIR;
        prefs->comPortCurrent = c.socket
                                    ? std::string(KP_CommsManager::kEmulatorPortName)
                                    : "COM" + std::to_string(sim_system::SimSystem::SerialPort());
        const auto loggedOn = [] {
            KI_OrvProg* facade = TheApp().Facade();
            return facade != nullptr && CommsThreadOf(*facade).State() == eStateLoggedOn;
        };
        bool started = false;
        if (c.answerAfterLogon) {
            wxTEST_DIALOG(started = TheApp().App::OnInit(), AnswerConditionsWhen(loggedOn));
        } else {
            wxTEST_DIALOG(started = TheApp().App::OnInit(), AnswerConditions(wxID_OK));
        }
        ASSERT_TRUE(started);
        GUIManager* frame = MainWindow();
        ASSERT_NE(frame, nullptr);
        ExpectTheSystemShownConnected(*frame);
        CloseProgram();
    }
    prefs->userModeCurrent = UIMODE_STANDARD;
    prefs->sharedDataDirectory = shared;
}

TEST_F(AppStartUp, LogsEveryStepInOrderAndTheCommandLineFileWithAZeroPaddedTick) {
    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    const std::string shared = prefs->sharedDataDirectory;
    const std::string logs = shared + "/Logs";
    ASSERT_TRUE(StartWithMissingPort({"Orvane6", "/nowhere/chair.opr"}, wxID_OK));
    // The file does not exist: the window's information pane says so.
    gui_test::RunPendingEvents();

    std::vector<std::string> raw;
    const std::vector<std::string> texts = GuiLogTexts(logs, &raw);
    const std::vector<std::string> steps = {
        "Logfile directory: " + logs,
        "Librarian base directory: " + shared,
        "Security mode set: " + std::to_string(prefs->userModeCurrent),
        "Searching FTDI drivers in the Registry: /sys/bus/usb-serial/devices",
        "MDB scan returned 0",
        "OrvProg created",
        "COM port set to COM200",
        "Plug in directory: " + shared + "/Plug Ins/",
        "Plug ins found: 0",
        "Splash dialog returned: 1",
        "Commandline open: /nowhere/chair.opr",
        "Memory (total)  : ",
        "Memory (avail)  : ",
    };
    auto next = texts.begin();
    for (const std::string& step : steps) {
        next = std::find_if(next, texts.end(),
                            [&](const std::string& text) { return text.rfind(step, 0) == 0; });
        ASSERT_NE(next, texts.end()) << "no \"" << step << "\" in order";
        ++next;
    }
    const auto open = std::find_if(raw.begin(), raw.end(), [](const std::string& line) {
        return line.find("Commandline open") != std::string::npos;
    });
    ASSERT_NE(open, raw.end());
    EXPECT_TRUE(std::regex_match(*open, std::regex("\t[0-9]{10} : Commandline open: .*"))) << *open;
    const auto memory = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.rfind("Memory (total)  : ", 0) == 0;
    });
    EXPECT_TRUE(std::regex_match(*memory, std::regex("Memory \\(total\\)  : [1-9][0-9]*")));
}

// The name typed in a shell is the user's working folder's, though start-up works in the
// program's folder.
TEST_F(AppStartUp, ARelativeFileOfTheCommandLineIsTheWorkingFoldersAndTheProgramFolderStays) {
    TempFolder work;
    fs::create_directories(work.Path() / "sub");
    fs::current_path(work.Path());
    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    const std::string shared = prefs->sharedDataDirectory;
    prefs->sharedDataDirectory = KVT_TEST_DATA_DIR;
    const fs::path programFolder = fs::read_symlink("/proc/self/exe").parent_path();
    ASSERT_TRUE(StartWithMissingPort({"Orvane6", "sub/x.opr"}, wxID_OK));
    EXPECT_EQ(prefs->orvaneDirectory, programFolder.string());
    EXPECT_EQ(fs::current_path(), programFolder);
    // Written once the module database is scanned, before the window handles the open.
    const fs::path program = WriteProgram(work.Path() / "sub" / "x.opr");
    GUIManager* frame = MainWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(gui_test::WaitFor([&] { return frame->Document().path == program.string(); }))
        << frame->Document().path;
    CloseProgram();
    prefs->sharedDataDirectory = shared;
}

// What an earlier start left writable by the group (a umask of 002 did) is the user's alone
// again once the program has started, and its GUI log says what was made safe.
TEST_F(AppStartUp, MakesSafeWhatAnEarlierStartLeftOpenToTheGroupAndLogsIt) {
    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    const fs::path shared = prefs->sharedDataDirectory;
    const fs::path machineFile =
        fs::path(UserPrefs::DefaultKeyPath()) / UserPrefs::kMachineFileName;
    fs::create_directories(shared / "Logs");
    fs::create_directories(machineFile.parent_path());
    std::ofstream(machineFile, std::ios::app).flush();
    const std::vector<std::pair<fs::path, const char*>> leftOpen = {
        {machineFile, "(was 0664, now 0644): "},
        {shared, "(was 0775, now 0755): "},
        {shared / "Logs", "(was 0777, now 0755): "},
    };
    fs::permissions(machineFile, fs::perms(0664));
    fs::permissions(shared, fs::perms(0775));
    fs::permissions(shared / "Logs", fs::perms(0777));
    ASSERT_TRUE(StartWithMissingPort({"Orvane6"}, wxID_OK));
    const std::vector<std::string> texts = GuiLogTexts((shared / "Logs").string());
    for (const auto& [path, modes] : leftOpen) {
        const std::string line =
            "Made writable by the user alone " + std::string(modes) + path.string();
        EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
        EXPECT_EQ(fs::status(path).permissions() &
                      (fs::perms::group_write | fs::perms::others_write),
                  fs::perms::none)
            << path;
    }
}

// A "Plug Ins" folder made with mkdir -p under a umask of 002 is made the user's alone, and its
// plug-ins are offered; one that someone else could have changed is refused, and a box at start
// names each such file with what mends it, not the log alone.
TEST_F(AppStartUp, APlugInOthersCouldChangeIsNamedInABoxAndTheOthersAreOffered) {
    TempFolder data;
    const fs::path plugIns = data.Path() / "Plug Ins";
    fs::create_directories(plugIns);
    fs::permissions(plugIns, fs::perms(0775));
    const fs::path plugInsSource = KVT_TEST_PLUGINS_DIR;
    fs::copy_file(plugInsSource / "Zeta.o6p", plugIns / "Zeta.o6p");
    fs::copy_file(plugInsSource / "alpha.o6p", plugIns / "Shared.o6p");
    fs::permissions(plugIns / "Shared.o6p", fs::perms(0664));
    std::string expected =
        "These plug-ins were not loaded: someone other than you could have changed them.";
    if (::geteuid() == 0) {
        fs::copy_file(plugInsSource / "alpha.o6p", plugIns / "Foreign.o6p");
        ASSERT_EQ(::chown((plugIns / "Foreign.o6p").c_str(), 65534, 65534), 0);
        expected += "\n\n" + (plugIns / "Foreign.o6p").string() +
                    ": it is owned by neither the user nor root.\nIt belongs to another user: "
                    "have an administrator remove it or give it to you (chown), then try "
                    "again: '" +
                    (plugIns / "Foreign.o6p").string() + "'";
    }
    expected += "\n\n" + (plugIns / "Shared.o6p").string() +
                ": it is writable by group or others.\nMake it writable by you alone, then try "
                "again: chmod go-w '" +
                (plugIns / "Shared.o6p").string() + "'";

    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    const std::string shared = prefs->sharedDataDirectory;
    prefs->sharedDataDirectory = data.Path().string();
    prefs->comPortCurrent = "COM200";
    // Every dialog of the start is shown for real: the port's box, the refusals' box, then the
    // conditions of use.
    const gui_test::LetDialogsThrough shownForReal;
    const ShownDialogs shown;
    std::vector<std::string> boxes;
    bool drawn = false;
    wxTimer looker;
    looker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (auto* conditions = dynamic_cast<SplashDialog*>(shown.Current())) {
            conditions->EndModal(wxID_OK);
            return;
        }
        auto* message = dynamic_cast<wxMessageDialog*>(shown.Current());
        void* box = gui_test::ShownNativeDialog("GtkMessageDialog");
        if (message == nullptr || box == nullptr) {
            return;
        }
        const std::string text = message->GetMessage().utf8_string();
        if (text != kMissingPortBox) {
            if (!gui_test::SaveNativeDialogScreen(box, "Orvane6-plug-ins-refused")) {
                return;
            }
            drawn = true;
        }
        boxes.push_back(text);
        gui_test::AnswerNativeDialog(box, gui_test::kNativeResponseOk);
    });
    looker.Start(100);
    const bool started = TheApp().StartUp({"Orvane6"});
    looker.Stop();
    EXPECT_TRUE(started);
    EXPECT_TRUE(drawn) << "the box was answered before it was drawn";
    EXPECT_EQ(boxes, (std::vector<std::string>{kMissingPortBox, expected}));
    EXPECT_EQ(fs::status(plugIns).permissions(), fs::perms(0755));
    GUIManager* frame = MainWindow();
    ASSERT_NE(frame, nullptr);
    const wxMenu* tools = frame->GetMenuBar()->GetMenu(1);
    ASSERT_TRUE(!tools->GetMenuItems().empty() && tools->GetMenuItems().back()->IsSubMenu());
    const wxMenu& offered = *tools->GetMenuItems().back()->GetSubMenu();
    ASSERT_EQ(offered.GetMenuItemCount(), 1u);
    EXPECT_EQ(offered.GetMenuItems().front()->GetItemLabelText(), "Zeta Tool");
    CloseProgram();
    prefs->sharedDataDirectory = shared;
}

TEST_F(AppStartUp, RefusedConditionsStillLogTheMemoryAndSaveThePreferencesAndOpenNothing) {
    const fs::path userFile = fs::path(UserPrefs::DefaultKeyPath()) / UserPrefs::kUserFileName;
    const fs::path machineFile =
        fs::path(UserPrefs::DefaultKeyPath()) / UserPrefs::kMachineFileName;
    fs::remove(userFile);
    fs::remove(machineFile);
    const std::string logs = VeskUserPrefs::Instance()->sharedDataDirectory + "/Logs";
    EXPECT_FALSE(StartWithMissingPort({"Orvane6", "/nowhere/chair.opr"}, wxID_CANCEL));
    gui_test::RunPendingEvents();
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_EQ(TheApp().Facade(), nullptr);
    EXPECT_TRUE(fs::exists(userFile));
    EXPECT_TRUE(fs::exists(machineFile));
    const std::vector<std::string> texts = GuiLogTexts(logs);
    const auto has = [&](const std::string& start) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return text.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("Splash dialog returned: 0"));
    EXPECT_TRUE(has("Memory (total)  : "));
    EXPECT_TRUE(has("Memory (avail)  : "));
    EXPECT_FALSE(has("Commandline open"));
}

TEST_F(AppStartUp, TheCoresWarningFromAWorkerThreadIsShownOnTheGuiThreadUntilExit) {
    ASSERT_TRUE(StartWithMissingPort({"Orvane6"}, wxID_OK));
    TempFolder folder;
    WriteWholeFile(folder / "MDF0001.xmd", "<KVT_File/>");
    const auto warnFromAWorker = [&] {
        KS_FileInfoPeer::UnwarnedScope unwarned;
        std::thread worker([&] {
            KS_FileInfo file;
            file.SetFile(folder / "MDF0001.xmd");
            file.OpenForRead();
        });
        worker.join();
    };
    warnFromAWorker();
    std::string text;
    bool onGuiThread = false;
    wxTEST_DIALOG(gui_test::RunPendingEvents(), ExpectBoxOnGuiThread(text, onGuiThread));
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(text.rfind("Warning\n\nUnenciphered development module databases", 0), 0u) << text;

    CloseProgram();
    TheApp().RunExitSteps();
    // Back in the core's log: no box (an unexpected one fails the test).
    warnFromAWorker();
    gui_test::RunPendingEvents();
}

// The exit order, one step after the other: each takes its own object down and leaves the later
// ones standing.
TEST_F(AppStartUp, ExitDeletesTheFacadeThenThePlugInsThenSavesThePreferencesThenTheTexts) {
    ASSERT_TRUE(StartWithMissingPort({"Orvane6"}, wxID_OK));
    CloseProgram();
    const fs::path userFile = fs::path(UserPrefs::DefaultKeyPath()) / UserPrefs::kUserFileName;
    fs::remove(userFile);

    TheApp().DeleteFacade();
    EXPECT_EQ(TheApp().Facade(), nullptr);
    EXPECT_FALSE(fs::exists(userFile));
    TheApp().ClosePlugIns();
    EXPECT_FALSE(fs::exists(userFile));
    TheApp().SavePreferences();
    EXPECT_TRUE(fs::exists(userFile));
    TheApp().DeleteTexts();
    // Each step again finds its object gone and does nothing.
    TheApp().RunExitSteps();
    EXPECT_EQ(TheApp().Facade(), nullptr);
}

// Another start's line reaches the window on the GUI thread: it comes forward, and opens the file
// of the quoted form only.
TEST_F(AppStartUp, AHandedOverLineRaisesTheWindowAndOpensOnlyTheQuotedFile) {
    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    const std::string shared = prefs->sharedDataDirectory;
    prefs->sharedDataDirectory = KVT_TEST_DATA_DIR;
    // A start-up that makes its text service anew reads the sample data folder's text files,
    // whose words the box then shows; the last of the suite, it leaves them bound.
    LangString::DestroyInstance();
    ASSERT_TRUE(StartWithMissingPort({"Orvane6"}, wxID_OK, "COM200 Port not available"));
    GUIManager* frame = MainWindow();
    ASSERT_NE(frame, nullptr);
    TempFolder folder;
    const fs::path program = WriteProgram(folder.Path() / "handed.opr");

    frame->Iconize(true);
    std::thread watcher([&] { TheApp().WakeUp(program.string()); });
    watcher.join();
    EXPECT_TRUE(gui_test::WaitFor([&] { return !frame->IsIconized(); }));
    gui_test::RunPendingEvents();
    EXPECT_FALSE(frame->Document().hasFile);

    // The real program started a second time in another folder with a relative name: it hands
    // the name over, made absolute, and ends with success.
    ASSERT_TRUE(TheApp().Create(App::kInstanceIdentifier, ""));
    EXPECT_EQ(StartSecondProgram(folder.Path(), "handed.opr"), 0);
    EXPECT_TRUE(gui_test::WaitFor([&] { return frame->Document().path == program.string(); }))
        << frame->Document().path;
    CloseProgram();
    prefs->sharedDataDirectory = shared;
}

// A second start of the real program in the folder with one argument, its standard error caught
// in a file, while the test goes on.
class SecondStart {
public:
    SecondStart(const fs::path& folder, std::string argument) : m_errors(folder / "errors.txt") {
        std::string program = KVT_TEST_ORVANE6;
        char* argv[] = {program.data(), argument.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SecondStart() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    SecondStart(const SecondStart&) = delete;
    SecondStart& operator=(const SecondStart&) = delete;

    // Whether it ended (its status then in Status), without waiting.
    bool Ended() {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = 0;
        }
        return m_pid == 0;
    }
    int Status() const { return m_status; }
    std::string Errors() const { return ReadWholeFile(m_errors); }

private:
    fs::path m_errors;
    pid_t m_pid = 0;
    int m_status = -1;
};

// The box another process shows with the application's caption.
std::optional<gui_test::OtherWindow> ShownBox() {
    for (const gui_test::OtherWindow& window : gui_test::ShownTopLevelWindows()) {
        if (window.title == kApplicationName) {
            return window;
        }
    }
    return std::nullopt;
}

// A start that can reach no running instance opens no window of its own; it says what it did not
// do and why, on standard error and in a box, and ends with status 1 once the box is answered.
TEST_F(AppStartUp, AStartThatCannotReachTheRunningProgramSaysWhyAndEndsWithStatus1) {
    // Short enough for a socket's path, so the lock folder is surely in it.
    char runtime[] = "/tmp/orvane-app.XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);
    const std::unique_ptr<char, void (*)(char*)> removed(runtime, [](char* path) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    });
    ScopedEnvironment ownRuntime("XDG_RUNTIME_DIR", runtime);
    const fs::path folder = App::Folder(App::kInstanceIdentifier);
    ASSERT_EQ(folder.parent_path(), fs::path(runtime));
    const std::string quotedFolder = "\"" + folder.string() + "\"";
    const std::string quotedSocket =
        "\"" + App::SocketPath(App::kInstanceIdentifier).string() + "\"";

    struct FailedStart {
        const char* name;
        std::function<void(std::unique_ptr<Vesk::CSingleInstance>&)> arrange;
        std::string why;
    };
    const FailedStart cases[] = {
        // The program runs, but its socket is gone (removed by hand or by a cleaner of old files).
        {"the running program's socket is gone",
         [&](std::unique_ptr<Vesk::CSingleInstance>& running) {
             running = std::make_unique<Vesk::CSingleInstance>();
             ASSERT_TRUE(running->Create(App::kInstanceIdentifier, ""));
             ASSERT_TRUE(fs::remove(App::SocketPath(App::kInstanceIdentifier)));
         },
         "The program is already running, but it does not answer on its socket " + quotedSocket +
             ": No such file or directory. Close the running program, or end its process, and "
             "start the program again."},
        {"the lock folder is open to others",
         [&](std::unique_ptr<Vesk::CSingleInstance>& running) {
             running.reset();
             fs::permissions(folder,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         },
         "The folder " + quotedFolder +
             " that keeps the program to one start is refused: others may enter it. Remove it "
             "and start the program again."},
    };
    std::unique_ptr<Vesk::CSingleInstance> running;
    int picture = 0;
    for (const FailedStart& failed : cases) {
        SCOPED_TRACE(failed.name);
        failed.arrange(running);
        TempFolder working;
        SecondStart second(working.Path(), "chair.opr");
        std::optional<gui_test::OtherWindow> box;
        ASSERT_TRUE(gui_test::WaitFor([&] {
            return (box = ShownBox()).has_value() || second.Ended();
        })) << "neither a box nor an end";
        ASSERT_TRUE(box.has_value()) << "ended with " << second.Status() << " and no box";
        const std::string notOpened =
            "The file \"" + (working.Path() / "chair.opr").string() + "\" was not opened.";
        // Said on standard error before the box waits for its answer.
        EXPECT_TRUE(gui_test::WaitFor([&] { return !second.Errors().empty(); }));
        EXPECT_EQ(second.Errors(), "Orvane6: " + notOpened + " " + failed.why + "\n");
        // Once the box has painted: the screen is black where nothing drew yet.
        wxImage shown;
        EXPECT_TRUE(gui_test::WaitFor([&] {
            shown = gui_test::ReadScreen(box->screenRect);
            const unsigned char* rgb = shown.IsOk() ? shown.GetData() : nullptr;
            return rgb != nullptr &&
                   std::any_of(rgb, rgb + 3 * shown.GetWidth() * shown.GetHeight(),
                               [](unsigned char channel) { return channel != 0; });
        }));
        const fs::path screens = KVT_TEST_SCREENS_DIR;
        fs::create_directories(screens);
        shown.SaveFile((screens / ("failed-start-" + std::to_string(++picture) + ".png")).string(),
                       wxBITMAP_TYPE_PNG);

        // Enter on the box, as a technician answers it, ends the start.
        ASSERT_TRUE(gui_test::GiveFocus(*box));
        ASSERT_TRUE(gui_test::TypeInOneBurst("\r"));
        EXPECT_TRUE(gui_test::WaitFor([&] { return second.Ended(); }));
        EXPECT_EQ(second.Status(), EXIT_FAILURE);
    }
}

} // namespace app_start_up_test
