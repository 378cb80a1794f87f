/*
 * Starts the web update check from the menu. RunCommand gathers the address, folders and options
 * into a CheckSetup and passes it to StartWebUpdateCheck, with the progress window created first
 * because the check's GUI object needs it.
 */
#include "frame/WebUpdateCommand.h"

#include "base/VeskUserPrefs.h"
#include "dialogs/WebProgressDlg.h"
#include "frame/WxUpdateCheckGui.h"
#include "update/WebUpdateThread.h"

#include "facade/KI_AppServices.h"

namespace web_update {

bool CommandEnabled() {
    return !CheckRunning();
}

WebProgressDlg* RunCommand(wxWindow& frame, KI_OrvProg* facade, VeskUserPrefs& prefs,
                           HttpsOptions options, std::string renewer) {
    // Repeats the test behind CommandEnabled, so a call made despite a disabled command opens no
    // second window.
    if (CheckRunning()) {
        return nullptr;
    }
    auto* progress = new WebProgressDlg(&frame);
    CheckSetup setup;
    setup.url = prefs.WebUpdateUrl();
    setup.folders =
        SurveyFolders{prefs.orvaneDirectory, prefs.sharedDataDirectory, prefs.sharedFilesPath};
    setup.gui =
        std::make_shared<WxUpdateCheckGui>(&frame, progress, facade, prefs, std::move(renewer));
    // Only a pointer is handed over, so the preferences must outlive the check's use of them.
    setup.prefs = &prefs;
    setup.options = std::move(options);
    if (!StartWebUpdateCheck(std::move(setup))) {
        // Nothing will close the window, and the command stays enabled for another try.
        KI_AppServices::LogGUI("WebUpdate", "the update check could not start");
        progress->Destroy();
        return nullptr;
    }
    return progress;
}

} // namespace web_update
