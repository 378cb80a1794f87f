// The web update check's thread: started by the menu command on the GUI thread, it runs one
// check and ends. One check runs at a time; the command is enabled only while none runs.
#pragma once

#include "shell/update/VeskUpdater.h"

#include <memory>
#include <string>

class UpdateCheckGui;

namespace web_update {

// Whether a check runs now. Set before the thread starts, cleared as the thread's last action.
bool CheckRunning();

// Starts the check of the URL on a thread of its own, which is not joined: it talks to the GUI
// only through gui. False, and nothing started, when a check runs already or no thread could be
// made.
bool StartWebUpdateCheck(std::string url, std::shared_ptr<UpdateCheckGui> gui,
                         HttpsOptions options = {});

// The thread's body: one VeskUpdater for the URL runs the check; then the check's flag is cleared.
void WebUpdateThread(std::string url, std::shared_ptr<UpdateCheckGui> gui, HttpsOptions options);

} // namespace web_update
