#include "shell/App.h"

#include "commands/FileCommands.h"
#include "shell/GUIManager.h"
#include "shell/LangString.h"
#include "shell/MessageBox.h"
#include "shell/RegisteredMessages.h"
#include "shell/WindowMessages.h"
#include "shell/base/VeskUserPrefs.h"
#include "shell/version/CVersionString.h"

#include "facade/KI_OrvProg.h"
#include "facade/KI_Shell.h"
#include "services/CSingleton.h"
#include "services/files/KS_Librarian.h"

#include <wx/strconv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* kStartLogSource = "Vesk";
constexpr std::uint32_t kTextPortNotAvailable = 62;

std::string LogsFolder(const VeskUserPrefs& prefs) { return prefs.sharedDataDirectory + "/Logs"; }

} // namespace

App::App() {
    // Before anything of the program runs, so every process of it gets the same ids.
    registered_messages::Register();
}

App::~App() = default;

bool App::OnInit() {
    // The start-up order: the preferences first (everything after reads them); the librarian's
    // folder before the module database is scanned and the interface texts are bound from it;
    // the facade with its comms logs and port before the main window, which registers with it;
    // the application's name last, so boxes shown before it carry wx's default caption.
    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    KI_Shell::LogGUI(kStartLogSource, "Librarian base directory: " + prefs->sharedDataDirectory);
    if (KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance()) {
        librarian->SetBaseDirectory(prefs->sharedDataDirectory);
    }
    const bool scanned = KI_Shell::ScanModuleDatabase();
    LangString::Instance();
    KI_Shell::LogGUI(kStartLogSource, std::string("MDB scan returned ") + (scanned ? "1" : "0"));

    m_facade = std::make_unique<KI_OrvProg>();
    m_facade->OpenLogFiles(LogsFolder(*prefs));
    KI_Shell::LogGUI(kStartLogSource, "OrvProg created");
    m_facade->IncludeTPNStringsInTransfers(prefs->includeTPNStrings != 0);
    ConnectFacade();

    auto* frame = new GUIManager(*m_facade);
    SetTopWindow(frame);
    OpenFileOfCommandLine(*frame);

    SetAppDisplayName(kApplicationName);
    return true;
}

void App::ConnectFacade() {
    const std::string& port = VeskUserPrefs::Instance()->comPortCurrent;
    std::vector<std::string> ports;
    m_facade->GetPortList(&ports);
    if (!m_facade->SetCommPort(port)) {
        wxString notAvailable;
        LangString::Instance()->Get(kTextPortNotAvailable, notAvailable);
        ShowMessageBox(wxString(port.data(), wxConvISO8859_1, port.size()) + notAvailable,
                       wxOK | wxICON_NONE);
    }
    KI_Shell::LogGUI(kStartLogSource, "COM port set to " + port);
}

// The window opens the file once its event loop runs, as it opens one another start hands over.
void App::OpenFileOfCommandLine(GUIManager& frame) {
    std::vector<std::string> words;
    for (int index = 1; index < argc; ++index) {
        words.emplace_back(argv[index].fn_str());
    }
    if (const std::optional<std::string> file = FileCommands::FileNamedOnCommandLine(words)) {
        KI_Shell::LogGUI(kStartLogSource, "Commandline open: " + *file);
        PostFileOpen(frame.MessageHandle(), *file);
    }
}

int App::OnExit() {
    // The exit order: the facade (which stops the comms thread and closes the port), the
    // preferences (saved as they go), then the interface texts.
    m_facade.reset();
    VeskUserPrefs::DestroyInstance();
    LangString::DestroyInstance();
    return wxApp::OnExit();
}
