// The update check's windows for its thread: each call is handed to the GUI thread (CallAfter),
// and the thread waits until it was handled there. The progress window is held by a weak
// reference, so a step or close after the user closed it does nothing.
#pragma once

#include "update/UpdateCheckGui.h"

#include <memory>
#include <string>

class KI_OrvProg;
class VeskUserPrefs;
class WebProgressDlg;
class wxWindow;

class WxUpdateCheckGui : public UpdateCheckGui {
public:
    // On the GUI thread. The main window is the update dialog's parent, which the dialog closes
    // when the user quits for the update; the facade names the dialog's databases; the renewer
    // is the updater it starts (the one next to the program when empty).
    WxUpdateCheckGui(wxWindow* mainWindow, WebProgressDlg* progress, KI_OrvProg* facade,
                     VeskUserPrefs& prefs, std::string renewer = {});
    ~WxUpdateCheckGui() override;
    WxUpdateCheckGui(const WxUpdateCheckGui&) = delete;
    WxUpdateCheckGui& operator=(const WxUpdateCheckGui&) = delete;

    void Step() override;
    void Close() override;
    void ShowMessage(UpdateMessage message) override;
    bool AskContinueWithoutVersion(const std::string& fileName) override;
    void ShowResults(const UpdateLists& updates, const VeskUpdater& request) override;
    bool AskProxyCredentials(std::string& userName, std::string& password) override;

private:
    struct Windows;
    // Used and released on the GUI thread only.
    std::shared_ptr<Windows> m_windows;
};
