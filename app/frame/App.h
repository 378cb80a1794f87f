// The application object of Orvane6: makes sure it is the one running, builds the program's
// process-wide objects in their start-up order, shows the main window, and takes them down again
// at exit.
#pragma once

#include "instance/CSingleInstance.h"

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

class DialogsInFront;
class GUIManager;
class KI_OrvProg;
class PlugInManager;
namespace start_folders {
struct Prepared;
}

class App : public wxApp, public Vesk::CSingleInstance {
public:
    // What names the running program's lock and socket.
    static constexpr const char* kInstanceIdentifier = "68157A68-52F2-4cd8-8377-A3B65565378E";

    App();
    // Stops the single instance's watcher before anything it calls goes.
    ~App() override;

    // Hands the command line to a running instance, or starts up. A start that handed its line
    // over goes on to end at once with status 0: scripts and desktops read wx's status of a failed
    // start as the hand-over having failed. One that could do neither says why (standard error
    // and a box) and ends with status 1.
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // Start-up after the single instance: the words are the command line's, the program's first.
    // True when the user accepted the conditions of use; a refusal has already taken everything
    // down again (wx runs no OnExit after a failed OnInit).
    bool StartUp(const std::vector<std::string>& words);

    // The exit steps, in their order: the facade (which stops the comms thread and closes the
    // port), the plug-ins (before the core's singletons go), the preferences (saved, machine
    // values then user values), the interface texts. Each does nothing when its object is gone.
    void DeleteFacade();
    void ClosePlugIns();
    void SavePreferences();
    void DeleteTexts();
    // All four, then the core's warnings go back to its log.
    void RunExitSteps();
    void StopUpdateCheck();

    // Another start's command line, on the watcher thread: handed to the GUI thread.
    void WakeUp(const std::string& commandLine) override;
    // On the GUI thread: the main window comes to the front, then opens the file the line names
    // in the quoted form "program" "file".
    void HandOver(const std::string& commandLine);

    // The program's one facade; null before start-up made it and after exit.
    KI_OrvProg* Facade() const { return m_facade.get(); }

private:
    // The command line's words as the system gave them.
    std::vector<std::string> CommandLineWords() const;
    // Says what was not done and why (the single instance's reason), on standard error and in a
    // box; the start then ends with a failing status.
    void ReportFailedStart(const std::vector<std::string>& words);
    // Shows the core's warnings in a box, whatever thread gives them.
    void InstallWarningHook();
    // What the start's copy of the installed data did, when there was an installed data folder.
    void LogCopiedData(const start_folders::Prepared& folders);
    // Every FTDI adapter's receive latency to 1 ms, so that the controllers' echo is not held up.
    void SetUsbSerialLatency();
    // Opens the comms logs beside the program's other logs and chooses the preferred port.
    void ConnectFacade(const std::string& logsFolder);
    void LoadPlugIns();
    // Only Yes accepts the conditions.
    bool AskConditionsOfUse(wxWindow& owner);
    // Hands the file the command line names to the window.
    void OpenFileOfCommandLine(GUIManager& frame, const std::vector<std::string>& words);
    void LogMemory();

    // From the start: every dialog, the conditions of use first, comes up in front.
    std::unique_ptr<DialogsInFront> m_dialogsInFront;
    std::unique_ptr<KI_OrvProg> m_facade;
    std::unique_ptr<PlugInManager> m_plugIns;
    // Neither the running program nor a handed-over line: nothing was made.
    bool m_startFailed = false;
};

wxDECLARE_APP(App);
