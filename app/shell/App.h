// The application object of Orvane6: builds the shell's process-wide objects in their start-up
// order, shows the main window, and takes them down again at exit.
#pragma once

#include <wx/app.h>

class App : public wxApp {
public:
    App();
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(App);
