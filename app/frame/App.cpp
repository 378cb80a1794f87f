#include "frame/App.h"

#include "base/InstalledData.h"
#include "base/MemoryStatus.h"
#include "base/StartFolders.h"
#include "base/UsbSerialLatency.h"
#include "base/VeskUserPrefs.h"
#include "commands/FileCommands.h"
#include "dialogs/SplashDialog.h"
#include "frame/DialogsInFront.h"
#include "frame/GUIManager.h"
#include "instance/StartArguments.h"
#include "pluginhost/PlugInManager.h"
#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/LangString.h"
#include "ui/MessageBox.h"
#include "ui/RegisteredMessages.h"
#include "ui/WindowMessages.h"
#include "update/WebUpdateThread.h"
#include "version/CVersionString.h"

#include "facade/KI_AppServices.h"
#include "facade/KI_OrvProg.h"
#include "platform/StandardFolders.h"
#include "services/CSingleton.h"
#include "services/files/KS_Librarian.h"

#include <wx/strconv.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kStartLogSource = "Vesk";

std::string PlugInFolder(const VeskUserPrefs& prefs) {
    return prefs.sharedDataDirectory + "/Plug Ins/";
}

void Log(const std::string& text) {
    KI_AppServices::LogGUI(kStartLogSource, text);
}

// The file the command line's words (the program's first) name, if they name one.
std::optional<std::string> FileOfCommandLine(const std::vector<std::string>& words) {
    const std::vector<std::string> arguments(words.begin() + (words.empty() ? 0 : 1), words.end());
    return FileCommands::FileNamedOnCommandLine(arguments);
}

// What a start that neither runs nor reached the running program did not do: open the file its
// command line names, or start.
std::string WhatDidNotHappen(const std::vector<std::string>& words) {
    if (const std::optional<std::string> file = FileOfCommandLine(words)) {
        return "The file \"" + *file + "\" was not opened.";
    }
    return "The program did not start.";
}

} // namespace

App::App() : m_dialogsInFront(std::make_unique<DialogsInFront>()) {
    // Before anything of the program runs, so every process of it gets the same ids.
    registered_messages::Register();
}

App::~App() {
    Stop();
}

bool App::OnInit() {
    // Made absolute here, where the user typed them: start-up changes the working folder, and a
    // running instance that gets them works in a folder of its own.
    const std::vector<std::string> words =
        WithAbsoluteFiles(CommandLineWords(), std::filesystem::current_path());
    // One lock per user stands for the single instance: a start that cannot take it hands its
    // line to the running one.
    if (!Create(kInstanceIdentifier, QuotedLine(words))) {
        if (!HandedOver()) {
            ReportFailedStart(words);
        }
        return true;
    }
    return StartUp(words);
}

// A start that handed its line over, or could do neither, has made nothing to run or to take
// down; the status tells a desktop or a script which of the two it was.
int App::OnRun() {
    if (HandedOver()) {
        return EXIT_SUCCESS;
    }
    return m_startFailed ? EXIT_FAILURE : wxApp::OnRun();
}

// Double-clicking a program file otherwise ends in silence: the reason goes to standard error, for
// a terminal or a desktop's log, and into a box.
void App::ReportFailedStart(const std::vector<std::string>& words) {
    m_startFailed = true;
    const std::string notDone = WhatDidNotHappen(words);
    std::fprintf(stderr, "Orvane6: %s %s\n", notDone.c_str(), Failure().c_str());
    std::fflush(stderr);
    SetAppDisplayName(kApplicationName);
    ShowMessageBox(wxString::FromUTF8(notDone + "\n\n" + Failure()), wxOK | wxICON_ERROR);
}

std::vector<std::string> App::CommandLineWords() const {
    std::vector<std::string> words;
    for (int index = 0; index < argc; ++index) {
        words.emplace_back(argv[index].fn_str());
    }
    return words;
}

bool App::StartUp(const std::vector<std::string>& givenWords) {
    const std::vector<std::string> words =
        WithAbsoluteFiles(givenWords, std::filesystem::current_path());
    // The preferences are read once their folder and files are the user's alone: their values
    // name the data folder, which is made safe only then.
    VeskUserPrefs* prefs = nullptr;
    const auto readPreferences = [&prefs] {
        prefs = VeskUserPrefs::Instance();
        // "OrvaneDirectory" stays the program's own folder (the update survey reads it);
        // start-up works there, and the command line's names, made absolute above, do not
        // depend on it.
        std::error_code ignored;
        std::filesystem::current_path(prefs->orvaneDirectory, ignored);
        return std::filesystem::path(prefs->sharedDataDirectory);
    };
    // The installation's folder is the real program's: "OrvaneDirectory" is a setting.
    const start_folders::Prepared folders = start_folders::Prepare(
        UserPrefs::DefaultKeyPath(), readPreferences,
        installed_data::FolderOfProgramFolder(StandardFolders::ProgramFolder()), ::geteuid());
    InstallWarningHook();

    const std::string logsFolder = folders.logsFolder.string();
    KI_AppServices::SetUpLogs(logsFolder, prefs->logFilter, prefs->verifyLogFilter,
                              prefs->guiLogFilter);
    Log("Logfile directory: " + logsFolder);
    Log("Librarian base directory: " + prefs->sharedDataDirectory);
    for (const std::string& line : folders.madeSafe) {
        Log(line);
    }
    LogCopiedData(folders);
    if (KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance()) {
        librarian->SetBaseDirectory(prefs->sharedDataDirectory);
    }
    KI_AppServices::SetUiMode(prefs->userModeCurrent);
    Log("Security mode set: " + std::to_string(prefs->userModeCurrent));
    SetUsbSerialLatency();

    const bool scanned = KI_AppServices::ScanModuleDatabase();
    // The texts come from the librarian's folder, so after it has its folder.
    LangString::Instance();
    Log(std::string("MDB scan returned ") + (scanned ? "1" : "0"));

    m_facade = std::make_unique<KI_OrvProg>();
    ConnectFacade(logsFolder);
    LoadPlugIns();

    auto* frame = new GUIManager(*m_facade);
    SetTopWindow(frame);
    const bool accepted = AskConditionsOfUse(*frame);
    if (accepted) {
        OpenFileOfCommandLine(*frame, words);
    }
    LogMemory();
    SetAppDisplayName(kApplicationName);
    if (!accepted) {
        // The window goes before the facade it watches.
        frame->Destroy();
        DeletePendingObjects();
        RunExitSteps();
    }
    return accepted;
}

void App::LogCopiedData(const start_folders::Prepared& folders) {
    if (!folders.copied) {
        return;
    }
    Log("Installed data folder: " +
        installed_data::FolderOfProgramFolder(StandardFolders::ProgramFolder()).string() +
        ", files copied: " + std::to_string(folders.copied->copied.size()));
    for (const std::string& failure : folders.copied->failures) {
        Log("Installed data not copied: " + failure);
    }
    for (const std::string& refusal : folders.copied->refused) {
        Log("Installed data refused, others could have changed it: " + refusal);
    }
}

// Needs the right to write the adapters' attributes, which users seldom have (the udev rule
// sets the value when an adapter is plugged in instead); a failure is only logged.
void App::SetUsbSerialLatency() {
    constexpr std::uint8_t kLatencyMilliseconds = 1;
    UsbSerialLatency latency(UsbSerialLatency::kSystemRoot, [](const std::string& line) {
        KI_AppServices::LogGUILine(UsbSerialLatency::kLogSource, line);
    });
    latency.SetForAllDevices(kLatencyMilliseconds);
}

void App::InstallWarningHook() {
    KI_AppServices::SetWarningHook([this](const std::string& caption, const std::string& text) {
        CallAfter([caption, text] {
            ShowMessageBox(FromCoreText(caption) + "\n\n" + FromCoreText(text),
                           wxOK | wxICON_WARNING);
        });
    });
}

void App::ConnectFacade(const std::string& logsFolder) {
    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    m_facade->OpenLogFiles(logsFolder);
    Log("OrvProg created");
    m_facade->IncludeTPNStringsInTransfers(prefs->includeTPNStrings != 0);

    const std::string& port = prefs->comPortCurrent;
    std::vector<std::string> ports;
    m_facade->GetPortList(&ports);
    if (!m_facade->SetCommPort(port)) {
        ShowMessageBox(FromCoreText(port) + InterfaceText(text_ids::kPortNotAvailable),
                       wxOK | wxICON_NONE);
    }
    Log("COM port set to " + port);
}

void App::LoadPlugIns() {
    const std::string folder = PlugInFolder(*VeskUserPrefs::Instance());
    Log("Plug in directory: " + folder);
    m_plugIns = std::make_unique<PlugInManager>(folder, *m_facade);
    Log("Plug ins found: " + std::to_string(m_plugIns->Count()));
    // The refusal is in the log alone otherwise, and the plug-ins' menu is simply missing.
    const std::string refused = m_plugIns->RefusalText();
    if (!refused.empty()) {
        ShowMessageBox(wxString::FromUTF8(refused), wxOK | wxICON_WARNING);
    }
}

// Owned by the main window, which is shown already: a window manager keeps the question in
// front of it, where the technician answers it.
bool App::AskConditionsOfUse(wxWindow& owner) {
    SplashDialog conditions(&owner);
    const bool accepted = SplashDialog::Accepted(conditions.ShowModal());
    Log(std::string("Splash dialog returned: ") + (accepted ? "1" : "0"));
    return accepted;
}

// The window opens the file once its event loop runs, as it opens one another start hands over.
void App::OpenFileOfCommandLine(GUIManager& frame, const std::vector<std::string>& words) {
    if (const std::optional<std::string> file = FileOfCommandLine(words)) {
        KI_AppServices::LogGUIZeroPadded(kStartLogSource, "Commandline open: " + *file);
        PostFileOpen(frame.MessageHandle(), *file);
    }
}

void App::LogMemory() {
    for (const std::string& line : MemoryLogTexts(ReadMemoryStatus())) {
        Log(line);
    }
}

int App::OnExit() {
    if (HandedOver() || m_startFailed) {
        return wxApp::OnExit();
    }
    RunExitSteps();
    return wxApp::OnExit();
}

// The update check uses the preferences, the log and the core's files: it ends before they go.
// Cut off from the network and the windows it ends at once; one that does not is never left
// running into the teardown.
void App::StopUpdateCheck() {
    constexpr std::chrono::seconds kBound{10};
    if (!web_update::StopWebUpdateCheck(kBound)) {
        Log("the web update check did not end at exit; the program ends without its teardown");
        std::_Exit(EXIT_FAILURE);
    }
}

void App::DeleteFacade() {
    m_facade.reset();
}

void App::ClosePlugIns() {
    if (m_plugIns) {
        m_plugIns->CloseAll();
        m_plugIns.reset();
    }
}

void App::SavePreferences() {
    VeskUserPrefs::DestroyInstance();
}

void App::DeleteTexts() {
    LangString::DestroyInstance();
}

void App::RunExitSteps() {
    StopUpdateCheck();
    DeleteFacade();
    ClosePlugIns();
    SavePreferences();
    DeleteTexts();
    KI_AppServices::SetWarningHook({});
}

void App::WakeUp(const std::string& commandLine) {
    CallAfter([this, commandLine] { HandOver(commandLine); });
}

void App::HandOver(const std::string& commandLine) {
    auto* frame = dynamic_cast<GUIManager*>(GetTopWindow());
    if (frame == nullptr) {
        return;
    }
    frame->Iconize(false);
    frame->Show();
    frame->Raise();
    if (const std::string file = FileOfLine(commandLine); !file.empty()) {
        PostFileOpen(frame->MessageHandle(), file);
    }
}
