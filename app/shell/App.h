// The application object of Orvane6: builds the shell's process-wide objects in their start-up
// order, shows the main window, and takes them down again at exit.
#pragma once

#include <wx/app.h>

#include <memory>

class GUIManager;
class KI_OrvProg;

class App : public wxApp {
public:
    App();
    ~App() override;
    bool OnInit() override;
    int OnExit() override;

    // The program's one facade; null before start-up made it and after exit.
    KI_OrvProg* Facade() const { return m_facade.get(); }

private:
    // Opens the comms logs beside the program's other logs and chooses the preferred port.
    void ConnectFacade();
    // Hands the file the command line names to the window.
    void OpenFileOfCommandLine(GUIManager& frame);

    std::unique_ptr<KI_OrvProg> m_facade;
};

wxDECLARE_APP(App);
