// The menu command "Check Web for Updates": the progress window, then the check of the
// preference "WebUpdateUrl" on its own thread. One check at a time.
#pragma once

#include "update/VeskUpdater.h"

#include <string>

class KI_OrvProg;
class VeskUserPrefs;
class WebProgressDlg;
class wxWindow;

namespace web_update {

// Whether the command may run: no check is running.
bool CommandEnabled();

// Shows the progress window over the frame and starts the check. The window when the check
// started; null, with no window left, when a check was running or no thread could start. The
// update dialog hands over to the updater named (the one next to the program when empty).
WebProgressDlg* RunCommand(wxWindow& frame, KI_OrvProg* facade, VeskUserPrefs& prefs,
                           HttpsOptions options = {}, std::string renewer = {});

} // namespace web_update
