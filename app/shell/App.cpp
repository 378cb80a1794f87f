#include "shell/App.h"

#include "shell/BareFrame.h"
#include "shell/LangString.h"
#include "shell/RegisteredMessages.h"
#include "shell/base/VeskUserPrefs.h"
#include "shell/version/CVersionString.h"

App::App() {
    // Before anything of the program runs, so every process of it gets the same ids.
    registered_messages::Register();
}

bool App::OnInit() {
    // The start-up order: the preferences first (everything after reads them), then the
    // interface texts, then the main window; the application's name comes last, so boxes shown
    // before it carry wx's default caption.
    VeskUserPrefs::Instance();
    LangString::Instance();

    auto* frame = new BareFrame;
    frame->Show();
    SetTopWindow(frame);

    SetAppDisplayName(kApplicationName);
    return true;
}

int App::OnExit() {
    // The exit order: the preferences (saved as they go), then the interface texts.
    VeskUserPrefs::DestroyInstance();
    LangString::DestroyInstance();
    return wxApp::OnExit();
}
