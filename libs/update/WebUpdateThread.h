// The web update check's thread: started by the menu command on the GUI thread, it runs one
// check and ends. One check runs at a time; the command is enabled only while none runs. The
// program's exit stops it and waits for it before anything it uses is torn down.
#pragma once

#include "update/LocalVersions.h"
#include "update/VeskUpdater.h"

#include <chrono>
#include <memory>
#include <string>

class UpdateCheckGui;
class VeskUserPrefs;

namespace web_update {

// What one check needs, all taken on the GUI thread before it starts.
struct CheckSetup {
    std::string url;
    SurveyFolders folders;
    std::shared_ptr<UpdateCheckGui> gui;
    // The core's librarian and text binding when null.
    std::shared_ptr<DataFileSources> sources;
    // The program's preferences when null; a redirect stores the new URL there.
    VeskUserPrefs* prefs = nullptr;
    HttpsOptions options;
};

// Whether a check runs now. Set before the thread starts, cleared as the thread's last action.
bool CheckRunning();

// Starts the check on a thread of its own: it reaches the GUI only through the setup's gui. False,
// and nothing started, when a check runs already, the checks were stopped, or no thread could be
// made.
bool StartWebUpdateCheck(CheckSetup setup);

// Whether the program is ending: the check under way stops at its next step, its request is cut
// off at once, and it shows nothing more.
bool StopRequested();

// At the program's exit, before what the check uses goes: cuts the check under way off, waits up
// to the bound for its thread to end and joins it. No later check starts. False when it has not
// ended by then (it still runs).
bool StopWebUpdateCheck(std::chrono::milliseconds bound);

// For tests: lets checks start again after a stop.
void ResetAfterStop();

// The thread's body: one VeskUpdater for the URL runs the check, the progress window is closed,
// and the check's flag is cleared last.
void WebUpdateThread(CheckSetup setup);

} // namespace web_update
